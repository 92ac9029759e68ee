// The traditional zip entry encryption (the PKWARE stream cipher of the zip format), in both
// directions. The minizip of this platform is built without decryption and its encryption does not
// interoperate, so the package reader and the package tool use this and keep minizip for the container.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brushengine {

class ZipCrypto {
public:
    // An encrypted entry starts with this many header bytes; the last one checks the password.
    static constexpr size_t kHeaderSize = 12;

    explicit ZipCrypto(std::string_view password);

    uint8_t decrypt(uint8_t cipher);
    uint8_t encrypt(uint8_t plain);

    // The encrypted form of an entry's compressed data: the 12-byte header (eleven bytes of salt, then
    // the high byte of the entry's CRC) followed by the data.
    static std::string EncryptEntry(std::string_view password, uint32_t crc, std::string_view data,
                                    const uint8_t salt[kHeaderSize - 1]);
    // Decrypts in place and checks the header against checkByte (the CRC's high byte, or the high
    // byte of the DOS time for entries with a data descriptor). False when the check fails.
    static bool DecryptEntry(std::string_view password, uint8_t checkByte, std::string& data);

private:
    void update(uint8_t plain);
    uint8_t keyStream() const;

    uint32_t m_keys[3];
};

}  // namespace brushengine
