// Small cells drawn on the processor into a picture exactly as the cell batch draws them through GL into a
// cleared target at full opacity with the default filter: the same placement, pixel coverage and bilinear
// sampling (texel weights in 256ths, each of the two steps rounded), so a scaled export need not upload and
// draw its cells one by one. The software renderer draws some scenes with slightly different arithmetic; the
// pixels then differ from it by at most two levels.
#pragma once

#include <cstddef>

// Whether a cell drawn w x h pixels is small enough to be sampled here.
bool CellSmallEnoughToSample(float w, float h);

#include <vector>

// The pixels a sampled cell covers in a picture (rows bottom first): a rectangle, as any quad's.
struct SAMPLED_BLOCK {
    int x;
    int y;
    int width;
    int height;
};

// The colours a cell placed as below gives the pixels of block, appended to colours (RGBA, rows bottom first);
// false, with nothing appended, when it covers no pixel of the picture.
bool SampleCellBlock(const unsigned char* cell, float x, float y, float w, float h, int width, int height,
                     SAMPLED_BLOCK& block, std::vector<unsigned char>& colours);
// Those colours premultiplied over the picture's pixels, as the cell batch blends a cell.
void BlendBlock(const SAMPLED_BLOCK& block, const unsigned char* colours, unsigned char* picture, int width);

// One cell of 64 x 64 premultiplied RGBA bytes (top row first) placed at x, y (pixels, y down from the top of
// the picture), w x h pixels, drawn premultiplied over an RGBA picture of width x height kept bottom row first.
void SampleCellInto(const unsigned char* cell, float x, float y, float w, float h, unsigned char* picture, int width,
                    int height);
