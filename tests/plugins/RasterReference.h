#pragma once
// CPU references for the plug-ins' rasters: pixel access in the buffers' row order (memory row 0 is the
// largest y) and a direct convolution with a 1-D kernel applied along both axes, zero outside the box.
#include <canvora/canvora.h>

#include <array>
#include <cstdint>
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

} // namespace tavrin::test
