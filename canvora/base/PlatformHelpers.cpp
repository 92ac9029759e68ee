// The engine's reaches into the operating system: bundle resources, text files, sleeping, UTF-8 and image decoding.
// It may call the C++ and POSIX libraries and Qt Gui only: nothing else of the engine.
#include "PlatformHelpers.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kMaxResourceFileName = 255;
constexpr size_t kMaxResourceExtension = 127;

std::mutex g_rootMutex;
std::string g_resourceRoot;   // empty until set or first computed
bool g_rootIsDefault = true;

// <folder of the object file holding this code>/../Resources.
std::string DefaultResourceRoot()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&DefaultResourceRoot), &info, reinterpret_cast<void**>(&map),
                 RTLD_DL_LINKMAP))
        return {};
    std::filesystem::path module;
    if (map && map->l_name && map->l_name[0])
        module = map->l_name;
    else
        module = "/proc/self/exe";  // the main program's map has no name
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::canonical(module, ec);
    if (ec)
        return {};
    return (resolved.parent_path().parent_path() / "Resources").string();
}

bool ContainsPathEscape(const std::string& s)
{
    return s.find('/') != std::string::npos || s.find("..") != std::string::npos;
}

QString QtPath(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

bool SideAccepted(int side)
{
    return side > 0 && side <= kMaxImageSide;
}

}  // namespace

void SetResourceRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_resourceRoot = root;
    g_rootIsDefault = root.empty();
}

std::string GetResourceRoot()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    if (g_rootIsDefault && g_resourceRoot.empty())
        g_resourceRoot = DefaultResourceRoot();
    return g_resourceRoot;
}

std::string getFullPathForResource(const std::string& fileName)
{
    if (fileName.size() > kMaxResourceFileName)
        return {};
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return {};
    if (fileName.size() - dot - 1 > kMaxResourceExtension)
        return {};
    if (ContainsPathEscape(fileName))  // "a..png" would otherwise split into the harmless-looking "a." and "png"
        return {};
    return getFullPathForResource(fileName.substr(0, dot), fileName.substr(dot + 1));
}

std::string getFullPathForResource(const std::string& name, const std::string& type)
{
    const std::string file = type.empty() ? name : name + "." + type;
    if (name.empty() || ContainsPathEscape(file))
        return {};
    const std::string root = GetResourceRoot();
    if (root.empty())
        return {};
    std::filesystem::path path = std::filesystem::path(root) / file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    return path.string();
}

std::string getContentOfFile(const std::string& path)
{
    // stdio rather than iostreams: reading a folder or a failing disk is an error result here, not a throw.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    std::string content;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? std::string() : content;
}

void MySleep(double seconds)
{
    if (!(seconds > 0.0))
        return;
    // Clamped so the conversion to integers stays defined; about 31 years is "forever" here.
    const double capped = std::fmin(seconds, 1e9);
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(capped);
    wait.tv_nsec = static_cast<long>((capped - static_cast<double>(wait.tv_sec)) * 1e9);
    if (wait.tv_nsec > 999999999L)
        wait.tv_nsec = 999999999L;
    timespec left{};
    while (nanosleep(&wait, &left) != 0 && errno == EINTR)
        wait = left;
}

std::u32string UTF8toWchar(const std::string& utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The lead byte fixes the length and the range of the second byte (which rules out overlong forms,
        // surrogates and values above U+10FFFF); later bytes are plain continuation bytes.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const unsigned char c = s[i + k];
            const unsigned char lo = (k == 1) ? low : 0x80;
            const unsigned char hi = (k == 1) ? high : 0xBF;
            if (c < lo || c > hi)
                break;
            value = (value << 6) | (c & 0x3F);
        }
        if (k == length) {
            out.push_back(value);
            i += length;
        } else {
            out.push_back(U'\uFFFD');
            i += k;  // the offending byte starts the next sequence
        }
    }
    return out;
}

namespace {

// Only a regular file: a FIFO or a device would block the read for ever, a folder reads as nothing.
bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The header's size is checked before anything is decoded, so a hostile header allocates nothing.
// A format that cannot tell its size without decoding leaves the image decoded.
bool ReadAcceptedSize(QImageReader& reader, QImage& image, QSize& fileSize)
{
    fileSize = reader.size();
    if (!fileSize.isValid()) {
        // A format that cannot tell its size without decoding: Qt's own allocation limit bounds the read.
        if (!reader.canRead())
            return false;
        image = reader.read();
        if (image.isNull())
            return false;
        fileSize = image.size();
    }
    return SideAccepted(fileSize.width()) && SideAccepted(fileSize.height());
}

// Drawn straight into the caller's memory; premultiplied like the engine's cells.
bool DrawIntoBuffer(const QImage& image, unsigned char* pBufRGBA, size_t w, size_t h)
{
    const size_t stride = w * 4;
    std::memset(pBufRGBA, 0, stride * h);
    QImage target(pBufRGBA, static_cast<int>(w), static_cast<int>(h), static_cast<qsizetype>(stride),
                  QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&target);
    if (!painter.isActive())
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, static_cast<int>(w), static_cast<int>(h)), image);
    painter.end();
    return target.constBits() == pBufRGBA;
}

void FlipRows(unsigned char* pBufRGBA, size_t stride, size_t h)
{
    std::vector<unsigned char> scratch(stride);
    for (size_t k = 0; k < h / 2; ++k) {
        unsigned char* a = pBufRGBA + k * stride;
        unsigned char* b = pBufRGBA + (h - 1 - k) * stride;
        std::memcpy(scratch.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, scratch.data(), stride);
    }
}

}  // namespace

int GetImageInfo(const char* pathOrName, int isResource, int* pnWidth, int* pnHeight, unsigned char* pBufRGBA,
                 int byteOrderFlag)
{
    (void)byteOrderFlag;  // both byte orders the interface offers come out as R, G, B, A
    if (!pathOrName || !pnWidth || !pnHeight)
        return -1;
    const std::string path = isResource ? getFullPathForResource(std::string(pathOrName)) : std::string(pathOrName);
    if (!IsRegularFile(path))
        return -1;

    const bool decode = pBufRGBA != nullptr;
    const int width = *pnWidth;
    const int height = *pnHeight;
    if (decode && (!SideAccepted(width) || height == 0 || height < -kMaxImageSide || height > kMaxImageSide))
        return -1;

    QImageReader reader(QtPath(path));
    QSize fileSize;
    QImage image;
    if (!ReadAcceptedSize(reader, image, fileSize))
        return -1;
    if (!decode) {
        *pnWidth = fileSize.width();
        *pnHeight = fileSize.height();
        return 0;
    }

    if (image.isNull()) {
        image = reader.read();
        if (image.isNull())
            return -1;
    }
    if (!SideAccepted(image.width()) || !SideAccepted(image.height()))
        return -1;

    const bool topDown = height < 0;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(topDown ? -height : height);
    if (!DrawIntoBuffer(image, pBufRGBA, w, h))
        return -1;
    if (!topDown)
        FlipRows(pBufRGBA, w * 4, h);
    *pnHeight = static_cast<int>(h);
    return 0;
}
