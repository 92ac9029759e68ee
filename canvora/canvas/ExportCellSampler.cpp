#include "ExportCellSampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int kSide = 64;
// GL places vertices on a grid of this many steps per pixel.
constexpr int kSubpixel = 256;
constexpr int kSubpixelBits = 8;
// Texel weights of the bilinear filter, in steps per texel.
constexpr int kWeightSteps = 256;
constexpr int kWeightBits = 8;
// Beyond this a cell covers many pixels and GL draws it as fast as the processor would.
constexpr float kLargestSampledSide = 8.0f;

// A coordinate of the target's pixels as GL sees it: through the frame buffer's orthographic projection and
// the viewport, each step rounded to float as the vertex stage rounds it.
float ToWindow(float v, float size)
{
    volatile float ndc = v * (2.0f / size) + -1.0f;
    return ndc * (size * 0.5f) + size * 0.5f;
}

// The first pixel whose centre lies at or past the window coordinate, on the vertex grid.
int FirstPixelFrom(float v)
{
    const long long snapped = std::llround(double(v - 0.5f) * kSubpixel);
    return int((snapped + kSubpixel - 1) >> kSubpixelBits);
}

// The four channels of a pixel side by side, so each step works on all of them at once.
typedef int32_t Pixel __attribute__((vector_size(16)));

Pixel Load(const unsigned char* p) { return Pixel{p[0], p[1], p[2], p[3]}; }

Pixel Lerp(Pixel a, Pixel b, int weight)
{
    return (a * (kWeightSteps - weight) + b * weight + kWeightSteps / 2) >> kWeightBits;
}

// The two texels (clamped to the edge) a texture coordinate falls between, and the weight of the second.
struct TexelPair {
    int first;
    int second;
    int weight;
};

TexelPair PairAt(float coordinate)
{
    const int steps = int(std::floor((coordinate * kSide - 0.5f) * kWeightSteps + 0.5f));
    const int texel = steps >> kWeightBits;
    return TexelPair{std::clamp(texel, 0, kSide - 1), std::clamp(texel + 1, 0, kSide - 1), steps & (kWeightSteps - 1)};
}

}  // namespace

bool CellSmallEnoughToSample(float w, float h)
{
    return w > 0.0f && h > 0.0f && w <= kLargestSampledSide && h <= kLargestSampledSide;
}

bool SampleCellBlock(const unsigned char* cell, float x, float y, float w, float h, int width, int height,
                     SAMPLED_BLOCK& block, std::vector<unsigned char>& colours)
{
    if (!cell || width <= 0 || height <= 0)
        return false;
    const float W = float(width), H = float(height);
    // GL's rows run bottom first: the quad's lower edge is its top edge's distance from the bottom.
    const float bottom = H - y - h;
    const float x0 = ToWindow(x, W), x1 = ToWindow(x + w, W);
    const float y0 = ToWindow(bottom, H), y1 = ToWindow(bottom + h, H);
    // A pixel belongs to the quad when its centre lies inside, on the left or lower edge included.
    const int px0 = std::max(FirstPixelFrom(x0), 0), px1 = std::min(FirstPixelFrom(x1), width);
    const int py0 = std::max(FirstPixelFrom(y0), 0), py1 = std::min(FirstPixelFrom(y1), height);
    const float dx = x1 - x0, dy = y1 - y0;
    if (px0 >= px1 || py0 >= py1 || !(dx > 0.0f) || !(dy > 0.0f))
        return false;
    block = SAMPLED_BLOCK{px0, py0, px1 - px0, py1 - py0};
    size_t at = colours.size();
    colours.resize(at + size_t(block.width) * size_t(block.height) * 4);
    // The texel columns and weight of each pixel column, the same on every row.
    constexpr int kKeptColumns = 32;
    TexelPair kept[kKeptColumns];
    std::vector<TexelPair> more;
    if (block.width > kKeptColumns)
        more.resize(size_t(block.width));
    TexelPair* columns = block.width > kKeptColumns ? more.data() : kept;
    for (int px = px0; px < px1; ++px)
        columns[px - px0] = PairAt((float(px) + 0.5f - x0) / dx);
    for (int py = py0; py < py1; ++py) {
        const TexelPair row = PairAt((float(py) + 0.5f - y0) / dy);
        // The texture's rows run bottom first, the cell's top first.
        const unsigned char* rowA = cell + size_t(kSide - 1 - row.first) * kSide * 4;
        const unsigned char* rowB = cell + size_t(kSide - 1 - row.second) * kSide * 4;
        for (int c = 0; c < block.width; ++c, at += 4) {
            const TexelPair& column = columns[c];
            const int i0 = column.first * 4, i1 = column.second * 4;
            const Pixel value = Lerp(Lerp(Load(rowA + i0), Load(rowA + i1), column.weight),
                                     Lerp(Load(rowB + i0), Load(rowB + i1), column.weight), row.weight);
            for (int k = 0; k < 4; ++k)
                colours[at + size_t(k)] = uint8_t(value[k]);
        }
    }
    return true;
}

void BlendBlock(const SAMPLED_BLOCK& block, const unsigned char* colours, unsigned char* picture, int width)
{
    for (int row = 0; row < block.height; ++row) {
        unsigned char* out = picture + (size_t(block.y + row) * size_t(width) + size_t(block.x)) * 4;
        for (int col = 0; col < block.width; ++col, out += 4, colours += 4) {
            // Premultiplied over what is there (nothing, unless quads meet).
            if (!(out[0] | out[1] | out[2] | out[3])) {
                out[0] = colours[0], out[1] = colours[1], out[2] = colours[2], out[3] = colours[3];
                continue;
            }
            const int keep = 255 - colours[3];
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t(std::min(255, colours[k] + (out[k] * keep + 127) / 255));
        }
    }
}

void SampleCellInto(const unsigned char* cell, float x, float y, float w, float h, unsigned char* picture, int width,
                    int height)
{
    if (!picture)
        return;
    SAMPLED_BLOCK block{};
    std::vector<unsigned char> colours;
    if (SampleCellBlock(cell, x, y, w, h, width, height, block, colours))
        BlendBlock(block, colours.data(), picture, width);
}
