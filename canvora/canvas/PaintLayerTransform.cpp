// Baking an affine transform into a paint layer: every destination cell the transformed layer can reach is
// rebuilt pixel by pixel from the source cells (nearest pixel, no filtering) and recorded as a new cell.
// Also the export's drawing of a whole 1:1 view of the layer at once.
// It calls the layer's cell cache, the store's save queue and the display textures.
#include "CPaintLayer.h"

#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CTexture2D.h"
#include "TRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

int TruncClamped(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

using CELL_BUFFERS = CPaintLayer::CELL_PIXELS;

struct Bounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The bounds of the rectangle [x0, x1] x [y0, y1] mapped by t.
Bounds TransformedBounds(double x0, double y0, double x1, double y1, const TRAffineTransform& t)
{
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    Bounds out;
    for (int i = 0; i < 4; ++i) {
        const double x = double(t.a) * xs[i] + double(t.c) * ys[i] + t.tx;
        const double y = double(t.b) * xs[i] + double(t.d) * ys[i] + t.ty;
        if (i == 0 || x < out.minX)
            out.minX = x;
        if (i == 0 || y < out.minY)
            out.minY = y;
        if (i == 0 || x > out.maxX)
            out.maxX = x;
        if (i == 0 || y > out.maxY)
            out.maxY = y;
    }
    return out;
}

}  // namespace

int GetTransformedRect(const XR_RECT& in, XR_RECT& out, const TRAffineTransform& t)
{
    const double l = in.left, tp = in.top, r = double(in.left) + in.width, b = double(in.top) + in.height;
    const auto [minX, minY, maxX, maxY] = TransformedBounds(l, tp, r, b, t);
    out.left = TruncClamped(minX - 0.5);
    out.top = TruncClamped(minY - 0.5);
    out.width = TruncClamped(maxX - out.left + 0.5);
    out.height = TruncClamped(maxY - out.top + 0.5);
    return 0;
}

bool CellHasData(int cellX, int cellY, const TRAffineTransform& inverse, const MAX_STROKE_MAP& map)
{
    if (map.empty())
        return false;
    const double x0 = double(cellX) * CELL_SIDE, y0 = double(cellY) * CELL_SIDE;
    const auto [minX, minY, maxX, maxY] = TransformedBounds(x0, y0, x0 + CELL_SIDE, y0 + CELL_SIDE, inverse);
    // The source area of the cell overlaps a source cell. Testing only the corners of that area would miss
    // the source cells inside it, and a layer scaled down would lose them.
    for (const auto& entry : map) {
        const double left = double(entry.first.posX) * CELL_SIDE, top = double(entry.first.posY) * CELL_SIDE;
        if (std::trunc(maxX) >= left && minX < left + CELL_SIDE && std::trunc(maxY) >= top && minY < top + CELL_SIDE)
            return true;
    }
    return false;
}

namespace {

// The source cells are read once up front: the new cells may land on their positions.
CELL_BUFFERS ReadSourceCells(CCellBufferCache* cache, const MAX_STROKE_MAP& map)
{
    CELL_BUFFERS sources;
    for (const auto& entry : map) {
        std::vector<unsigned char> cell(CELL_BYTES, 0);
        if (cache->GetCellBuffer(entry.first.posX, entry.first.posY, -1, cell.data()) >= 0)
            sources.emplace(entry.first, std::move(cell));
    }
    return sources;
}

// The destination cell (cx, cy), each pixel the nearest source pixel its centre maps back to.
std::vector<unsigned char> TransformedCell(long long cx, long long cy, const TRAffineTransform& inverse,
                                           const CELL_BUFFERS& sources)
{
    std::vector<unsigned char> cell(CELL_BYTES, 0);
    for (int row = 0; row < CELL_SIDE; ++row) {
        const double py = double(cy * CELL_SIDE + row);
        for (int col = 0; col < CELL_SIDE; ++col) {
            const double px = double(cx * CELL_SIDE + col);
            const double fx = double(inverse.a) * px + double(inverse.c) * py + inverse.tx;
            const double fy = double(inverse.b) * px + double(inverse.d) * py + inverse.ty;
            if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
                continue;
            const long long sx = (long long)std::trunc(fx), sy = (long long)std::trunc(fy);
            const long long scx = sx >> 6, scy = sy >> 6;
            auto it = sources.find(STROKE_POSXY{int(scx), int(scy)});
            if (it == sources.end())
                continue;
            const size_t from = (size_t(sy - scy * CELL_SIDE) * CELL_SIDE + size_t(sx - scx * CELL_SIDE)) * 4;
            std::memcpy(&cell[(size_t(row) * CELL_SIDE + size_t(col)) * 4], &it->second[from], 4);
        }
    }
    return cell;
}

// Every destination cell around newRect (canvas pixels) that the source cells of map reach.
CELL_BUFFERS TransformCells(const XR_RECT& newRect, const TRAffineTransform& inverse, const MAX_STROKE_MAP& map,
                            const CELL_BUFFERS& sources)
{
    const int left = TruncClamped((double(newRect.left) - 63) / 64), top = TruncClamped((double(newRect.top) - 63) / 64);
    const int width = TruncClamped((double(newRect.width) + 65) / 64 + 1);
    const int height = TruncClamped((double(newRect.height) + 65) / 64 + 1);
    CELL_BUFFERS made;
    for (long long cy = top; cy < (long long)top + height; ++cy) {
        for (long long cx = left; cx < (long long)left + width; ++cx) {
            if (!CellHasData(int(cx), int(cy), inverse, map))
                continue;
            made.emplace(STROKE_POSXY{int(cx), int(cy)}, TransformedCell(cx, cy, inverse, sources));
        }
    }
    return made;
}

}  // namespace

int CPaintLayer::ApplyTransform(CDisplayTexture* display, TRAffineTransform& transform, int strokeID)
{
    m_pThumbTexture->ClearFBO(0, 0, 0, 0);
    if (m_bThumbOnDemand)
        NoteThumbnailStale(nullptr);
    XR_RECT newRect{0, 0, 0, 0};
    GetTransformedRect(GetBoundRect(), newRect, transform);
    const TRAffineTransform full =
        TRAffineTransformConcat(TRAffineTransformMake(1.0f, 0.0f, 0.0f, 1.0f, float(nOffsetX), float(nOffsetY)),
                                transform);
    const TRAffineTransform inverse = TRAffineTransformInvert(full);

    MAX_STROKE_MAP map;
    m_pCellBufferCache->GetMaxStrokesInfo(map);
    const CELL_BUFFERS sources = ReadSourceCells(m_pCellBufferCache, map);
    const CELL_BUFFERS made = TransformCells(newRect, inverse, map, sources);

    // From here on the layer's pixels are canvas pixels.
    nOffsetX = nOffsetY = 0;
    m_bPreviewOffset = false;
    m_pCellBufferCache->SetCacheForPainting(strokeID);
    m_nStrokeID = strokeID;
    std::vector<CSaveQueue::CELL_PUT> recorded;
    PlaceTransformedCells(display, made, strokeID, recorded);
    m_bPreviewTransform = false;
    EmptyCellsLeftBehind(map, made, strokeID, recorded);
    SaveRecordedCells(recorded);
    SaveLayerInfo();
    return 0;
}

void CPaintLayer::PlaceTransformedCells(CDisplayTexture* display, const CELL_PIXELS& made, int strokeID,
                                        std::vector<CSaveQueue::CELL_PUT>& recorded)
{
    // The new cells are drawn in one batch once all are in place: drawn one by one, each would switch the
    // drawing between the display and the thumbnail, and the renderer flushes its work on every switch.
    std::vector<CCellBuffer> placed;
    std::vector<CellToDraw> toDraw;
    placed.reserve(made.size());
    toDraw.reserve(made.size());
    for (const auto& [pos, cell] : made) {
        // The new content replaces the cell whole: what the cell held is not read first (a layer that keeps
        // no cells cached would read each from the file).
        CCellBuffer buffer = CCellBuffer::Allocate();
        std::memcpy(buffer.Data(), cell.data(), CELL_BYTES);
        if (m_pCellBufferCache->ReplaceCell(pos.posX, pos.posY, buffer) != 0)
            continue;
        if (display)
            toDraw.push_back(CellToDraw{pos.posX, pos.posY, buffer.Data(), true});
        RecordCell(recorded, pos.posX, pos.posY, buffer.Data(), strokeID);
        placed.push_back(std::move(buffer));
    }
    if (display && !toDraw.empty()) {
        BringInChangedCells();
        DrawCells(display, PlacementRect(), toDraw);
    }
}

void CPaintLayer::EmptyCellsLeftBehind(const MAX_STROKE_MAP& map, const CELL_PIXELS& made, int strokeID,
                                       std::vector<CSaveQueue::CELL_PUT>& recorded)
{
    // Source cells that received nothing are emptied at this stroke, so no stale cell stays behind.
    for (const auto& entry : map) {
        if (made.count(entry.first))
            continue;
        unsigned char* buffer = nullptr;
        if (m_pCellBufferCache->AllocCellBuffer(entry.first.posX, entry.first.posY, &buffer, 0) != 0 || !buffer)
            continue;
        std::memset(buffer, 0, CELL_BYTES);
        RecordCell(recorded, entry.first.posX, entry.first.posY, buffer, strokeID);
    }
}

int CPaintLayer::DrawRectAtOnce(CDisplayTexture* target, const XR_RECT& rect)
{
    if (!target)
        return -1;
    const int W = target->GetValidWidth(), H = target->GetValidHeight();
    if (rect.width != W || rect.height != H)
        return -1;
    if (!bVisibleFlag)
        return 0;
    MAX_STROKE_MAP map;
    m_pCellBufferCache->GetMaxStrokesInfo(map);
    // The rect in layer pixels; cells outside it are not read.
    const long long left = (long long)rect.left - nOffsetX, top = (long long)rect.top - nOffsetY;
    const long long right = left + W, bottom = top + H;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> cell(CELL_BYTES);
    for (const auto& [pos, stroke] : map) {
        const long long x0 = (long long)pos.posX * CELL_SIDE, y0 = (long long)pos.posY * CELL_SIDE;
        if (x0 + CELL_SIDE <= left || x0 >= right || y0 + CELL_SIDE <= top || y0 >= bottom)
            continue;
        if (m_pCellBufferCache->GetCellBuffer(pos.posX, pos.posY, stroke, cell.data()) < 0)
            continue;
        if (pixels.empty())
            pixels.assign(size_t(W) * size_t(H) * 4, 0);
        const long long c0 = std::max(x0, left), c1 = std::min(x0 + CELL_SIDE, right);
        for (long long y = std::max(y0, top); y < std::min(y0 + CELL_SIDE, bottom); ++y) {
            // Texture rows run bottom first.
            const size_t to = (size_t(H - 1 - (y - top)) * size_t(W) + size_t(c0 - left)) * 4;
            const size_t from = (size_t(y - y0) * CELL_SIDE + size_t(c0 - x0)) * 4;
            std::memcpy(&pixels[to], &cell[from], size_t(c1 - c0) * 4);
        }
    }
    if (pixels.empty())
        return 0;
    CTexture2D picture(pixels.data(), W, H);
    picture.SetImageFilter(DisplayFilter(), float(nAlpha) / 255.0f);
    target->UpdateTextureToFBOInRect(&picture, 0.0f, 0.0f, float(W), float(H), 1.0f, 1.0f, true);
    picture.SetImageFilter(nullptr, 1.0f);
    return 0;
}
