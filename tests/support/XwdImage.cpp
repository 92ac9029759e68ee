/*
 * Turns the bytes of an xwd dump into 0xRRGGBB pixels and writes such pixels as a PNG. The parser
 * checks header and sizes before it touches the output, so a refused dump leaves *out as it was,
 * and the pixel loop needs no bounds checks.
 */
#include "XwdImage.h"

#include <QImage>

namespace {

uint32_t readBig32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int shiftOf(uint32_t mask)
{
    // A mask of 0x00ff0000 gives 16. An empty mask gives 0; without the test for it the loop would
    // not end.
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

bool XwdImage::parse(const std::vector<uint8_t>& bytes, XwdImage* out, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    constexpr size_t kHeaderWords = 25;
    if (bytes.size() < kHeaderWords * 4)
        return fail("shorter than an xwd header");
    uint32_t h[kHeaderWords];
    // Header words are read as big-endian whatever byteOrder says, since that field describes the
    // pixel data only.
    for (size_t i = 0; i < kHeaderWords; ++i)
        h[i] = readBig32(bytes.data() + i * 4);
    const uint32_t headerSize = h[0], version = h[1], format = h[2], width = h[4], height = h[5];
    const uint32_t byteOrder = h[7], bitsPerPixel = h[11], bytesPerLine = h[12];
    const uint32_t redMask = h[14], greenMask = h[15], blueMask = h[16], ncolors = h[19];
    if (version != 7 || format != 2)
        return fail("not a ZPixmap xwd dump of version 7");
    if (bitsPerPixel != 32 && bitsPerPixel != 24)
        return fail("only 24 and 32 bits per pixel are read");
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || headerSize < kHeaderWords * 4)
        return fail("implausible header");
    // The pixels follow the header and a colour table of 12 bytes per entry. The sums use 64 bits
    // so that large header values cannot wrap around and pass the size check.
    const uint64_t dataStart = uint64_t(headerSize) + uint64_t(ncolors) * 12;
    const uint64_t need = dataStart + uint64_t(bytesPerLine) * height;
    // Rows may be padded but not short: 800 pixels at 32 bits need at least 3200 bytes per line.
    if (bytesPerLine < width * (bitsPerPixel / 8) || need > bytes.size())
        return fail("pixel data cut short");
    out->width = int(width);
    out->height = int(height);
    out->pixels.assign(size_t(width) * height, 0);
    const int rs = shiftOf(redMask), gs = shiftOf(greenMask), bs = shiftOf(blueMask);
    const size_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes.data() + dataStart + uint64_t(y) * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + x * step;
            uint32_t v = 0;
            for (size_t b = 0; b < step; ++b)
                v |= uint32_t(p[byteOrder == 0 ? b : step - 1 - b]) << (8 * b);
            const uint32_t r = (v & redMask) >> rs, g = (v & greenMask) >> gs, bl = (v & blueMask) >> bs;
            out->pixels[size_t(y) * width + x] = ((r & 0xff) << 16) | ((g & 0xff) << 8) | (bl & 0xff);
        }
    }
    return true;
}

bool XwdImage::savePng(const std::string& path) const
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xff000000u | at(x, y));
    return image.save(QString::fromStdString(path), "PNG");
}
