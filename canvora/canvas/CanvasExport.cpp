// Export of the whole painting or one tile of it into the caller's buffer: the view moves over the region
// tile by tile, each tile is rendered at once (background, then every visible layer) and read back, and
// the view goes back where it was.
#include "CanvasExport.h"

#include "CDisplayTexture.h"
#include "CMovingBackgroundTexture.h"
#include "CPaintCanvas.h"
#include "CCellBufferCache.h"
#include "CPaintLayer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Cells this far from the origin on either side keep every export tile's pixel rect in the int range.
constexpr int kExportCellReach = (1 << 24) - 2;

unsigned char* DefaultTileAllocator(size_t bytes) { return new (std::nothrow) unsigned char[bytes]; }

EXPORT_TILE_ALLOCATOR g_pfnTileAllocator = DefaultTileAllocator;
bool g_bDrawCellsDirectly = true;

struct TileDeleter {
    void operator()(unsigned char* p) const { delete[] p; }
};

}  // namespace

void SetExportTileAllocator(EXPORT_TILE_ALLOCATOR allocator)
{
    g_pfnTileAllocator = allocator ? allocator : DefaultTileAllocator;
}

void SetExportDrawsCellsDirectly(bool direct) { g_bDrawCellsDirectly = direct; }

EXPORT_REGION ExportRegion(const XR_RECT& b)
{
    EXPORT_REGION r{};
    r.cx0 = int(b.left / 64 - 1);
    r.cy0 = int(b.top / 64 - 1);
    r.cx1 = int(((long long)b.left + b.width) / 64 + 1);
    r.cy1 = int(((long long)b.top + b.height) / 64 + 1);
    r.nx = r.cx1 - r.cx0;
    r.ny = r.cy1 - r.cy0;
    return r;
}

EXPORT_ALL_PLAN PlanExportAll(const XR_RECT& bounds, int W, int H, int S)
{
    EXPORT_ALL_PLAN p{};
    if (W <= 0 || H <= 0 || S <= 0 || S % W != 0 || S % H != 0)
        return p;
    p.region = ExportRegion(bounds);
    // A region reaching past the int range of logical pixels (a document's huge limit rect) is cut to the
    // part whose tiles, each a square of 64 * s pixels, can still be named by int rects.
    EXPORT_REGION& g = p.region;
    g.cx0 = std::clamp(g.cx0, -kExportCellReach, kExportCellReach);
    g.cy0 = std::clamp(g.cy0, -kExportCellReach, kExportCellReach);
    g.cx1 = std::clamp(g.cx1, -kExportCellReach, kExportCellReach);
    g.cy1 = std::clamp(g.cy1, -kExportCellReach, kExportCellReach);
    g.nx = g.cx1 - g.cx0;
    g.ny = g.cy1 - g.cy0;
    const long long nx = p.region.nx, ny = p.region.ny;
    const long long k = S / W;
    p.k = int(k);
    if (ny < k * H / 64 && nx < k * W / 64) {
        p.valid = p.oneToOne = true;
        p.s = 1;
        p.columns = p.rows = 1;
        p.outWidth = int((nx + 1) * 64);
        p.outHeight = int((ny + 1) * 64);
        return p;
    }
    long long s, columns, rows, outWidth, outHeight;
    if (ny > nx) {
        s = (k + ny) / k;
        columns = (s + nx) / s;
        rows = k;
        outWidth = (nx + 1) * W / s;
        outHeight = H * k;
    } else {
        s = (nx + k) / k;
        rows = (s + ny) / s;
        columns = k;
        outWidth = k * W;
        outHeight = (ny + 1) * H / s;
    }
    // Every row of the last tile row is copied, so the whole grid must lie inside the buffer.
    if (s <= 0 || columns <= 0 || rows <= 0 || outWidth <= 0 || outHeight <= 0 || outWidth > S || outHeight > S ||
        rows * H > S || columns * W < outWidth || outWidth - W * (columns - 1) <= 0)
        return p;
    // The far edge of the last tile in either direction, in logical pixels.
    const long long tile = 64 * s;
    const long long right = ((long long)g.cx0 + columns * s) * 64, bottom = ((long long)g.cy0 + rows * s) * 64;
    if (tile > INT_MAX || right > INT_MAX || bottom > INT_MAX)
        return p;
    p.valid = true;
    p.s = int(s);
    p.tileSide = int(tile);
    p.columns = int(columns);
    p.rows = int(rows);
    p.outWidth = int(outWidth);
    p.outHeight = int(outHeight);
    return p;
}

EXPORT_TILE_PLAN PlanExportTile(const XR_RECT& b, int column, int row, int tileW, int tileH, int W, int H)
{
    EXPORT_TILE_PLAN p{};
    if (W <= 0 || H <= 0 || tileW <= 0 || tileH <= 0 || tileW % W != 0 || tileH % H != 0 || column < 0 || row < 0)
        return p;
    const long long cs = (long long)b.left / 64 + (long long)column * tileW / 64 - 1;
    const long long cys = (long long)b.top / 64 + (long long)row * tileH / 64 - 1;
    const long long cxe = std::min(((long long)b.left + b.width) / 64 + 1, cs + tileW / 64 - 1);
    const long long cye = std::min(((long long)b.top + b.height) / 64 + 1, cys + tileH / 64 - 1);
    if (cxe < cs || cye < cys || cs < INT32_MIN / 64 || cxe > INT32_MAX / 64 || cys < INT32_MIN / 64 ||
        cye > INT32_MAX / 64)
        return p;
    p.valid = true;
    p.cs = int(cs);
    p.cys = int(cys);
    p.cxe = int(cxe);
    p.cye = int(cye);
    p.outWidth = int((cxe - cs) * 64 + 64);
    p.outHeight = int((cye - cys) * 64 + 64);
    return p;
}

bool ExportTileCounts(const XR_RECT& b, int tileW, int tileH, int& columns, int& rows)
{
    if (tileW <= 0 || tileH <= 0)
        return false;
    const long long across = (((long long)b.left + b.width) / 64 - b.left / 64) * 64;
    const long long down = (((long long)b.top + b.height) / 64 - b.top / 64) * 64;
    columns = int((across + tileW + 191) / tileW);
    rows = int((down + tileH + 191) / tileH);
    return true;
}

void CPaintCanvas::RenderExportTile(const XR_RECT& r, unsigned char* tile)
{
    MoivingToPos(r);
    m_pActiveTexture->ClearFBO(0, 0, 0, 0);
    if (m_pMovingBackgroundTexture)
        m_pMovingBackgroundTexture->DisplayToFBOTexture(m_pActiveTexture.get());
    if (r.width != m_nCanvasWidth || r.height != m_nCanvasHeight) {
        // Scaled down, a tile of a large painting covers mostly empty cells: a paint layer draws only the
        // cells it holds, from its map read once per export, as its refresh would.
        BringInChangedCells();
        const float w = float(m_pActiveTexture->GetValidWidth()), h = float(m_pActiveTexture->GetValidHeight());
        for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers) {
            if (!layer->bVisible() || layer->GetLayerType() == SELECTION_LAYER)
                continue;
            m_pScratchTexture->ClearFBO(0, 0, 0, 0);
            CPaintLayer* paint = g_bDrawCellsDirectly && layer->GetLayerType() == PAINT_LAYER
                                     ? dynamic_cast<CPaintLayer*>(layer.get())
                                     : nullptr;
            if (paint) {
                auto known = m_mapExportCells.find(paint);
                if (known == m_mapExportCells.end()) {
                    known = m_mapExportCells.emplace(paint, MAX_STROKE_MAP()).first;
                    paint->GetCellBufferCache()->GetMaxStrokesInfo(known->second);
                }
                paint->DrawRectFromMap(m_pScratchTexture.get(), r, known->second);
            } else {
                layer->SetNeedRefresh();
                layer->StartRefresh(false);
                layer->WaitForRefreshed(m_pScratchTexture.get());
            }
            m_pActiveTexture->UpdateTextureToFBOInRect(m_pScratchTexture.get(), 0.0f, 0.0f, w, h, 1.0f, 1.0f, true);
            m_pScratchTexture->SetImageFilter(nullptr, 1.0f);
        }
    } else {
        // At 1:1 a paint layer's cells go up as one picture: drawing them one by one through the refresh
        // costs a draw per cell.
        const float w = float(m_pActiveTexture->GetValidWidth()), h = float(m_pActiveTexture->GetValidHeight());
        for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers) {
            if (!layer->bVisible() || layer->GetLayerType() == SELECTION_LAYER)
                continue;
            if (layer->GetLayerType() == PAINT_LAYER)
                if (CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer.get()))
                    if (paint->DrawRectAtOnce(m_pActiveTexture.get(), r) == 0)
                        continue;
            layer->SetNeedRefresh();
            layer->StartRefresh(false);
            m_pScratchTexture->ClearFBO(0, 0, 0, 0);
            layer->WaitForRefreshed(m_pScratchTexture.get());
            m_pActiveTexture->UpdateTextureToFBOInRect(m_pScratchTexture.get(), 0.0f, 0.0f, w, h, 1.0f, 1.0f, true);
            m_pScratchTexture->SetImageFilter(nullptr, 1.0f);
        }
    }
    m_pActiveTexture->GetPixelData(tile);
}

int CPaintCanvas::GetExprotImageCount(int* columns, int* rows, int tileWidth, int tileHeight)
{
    int c = 0, r = 0;
    if (!ExportTileCounts(GetBoundRect(-1), tileWidth, tileHeight, c, r))
        return -1;
    if (columns)
        *columns = c;
    if (rows)
        *rows = r;
    return 0;
}

int CPaintCanvas::ExportToImageBuf(unsigned char* rgba, int column, int row, int* width, int* height, int tileWidth,
                                   int tileHeight)
{
    if (!rgba || !width || !height)
        return -1;
    const int W = m_nCanvasWidth, H = m_nCanvasHeight;
    const EXPORT_TILE_PLAN plan = PlanExportTile(GetBoundRect(-1), column, row, tileWidth, tileHeight, W, H);
    if (!plan.valid)
        return -1;
    std::unique_ptr<unsigned char, TileDeleter> tile(g_pfnTileAllocator(size_t(W) * size_t(H) * 4));
    if (!tile)
        return -1;
    const XR_RECT remembered = m_rcTargetView;
    const size_t stride = size_t(plan.outWidth) * 4, tileRow = size_t(W) * 4;
    for (long long cy = plan.cys; cy <= plan.cye; cy += H / 64) {
        for (long long cx = plan.cs; cx <= plan.cxe; cx += W / 64) {
            RenderExportTile(XR_RECT{int(cx * 64), int(cy * 64), W, H}, tile.get());
            const size_t pixels = cx + W / 64 > (long long)plan.cxe + 1 ? size_t(plan.outWidth % W) : size_t(W);
            for (int r = 0; r < H; ++r) {
                const size_t outRow = size_t(cy - plan.cys) * 64 + size_t(r);
                std::memcpy(rgba + outRow * stride + size_t(cx - plan.cs) * 64 * 4,
                            tile.get() + size_t(H - 1 - r) * tileRow, pixels * 4);
            }
        }
    }
    *width = plan.outWidth;
    *height = plan.outHeight;
    tile.reset();
    MoivingToPos(remembered);
    StartRefreshing(false);
    return 0;
}

int CPaintCanvas::ExportAllToImageBuf(unsigned char* rgba, int* width, int* height)
{
    if (!rgba || !width || !height || *width != *height)
        return -1;
    const int S = *width, W = m_nCanvasWidth, H = m_nCanvasHeight;
    const EXPORT_ALL_PLAN plan = PlanExportAll(GetBoundRect(-1), W, H, S);
    if (!plan.valid)
        return -1;
    if (plan.oneToOne)
        return ExportToImageBuf(rgba, 0, 0, width, height, S, S);
    std::unique_ptr<unsigned char, TileDeleter> tile(g_pfnTileAllocator(size_t(W) * size_t(H) * 4));
    if (!tile)
        return -1;
    const XR_RECT remembered = m_rcTargetView;
    m_mapExportCells.clear();
    const int T = plan.tileSide;
    const size_t stride = size_t(plan.outWidth) * 4, tileRow = size_t(W) * 4;
    for (int j = 0; j < plan.rows; ++j) {
        for (int i = 0; i < plan.columns; ++i) {
            const long long left = ((long long)plan.region.cx0 + (long long)i * plan.s) * 64;
            const long long top = ((long long)plan.region.cy0 + (long long)j * plan.s) * 64;
            RenderExportTile(XR_RECT{int(left), int(top), T, T}, tile.get());
            const size_t pixels =
                i == plan.columns - 1 ? size_t(plan.outWidth - W * (plan.columns - 1)) : size_t(W);
            for (int r = 0; r < H; ++r)
                std::memcpy(rgba + (size_t(j) * H + size_t(r)) * stride + size_t(i) * W * 4,
                            tile.get() + size_t(H - 1 - r) * tileRow, pixels * 4);
        }
    }
    tile.reset();
    m_mapExportCells.clear();
    MoivingToPos(remembered);
    StartRefreshing(false);
    *width = plan.outWidth;
    *height = plan.outHeight;
    return 0;
}
