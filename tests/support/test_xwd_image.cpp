// The screenshot reader: dumps laid out as xwd writes them, built here byte by byte.
#include "XwdImage.h"

#include <gtest/gtest.h>

namespace {

// Appends v high byte first, so 0x01020304 goes out as 01 02 03 04. The header fields keep this
// order whatever byteOrder says; that setting changes the layout of the pixels.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// A w x h dump whose pixel (x, y) is colour(x, y), with bpp 24 or 32, the given byte order, row padding and
// colour-map entries between header and pixels.
std::vector<uint8_t> makeDump(int w, int h, int bpp, int byteOrder, int pad, int ncolors,
                              uint32_t (*colour)(int, int))
{
    const std::string name = "xwdump";
    // Twenty-five 4-byte fields make 100 bytes; the six letters of the name and its terminating
    // zero bring the header to 107.
    const uint32_t headerSize = 100 + uint32_t(name.size()) + 1;
    const uint32_t bytesPerLine = uint32_t(w * bpp / 8 + pad);
    std::vector<uint8_t> out;
    const uint32_t fields[25] = {headerSize, 7, 2, 24, uint32_t(w), uint32_t(h), 0, uint32_t(byteOrder), 32,
                                 uint32_t(byteOrder), 32, uint32_t(bpp), bytesPerLine, 4, 0xff0000, 0xff00, 0xff,
                                 8, 256, uint32_t(ncolors), uint32_t(w), uint32_t(h), 0, 0, 0};
    for (uint32_t f : fields)
        put32(out, f);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    // Filler of 12 bytes per entry: a reader that failed to skip the map would take 0xab for
    // pixels and miss the gradient.
    out.resize(out.size() + size_t(ncolors) * 12, 0xab);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v = colour(x, y);
            for (int b = 0; b < bpp / 8; ++b) {
                // With 24 bits, order 0 shifts by 0, 8, 16 and order 1 by 16, 8, 0, so red comes
                // first in the latter.
                int shift = byteOrder == 0 ? 8 * b : 8 * (bpp / 8 - 1 - b);
                out.push_back(uint8_t(v >> shift));
            }
        }
        out.resize(out.size() + size_t(pad), 0xcd);
    }
    return out;
}

uint32_t gradient(int x, int y)
{
    // On the 5 x 4 image the channels peak at 160, 180 and 49, so none spills into its neighbour
    // and the top byte stays 0.
    return (uint32_t(x * 40) << 16) | (uint32_t(y * 60) << 8) | uint32_t((x + y) * 7);
}

} // namespace

TEST(XwdImage, ReadsBothByteOrdersDepthsPaddingAndColourMaps)
{
    struct Case { int bpp, order, pad, ncolors; } cases[] = {{32, 0, 0, 0}, {32, 1, 0, 0}, {24, 0, 2, 3}, {24, 1, 1, 256}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dump = makeDump(5, 4, c.bpp, c.order, c.pad, c.ncolors, gradient);
        XwdImage image;
        std::string error;
        ASSERT_TRUE(XwdImage::parse(dump, &image, &error)) << error << " bpp " << c.bpp;
        ASSERT_EQ(image.width, 5);
        ASSERT_EQ(image.height, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.at(x, y), gradient(x, y)) << x << "," << y << " bpp " << c.bpp << " order " << c.order;
    }
}

TEST(XwdImage, RefusesCutAndUnsupportedDumps)
{
    std::vector<uint8_t> dump = makeDump(3, 3, 32, 0, 0, 0, gradient);
    XwdImage image;
    std::string error;
    std::vector<uint8_t> cut(dump.begin(), dump.end() - 1);
    EXPECT_FALSE(XwdImage::parse(cut, &image, &error));
    EXPECT_FALSE(XwdImage::parse(std::vector<uint8_t>(dump.begin(), dump.begin() + 40), &image, &error));
    std::vector<uint8_t> sixteen = dump;
    // Bits per pixel is field 11, so its low byte is at 11 * 4 + 3 = 47.
    sixteen[47] = 16;  // bits per pixel
    EXPECT_FALSE(XwdImage::parse(sixteen, &image, &error));
    std::vector<uint8_t> huge = dump;
    // The high byte of field 4 turns width 3 into 0x7f000003, far more than the 36 pixel bytes can
    // fill.
    huge[16] = 0x7f;  // width
    EXPECT_FALSE(XwdImage::parse(huge, &image, &error));
}
