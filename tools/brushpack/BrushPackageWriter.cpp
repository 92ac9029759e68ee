/*
 * Each entry is checksummed, deflated and encrypted in memory, and minizip receives the finished
 * bytes in raw mode, only framing them as an archive. The size and checksum of the plain text
 * therefore have to be handed over when an entry is closed. The first failing entry ends the loop,
 * yet the archive is still closed.
 */
#include "BrushPackageWriter.h"

#include "ZipCrypto.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <random>

namespace {

bool deflateRaw(const std::string& plain, std::string* out)
{
    z_stream stream{};
    // Negative window bits give a bare deflate stream without zlib's header and trailer, the form
    // a zip entry holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Room for the worst case lets a single Z_FINISH call reach Z_STREAM_END.
    out->assign(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out->data());
    stream.avail_out = static_cast<uInt>(out->size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out->resize(stream.total_out);
    deflateEnd(&stream);
    return done;
}

}  // namespace

bool BrushPackageWriter::Write(const std::string& path, const Entries& entries, const std::string& password)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    std::random_device random;
    bool ok = true;
    for (const auto& [name, text] : entries) {
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
        std::string compressed;
        ok = deflateRaw(text, &compressed);
        if (!ok)
            break;
        uint8_t salt[brushengine::ZipCrypto::kHeaderSize - 1];
        for (auto& byte : salt)
            byte = static_cast<uint8_t>(random());
        const std::string stored =
            brushengine::ZipCrypto::EncryptEntry(password, static_cast<uint32_t>(crc), compressed, salt);

        zip_fileinfo info{};
        info.tmz_date.tm_year = 1980;  // a fixed date keeps the build time out of the package
        info.tmz_date.tm_mday = 1;
        constexpr int kRaw = 1;
        constexpr uLong kEncryptedFlag = 1;
        // Bit 0 of the flags marks the entry as encrypted; the null password keeps minizip from
        // encrypting the bytes again.
        ok = zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_BEST_COMPRESSION, kRaw, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY, nullptr, 0,
                                     0, kEncryptedFlag, 0) == ZIP_OK;
        if (ok)
            ok = zipWriteInFileInZip(zip, stored.data(), static_cast<unsigned>(stored.size())) == ZIP_OK;
        if (zipCloseFileInZipRaw64(zip, text.size(), crc) != ZIP_OK)
            ok = false;
        if (!ok)
            break;
    }
    // This writes the central directory and frees the handle, so it runs after a failed entry too.
    if (zipClose(zip, nullptr) != ZIP_OK)
        ok = false;
    return ok;
}
