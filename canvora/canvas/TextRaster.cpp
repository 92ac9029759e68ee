// The pixels of a text layer as cells of a paint layer: the text is drawn block by block through the
// layer's own refresh step into the scratch texture, read back and stored at its canvas position.
// It calls the text layer, the scratch texture, GL and the new paint layer's TakeCells.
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

// A part of a block (a canvas rectangle).
struct Part {
    long long left, top;
    int width, height;
};

// The parts of the blocks covering bound, rows of blocks first, each at most sideW x sideH.
std::vector<Part> BlockParts(const XR_RECT& bound, int sideW, int sideH)
{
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
    return parts;
}

// The places of the parts in the scratch texture: a group of across x down parts side by side.
struct Places {
    int sideW = 0, sideH = 0, across = 1, down = 1;
    size_t perGroup = 1;

    void Of(size_t k, int& x, int& y) const
    {
        const size_t slot = k % perGroup;
        x = int(slot % size_t(across)) * sideW;
        y = int(slot / size_t(across)) * sideH;
    }
};

// The scratch texture holds several parts side by side, each drawn with a view that places it in its own
// place, cleared and drawn under a scissor of that place alone: they are all drawn before the first is
// read, so the renderer waits once for a group of them instead of once for each.
Places PlacesFor(const XR_RECT& bound, int W, int H, int sideW, int sideH)
{
    // A view moved left or up by a place must stay within the int range; near its end each part is drawn alone.
    const bool placeable = (long long)bound.left - W >= INT_MIN && (long long)bound.top - H >= INT_MIN;
    Places places;
    places.sideW = sideW;
    places.sideH = sideH;
    places.across = placeable ? std::max(1, W / sideW) : 1;
    places.down = placeable ? std::max(1, H / sideH) : 1;
    places.perGroup = size_t(places.across) * size_t(places.down);
    return places;
}

// Draws the parts first .. last - 1 of the text into their places in the scratch texture (W x H).
void DrawGroup(CTextLayer* text, CDisplayTexture* scratch, const std::vector<Part>& parts, size_t first,
               size_t last, const Places& places, int W, int H)
{
    for (size_t k = first; k < last; ++k) {
        const Part& part = parts[k];
        int x = 0, y = 0;
        places.Of(k, x, y);
        text->SetViewPos(XR_RECT{int(part.left - x), int(part.top - y), W, H});
        const TR_RECT place{float(x), float(y), float(part.width), float(part.height)};
        scratch->ClearFBO(0, 0, 0, 0, &place);
        glPushAttrib(GL_SCISSOR_BIT);
        glEnable(GL_SCISSOR_TEST);
        // Texture rows run bottom first.
        glScissor(x, H - y - part.height, part.width, part.height);
        text->UpdateInfoToTexture(scratch, false);
        glPopAttrib();
        scratch->SetImageFilter(nullptr, 1.0f);
    }
}

// Reads the drawn parts first .. last - 1 back into the cells, in bands of at most a row of cells, each put into
// its cells in one go: a buffer for a whole block would be fresh memory on every conversion, and its first
// writes cost more than the reading itself.
void ReadGroup(CDisplayTexture* scratch, const std::vector<Part>& parts, size_t first, size_t last,
               const Places& places, int H, std::vector<unsigned char>& band, RASTER_CELLS& cells)
{
    std::vector<int> ends;
    band.resize(size_t(places.sideW) * size_t(CELL_SIDE) * 4);
    for (size_t k = first; k < last; ++k) {
        const Part& part = parts[k];
        int x = 0, y = 0;
        places.Of(k, x, y);
        // Bands up to each edge of a row of cells, read in one binding.
        ends.clear();
        for (int done = 0; done < part.height;) {
            const long long top = part.top + done;
            done += int(std::min<long long>(CELL_SIDE - (top & (CELL_SIDE - 1)), part.height - done));
            ends.push_back(done);
        }
        scratch->ReadBands(band.data(), XR_RECT{x, H - y - part.height, part.width, part.height}, ends,
                           [&](const unsigned char* rows, int done, int n) {
                               PutBand(cells, part.left, part.top + done, n, rows, part.width);
                           });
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
    const std::vector<Part> parts = BlockParts(bound, sideW, sideH);
    const Places places = PlacesFor(bound, W, H, sideW, sideH);
    std::vector<unsigned char> band;
    RASTER_CELLS cells;
    CPaintLayer* into = nullptr;
    for (size_t first = 0; first < parts.size(); first += places.perGroup) {
        const size_t last = std::min(parts.size(), first + places.perGroup);
        DrawGroup(text, m_pScratchTexture.get(), parts, first, last, places, W, H);
        if (!into) {
            // The layer is made while the renderer draws the first group: its making waits for nothing drawn.
            glFlush();
            into = makeLayer();
        }
        ReadGroup(m_pScratchTexture.get(), parts, first, last, places, H, band, cells);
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
