#include "BrushPackage.h"

#include "Brush.h"
#include "BrushText.h"
#include "ConfSetting.h"
#include "PlatformHelpers.h"
#include "ZipCrypto.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <string>
#include <utility>

namespace brushengine {

namespace {

unzFile s_ufBrushPackage = nullptr;
std::string s_packagePassword;

void wipe(std::string* secret)
{
    for (auto& c : *secret)
        reinterpret_cast<volatile char&>(c) = 0;
    secret->clear();
}

// The password never leaves this file: it is not printed, logged or returned.
bool readPackagePassword(std::string* password)
{
    const std::string confPath = getFullPathForResource("canvora", "conf");
    if (confPath.empty())
        return false;
    std::string content = getContentOfFile(confPath);
    const bool found = FindConfSetting(content, kBrushPackagePasswordKey, password) && !password->empty();
    wipe(&content);
    return found;
}

// The entry's stored bytes as they are in the archive (minizip's raw mode: no decryption, no inflation).
bool readRawEntry(unzFile archive, size_t size, std::string* out)
{
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(archive, &method, &level, 1) != UNZ_OK)
        return false;
    out->assign(size, '\0');
    size_t got = 0;
    while (got < size) {
        const int n = unzReadCurrentFile(archive, out->data() + got, static_cast<unsigned>(size - got));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    unzCloseCurrentFile(archive);
    return got == size;
}

// Inflates a raw deflate stream that must come out exactly size bytes long.
bool inflateRaw(const std::string& compressed, size_t size, std::string* out)
{
    std::string plain(size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(plain.data());
    stream.avail_out = static_cast<uInt>(plain.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool complete = result == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    if (!complete)
        return false;
    *out = std::move(plain);
    return true;
}

}  // namespace

void* OpenBrushPackage(const char* path)
{
    if (!path)
        return nullptr;
    std::string password;
    unzFile archive = nullptr;
    if (readPackagePassword(&password))
        archive = unzOpen64(path);
    if (s_ufBrushPackage)
        unzClose(s_ufBrushPackage);
    s_ufBrushPackage = archive;
    wipe(&s_packagePassword);
    if (archive)
        s_packagePassword = password;
    wipe(&password);
    return archive;
}

int CloseBrushPackage()
{
    if (!s_ufBrushPackage)
        return 0;
    const int result = unzClose(s_ufBrushPackage);
    s_ufBrushPackage = nullptr;
    wipe(&s_packagePassword);
    return result;
}

void* GetBrushPackage()
{
    return s_ufBrushPackage;
}

int LoadBrushSettingFromPackage(void* package, const char* entryName, Brush* brush)
{
    if (!package || !entryName || !brush)
        return -1;
    unzFile archive = static_cast<unzFile>(package);
    constexpr int kCaseSensitive = 1;
    if (unzLocateFile(archive, entryName, kCaseSensitive) != UNZ_OK)
        return -1;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return -1;
    if (info.uncompressed_size > kMaxPackageEntrySize || info.compressed_size > kMaxPackageEntryStoredSize)
        return -1;
    // Every entry of the package is encrypted, and only the open package's password is known.
    const bool encrypted = (info.flag & 1u) != 0;
    if (!encrypted || package != s_ufBrushPackage || s_packagePassword.empty())
        return -1;

    std::string text;
    if (!readRawEntry(archive, static_cast<size_t>(info.compressed_size), &text))
        return -1;
    // With a data descriptor (flag bit 3) the password check byte is the high byte of the DOS time.
    const auto checkByte = static_cast<uint8_t>((info.flag & 8u) ? (info.dosDate >> 8) : (info.crc >> 24));
    if (!ZipCrypto::DecryptEntry(s_packagePassword, checkByte, text))
        return -1;
    const auto size = static_cast<size_t>(info.uncompressed_size);
    if (info.compression_method == Z_DEFLATED) {
        if (!inflateRaw(text, size, &text))
            return -1;
    } else if (info.compression_method != 0 || text.size() != size) {
        return -1;
    }
    // The CRC catches a wrong password that got past the check byte, and a damaged entry.
    if (crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())) != info.crc)
        return -1;

    LoadBrushText(text, BrushTextKind::PackageEntry, brush);
    brush->set_source_name(entryName);
    return 0;
}

}  // namespace brushengine
