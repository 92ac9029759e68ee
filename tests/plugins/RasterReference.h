#pragma once
// CPU references for the plug-ins' rasters: pixel access in the buffers' row order (memory row 0 is the
// largest y), a direct convolution with a 1-D kernel applied along both axes, zero outside the box, and rows of a
// raster made in bands compared with the same rows made at once.
#include <canvora/canvora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace tavrin::test {

// Box pixel (x, y), y growing with the layer's y, of a buffer whose memory rows run the other way.
inline std::array<uint8_t, 4> BoxPixel(const IMAGE_BUFFER& b, int x, int y)
{
    const uint8_t* p = b.pData + (size_t(b.nHeight - 1 - y) * size_t(b.nWidth) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// One channel of a buffer as doubles, in memory order.
inline std::vector<double> Channel(const IMAGE_BUFFER& b, int channel)
{
    std::vector<double> v(size_t(b.nWidth) * size_t(b.nHeight));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = b.pData[i * 4 + size_t(channel)];
    return v;
}

// The separable kernel's 2-D convolution of width x height values, cut to the box (zero outside).
inline std::vector<double> Convolve2D(const std::vector<double>& in, int width, int height,
                                      const std::vector<double>& kernel)
{
    const int r = int(kernel.size() / 2);
    std::vector<double> rows(in.size(), 0.0), out(in.size(), 0.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (int k = -r; k <= r; ++k) {
                const int xx = x - k;
                if (xx >= 0 && xx < width)
                    s += kernel[size_t(k + r)] * in[size_t(y) * width + xx];
            }
            rows[size_t(y) * width + x] = s;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (int k = -r; k <= r; ++k) {
                const int yy = y - k;
                if (yy >= 0 && yy < height)
                    s += kernel[size_t(k + r)] * rows[size_t(yy) * width + x];
            }
            out[size_t(y) * width + x] = s;
        }
    return out;
}

// The memory rows [first, first + rows) of a raster width pixels wide, made by make(first, rows, data) in bands
// of `band` rows, the first band `phase` rows; each band's buffer starts filled with a pattern, so rows left
// unmade show.
template <typename Make>
std::vector<unsigned char> BandedRows(int width, int first, int rows, int band, int phase, const Make& make)
{
    std::vector<unsigned char> out(size_t(width) * 4 * size_t(rows));
    std::vector<unsigned char> part;
    for (int y = first; y < first + rows;) {
        const int n = std::max(1, std::min(first + rows, y == first ? first + phase : y + band) - y);
        part.assign(size_t(width) * 4 * size_t(n), 0x5A);
        EXPECT_TRUE(make(y, n, part.data())) << y;
        std::memcpy(out.data() + size_t(y - first) * size_t(width) * 4, part.data(), part.size());
        y += n;
    }
    return out;
}

// The first differing byte's pixel, or "" when equal.
inline std::string FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                                   int width)
{
    if (a.size() != b.size())
        return "sizes differ";
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    if (at.first == a.end())
        return "";
    const size_t i = size_t(at.first - a.begin());
    return "row " + std::to_string(i / 4 / size_t(width)) + " column " + std::to_string(i / 4 % size_t(width)) +
           ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
}

// The largest difference of any byte (256 for sizes that differ).
inline int LargestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size())
        return 256;
    return std::transform_reduce(
        a.begin(), a.end(), b.begin(), 0, [](int x, int y) { return std::max(x, y); },
        [](unsigned char x, unsigned char y) { return std::abs(int(x) - int(y)); });
}

} // namespace tavrin::test
