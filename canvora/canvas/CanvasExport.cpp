// Export of the whole painting or one tile of it into the caller's buffer: the view moves over the region
// tile by tile, each tile is rendered at once (background, then every visible layer) and read back, and
// the view goes back where it was. Scaled down, paint layers whose cells shrink to a few pixels are sampled
// on the processor, read from the file in one pass on a worker while the tiles it has finished are drawn.
// It calls the canvas's layers and textures, the store's cell reads and the cell sampler.
#include "CanvasExport.h"

#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CMovingBackgroundTexture.h"
#include "CPaintCanvas.h"
#include "CPaintLayer.h"
#include "ExportCellSampler.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Cells this far from the origin on either side keep every export tile's pixel rect in the int range.
constexpr int kExportCellReach = (1 << 24) - 2;

unsigned char* DefaultTileAllocator(size_t bytes) { return new (std::nothrow) unsigned char[bytes]; }

EXPORT_TILE_ALLOCATOR g_pfnTileAllocator = DefaultTileAllocator;
bool g_bDrawCellsDirectly = true;

struct TileDeleter {
    void operator()(unsigned char* p) const { delete[] p; }
};

uint64_t CellKey(int x, int y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

// Past this many bytes of sampled colours a layer is drawn through GL instead.
constexpr size_t kMostSampledBytes = size_t(512) << 20;
// The most bytes one cell's colours take in one tile (a quad of at most 8 x 8 pixels touches 9 x 9).
constexpr size_t kMostCellBytes = 9 * 9 * 4;

struct SampledCell {
    // The cell's place in the layer's map, which is the order the refresh draws cells in.
    size_t order;
    SAMPLED_BLOCK block;
    size_t at;
};

// The cell ranges a column or a row of tiles loads, both ends included.
struct CellRange {
    long long first;
    long long last;
};

// A paint layer's cells, sampled once for every tile of the export on the export's worker thread.
struct SampledLayer {
    CPaintLayer* paint = nullptr;
    const MAX_STROKE_MAP* map = nullptr;
    int offsetX = 0;
    int offsetY = 0;
    float cellWidth = 0;
    float cellHeight = 0;
    std::vector<CellRange> across;
    std::vector<CellRange> down;
    // Per tile: written by the worker until the tile is ready, then read by the GL thread alone.
    std::vector<std::vector<SampledCell>> tiles;
    std::vector<std::vector<unsigned char>> colours;
    // Under the session's mutex: the file's cells each tile still waits for, and whether the worker has
    // counted them (walked) and is done with the layer.
    std::vector<size_t> pending;
    bool walked = false;
    bool done = false;
};

// One scaled export of the whole painting: its tiles (rows of columns), the tile picture size, and the paint
// layers sampled for it. Exports run on the GL thread one at a time; the cells are read and sampled on a
// worker while the GL thread draws the tiles that have all theirs.
struct ExportSession {
    bool active = false;
    std::vector<XR_RECT> tiles;
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    std::map<CPaintLayer*, SampledLayer> layers;
    // Kept clear between tiles: a tile's cells are cleared again once it is uploaded.
    std::vector<unsigned char> picture;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
};

ExportSession& Session()
{
    static ExportSession session;
    return session;
}

// Ends the session's worker and forgets the session, however the export ends.
struct SessionEnd {
    ~SessionEnd()
    {
        ExportSession& session = Session();
        if (session.worker.joinable())
            session.worker.join();
        session.active = false;
        session.tiles.clear();
        session.layers.clear();
        std::vector<unsigned char>().swap(session.picture);
    }
};

// Whether the paint layer is shown at full opacity through the default filter with cells the export shrinks
// to a few pixels; if so, out is set up for sampling it (on the GL thread, before the worker starts).
bool PrepareSampledLayer(CPaintLayer* paint, const MAX_STROKE_MAP& map, const ExportSession& session,
                         SampledLayer& out)
{
    if (!paint || session.tiles.empty() || paint->GetAlpha() != 255 || paint->GetImageFiltersCount() != 0 ||
        map.size() > kMostSampledBytes / kMostCellBytes)
        return false;
    const XR_RECT& first = session.tiles.front();
    out.cellWidth = (CELL_SIDE * float(session.width)) / float(first.width);
    out.cellHeight = (CELL_SIDE * float(session.height)) / float(first.height);
    if (!CellSmallEnoughToSample(out.cellWidth, out.cellHeight))
        return false;
    out.paint = paint;
    out.map = &map;
    paint->GetOffsetPos(out.offsetX, out.offsetY);
    out.across.resize(size_t(session.columns));
    out.down.resize(size_t(session.rows));
    for (int i = 0; i < session.columns; ++i) {
        const XR_RECT c = ConvertRectToCellRect(session.tiles[size_t(i)], out.offsetX, out.offsetY);
        out.across[size_t(i)] = CellRange{c.left, (long long)c.left + c.width};
    }
    for (int j = 0; j < session.rows; ++j) {
        const XR_RECT c =
            ConvertRectToCellRect(session.tiles[size_t(j) * size_t(session.columns)], out.offsetX, out.offsetY);
        out.down[size_t(j)] = CellRange{c.top, (long long)c.top + c.height};
    }
    out.tiles.assign(session.tiles.size(), {});
    out.colours.assign(session.tiles.size(), {});
    out.pending.assign(session.tiles.size(), 0);
    return true;
}

// The tiles (first to last, both included) whose ranges hold v; the ranges only grow from tile to tile.
bool TilesHolding(const std::vector<CellRange>& ranges, long long v, int& lo, int& hi)
{
    auto past = std::upper_bound(ranges.begin(), ranges.end(), v,
                                 [](long long value, const CellRange& r) { return value < r.first; });
    hi = int(past - ranges.begin()) - 1;
    lo = hi;
    while (lo >= 0 && ranges[size_t(lo)].last >= v)
        --lo;
    ++lo;
    return lo <= hi;
}

// On the worker: samples the cells of the layer's map that a refresh of each tile's rect would load, exactly as
// the cell batch would draw them, from the layer's cache, the store's queue, then the file in one read, and
// tells the GL thread as tiles get all theirs.
class LayerCellSampler {
public:
    LayerCellSampler(SampledLayer& layer, CDatabase* db, ExportSession& session)
        : m_layer(layer), m_db(db), m_session(session), m_all{layer.across.front().first, layer.across.back().last},
          m_allDown{layer.down.front().first, layer.down.back().last}, m_pending(session.tiles.size(), 0)
    {
    }

    void Run()
    {
        SampleHeldCells();
        PublishPending();
        if (!m_stored.empty())
            SampleStoredCells();
        {
            std::lock_guard<std::mutex> lock(m_session.mutex);
            m_layer.done = true;
        }
        m_session.changed.notify_all();
    }

private:
    struct Wanted {
        int stroke;
        size_t order;
    };

    // Appends the cell's colours to each tile holding it; the tiles are handed back to count them down.
    void Sample(int cellX, int cellY, size_t order, const unsigned char* pixels, std::vector<size_t>* held)
    {
        int i0, i1, j0, j1;
        if (held)
            held->clear();
        if (!TilesHolding(m_layer.across, cellX, i0, i1) || !TilesHolding(m_layer.down, cellY, j0, j1))
            return;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const size_t t = size_t(j) * size_t(m_session.columns) + size_t(i);
                if (held)
                    held->push_back(t);
                if (pixels)
                    SampleIntoTile(cellX, cellY, order, pixels, t);
            }
    }

    void SampleIntoTile(int cellX, int cellY, size_t order, const unsigned char* pixels, size_t t)
    {
        const float validW = float(m_session.width), validH = float(m_session.height);
        const XR_RECT& rect = m_session.tiles[t];
        // Placed as the refresh places them.
        const float x = (float(CELL_SIDE * (long long)cellX - rect.left + m_layer.offsetX) * validW) / float(rect.width);
        const float y = (float(CELL_SIDE * (long long)cellY - rect.top + m_layer.offsetY) * validH) / float(rect.height);
        SampledCell cell{order, {}, m_layer.colours[t].size()};
        if (SampleCellBlock(pixels, x, y, m_layer.cellWidth, m_layer.cellHeight, m_session.width, m_session.height,
                            cell.block, m_layer.colours[t]))
            m_layer.tiles[t].push_back(cell);
    }

    // The cells in the layer's cache or the store's queue are sampled at once; the file's are counted per tile.
    void SampleHeldCells()
    {
        CCellBufferCache* cache = m_layer.paint->GetCellBufferCache();
        size_t order = 0;
        for (const auto& [pos, stroke] : *m_layer.map) {
            ++order;
            if (pos.posX < m_all.first || pos.posX > m_all.last || pos.posY < m_allDown.first ||
                pos.posY > m_allDown.last)
                continue;
            if (CCellBuffer cached = cache->ShareCell(pos.posX, pos.posY)) {
                Sample(pos.posX, pos.posY, order, cached.Data(), nullptr);
                continue;
            }
            if (CCellBuffer queued = m_db->GetQueuedCell(pos.posX, pos.posY, stroke)) {
                Sample(pos.posX, pos.posY, order, queued.Data(), nullptr);
                continue;
            }
            // Counted now, drawn when the file's read reaches it.
            Sample(pos.posX, pos.posY, order, nullptr, &m_held);
            if (m_held.empty())
                continue;
            for (size_t t : m_held)
                ++m_pending[t];
            m_stored.emplace(CellKey(pos.posX, pos.posY), Wanted{stroke, order});
        }
    }

    void PublishPending()
    {
        {
            std::lock_guard<std::mutex> lock(m_session.mutex);
            m_layer.pending = m_pending;
            m_layer.walked = true;
        }
        m_session.changed.notify_all();
    }

    void SampleStoredCells()
    {
        const XR_RECT region{int(m_all.first), int(m_allDown.first), int(m_all.last - m_all.first),
                             int(m_allDown.last - m_allDown.first)};
        m_db->ForEachStoredCell(
            m_layer.paint->GetCellBufferCache()->GetLayerID(), region, m_stored.size(),
            [&](int x, int y, int stroke) {
                auto it = m_stored.find(CellKey(x, y));
                return it != m_stored.end() && it->second.stroke == stroke;
            },
            [&](int x, int y, int, const unsigned char* data) { SampleStoredCell(x, y, data); });
    }

    void SampleStoredCell(int x, int y, const unsigned char* data)
    {
        auto it = m_stored.find(CellKey(x, y));
        // Each snapshot is drawn once, even should the file hold its key twice.
        if (it == m_stored.end())
            return;
        Sample(x, y, it->second.order, data, &m_held);
        m_stored.erase(it);
        bool readyNow = false;
        {
            std::lock_guard<std::mutex> lock(m_session.mutex);
            for (size_t t : m_held)
                readyNow |= --m_layer.pending[t] == 0;
        }
        if (readyNow)
            m_session.changed.notify_all();
    }

    SampledLayer& m_layer;
    CDatabase* m_db;
    ExportSession& m_session;
    const CellRange m_all;
    const CellRange m_allDown;
    std::unordered_map<uint64_t, Wanted> m_stored;
    std::vector<size_t> m_pending;
    std::vector<size_t> m_held;
};

void SampleLayerCells(SampledLayer& layer, CDatabase* db, ExportSession& session)
{
    LayerCellSampler(layer, db, session).Run();
}

// The next tile not drawn yet whose sampled layers have all their cells, waiting for the worker when none has.
size_t NextReadyTile(ExportSession& session, const std::vector<bool>& drawn)
{
    std::unique_lock<std::mutex> lock(session.mutex);
    for (;;) {
        for (size_t t = 0; t < drawn.size(); ++t) {
            if (drawn[t])
                continue;
            bool ready = true;
            for (const auto& [paint, layer] : session.layers)
                ready = ready && layer.walked && (layer.done || layer.pending[t] == 0);
            if (ready)
                return t;
        }
        session.changed.wait(lock);
    }
}

// Draws the layer's sampled cells of the tile into target (all of it: what was there is replaced) through the
// session's picture; false, with target untouched, when the layer is left to GL or the rect is no tile of the
// session. The tile must be ready (NextReadyTile).
bool DrawSampledTile(CPaintLayer* paint, const XR_RECT& rect, CDisplayTexture* target)
{
    ExportSession& session = Session();
    if (!session.active || target->GetValidWidth() != session.width || target->GetValidHeight() != session.height)
        return false;
    auto known = session.layers.find(paint);
    if (known == session.layers.end())
        return false;
    size_t t = 0;
    while (t < session.tiles.size() && (session.tiles[t].left != rect.left || session.tiles[t].top != rect.top ||
                                        session.tiles[t].width != rect.width || session.tiles[t].height != rect.height))
        ++t;
    if (t == session.tiles.size())
        return false;
    SampledLayer& layer = known->second;
    std::vector<SampledCell>& cells = layer.tiles[t];
    // The picture replaces every pixel of the target, so no clear waits before the upload.
    if (cells.empty()) {
        target->ClearFBO(0, 0, 0, 0);
        return true;
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const SampledCell& a, const SampledCell& b) { return a.order < b.order; });
    const size_t bytes = size_t(session.width) * size_t(session.height) * 4;
    if (session.picture.size() != bytes)
        session.picture.assign(bytes, 0);
    const unsigned char* colours = layer.colours[t].data();
    for (const SampledCell& cell : cells)
        BlendBlock(cell.block, colours + cell.at, session.picture.data(), session.width);
    target->UpdateData(session.picture.data(), session.width, session.height);
    for (const SampledCell& cell : cells)
        for (int row = 0; row < cell.block.height; ++row)
            std::memset(session.picture.data() +
                            (size_t(cell.block.y + row) * size_t(session.width) + size_t(cell.block.x)) * 4,
                        0, size_t(cell.block.width) * 4);
    // The tile is drawn: its colours are not needed again.
    std::vector<SampledCell>().swap(cells);
    std::vector<unsigned char>().swap(layer.colours[t]);
    return true;
}


// Copies rows of a tile read back bottom row first into the output, top row first, bytes of each row.
void CopyTileRows(unsigned char* out, size_t outStride, const unsigned char* tile, size_t tileRow, int rows,
                  size_t bytes)
{
    for (int r = 0; r < rows; ++r)
        std::memcpy(out + size_t(r) * outStride, tile + size_t(rows - 1 - r) * tileRow, bytes);
}

// Sets the session up for the plan's tiles, drawn into a texture of width x height pixels.
void StartSession(ExportSession& session, const EXPORT_ALL_PLAN& plan, int width, int height)
{
    const int T = plan.tileSide;
    session.active = true;
    session.columns = plan.columns;
    session.rows = plan.rows;
    session.width = width;
    session.height = height;
    for (int j = 0; j < plan.rows; ++j)
        for (int i = 0; i < plan.columns; ++i)
            session.tiles.push_back(XR_RECT{int(((long long)plan.region.cx0 + (long long)i * plan.s) * 64),
                                            int(((long long)plan.region.cy0 + (long long)j * plan.s) * 64), T, T});
}

// Reads the maps of the visible paint layers into cells and starts the worker sampling those whose cells
// shrink to a few pixels.
void StartSampling(ExportSession& session, const std::vector<std::unique_ptr<CVirtualLayer>>& layers,
                   std::map<CPaintLayer*, MAX_STROKE_MAP>& cells, CDatabase* db)
{
    for (const std::unique_ptr<CVirtualLayer>& layer : layers) {
        if (!layer->bVisible() || layer->GetLayerType() != PAINT_LAYER)
            continue;
        CPaintLayer* paint = dynamic_cast<CPaintLayer*>(layer.get());
        if (!paint)
            continue;
        MAX_STROKE_MAP& map = cells[paint];
        paint->GetCellBufferCache()->GetMaxStrokesInfo(map);
        SampledLayer sampled;
        if (PrepareSampledLayer(paint, map, session, sampled))
            session.layers.emplace(paint, std::move(sampled));
    }
    if (!session.layers.empty()) {
        session.worker = std::thread([db, &session] {
            for (auto& [paint, layer] : session.layers)
                SampleLayerCells(layer, db, session);
        });
    }
}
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
            CPaintLayer* paint = g_bDrawCellsDirectly && layer->GetLayerType() == PAINT_LAYER
                                     ? dynamic_cast<CPaintLayer*>(layer.get())
                                     : nullptr;
            if (paint) {
                auto known = m_mapExportCells.find(paint);
                if (known == m_mapExportCells.end()) {
                    known = m_mapExportCells.emplace(paint, MAX_STROKE_MAP()).first;
                    paint->GetCellBufferCache()->GetMaxStrokesInfo(known->second);
                }
                if (!DrawSampledTile(paint, r, m_pScratchTexture.get())) {
                    m_pScratchTexture->ClearFBO(0, 0, 0, 0);
                    paint->DrawRectFromMap(m_pScratchTexture.get(), r, known->second);
                }
            } else {
                m_pScratchTexture->ClearFBO(0, 0, 0, 0);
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
            CopyTileRows(rgba + size_t(cy - plan.cys) * 64 * stride + size_t(cx - plan.cs) * 64 * 4, stride,
                         tile.get(), tileRow, H, pixels * 4);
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
    // Small cells are sampled once for every tile, on a worker: the tiles are known before the first is drawn,
    // and each is drawn as soon as the worker has all of its cells.
    ExportSession& session = Session();
    SessionEnd end;
    StartSession(session, plan, m_pScratchTexture->GetValidWidth(), m_pScratchTexture->GetValidHeight());
    if (g_bDrawCellsDirectly)
        StartSampling(session, m_vecLayers, m_mapExportCells, m_pDatabase.get());
    const size_t stride = size_t(plan.outWidth) * 4, tileRow = size_t(W) * 4;
    std::vector<bool> drawn(session.tiles.size(), false);
    for (size_t n = 0; n < drawn.size(); ++n) {
        const size_t t = NextReadyTile(session, drawn);
        drawn[t] = true;
        const int i = int(t % size_t(plan.columns)), j = int(t / size_t(plan.columns));
        RenderExportTile(session.tiles[t], tile.get());
        const size_t pixels = i == plan.columns - 1 ? size_t(plan.outWidth - W * (plan.columns - 1)) : size_t(W);
        CopyTileRows(rgba + size_t(j) * H * stride + size_t(i) * W * 4, stride, tile.get(), tileRow, H, pixels * 4);
    }
    // The worker reads the layers' maps until it ends.
    if (session.worker.joinable())
        session.worker.join();
    tile.reset();
    m_mapExportCells.clear();
    MoivingToPos(remembered);
    StartRefreshing(false);
    *width = plan.outWidth;
    *height = plan.outHeight;
    return 0;
}
