/*
 * Makes the pictures and raw files that the decoder tests read. Pictures go through QImage's own
 * encoder. The PNG with a false size starts as a real 2 x 2 file, which is read back, patched in
 * its header and written over the same path.
 */
#include "ImageFixtures.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace fixtures {

bool Save(const QImage& image, const std::string& path, const char* format)
{
    // Full JPEG quality keeps the loss small enough for colour comparisons; -1 leaves the choice
    // to Qt.
    return image.save(QString::fromStdString(path), format, format == std::string("JPG") ? 100 : -1);
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

namespace {

// The inner term 0 - (crc & 1) is all ones for a set low bit and zero otherwise, so the polynomial
// is applied without a branch.
uint32_t Crc32(const unsigned char* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void PutBigEndian(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

bool WritePngClaimingSize(const std::string& path, uint32_t width, uint32_t height)
{
    QImage small(2, 2, QImage::Format_ARGB32);
    small.fill(qRgba(10, 20, 30, 255));
    if (!Save(small, path, "PNG"))
        return false;
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), 5 more fields, CRC over type+data.
    if (bytes.size() < 33 || std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
        return false;
    PutBigEndian(&bytes[16], width);
    PutBigEndian(&bytes[20], height);
    // Must follow both size patches: the CRC covers bytes 12 to 28, type and sizes included.
    PutBigEndian(&bytes[29], Crc32(&bytes[12], 17));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace fixtures
