/*
 * Encrypts or decrypts a zip entry byte by byte with three running 32-bit keys. The password sets
 * the keys, and each plain byte then feeds back into them, so bytes must pass through in order
 * from the first header byte. One object therefore serves one entry in one direction.
 */
#include "ZipCrypto.h"

#include <array>

namespace brushengine {

namespace {

// Builds the reflected CRC-32 table at compile time. Entry 128, for example, shifts down to 1 in
// seven steps, and the eighth turns it into 0xEDB88320.
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

uint32_t crcStep(uint32_t crc, uint8_t byte)
{
    return kCrcTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

}  // namespace

ZipCrypto::ZipCrypto(std::string_view password) : m_keys{305419896u, 591751049u, 878082192u}
{
    for (char c : password)
        update(static_cast<uint8_t>(c));
}

// The order matters: each key is computed from the new value of the one before it. The
// multiplication relies on unsigned wrap-around.
void ZipCrypto::update(uint8_t plain)
{
    m_keys[0] = crcStep(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFFu)) * 134775813u + 1u;
    m_keys[2] = crcStep(m_keys[2], static_cast<uint8_t>(m_keys[1] >> 24));
}

uint8_t ZipCrypto::keyStream() const
{
    // Only 16 bits are kept, so the product fits: at most 65535 * 65534, just under 2^32.
    const uint32_t temp = (m_keys[2] & 0xFFFFu) | 2u;
    return static_cast<uint8_t>((temp * (temp ^ 1u)) >> 8);
}

uint8_t ZipCrypto::decrypt(uint8_t cipher)
{
    const uint8_t plain = cipher ^ keyStream();
    // Both directions feed in the plain byte, never the cipher byte; otherwise their keys would
    // drift apart.
    update(plain);
    return plain;
}

uint8_t ZipCrypto::encrypt(uint8_t plain)
{
    const uint8_t cipher = plain ^ keyStream();
    update(plain);
    return cipher;
}

std::string ZipCrypto::EncryptEntry(std::string_view password, uint32_t crc, std::string_view data,
                                    const uint8_t salt[kHeaderSize - 1])
{
    ZipCrypto cipher(password);
    std::string out;
    out.reserve(kHeaderSize + data.size());
    for (size_t i = 0; i + 1 < kHeaderSize; ++i)
        out.push_back(static_cast<char>(cipher.encrypt(salt[i])));
    out.push_back(static_cast<char>(cipher.encrypt(static_cast<uint8_t>(crc >> 24))));
    for (char c : data)
        out.push_back(static_cast<char>(cipher.encrypt(static_cast<uint8_t>(c))));
    return out;
}

// Data shorter than the header is left untouched, but after a failed check it stays decrypted in
// place, so another attempt needs a fresh copy.
bool ZipCrypto::DecryptEntry(std::string_view password, uint8_t checkByte, std::string& data)
{
    if (data.size() < kHeaderSize)
        return false;
    ZipCrypto cipher(password);
    // The header is decrypted along with the data because its bytes advance the keys that the data
    // depends on.
    for (auto& c : data)
        c = static_cast<char>(cipher.decrypt(static_cast<uint8_t>(c)));
    if (static_cast<uint8_t>(data[kHeaderSize - 1]) != checkByte)
        return false;
    data.erase(0, kHeaderSize);
    return true;
}

}  // namespace brushengine
