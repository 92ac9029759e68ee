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
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The side of one rendered block.
constexpr int kBlockSide = 1024;

// The cells of the converted layer, filled row by row from the blocks.
using RASTER_CELLS = std::map<STROKE_POSXY, CCellBuffer, stroke_posxy_cmp>;

// Whether any of count RGBA pixels is not zero: the words are or-ed together without a branch, which the
// compiler turns into wide loads.
bool AnyPixel(const unsigned char* pixels, int count)
{
    const size_t bytes = size_t(count) * 4;
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, pixels + i, 8);
        any |= word;
    }
    for (; i < bytes; ++i)
        any |= pixels[i];
    return any != 0;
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

CPaintLayer* CPaintCanvas::RasteriseText(CTextLayer* text, const XR_RECT& bound, int stroke,
                                         const std::function<CPaintLayer*()>& makeLayer)
{
    const XR_RECT savedView = text->GetViewPos();
    // The scratch texture is canvas-sized: a block larger than it is drawn in parts of its size, each at 1:1.
    const int W = m_nCanvasWidth, H = m_nCanvasHeight;
    const int sideW = std::min(kBlockSide, W), sideH = std::min(kBlockSide, H);
    // The parts of the blocks (canvas rectangles), rows of blocks first.
    struct Part {
        long long left, top;
        int width, height;
    };
    std::vector<Part> parts;
    const int rows = (bound.height + kBlockSide - 1) / kBlockSide, columns = (bound.width + kBlockSide - 1) / kBlockSide;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const long long blockLeft = (long long)bound.left + (long long)kBlockSide * column;
            const long long blockTop = (long long)bound.top + (long long)kBlockSide * row;
            // Only the part of the block inside the bound holds text.
            const int blockW = std::min(kBlockSide, bound.width - kBlockSide * column);
            const int blockH = std::min(kBlockSide, bound.height - kBlockSide * row);
            for (int partY = 0; partY < blockH; partY += sideH)
                for (int partX = 0; partX < blockW; partX += sideW)
                    parts.push_back(Part{blockLeft + partX, blockTop + partY, std::min(sideW, blockW - partX),
                                         std::min(sideH, blockH - partY)});
        }
    // The scratch texture holds several parts side by side, each drawn with a view that places it in its own
    // place, cleared and drawn under a scissor of that place alone: they are all drawn before the first is
    // read, so the renderer waits once for a group of them instead of once for each.
    // A view moved left or up by a place must stay within the int range; near its end each part is drawn alone.
    const bool placeable = (long long)bound.left - W >= INT_MIN && (long long)bound.top - H >= INT_MIN;
    const int across = placeable ? std::max(1, W / sideW) : 1, down = placeable ? std::max(1, H / sideH) : 1;
    const size_t perGroup = size_t(across) * size_t(down);
    auto placeOf = [&](size_t k, int& x, int& y) {
        const size_t slot = k % perGroup;
        x = int(slot % size_t(across)) * sideW;
        y = int(slot / size_t(across)) * sideH;
    };
    // Read in bands of at most a row of cells, each put into its cells in one go: a buffer for a whole block
    // would be fresh memory on every conversion, and its first writes cost more than the reading itself.
    std::vector<unsigned char> band;
    RASTER_CELLS cells;
    std::vector<int> ends;
    CPaintLayer* into = nullptr;
    for (size_t first = 0; first < parts.size(); first += perGroup) {
        const size_t last = std::min(parts.size(), first + perGroup);
        for (size_t k = first; k < last; ++k) {
            const Part& part = parts[k];
            int x = 0, y = 0;
            placeOf(k, x, y);
            text->SetViewPos(XR_RECT{int(part.left - x), int(part.top - y), W, H});
            const TR_RECT place{float(x), float(y), float(part.width), float(part.height)};
            m_pScratchTexture->ClearFBO(0, 0, 0, 0, &place);
            glPushAttrib(GL_SCISSOR_BIT);
            glEnable(GL_SCISSOR_TEST);
            // Texture rows run bottom first.
            glScissor(x, H - y - part.height, part.width, part.height);
            text->UpdateInfoToTexture(m_pScratchTexture.get(), false);
            glPopAttrib();
            m_pScratchTexture->SetImageFilter(nullptr, 1.0f);
        }
        if (!into) {
            // The layer is made while the renderer draws the first group: its making waits for nothing drawn.
            glFlush();
            into = makeLayer();
        }
        band.resize(size_t(sideW) * size_t(CELL_SIDE) * 4);
        for (size_t k = first; k < last; ++k) {
            const Part& part = parts[k];
            int x = 0, y = 0;
            placeOf(k, x, y);
            // Bands up to each edge of a row of cells, read in one binding.
            ends.clear();
            for (int done = 0; done < part.height;) {
                const long long top = part.top + done;
                done += int(std::min<long long>(CELL_SIDE - (top & (CELL_SIDE - 1)), part.height - done));
                ends.push_back(done);
            }
            m_pScratchTexture->ReadBands(band.data(), XR_RECT{x, H - y - part.height, part.width, part.height}, ends,
                                         [&](const unsigned char* rows, int done, int n) {
                                             PutBand(cells, part.left, part.top + done, n, rows, part.width);
                                         });
        }
    }
    text->SetViewPos(savedView);
    // Nothing of the text is left where a stroke during the next refresh is drawn.
    m_pScratchTexture->ClearFBO(0, 0, 0, 0);
    if (!into)
        into = makeLayer();
    if (into)
        into->TakeCells(cells, stroke);
    return into;
}
