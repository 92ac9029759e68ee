// The pixels of a text layer as cells of a paint layer: the text is drawn block by block through the
// layer's own refresh step into the scratch texture, read back and stored at its canvas position.
#include "CPaintCanvas.h"

#include "CCellBuffer.h"
#include "CDisplayTexture.h"
#include "CPaintLayer.h"
#include "CTextLayer.h"
#include "GLHelpers.h"
#include "PlatformHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The side of one rendered block.
constexpr int kBlockSide = 1024;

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

// Puts a band of canvas rows (top .. top + rows - 1, all within one row of cells; x .. x + count - 1) read back
// bottom row first into the cells it crosses; a cell is made only where its part of the band holds something.
// Every pixel is put once into a cell made zero, so a part of zero pixels has nothing to write.
void PutBand(RASTER_CELLS& cells, long long x, long long top, int rows, const unsigned char* band, int count)
{
    const long long cy = top >> 6, inY = top - (cy << 6);
    const size_t stride = size_t(count) * 4;
    for (int i = 0; i < count;) {
        const long long px = x + i, cx = px >> 6, inX = px - (cx << 6);
        const int span = int(std::min<long long>(CELL_SIDE - inX, count - i));
        const unsigned char* from = band + size_t(i) * 4;
        i += span;
        int first = 0;
        while (first < rows && !AnyPixel(from + size_t(rows - 1 - first) * stride, span))
            ++first;
        if (first == rows)
            continue;
        auto it = cells.try_emplace(STROKE_POSXY{int(cx), int(cy)}).first;
        if (!it->second) {
            it->second = CCellBuffer::Allocate();
            std::memset(it->second.Data(), 0, CELL_BYTES);
        }
        unsigned char* cell = it->second.Data();
        for (int k = first; k < rows; ++k)
            std::memcpy(cell + size_t((inY + k) * CELL_SIDE + inX) * 4, from + size_t(rows - 1 - k) * stride,
                        size_t(span) * 4);
    }
}

}  // namespace

void CPaintCanvas::RasteriseText(CTextLayer* text, const XR_RECT& bound, CPaintLayer* into, int stroke)
{
    const XR_RECT savedView = text->GetViewPos();
    // The scratch texture is canvas-sized: a block larger than it is drawn in parts of its size, each at 1:1.
    const int W = m_nCanvasWidth, H = m_nCanvasHeight;
    // Read in bands of at most a row of cells, each put into its cells in one go: a buffer for a whole block
    // would be fresh memory on every conversion, and its first writes cost more than the reading itself.
    std::vector<unsigned char> band(size_t(std::min(W, kBlockSide)) * size_t(CELL_SIDE) * 4);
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
                    // Only the part inside the block is read: the view's top rows, which the texture keeps
                    // last (its rows run bottom first). Only that part is cleared and drawn.
                    const int partW = std::min(W, blockW - partX), partH = std::min(H, blockH - partY);
                    const TR_RECT part{0.0f, 0.0f, float(partW), float(partH)};
                    m_pScratchTexture->ClearFBO(0, 0, 0, 0, &part);
                    glPushAttrib(GL_SCISSOR_BIT);
                    glEnable(GL_SCISSOR_TEST);
                    glScissor(0, H - partH, partW, partH);
                    text->UpdateInfoToTexture(m_pScratchTexture.get(), false);
                    glPopAttrib();
                    m_pScratchTexture->SetImageFilter(nullptr, 1.0f);
                    for (int first = 0; first < partH;) {
                        // Up to the next edge of a row of cells.
                        const long long top = (long long)view.top + first;
                        const int n = int(std::min<long long>(CELL_SIDE - (top & (CELL_SIDE - 1)), partH - first));
                        const XR_RECT read{0, H - first - n, partW, n};
                        m_pScratchTexture->GetPixelData(band.data(), &read);
                        PutBand(cells, (long long)view.left, top, n, band.data(), partW);
                        first += n;
                    }
                }
            }
        }
    }
    text->SetViewPos(savedView);
    // Nothing of the text is left where a stroke during the next refresh is drawn.
    m_pScratchTexture->ClearFBO(0, 0, 0, 0);
    into->TakeCells(cells, stroke);
}
