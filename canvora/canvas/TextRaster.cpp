// The pixels of a text layer as cells of a paint layer: the text is drawn block by block through the
// layer's own refresh step into the scratch texture, read back and stored at its canvas position.
#include "CPaintCanvas.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CTextLayer.h"
#include "PlatformHelpers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The side of one rendered block.
constexpr int kBlockSide = 1024;

// The cells of the converted layer, filled row by row from the blocks.
using RASTER_CELLS = std::map<STROKE_POSXY, std::vector<unsigned char>, stroke_posxy_cmp>;

// Copies one row of canvas pixels (x .. x + count - 1 at canvas row y, RGBA) into the cells it crosses;
// cells are made only where the row holds something.
void PutRow(RASTER_CELLS& cells, long long x, long long y, const unsigned char* pixels, int count)
{
    const long long cy = y >> 6, inY = y - (cy << 6);
    for (int i = 0; i < count;) {
        const long long px = x + i, cx = px >> 6, inX = px - (cx << 6);
        const int span = int(std::min<long long>(CELL_SIDE - inX, count - i));
        bool any = false;
        for (int k = 0; k < span && !any; ++k)
            any = pixels[(i + k) * 4 + 3] != 0 || pixels[(i + k) * 4] != 0 || pixels[(i + k) * 4 + 1] != 0 ||
                  pixels[(i + k) * 4 + 2] != 0;
        const STROKE_POSXY key{int(cx), int(cy)};
        auto it = cells.find(key);
        if (any && it == cells.end())
            it = cells.emplace(key, std::vector<unsigned char>(CELL_BYTES, 0)).first;
        if (it != cells.end())
            std::memcpy(&it->second[size_t(inY * CELL_SIDE + inX) * 4], pixels + size_t(i) * 4, size_t(span) * 4);
        i += span;
    }
}

}  // namespace

void CPaintCanvas::RasteriseText(CTextLayer* text, const XR_RECT& bound, int newID, int stroke)
{
    const XR_RECT savedView = text->GetViewPos();
    // The scratch texture is canvas-sized: a block larger than it is drawn in parts of its size, each at 1:1.
    const int W = m_nCanvasWidth, H = m_nCanvasHeight;
    std::vector<unsigned char> frame(size_t(std::min(W, kBlockSide)) * size_t(std::min(H, kBlockSide)) * 4);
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
                    const XR_RECT read{0, H - partH, partW, partH};
                    m_pScratchTexture->GetPixelData(frame.data(), &read);
                    for (int k = 0; k < partH; ++k)
                        PutRow(cells, (long long)view.left, (long long)view.top + k,
                               &frame[size_t(partH - 1 - k) * size_t(partW) * 4], partW);
                }
            }
        }
    }
    text->SetViewPos(savedView);
    for (const auto& [pos, pixels] : cells)
        m_pDatabase->SaveCellInfo(pixels.data(), pos.posX, pos.posY, stroke, newID);
}
