// The pixels of a text layer as cells of a paint layer: the text is drawn block by block through the
// layer's own refresh step into the scratch texture, read back and stored at its canvas position.
#include "CPaintCanvas.h"

#include "CCellBuffer.h"
#include "CDisplayTexture.h"
#include "CPaintLayer.h"
#include "CTextLayer.h"
#include "PlatformHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The side of one rendered block.
constexpr int kBlockSide = 1024;
// Rows read back at once.
constexpr int kStripRows = 16;

// The cells of the converted layer, filled row by row from the blocks.
using RASTER_CELLS = std::map<STROKE_POSXY, CCellBuffer, stroke_posxy_cmp>;

// Whether any of count RGBA pixels is not zero, eight bytes at a time.
bool AnyPixel(const unsigned char* pixels, int count)
{
    const size_t bytes = size_t(count) * 4;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, pixels + i, 8);
        if (word)
            return true;
    }
    for (; i < bytes; ++i)
        if (pixels[i])
            return true;
    return false;
}

// Copies one row of canvas pixels (x .. x + count - 1 at canvas row y, RGBA) into the cells it crosses;
// cells are made only where the row holds something. Every pixel is put once into a cell made zero, so a
// span of zero pixels has nothing to write.
void PutRow(RASTER_CELLS& cells, long long x, long long y, const unsigned char* pixels, int count)
{
    const long long cy = y >> 6, inY = y - (cy << 6);
    for (int i = 0; i < count;) {
        const long long px = x + i, cx = px >> 6, inX = px - (cx << 6);
        const int span = int(std::min<long long>(CELL_SIDE - inX, count - i));
        const unsigned char* from = pixels + size_t(i) * 4;
        i += span;
        if (!AnyPixel(from, span))
            continue;
        auto it = cells.try_emplace(STROKE_POSXY{int(cx), int(cy)}).first;
        if (!it->second) {
            it->second = CCellBuffer::Allocate();
            std::memset(it->second.Data(), 0, CELL_BYTES);
        }
        std::memcpy(it->second.Data() + size_t(inY * CELL_SIDE + inX) * 4, from, size_t(span) * 4);
    }
}

}  // namespace

void CPaintCanvas::RasteriseText(CTextLayer* text, const XR_RECT& bound, CPaintLayer* into, int stroke)
{
    const XR_RECT savedView = text->GetViewPos();
    // The scratch texture is canvas-sized: a block larger than it is drawn in parts of its size, each at 1:1.
    const int W = m_nCanvasWidth, H = m_nCanvasHeight;
    // Read in strips of a few rows: a buffer for a whole block would be fresh memory on every conversion,
    // and its first writes cost more than the reading itself.
    std::vector<unsigned char> strip(size_t(std::min(W, kBlockSide)) * size_t(kStripRows) * 4);
    RASTER_CELLS cells;
    const int rows = (bound.height + kBlockSide - 1) / kBlockSide, columns = (bound.width + kBlockSide - 1) / kBlockSide;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const long long blockLeft = (long long)bound.left + (long long)kBlockSide * column;
            const long long blockTop = (long long)bound.top + (long long)kBlockSide * row;
            // Only the part of the block inside the bound holds text.
            const int blockW = std::min(kBlockSide, bound.width - kBlockSide * column);
            const int blockH = std::min(kBlockSide, bound.height - kBlockSide * row);
            for (int partY = 0; partY < blockH; partY += H) {
                for (int partX = 0; partX < blockW; partX += W) {
                    const XR_RECT view{int(blockLeft + partX), int(blockTop + partY), W, H};
                    text->SetViewPos(view);
                    m_pScratchTexture->ClearFBO(0, 0, 0, 0);
                    text->UpdateInfoToTexture(m_pScratchTexture.get(), false);
                    m_pScratchTexture->SetImageFilter(nullptr, 1.0f);
                    // Only the part inside the block is read: the view's top rows, which the texture keeps
                    // last (its rows run bottom first).
                    const int partW = std::min(W, blockW - partX), partH = std::min(H, blockH - partY);
                    for (int first = 0; first < partH; first += kStripRows) {
                        const int n = std::min(kStripRows, partH - first);
                        const XR_RECT read{0, H - first - n, partW, n};
                        m_pScratchTexture->GetPixelData(strip.data(), &read);
                        for (int k = 0; k < n; ++k)
                            PutRow(cells, (long long)view.left, (long long)view.top + first + k,
                                   &strip[size_t(n - 1 - k) * size_t(partW) * 4], partW);
                    }
                }
            }
        }
    }
    text->SetViewPos(savedView);
    into->TakeCells(cells, stroke);
}
