// The raster layer's cells (see CPaintLayer.h): painting, importing, showing and refreshing them. It calls the
// layer's cell cache and cell batch, the store's save queue, the display textures and the brush engine's canvas.
#include "CPaintLayer.h"

#include "CCellBatch.h"
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CSelectionLayer.h"
#include "PlatformHelpers.h"
#include "XRBrushLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The thumbnail is a square of this many pixels. Cells are placed in display coordinates, and the
// thumbnail target then scales them by kThumbSide / validW and kThumbSide / validH, so at a valid
// width of 1024 the factor is 0.25.
constexpr int kThumbSide = 256;
// Up to this many cells are drawn to the display and the thumbnail chunk by chunk, more to one target after the
// other.
constexpr size_t kCellsToBothTargets = 16;
// A layer drawn without any transparency of its own.
constexpr int kOpaque = 255;
// Below this size a float holds every whole number exactly.
constexpr float kExactFloat = 16777216.0f;

// Integer division rounding toward zero of a float quotient, as the cell-rect rule asks.
int TruncDiv(double numerator, double denominator) { return int(std::trunc(numerator / denominator)); }

// The casts through uint32_t keep a negative coordinate from spilling its sign bits into the other
// half: (-1, 2) gives 0xFFFFFFFF00000002. RedrawThumbnailCells takes the key apart again in the
// same layout.
uint64_t CellKey(int cellX, int cellY) { return uint64_t(uint32_t(cellX)) << 32 | uint32_t(cellY); }

bool SameRect(const XR_RECT& a, const XR_RECT& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// A copy into memory that is not read again soon (a new cell, a picture): the stores go straight to
// memory instead of first reading every destination line into the caches. Callers end with StreamFence().
void StreamCopy(unsigned char* dst, const unsigned char* src, size_t bytes)
{
#if defined(__SSE2__)
    // _mm_stream_si128 needs a 16-byte aligned destination, so the bytes up to the next boundary
    // go through memcpy first. An address ending in 5 gives a head of 11, an aligned one gives 0,
    // and the min keeps a short copy within its length.
    const size_t head = std::min(bytes, size_t(-reinterpret_cast<uintptr_t>(dst) & 15));
    if (head) {
        std::memcpy(dst, src, head);
        dst += head;
        src += head;
        bytes -= head;
    }
    // Only the destination is aligned by now; the source may start anywhere, hence the unaligned
    // loads.
    for (; bytes >= 64; bytes -= 64, dst += 64, src += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
    }
#endif
    // Copies the tail of fewer than 64 bytes, or the whole block when built without SSE2.
    if (bytes)
        std::memcpy(dst, src, bytes);
}

// Orders the streamed stores before whatever tells another thread about them.
void StreamFence()
{
#if defined(__SSE2__)
    // Streamed stores are weakly ordered: without the fence another thread could see a flag or a
    // queue entry before the pixels it announces.
    _mm_sfence();
#endif
}

// A picture this large is copied on a thread of its own while the cells are filled: the two copies, and the
// faulting-in of fresh memory for each, then take the time of one.
constexpr size_t kPictureCopyApart = size_t(1) << 20;

// The picture's copy running beside the caller; joined when it goes, also when the caller throws.
class PictureCopy {
public:
    // The pointers are captured as they are, so both blocks of memory must stay valid until this
    // object is destroyed. The fence belongs inside the thread, because it orders just the stores
    // of the thread that runs it.
    PictureCopy(unsigned char* dst, const unsigned char* src, size_t bytes)
    {
        try {
            m_thread = std::thread([=] {
                StreamCopy(dst, src, bytes);
                StreamFence();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the caller's thread copies it.
            StreamCopy(dst, src, bytes);
        }
    }
    PictureCopy(const PictureCopy&) = delete;
    PictureCopy& operator=(const PictureCopy&) = delete;
    // Not joinable means that the constructor fell back to copying on the caller's thread, and
    // there is nothing to wait for.
    ~PictureCopy()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

}  // namespace

// Gives a generous cell range for a pixel rect, with the offset taken off first. Truncation makes
// the left edge exact for negative pixels (-65 gives -128/64 = -2) but one cell early for positive
// ones (128 gives 65/64, so 1 rather than 2). A width of 640 gives trunc(705/64) + 1 = 12. Callers
// also compare with left + width inclusively, so cells a little outside the rect pass as well.
XR_RECT ConvertRectToCellRect(const XR_RECT& rect, int offsetX, int offsetY)
{
    // Subtracting in double keeps an extreme rect and offset from overflowing an int.
    const double x0 = double(rect.left) - offsetX;
    const double y0 = double(rect.top) - offsetY;
    XR_RECT cells;
    cells.left = TruncDiv(x0 - 64 + 1, 64);
    cells.top = TruncDiv(y0 - 64 + 1, 64);
    cells.width = TruncDiv(double(rect.width) + 64 + 1, 64) + 1;
    cells.height = TruncDiv(double(rect.height) + 64 + 1, 64) + 1;
    return cells;
}

// Lays one pixel over another with colours already multiplied by their alpha: the source colour is
// added in full and the old one is scaled by what the source leaves uncovered. With a source alpha
// of 128, a source colour of 100 and an old colour of 200, the result is 100 + 200 * 127 / 256 =
// 199.
void BlendImportedPixel(const unsigned char* src, unsigned char* dst)
{
    const int as = src[3];
    // A fully transparent source must leave the pixel alone. The division by 256 would otherwise
    // darken it a little on each import, for example 200 * 255 / 256 = 199.
    if (as == 0)
        return;
    const int ad = dst[3];
    for (int c = 0; c < 3; ++c) {
        const int v = src[c] + (dst[c] * (255 - as)) / 256;
        // The sum passes 255 when a source colour is larger than its alpha allows, so it is held
        // there instead of wrapping round to a dark value.
        dst[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
    const int a = 255 - ((255 - as) * (255 - ad)) / 256;
    dst[3] = static_cast<unsigned char>(a > 255 ? 255 : a);
}

CPaintLayer::CPaintLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db,
                         LAYER_REFRESH_CALLBACK callback, void* user, int strokeID, bool nothingStored)
    : CVirtualLayer(row, viewRect, db, callback, user, nothingStored), m_pBrushCanvas(nullptr), m_nStrokeID(strokeID),
      m_pCellBufferCache(nullptr), m_bRefreshFinished(1), m_bCancelRefresh(0), m_rcWorkerCells{0, 0, 0, 0},
      m_bKeepCellsAfterRefresh(true), m_bLimitToMask(false), m_pChangedDisplay(nullptr),
      m_rcChangedPlacement{0, 0, 0, 0}, m_bThumbOnDemand(true), m_bThumbStale(false), m_fThumbValidW(0.0f), m_fThumbValidH(0.0f)
{
    m_pBrushCanvas = XR_CreateCanvas();
    // The layer starts out as refreshed, so PlacementRect answers with m_rcView until
    // SetNeedRefresh or StartRefresh changes the status.
    m_nStatus = LAYER_REFRESHED;
    // A stroke id of -1 asks for the newest stroke the store has for this layer. Without a
    // database, with nothing stored or with no stroke found, the layer starts at 0. This must be
    // settled before the cache is built, which takes the id.
    if (m_nStrokeID == -1) {
        const int newest = m_pDatabase && !nothingStored ? m_pDatabase->GetMaxStroke(layerID) : -1;
        m_nStrokeID = newest < 0 ? 0 : newest;
    }
    const int centreX = (viewRect.left + viewRect.width / 2) / CELL_SIDE;
    const int centreY = (viewRect.top + viewRect.height / 2) / CELL_SIDE;
    m_pCellBufferCache = new CCellBufferCache(m_pDatabase, layerID, m_nStrokeID, 256, centreX, centreY, nothingStored);
    // The brush canvas works on the cells of this cache, so the cache has to outlive the canvas;
    // the destructor tears them down in that order.
    XR_SetContext(m_pBrushCanvas, m_pCellBufferCache);
    m_pCellBatch = std::make_unique<CCellBatch>();
}

CPaintLayer::~CPaintLayer()
{
    // The canvas frees its targets before its layers: what was not drawn by now is not drawn.
    DropChangedCells();
    // Joins the refresh worker, which reads the cell cache and this object's members, before
    // either goes away.
    CancelRefreshing();
    XR_DestroyCanvas(m_pBrushCanvas);
    delete m_pCellBufferCache;
}

// Answers in document pixels, offsets included. A layer with a size of its own reports that.
// Otherwise the bounds come from the stored cells, and a layer with no readable bounds reports one
// cell at its offset.
XR_RECT CPaintLayer::GetBoundRect()
{
    // Cells and offsets come from the document: computed in 64 bits and held to the int range.
    auto held = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (nWidth != 0 && nHeight != 0)
        return XR_RECT{held(int64_t(nLeft) + nOffsetX), held(int64_t(nTop) + nOffsetY), nWidth, nHeight};
    // A layer without snapshots has no bounds to read; the store answers zeros for it. The bounds are those
    // of what the layer shows: the cells of strokes undone and not yet cut are not part of it.
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!m_pDatabase || m_pDatabase->GetMaxStroke(layerID) < 0 ||
        m_pDatabase->GetBoundRect(minX, minY, maxX, maxY, layerID, m_nStrokeID > 0 ? m_nStrokeID : -1) != 0)
        return XR_RECT{nOffsetX, nOffsetY, CELL_SIDE, CELL_SIDE};
    // The store answers in cells with both ends included, hence the extra CELL_SIDE in the sizes:
    // columns -1 to 2 give a left of -64 and a width of 64 * 3 + 64 = 256, before the offset.
    return XR_RECT{held(int64_t(CELL_SIDE) * minX + nOffsetX), held(int64_t(CELL_SIDE) * minY + nOffsetY),
                   held(int64_t(CELL_SIDE) * (int64_t(maxX) - minX) + CELL_SIDE),
                   held(int64_t(CELL_SIDE) * (int64_t(maxY) - minY) + CELL_SIDE)};
}

void CPaintLayer::SetActive(bool active)
{
    // The waiting cells are read from the cache when drawn, so they are drawn before the cache may
    // be emptied below.
    BringInChangedCells();
    // The cache is emptied just on the change from active to inactive; repeating SetActive(false)
    // does not touch it again.
    if (bActive && !active)
        m_pCellBufferCache->RemoveCache(false, -1);
    // The refresh worker reads this flag when it ends. A layer deactivated in the middle of a load
    // thus drops the cells which that load brought into the cache.
    m_bKeepCellsAfterRefresh = active;
    CVirtualLayer::SetActive(active);
}

// Sets the view to load, not the one shown: m_rcView follows when UpdateInfoToTexture meets the
// end marker of the refresh. Nothing is loaded until StartRefresh is called.
void CPaintLayer::SetViewPos(XR_RECT rect)
{
    BringInChangedCells();
    m_rcTargetView = rect;
    SetNeedRefresh();
    // The sum is made in 64 bits, since left plus half the width can pass the int range near its
    // end.
    m_pCellBufferCache->SetCacheCenter(int((int64_t(rect.left) + rect.width / 2) / CELL_SIDE),
                                       int((int64_t(rect.top) + rect.height / 2) / CELL_SIDE));
}

// The cache answers a negative stroke id for a cell that holds nothing at the layer's current
// stroke.
bool CPaintLayer::CellHasDataNow(int cellX, int cellY)
{
    return m_pCellBufferCache->GetCellMaxStroke(cellX, cellY) >= 0;
}

// Adds one cell to a batch of snapshots without copying its pixels where possible. If the pointer
// is the very memory the cache holds for that cell, the batch takes a share in that buffer; a
// pointer to other memory is copied. With recording off or no pixels the batch stays as it was.
void CPaintLayer::RecordCell(std::vector<CSaveQueue::CELL_PUT>& batch, int cellX, int cellY,
                             const unsigned char* cell, int strokeID)
{
    if (!m_bRecord || !cell)
        return;
    CCellBuffer shared = m_pCellBufferCache->ShareCell(cellX, cellY);
    if (!shared || shared.Data() != cell)
        shared = CCellBuffer::Copy(cell);
    batch.push_back(CSaveQueue::CELL_PUT{std::move(shared), cellX, cellY, strokeID, layerID});
}

// Puts finished buffers into the cache and records them under strokeID. It draws nothing and
// leaves m_nStrokeID as it is, so showing the cells is up to the caller.
void CPaintLayer::TakeCells(const std::map<STROKE_POSXY, CCellBuffer, stroke_posxy_cmp>& cells, int strokeID)
{
    std::vector<CSaveQueue::CELL_PUT> recorded;
    recorded.reserve(cells.size());
    for (const auto& [pos, buffer] : cells) {
        // An empty buffer, or one the cache refuses, is left out of the batch too, so no snapshot
        // is stored for a cell the cache did not take.
        if (!buffer || m_pCellBufferCache->ReplaceCell(pos.posX, pos.posY, buffer) != 0)
            continue;
        RecordCell(recorded, pos.posX, pos.posY, buffer.Data(), strokeID);
    }
    SaveRecordedCells(recorded);
}

void CPaintLayer::SaveRecordedCells(std::vector<CSaveQueue::CELL_PUT>& batch)
{
    // With recording off the batches stay empty, and the database is not touched at all.
    if (!batch.empty())
        m_pDatabase->SaveCellInfos(batch);
}

// Replaces the cells that hold data with transparent ones under a new stroke, so that undo can go
// back to the earlier snapshots. An empty layer answers -1 and keeps its stroke id.
int CPaintLayer::Clear(CDisplayTexture* display, int strokeID)
{
    MAX_STROKE_MAP cells;
    m_pCellBufferCache->GetMaxStrokesInfo(cells);
    if (cells.empty())
        return -1;
    m_nStrokeID = strokeID;
    m_pCellBufferCache->SetCacheForPainting(strokeID);
    // Every cleared cell holds the same empty buffer, shared by the cache and the queued snapshots.
    CCellBuffer empty = CCellBuffer::Allocate();
    std::memset(empty.Data(), 0, CELL_BYTES);
    for (const auto& entry : cells) {
        if (m_pCellBufferCache->ReplaceCell(entry.first.posX, entry.first.posY, empty) != 0)
            continue;
        // Marked as replacing: a transparent cell blended over the display would leave the old
        // pixels showing.
        MarkCellChanged(display, entry.first.posX, entry.first.posY, false);
        if (m_bRecord)
            m_pDatabase->SaveCellInfo(empty, entry.first.posX, entry.first.posY, strokeID, layerID);
    }
    return 0;
}

// The selection layer may be this very layer, and it must not be limited by its own mask.
bool CPaintLayer::MaskInEffect()
{
    return m_pSelectionLayer && static_cast<CVirtualLayer*>(m_pSelectionLayer) != this && m_pSelectionLayer->bEffect();
}

// Opens a stroke. EndOneStroke must follow, because it drops the backups taken for a masked
// stroke.
int CPaintLayer::BeginOneStroke(int strokeID)
{
    m_pCellBufferCache->SetCacheForPainting(strokeID);
    // Decided once for the whole stroke. StrokeTo and EndOneStroke go by this flag, so the backups
    // are still cleared if the selection is switched off in between.
    m_bLimitToMask = MaskInEffect();
    if (m_bLimitToMask) {
        // LimitCellToMask needs the state from before the brush touches anything: the stroke id of
        // each cell, kept in this map, and its pixels, kept by the cache's backup. Both must be
        // set up before the brush canvas begins the stroke.
        m_mapStrokeStart.clear();
        m_pCellBufferCache->GetMaxStrokesInfo(m_mapStrokeStart);
        m_pCellBufferCache->BeginBackupCell();
    }
    XR_BeginOneStroke(m_pBrushCanvas);
    m_nStrokeID = strokeID;
    return 0;
}

// Moves the brush to a document position, then goes through the cells the brush engine reports as
// changed: each is limited to the mask, marked for the display and recorded. The display is not
// drawn at once; the marks gather until BringInChangedCells.
int CPaintLayer::StrokeTo(CDisplayTexture* display, void* brush, unsigned colour, int x, int y, float pressure,
                          float seconds, STROKE_POS_MAP& touched)
{
    // In 64 bits: the layer offset may push a coordinate past the int range.
    const long long lx = (long long)x - nOffsetX, ly = (long long)y - nOffsetY;
    // A position that leaves the int range once the offset is taken off is skipped, yet answered
    // as success.
    if (lx < INT32_MIN || lx > INT32_MAX || ly < INT32_MIN || ly > INT32_MAX)
        return 0;
    XR_StrokeTo(m_pBrushCanvas, brush, colour, int(lx), int(ly), pressure, seconds);
    const int count = XR_GetDirtyCellCount(m_pBrushCanvas);
    std::vector<CSaveQueue::CELL_PUT>& recorded = m_vecRecorded;
    for (int i = 0; i < count; ++i) {
        int cellX = 0, cellY = 0;
        unsigned char* cell = XR_GetDirtyCellInfo(m_pBrushCanvas, i, &cellX, &cellY);
        if (!cell)
            continue;
        // The map serves as a set of touched cells: the value stays null, and a cell touched again
        // by the same stroke keeps its one entry.
        touched[STROKE_POS{m_nStrokeID, cellX, cellY}] = nullptr;
        const bool restored = m_bLimitToMask && m_pSelectionLayer && LimitCellToMask(cellX, cellY, cell);
        // A restored cell is marked as well, so that the display shows the pixels put back. Its
        // snapshot from before the stroke still holds, so the next step does not record it.
        MarkCellChanged(display, cellX, cellY, false);
        if (!restored)
            RecordCell(recorded, cellX, cellY, cell, m_nStrokeID);
    }
    SaveRecordedCells(recorded);
    // Comes last, because the loop reads the engine's dirty list by index. Left uncleared, the
    // next call would meet the same cells again.
    XR_ClearDirty(m_pBrushCanvas);
    return 0;
}

int CPaintLayer::EndOneStroke()
{
    XR_EndOneStroke(m_pBrushCanvas);
    // Tests the flag set when the stroke began, not the present state of the selection, so that
    // each backup begun is also ended.
    if (m_bLimitToMask) {
        m_pCellBufferCache->ClearBackCells();
        m_pCellBufferCache->EndBackupCell();
        m_mapStrokeStart.clear();
        m_bLimitToMask = false;
    }
    return 0;
}

// Takes back the paint outside the selection, using the pixels from before the stroke. True means
// that the mask has nothing at this cell and the whole cell was put back, so the caller does not
// record it. False means that the cell may hold new paint.
bool CPaintLayer::LimitCellToMask(int cellX, int cellY, unsigned char* cell)
{
    static const unsigned char kZeroCell[CELL_BYTES] = {};
    const unsigned char* backup = m_pCellBufferCache->GetBackUpCell(cellX, cellY);
    // A cell without a backup is taken to have been empty, so it falls back to transparent pixels.
    const unsigned char* fallback = backup ? backup : kZeroCell;
    unsigned char block[CELL_BYTES];
    // The mask is asked in document pixels, since its own offset may differ from this layer's. The
    // result may then straddle up to four of the mask's cells, which CopyCellFromPositon puts
    // together.
    const long long px = (long long)cellX * CELL_SIDE + nOffsetX, py = (long long)cellY * CELL_SIDE + nOffsetY;
    const bool inRange = px >= INT32_MIN && px <= INT32_MAX && py >= INT32_MIN && py <= INT32_MAX;
    if (!inRange || m_pSelectionLayer->CopyCellFromPositon(int(px), int(py), block) < 0) {
        std::memcpy(cell, fallback, CELL_BYTES);
        auto it = m_mapStrokeStart.find(STROKE_POSXY{cellX, cellY});
        // With the pixels back, the stroke id must go back too, or the cell would count as part of
        // this stroke. A cell absent from the start map returns to -1, meaning no data.
        m_pCellBufferCache->SetCellMaxStroke(cellX, cellY, it == m_mapStrokeStart.end() ? -1 : it->second);
        return true;
    }
    // Wholly selected, the common case inside a large selection: the new paint stays as it is.
    if (std::all_of(block, block + CELL_BYTES, [](unsigned char b) { return b == 0xFF; }))
        return false;
    // The mask acts as a hard edge while painting: at mask alpha 127 a pixel gets its old value
    // back, at 128 it keeps the paint in full. CopyCells, by contrast, scales pixels by the mask.
    for (size_t i = 0; i < size_t(CELL_SIDE) * CELL_SIDE; ++i)
        if (block[i * 4 + 3] < 128)
            std::memcpy(cell + i * 4, fallback + i * 4, 4);
    return false;
}

int CPaintLayer::UndoOneStroke(CDisplayTexture* display, int strokeID) { return ShowStroke(display, strokeID); }

int CPaintLayer::RedoOneStroke(CDisplayTexture* display, int strokeID) { return ShowStroke(display, strokeID); }

// Undo and redo are the same operation: point the cache at a stroke id, then mark the cells whose
// snapshot differs. Without a display the cache is moved and nothing is marked.
int CPaintLayer::ShowStroke(CDisplayTexture* display, int strokeID)
{
    // The cache is about to drop buffers that changed cells still point at.
    BringInChangedCells();
    MAX_STROKE_MAP before;
    // The earlier map has to be taken before SetCache, which changes the answers.
    if (display)
        m_pCellBufferCache->GetMaxStrokesInfo(before);
    m_nStrokeID = strokeID;
    m_pCellBufferCache->SetCache(strokeID);
    if (!display)
        return 0;
    MAX_STROKE_MAP after;
    m_pCellBufferCache->GetMaxStrokesInfo(after);
    // Both maps are ordered: one walk finds every cell that appears, goes or shows another snapshot.
    auto b = before.begin(), a = after.begin();
    const stroke_posxy_cmp less;
    while (b != before.end() || a != after.end()) {
        // Suppose the map before has cell A at stroke 3 and cell B at stroke 5, and the map after
        // has just A at stroke 2. B falls in this branch: it is marked though it has no data now,
        // and is later drawn transparent. A reaches the last branch and is marked because 3
        // differs from 2.
        if (a == after.end() || (b != before.end() && less(b->first, a->first))) {
            MarkCellChanged(display, b->first.posX, b->first.posY, false);
            ++b;
        } else if (b == before.end() || less(a->first, b->first)) {
            MarkCellChanged(display, a->first.posX, a->first.posY, false);
            ++a;
        } else {
            if (a->second != b->second)
                MarkCellChanged(display, a->first.posX, a->first.posY, false);
            ++a;
            ++b;
        }
    }
    return 0;
}

// Checks what the cell arithmetic of ImportPixels relies on: real pixels, sides within the limit,
// and a right and bottom edge that can be rounded up by almost a cell without passing INT32_MAX.
bool CPaintLayer::ImportArgumentsValid(const unsigned char* rgba, int width, int height, int x, int y)
{
    if (!rgba || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    return (long long)x + width <= INT32_MAX - CELL_SIDE && (long long)y + height <= INT32_MAX - CELL_SIDE;
}

int CPaintLayer::ImportImageData(CDisplayTexture* display, const unsigned char* rgba, int width, int height, int x,
                                 int y, int strokeID)
{
    return ImportPixels(display, rgba, width, height, x, y, strokeID, nullptr);
}

// Lays a picture into the layer under a new stroke, one band of cells after another, and records
// the cells in a single batch. If picture is given, it receives a plain copy of the source,
// complete by the time the call returns, and must have room for width * height * 4 bytes.
int CPaintLayer::ImportPixels(CDisplayTexture* display, const unsigned char* rgba, int width, int height, int x,
                              int y, int strokeID, unsigned char* picture)
{
    if (!ImportArgumentsValid(rgba, width, height, x, y))
        return -1;
    // Taken before anything is written: a cell listed in it is blended with the picture, any other
    // simply receives the pixels. Asked later, the map could include cells this import has made.
    MAX_STROKE_MAP before;
    m_pCellBufferCache->GetMaxStrokesInfo(before);
    m_pCellBufferCache->SetCacheForPainting(strokeID);
    m_nStrokeID = strokeID;
    const ImportedPicture from{rgba, width, height, x, y};
    const long long right = (long long)x + width, bottom = (long long)y + height;
    const int firstX = CellOfPixel(x), firstY = CellOfPixel(y);
    // Rounds the exclusive edge up to a cell and steps back one, giving the last cell touched.
    // With x = 0 and a width of 64 this is cell 0; with x = 10 the edge is at 74 and the last cell
    // is 1.
    const int lastX = CellOfPixel(int(right) + CELL_SIDE - 1) - 1, lastY = CellOfPixel(int(bottom) + CELL_SIDE - 1) - 1;
    const size_t pictureBytes = size_t(width) * size_t(height) * 4;
    std::optional<PictureCopy> apart;
    if (picture && pictureBytes >= kPictureCopyApart) {
        apart.emplace(picture, rgba, pictureBytes);
        // Clearing the pointer turns off the band-by-band copy below, as the thread now writes the
        // whole picture.
        picture = nullptr;
    }
    std::vector<CSaveQueue::CELL_PUT> recorded;
    recorded.reserve(size_t(lastX - firstX + 1) * size_t(lastY - firstY + 1));
    for (int cy = firstY; cy <= lastY; ++cy) {
        // Rows r0 up to but not including r1 lie inside the picture. With y = 100, the band whose
        // top is 64 starts at r0 = 36.
        const long long cellTop = (long long)cy * CELL_SIDE;
        // The rows of this cell the picture covers.
        const int r0 = int(std::max(0LL, y - cellTop)), r1 = int(std::min<long long>(CELL_SIDE, bottom - cellTop));
        for (int cx = firstX; cx <= lastX; ++cx)
            ImportCell(display, from, cx, cy, r0, r1, before.count(STROKE_POSXY{cx, cy}) != 0, strokeID, recorded);
        // The band's rows are in the caches now: the picture's copy, in one go, costs no second read of the
        // pixels from memory.
        if (picture && r1 > r0) {
            // The source's rows run opposite to the cells' rows, so the first band takes the last
            // rows of the picture. With a height of 100 and y = 0, the band at 0 covers source
            // rows 36 to 99 and the band at 64 covers rows 0 to 35.
            const size_t firstRow = size_t(height - (cellTop + r1 - y));
            const size_t rowBytes = size_t(width) * 4;
            StreamCopy(picture + firstRow * rowBytes, rgba + firstRow * rowBytes, size_t(r1 - r0) * rowBytes);
        }
    }
    // The cells were filled with streamed stores, which must be ordered before the snapshots are
    // handed to the save queue.
    StreamFence();
    // Destroying the copy joins its thread, so the caller may free or change both the source and
    // the picture after the return.
    apart.reset();
    SaveRecordedCells(recorded);
    return 0;
}

// Fills the part of one cell that the picture covers, then marks and records the cell. A cell
// whose buffer cannot be had, or is not accepted by the cache, is left out of both.
void CPaintLayer::ImportCell(CDisplayTexture* display, const ImportedPicture& from, int cx, int cy, int r0, int r1,
                             bool hadData, int strokeID, std::vector<CSaveQueue::CELL_PUT>& recorded)
{
    const long long cellTop = (long long)cy * CELL_SIDE, cellLeft = (long long)cx * CELL_SIDE;
    const long long right = (long long)from.x + from.width;
    // Columns c0 up to but not including c1 lie inside the picture, found in the same way as the
    // rows passed in.
    const int c0 = int(std::max(0LL, from.x - cellLeft)), c1 = int(std::min<long long>(CELL_SIDE, right - cellLeft));
    // A new cell the picture covers whole is filled in a buffer of its own and then handed to the
    // cache: nothing is loaded or cleared only to be overwritten.
    const bool whole = !hadData && r0 == 0 && r1 == CELL_SIDE && c0 == 0 && c1 == CELL_SIDE;
    CCellBuffer filled;
    unsigned char* cell = nullptr;
    if (whole) {
        filled = CCellBuffer::Allocate();
        cell = filled.Data();
    } else if (m_pCellBufferCache->AllocCellBuffer(cx, cy, &cell, 0) != 0 || !cell) {
        return;
    }
    const size_t span = size_t(c1 - c0) * 4;
    for (int r = r0; r < r1; ++r) {
        // Turns the layer row into a source row counted from the other end: the layer row at
        // from.y reads source row height - 1.
        const size_t srcRow = size_t(from.height - 1 - (cellTop + r - from.y));
        const unsigned char* src = from.rgba + (srcRow * size_t(from.width) + size_t(cellLeft + c0 - from.x)) * 4;
        unsigned char* dst = cell + (size_t(r) * CELL_SIDE + size_t(c0)) * 4;
        // Copying into a new cell keeps the source bytes exact. Blending over transparent pixels
        // would shift them through rounding: a source alpha of 128 would become 255 - 127 * 255 /
        // 256 = 129.
        if (!hadData) {
            StreamCopy(dst, src, span);
            continue;
        }
        for (size_t b = 0; b < span; b += 4)
            BlendImportedPixel(src + b, dst + b);
    }
    if (whole && m_pCellBufferCache->ReplaceCell(cx, cy, std::move(filled)) != 0)
        return;
    MarkCellChanged(display, cx, cy, true);
    RecordCell(recorded, cx, cy, cell, strokeID);
}

XR_RECT CPaintLayer::PlacementRect() const
{
    // While a refresh runs, cells are placed for the view being loaded.
    return m_nStatus == LAYER_REFRESHED ? m_rcView : m_rcTargetView;
}

// Places cells for the view rect and sends them to the display and the thumbnail. On the display
// they are either written directly as pixel blocks or drawn as quads; the thumbnail is drawn now,
// or just noted when it is made on demand. Null pixels stand for a transparent cell.
void CPaintLayer::DrawCells(CDisplayTexture* display, const XR_RECT& rect, const std::vector<CellToDraw>& cells)
{
    if (!display || cells.empty() || rect.width <= 0 || rect.height <= 0)
        return;
    const float validW = float(display->GetValidWidth()), validH = float(display->GetValidHeight());
    // Shown at 1:1 without a filter, a replacing cell leaves its pixels scaled by the layer's opacity (the
    // selection mask is always drawn at less than full): they are written into the display so, which costs no
    // pass of the renderer over the display.
    const bool writable = bVisibleFlag && !DisplayFilter() && nAlpha >= 0 && nAlpha <= kOpaque &&
                          validW == float(rect.width) && validH == float(rect.height);
    std::vector<CCellBatch::Cell> placed, quads;
    std::vector<CDisplayTexture::Block> written;
    placed.reserve(cells.size());
    for (const CellToDraw& cell : cells) {
        // Scales from view pixels to the display's valid area. For a view 1000 wide on a valid
        // width of 500, cell 2 without any offset lands at 128 * 500 / 1000 = 64 and is 32 wide.
        const float x = (float(CELL_SIDE * (long long)cell.cellX - rect.left + nOffsetX) * validW) / float(rect.width);
        const float y = (float(CELL_SIDE * (long long)cell.cellY - rect.top + nOffsetY) * validH) / float(rect.height);
        const float w = (CELL_SIDE * validW) / float(rect.width);
        const float h = (CELL_SIDE * validH) / float(rect.height);
        placed.push_back(CCellBatch::Cell{cell.pixels, x, y, w, h, cell.blend});
        // A direct write needs whole pixel positions. Beyond 2^24 a float may have been rounded to
        // a whole number that is not the true position, so such cells are drawn as quads.
        if (writable && !cell.blend && x == std::floor(x) && y == std::floor(y) && std::fabs(x) < kExactFloat &&
            std::fabs(y) < kExactFloat)
            written.push_back(CDisplayTexture::Block{cell.pixels, int(x), int(y)});
        else
            quads.push_back(placed.back());
    }
    if (!written.empty())
        display->ReplaceBlocks(written.data(), written.size(), CELL_SIDE, nAlpha);
    // Order matters below: a count of 1 from the start of the array draws the thumbnail alone, and
    // targets + 1 is the display.
    CCellBatch::Target targets[2] = {{m_pThumbTexture, float(kThumbSide) / validW, float(kThumbSide) / validH},
                                     {display, 1.0f, 1.0f}};
    if (!m_bThumbOnDemand) {
        // Many cells go to each target in turn: drawn together, every few cells would switch the target, and
        // the renderer flushes its queued work on each switch. A few cells are drawn to both at once.
        const bool toDisplay = bVisibleFlag && !quads.empty();
        // With nothing written directly, quads and placed hold the same cells, so one list can
        // serve both targets.
        if (toDisplay && written.empty() && placed.size() <= kCellsToBothTargets) {
            m_pCellBatch->Draw(placed.data(), placed.size(), DisplayFilter(), float(nAlpha) / 255.0f, targets, 2);
            return;
        }
        // The thumbnail gets the full list, including cells written directly into the display, and
        // it is kept up even while the layer is hidden.
        m_pCellBatch->Draw(placed.data(), placed.size(), DisplayFilter(), float(nAlpha) / 255.0f, targets, 1);
        if (toDisplay)
            m_pCellBatch->Draw(quads.data(), quads.size(), DisplayFilter(), float(nAlpha) / 255.0f, targets + 1, 1);
        return;
    }
    // Noted for hidden layers too, so that the thumbnail is right when GetThumbBuffer next asks
    // for it.
    NoteThumbnailCells(display, rect, cells);
    if (bVisibleFlag && !quads.empty())
        m_pCellBatch->Draw(quads.data(), quads.size(), DisplayFilter(), float(nAlpha) / 255.0f, targets + 1, 1);
}

// Draws the snapshots a given map names rather than the layer's current ones, straight to the
// target. Neither the thumbnail nor the list of changed cells is affected.
void CPaintLayer::DrawRectFromMap(CDisplayTexture* target, const XR_RECT& rect, const MAX_STROKE_MAP& map)
{
    if (!target || !bVisibleFlag || rect.width <= 0 || rect.height <= 0)
        return;
    const XR_RECT cells = ConvertRectToCellRect(rect, nOffsetX, nOffsetY);
    const long long right = (long long)cells.left + cells.width, bottom = (long long)cells.top + cells.height;
    const float validW = float(target->GetValidWidth()), validH = float(target->GetValidHeight());
    CCellBatch::Target display{target, 1.0f, 1.0f};
    // The refresh hands its cells over this many at a time; the buffers are reused batch after batch.
    std::vector<std::vector<unsigned char>> buffers(REFRESH_BATCH, std::vector<unsigned char>(CELL_BYTES));
    std::vector<CCellBatch::Cell> placed;
    placed.reserve(REFRESH_BATCH);
    auto draw = [&] {
        if (!placed.empty())
            m_pCellBatch->Draw(placed.data(), placed.size(), DisplayFilter(), float(nAlpha) / 255.0f, &display, 1);
        placed.clear();
    };
    for (const auto& [pos, stroke] : map) {
        if (pos.posX < cells.left || pos.posX > right || pos.posY < cells.top || pos.posY > bottom)
            continue;
        // The slot follows the number of cells placed so far. When a read fails nothing is placed,
        // and the next cell uses the same slot.
        unsigned char* pixels = buffers[placed.size()].data();
        if (m_pCellBufferCache->GetCellBuffer(pos.posX, pos.posY, stroke, pixels) < 0)
            continue;
        const float x = (float(CELL_SIDE * (long long)pos.posX - rect.left + nOffsetX) * validW) / float(rect.width);
        const float y = (float(CELL_SIDE * (long long)pos.posY - rect.top + nOffsetY) * validH) / float(rect.height);
        placed.push_back(CCellBatch::Cell{pixels, x, y, (CELL_SIDE * validW) / float(rect.width),
                                          (CELL_SIDE * validH) / float(rect.height), true});
        // Must draw at this point: there are REFRESH_BATCH buffers, and the next cell would index
        // past them.
        if (placed.size() == REFRESH_BATCH)
            draw();
    }
    draw();
}

// Asks for a complete redraw of the thumbnail, which makes the list of single cells pointless.
// Without a display the last known size is kept.
void CPaintLayer::NoteThumbnailStale(const CDisplayTexture* display)
{
    m_bThumbStale = true;
    m_setThumbCells.clear();
    if (display) {
        m_fThumbValidW = float(display->GetValidWidth());
        m_fThumbValidH = float(display->GetValidHeight());
    }
}

void CPaintLayer::NoteThumbnailCells(const CDisplayTexture* display, const XR_RECT& rect,
                                     const std::vector<CellToDraw>& cells)
{
    // Cells placed for another view or display size leave the rest of the thumbnail placed wrongly too.
    if (m_bThumbStale || !display || !SameRect(rect, m_thumbDrawn.rect) ||
        float(display->GetValidWidth()) != m_fThumbValidW || float(display->GetValidHeight()) != m_fThumbValidH) {
        NoteThumbnailStale(display);
        return;
    }
    // A set, so a cell painted over many times between two thumbnail requests is redrawn once.
    for (const CellToDraw& cell : cells)
        m_setThumbCells.insert(CellKey(cell.cellX, cell.cellY));
}

// Covers whatever changes the look of the whole thumbnail without changing a cell: view, display
// size, offsets, opacity and filters. Anything new that affects all cells alike needs to be
// compared too, or the thumbnail would go on showing the old state.
bool CPaintLayer::ThumbPlacement::operator==(const ThumbPlacement& other) const
{
    return SameRect(rect, other.rect) && validW == other.validW && validH == other.validH &&
           offsetX == other.offsetX && offsetY == other.offsetY && alpha == other.alpha && filters == other.filters;
}

CPaintLayer::ThumbPlacement CPaintLayer::CurrentThumbPlacement() const
{
    return ThumbPlacement{PlacementRect(), m_fThumbValidW,     m_fThumbValidH,
                          nOffsetX,        nOffsetY,           nAlpha,
                          DisplayFilter() ? GetImgFiltersSerialString() : std::string()};
}

// Brings the thumbnail up to date with as little drawing as possible and then reads it. A stale
// mark or a changed placement redraws it whole, otherwise just the noted cells are redrawn, and
// with neither the last drawing is read again.
int CPaintLayer::GetThumbBuffer(unsigned char* rgba)
{
    // Has to come first: drawing the waiting cells is what notes them for the thumbnail or marks
    // it stale.
    BringInChangedCells();
    if (!rgba)
        return -1;
    if (m_bThumbOnDemand) {
        const ThumbPlacement now = CurrentThumbPlacement();
        if (m_bThumbStale || !(now == m_thumbDrawn)) {
            // NoteThumbnailCells compares later draws with this rect to decide whether noting
            // single cells is enough.
            m_thumbDrawn = now;
            RedrawThumbnail();
        } else if (!m_setThumbCells.empty()) {
            RedrawThumbnailCells();
        }
    }
    return m_pThumbTexture->GetPixelData(rgba);
}

void CPaintLayer::RedrawThumbnailCells()
{
    std::vector<ThumbCell> cells;
    cells.reserve(m_setThumbCells.size());
    for (const uint64_t key : m_setThumbCells) {
        // Undoes CellKey; going through uint32_t brings negative coordinates back, 0xFFFFFFFF
        // becoming -1.
        const int cellX = int(uint32_t(key >> 32)), cellY = int(uint32_t(key));
        // A cell without data now (undone, erased) is drawn transparent over what it showed.
        cells.push_back(ThumbCell{cellX, cellY, CellHasDataNow(cellX, cellY) ? -1 : kNoSnapshot});
    }
    m_setThumbCells.clear();
    DrawThumbnailCells(cells, true);
}

void CPaintLayer::RedrawThumbnail()
{
    m_bThumbStale = false;
    m_setThumbCells.clear();
    m_pThumbTexture->ClearFBO(0, 0, 0, 0);
    // The cells a refresh of this view loads, each at the snapshot the map gives it.
    MAX_STROKE_MAP map;
    m_pCellBufferCache->GetMaxStrokesInfo(map);
    std::vector<ThumbCell> cells;
    cells.reserve(map.size());
    for (const auto& [pos, stroke] : map)
        cells.push_back(ThumbCell{pos.posX, pos.posY, stroke});
    // A cell that cannot be read is skipped, as the thumbnail was just cleared and already shows
    // it as transparent.
    DrawThumbnailCells(cells, false);
}

// Reads the cells in view into a reused block of memory and draws them to the thumbnail in groups.
// With unreadAsTransparent, a cell without pixels is drawn as empty and so erases what the
// thumbnail showed there.
void CPaintLayer::DrawThumbnailCells(const std::vector<ThumbCell>& cells, bool unreadAsTransparent)
{
    const float validW = m_fThumbValidW, validH = m_fThumbValidH;
    const XR_RECT rect = PlacementRect();
    // The valid size is 0 until a display has been seen, and without it there is no scale to place
    // the cells with.
    if (validW <= 0.0f || validH <= 0.0f || rect.width <= 0 || rect.height <= 0)
        return;
    const XR_RECT area = ConvertRectToCellRect(rect, nOffsetX, nOffsetY);
    const long long right = (long long)area.left + area.width, bottom = (long long)area.top + area.height;
    constexpr size_t kCellsAtOnce = 256;
    // Room for one group at most: 256 cells of 64 * 64 * 4 bytes come to 4 MiB, however large the
    // layer is.
    std::vector<unsigned char> storage(std::min(cells.size(), kCellsAtOnce) * CELL_BYTES);
    std::vector<CCellBatch::Cell> placed;
    placed.reserve(std::min(cells.size(), kCellsAtOnce));
    const CCellBatch::Target thumb{m_pThumbTexture, float(kThumbSide) / validW, float(kThumbSide) / validH};
    auto flush = [&] {
        m_pCellBatch->Draw(placed.data(), placed.size(), DisplayFilter(), float(nAlpha) / 255.0f, &thumb, 1);
        placed.clear();
    };
    bool drewAny = false;
    for (const ThumbCell& cell : cells) {
        if (cell.cellX < area.left || cell.cellX > right || cell.cellY < area.top || cell.cellY > bottom)
            continue;
        // The position in the storage is tied to placed.size(), so a skipped cell uses no slot,
        // and emptying placed in flush releases the slots again.
        unsigned char* copy = storage.data() + placed.size() * CELL_BYTES;
        const bool read = cell.stroke != kNoSnapshot &&
                          m_pCellBufferCache->GetCellBuffer(cell.cellX, cell.cellY, cell.stroke, copy) >= 0;
        if (!read && !unreadAsTransparent)
            continue;
        const float x = (float(CELL_SIDE * (long long)cell.cellX - rect.left + nOffsetX) * validW) / float(rect.width);
        const float y = (float(CELL_SIDE * (long long)cell.cellY - rect.top + nOffsetY) * validH) / float(rect.height);
        const float w = (CELL_SIDE * validW) / float(rect.width);
        const float h = (CELL_SIDE * validH) / float(rect.height);
        // Each thumbnail pixel lies in one cell's rectangle, and the cell replaces what it showed: over the
        // cleared thumbnail that is blending, so a whole redraw and a changed cell make one kind of draw.
        placed.push_back(CCellBatch::Cell{read ? copy : nullptr, x, y, w, h, false});
        if (placed.size() == kCellsAtOnce)
            flush();
        drewAny = true;
    }
    // With nothing to draw, one transparent cell, which changes nothing: the renderer then prepares this kind
    // of draw now rather than in the frame after the layer's first stroke.
    if (!drewAny)
        placed.push_back(CCellBatch::Cell{nullptr, 0.0f, 0.0f, float(CELL_SIDE), float(CELL_SIDE), false});
    flush();
}

// Puts off drawing a changed cell, so that a cell painted several times in a row is drawn once.
// The list keeps positions, not pixels: what gets drawn is the cell's content at the time of
// BringInChangedCells. Code that replaces the cache's content or the view therefore has to call
// that first.
void CPaintLayer::MarkCellChanged(CDisplayTexture* display, int cellX, int cellY, bool blend)
{
    if (!display)
        return;
    const XR_RECT rect = PlacementRect();
    if (rect.width <= 0 || rect.height <= 0)
        return;
    // A list belongs to one display and one placement; a cell for another closes it and starts a
    // new one.
    if (!m_vecChanged.empty() && (display != m_pChangedDisplay || !SameRect(rect, m_rcChangedPlacement)))
        BringInChangedCells();
    const uint64_t key = CellKey(cellX, cellY);
    auto it = m_mapChangedIndex.find(key);
    if (it != m_mapChangedIndex.end()) {
        // A replacing draw makes the earlier draws of the cell invisible; a blended one lays over them.
        if (!blend) {
            // The entry keeps its place in the list and turns into a replacing draw, which covers
            // the earlier blended one.
            m_vecChanged[it->second].blend = false;
            return;
        }
        // Two blended draws of one cell cannot be merged. The first is drawn now, which empties
        // the list, and the cell then starts a new one.
        BringInChangedCells();
    }
    if (m_vecChanged.empty()) {
        m_pChangedDisplay = display;
        m_rcChangedPlacement = rect;
    }
    // The index is the size before the push, so this line must stay ahead of push_back.
    m_mapChangedIndex.emplace(key, m_vecChanged.size());
    m_vecChanged.push_back(ChangedCell{cellX, cellY, blend});
}

// Draws the cells gathered by MarkCellChanged with the display and view they were marked for, in
// the order they were marked.
void CPaintLayer::BringInChangedCells()
{
    if (m_vecChanged.empty())
        return;
    // List, display and rect are taken out before DropChangedCells resets them. A moved-from
    // vector has no guaranteed content, and the clear in there makes it empty for sure.
    const std::vector<ChangedCell> changed = std::move(m_vecChanged);
    CDisplayTexture* display = m_pChangedDisplay;
    const XR_RECT rect = m_rcChangedPlacement;
    DropChangedCells();
    // Copies, read at the stroke id the map gives each cell: a cached cell is copied, another is read by its
    // exact key, which stays cheap however long the history is. A few hundred at a time bounds the copies.
    constexpr size_t kCellsAtOnce = 256;
    std::vector<unsigned char> storage(std::min(changed.size(), kCellsAtOnce) * CELL_BYTES);
    std::vector<CellToDraw> cells;
    for (size_t first = 0; first < changed.size(); first += kCellsAtOnce) {
        cells.clear();
        const size_t last = std::min(changed.size(), first + kCellsAtOnce);
        for (size_t i = first; i < last; ++i) {
            unsigned char* copy = storage.data() + (i - first) * CELL_BYTES;
            // A cell without data at the layer's stroke id (undone) is drawn transparent.
            const bool hasData = CellHasDataNow(changed[i].cellX, changed[i].cellY);
            // A cell that should have data but cannot be read is left out, so the display keeps
            // what it showed instead of turning transparent.
            if (hasData && m_pCellBufferCache->GetCellBuffer(changed[i].cellX, changed[i].cellY, -1, copy) != 0)
                continue;
            cells.push_back(CellToDraw{changed[i].cellX, changed[i].cellY, hasData ? copy : nullptr, changed[i].blend});
        }
        DrawCells(display, rect, cells);
    }
}

void CPaintLayer::DropChangedCells()
{
    m_vecChanged.clear();
    m_mapChangedIndex.clear();
    m_pChangedDisplay = nullptr;
}

// Draws the given pixels at once, without putting them into the cache. The cells marked earlier
// are drawn first, so that this one lands on top of them.
int CPaintLayer::UpdateCell(CDisplayTexture* display, int cellX, int cellY, const unsigned char* cell, bool blend)
{
    BringInChangedCells();
    if (!display || !cell)
        return 0;
    DrawCells(display, PlacementRect(), {CellToDraw{cellX, cellY, cell, blend}});
    return 0;
}

int CPaintLayer::UpdateCellToDisplay(CDisplayTexture* display, int cellX, int cellY, bool blend)
{
    if (!CellHasDataNow(cellX, cellY))
        return -1;
    MarkCellChanged(display, cellX, cellY, blend);
    return 0;
}

// Copies a cell-sized block starting at any document pixel, put together from up to four cells. It
// answers -1 and leaves dst untouched if none of them has data; where just some are missing, their
// part is transparent.
int CPaintLayer::CopyCellFromPositon(int x, int y, unsigned char* dst)
{
    if (!dst)
        return -1;
    const long long lx = (long long)x - nOffsetX, ly = (long long)y - nOffsetY;
    // Leaves a cell's width free below INT32_MAX, since the neighbour to the right or below may be
    // read as well.
    if (lx < INT32_MIN || lx > INT32_MAX - CELL_SIDE || ly < INT32_MIN || ly > INT32_MAX - CELL_SIDE)
        return -1;
    const int cellX = CellOfPixel(int(lx)), cellY = CellOfPixel(int(ly));
    // Masking gives an offset from 0 to 63 for negative positions too: -10 lies in cell -1 at
    // offset 54.
    const int dx = int(lx) & (CELL_SIDE - 1), dy = int(ly) & (CELL_SIDE - 1);
    if (dx == 0 && dy == 0)
        return m_pCellBufferCache->GetCellBuffer(cellX, cellY, -1, dst) < 0 ? -1 : 0;
    unsigned char block[CELL_BYTES];
    std::memset(block, 0, sizeof block);
    bool any = false;
    unsigned char scratch[CELL_BYTES];
    for (int oy = 0; oy < 2; ++oy) {
        for (int ox = 0; ox < 2; ++ox) {
            // A block aligned in one direction does not reach the neighbour on that side.
            if ((ox == 1 && dx == 0) || (oy == 1 && dy == 0))
                continue;
            if (m_pCellBufferCache->GetCellBuffer(cellX + ox, cellY + oy, -1, scratch) < 0)
                continue;
            any = true;
            // The block pixel (bx, by) is layer pixel (64cx + dx + bx, 64cy + dy + by).
            for (int by = 0; by < CELL_SIDE; ++by) {
                // With dy = 10, block rows 0 to 53 come from rows 10 to 63 of the first cell, and
                // rows 54 to 63 from rows 0 to 9 of the next one.
                const int sy = dy + by - oy * CELL_SIDE;
                if (sy < 0 || sy >= CELL_SIDE)
                    continue;
                // The columns split the same way: with dx = 54 the left cell gives block columns 0
                // to 9 from its columns 54 to 63, and the right one gives columns 10 to 63 from
                // its columns 0 to 53.
                const int bxFirst = ox == 0 ? 0 : CELL_SIDE - dx;
                const int bxLast = ox == 0 ? CELL_SIDE - dx : CELL_SIDE;
                const int sxFirst = dx + bxFirst - ox * CELL_SIDE;
                std::memcpy(block + (size_t(by) * CELL_SIDE + size_t(bxFirst)) * 4,
                            scratch + (size_t(sy) * CELL_SIDE + size_t(sxFirst)) * 4, size_t(bxLast - bxFirst) * 4);
            }
        }
    }
    if (!any)
        return -1;
    std::memcpy(dst, block, CELL_BYTES);
    return 0;
}

int CPaintLayer::UpdateCellFromCellBuf(CDisplayTexture* display, int cellX, int cellY, const unsigned char* cell,
                                       bool blend)
{
    if (!cell)
        return -1;
    return UpdateCellFromCellBuf(display, cellX, cellY, CCellBuffer::Copy(cell), blend);
}

// Hands the buffer over to the cache, then marks the cell for drawing. It records no snapshot;
// SaveCellInfo does that as a separate step.
int CPaintLayer::UpdateCellFromCellBuf(CDisplayTexture* display, int cellX, int cellY, CCellBuffer cell, bool blend)
{
    if (m_pCellBufferCache->ReplaceCell(cellX, cellY, std::move(cell)) != 0)
        return -1;
    MarkCellChanged(display, cellX, cellY, blend);
    return 0;
}

// The pointer is into the cache's own memory, so the caller must not free it. A read-only request
// for a cell without data answers null instead of making an empty cell; a request for writing may
// create one.
unsigned char* CPaintLayer::GetCellBuffer(int cellX, int cellY, int readOnly)
{
    if (readOnly && !CellHasDataNow(cellX, cellY))
        return nullptr;
    unsigned char* buffer = nullptr;
    if (m_pCellBufferCache->AllocCellBuffer(cellX, cellY, &buffer, readOnly ? 1 : 0) != 0)
        return nullptr;
    return buffer;
}

// Records the cell as it stands under the layer's current stroke id. With recording off it still
// answers 0, and -1 means that there was no data or no buffer.
int CPaintLayer::SaveCellInfo(int cellX, int cellY)
{
    if (!CellHasDataNow(cellX, cellY))
        return -1;
    if (m_bRecord) {
        unsigned char* buffer = nullptr;
        if (m_pCellBufferCache->AllocCellBuffer(cellX, cellY, &buffer, 1) != 0 || !buffer)
            return -1;
        std::vector<CSaveQueue::CELL_PUT> recorded;
        RecordCell(recorded, cellX, cellY, buffer, m_nStrokeID);
        SaveRecordedCells(recorded);
    }
    return 0;
}

// ---- Refresh ----

void CPaintLayer::SetNeedRefresh()
{
    BringInChangedCells();
    m_nStatus = LAYER_NEED_REFRESH;
}

int CPaintLayer::StartRefresh(bool)
{
    // Joins an earlier worker first: assigning to a std::thread that is still joinable ends the
    // program. It also sets the status to refreshed, so the new status has to be set after it.
    CancelRefreshing();
    m_nStatus = LAYER_REFRESHING;
    m_bCancelRefresh = 0;
    // The flags must be set before the thread starts, or they could overwrite what a quick worker
    // has already reported.
    m_bRefreshFinished = 0;
    // Computed here, so the worker reads neither the view nor the offsets that the main thread may change.
    m_rcWorkerCells = ConvertRectToCellRect(m_rcTargetView, nOffsetX, nOffsetY);
    m_bKeepCellsAfterRefresh = bActive != 0;
    try {
        m_hRefreshThread = std::thread(&CPaintLayer::RefreshThread, this);
    } catch (...) {
        // No worker: leave the layer waiting, so the canvas starts it again instead of waiting for nothing.
        m_bRefreshFinished = 1;
        m_nStatus = LAYER_NEED_REFRESH;
    }
    return 0;
}

int CPaintLayer::RefreshThread(void* layer)
{
    static_cast<CPaintLayer*>(layer)->RefreshInThread();
    return 0;
}

// Runs on the worker for a queued batch and for its end, and on the thread that calls
// UpdateInfoToTexture for a finished layer. The callers let go of the queue's lock first, so the
// callback can reach the queue without a deadlock.
void CPaintLayer::Notify(REFRESH_NOTICE notice)
{
    if (m_pfnRefreshCallback)
        m_pfnRefreshCallback(layerID, notice, m_pCallbackUser);
}

namespace {

// Markers travel in the same queue as the cells and are told apart by a negative nStrokeID, which
// keeps them in order with the cells around them.
std::unique_ptr<CELL_ITEM> MarkerItem(int kind)
{
    auto item = std::make_unique<CELL_ITEM>();
    item->nStrokeID = kind;
    item->posX = CELL_ITEM_MARKER_POS;
    item->posY = CELL_ITEM_MARKER_POS;
    return item;
}

}  // namespace

// Anything left from an earlier load is thrown away, so the marker is the first item of the new
// one.
void CPaintLayer::QueueClearMarker()
{
    std::lock_guard<std::mutex> lock(m_mutexCellQueue);
    ClearQueueLocked();
    m_vecCellQueue.push_back(MarkerItem(CELL_ITEM_CLEAR));
}

// Answers the length of the queue after adding the cell, or 0 if the cell lies outside the view or
// could not be read. RefreshInThread uses the length to decide when a batch is full.
size_t CPaintLayer::QueueCell(const STROKE_POSXY& pos, int stroke)
{
    const XR_RECT& cells = m_rcWorkerCells;
    const long long right = (long long)cells.left + cells.width, bottom = (long long)cells.top + cells.height;
    if (pos.posX < cells.left || pos.posX > right || pos.posY < cells.top || pos.posY > bottom)
        return 0;
    auto item = std::make_unique<CELL_ITEM>();
    // The pixels are read before the lock is taken, so the drawing side is not held up by a slow
    // read from the store.
    if (m_pCellBufferCache->GetCellBuffer(pos.posX, pos.posY, stroke, item->data) < 0)
        return 0;
    // Marks the item as a cell, since markers are negative; it is not the stroke the pixels come
    // from.
    item->nStrokeID = 0;
    item->posX = pos.posX;
    item->posY = pos.posY;
    std::lock_guard<std::mutex> lock(m_mutexCellQueue);
    m_vecCellQueue.push_back(std::move(item));
    m_cvCellQueue.notify_all();
    return m_vecCellQueue.size();
}

// Holds the worker back until the drawing side has taken the queue, which bounds the memory of a
// large load. False means that a cancel came while items were still waiting.
bool CPaintLayer::WaitUntilDrained()
{
    std::unique_lock<std::mutex> lock(m_mutexCellQueue);
    m_cvCellQueue.wait(lock, [this] { return m_vecCellQueue.empty() || m_bCancelRefresh.load(); });
    return m_vecCellQueue.empty();
}

void CPaintLayer::EndRefresh(bool aborted)
{
    // An aborted load leaves no end marker. The layer goes back to needing a refresh, and the flag
    // is cleared so that it does not stop the next worker at once.
    if (aborted) {
        m_bCancelRefresh = 0;
        std::lock_guard<std::mutex> lock(m_mutexCellQueue);
        m_nStatus = LAYER_NEED_REFRESH;
        ClearQueueLocked();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutexCellQueue);
        m_vecCellQueue.push_back(MarkerItem(CELL_ITEM_END));
        m_cvCellQueue.notify_all();
    }
    Notify(REFRESH_NOTICE_WORKER_ENDING);
}

// The worker's whole run: a clear marker, the cells in view, then an end marker or an abort. It
// draws nothing itself; UpdateInfoToTexture does that from the queue.
int CPaintLayer::RefreshInThread()
{
    QueueClearMarker();
    MAX_STROKE_MAP map;
    m_pCellBufferCache->GetMaxStrokesInfo(map);
    bool aborted = false;
    for (const auto& [pos, stroke] : map) {
        if (m_bCancelRefresh.load()) {
            aborted = true;
            break;
        }
        const size_t queued = QueueCell(pos, stroke);
        // The length includes the clear marker, so the first batch can be full with one cell
        // fewer. A cell that was not queued gives 0 and must not count as a full batch.
        if (queued == 0 || queued % REFRESH_BATCH != 0)
            continue;
        Notify(REFRESH_NOTICE_BATCH_QUEUED);
        if (!WaitUntilDrained()) {
            aborted = true;
            break;
        }
    }
    EndRefresh(aborted);
    if (!m_bKeepCellsAfterRefresh.load())
        m_pCellBufferCache->RemoveCache(false, -1);
    // Last: once this is seen the layer may be torn down (the thread is joined, never detached), so the
    // notice that wakes a waiting main thread goes under the lock with it.
    std::lock_guard<std::mutex> lock(m_mutexCellQueue);
    m_bRefreshFinished = 1;
    m_cvCellQueue.notify_all();
    return 0;
}

// Draws what the worker has queued so far. It answers -1 if no refresh is due, LAYER_JUST_FINISHED
// once when the end marker is met, and otherwise the current status, with more cells to come.
int CPaintLayer::UpdateInfoToTexture(CDisplayTexture* display, bool)
{
    BringInChangedCells();
    if (m_nStatus == LAYER_REFRESHED)
        return -1;
    // Held while drawing, because the cells to draw point into the queued items, which are freed
    // when the queue is cleared.
    std::unique_lock<std::mutex> lock(m_mutexCellQueue);
    // The cells between two markers go in one batch; they are placed for the view being loaded.
    std::vector<CellToDraw> cells;
    auto drawCells = [&] {
        DrawCells(display, m_rcTargetView, cells);
        cells.clear();
    };
    for (auto& item : m_vecCellQueue) {
        if (item->nStrokeID >= 0) {
            cells.push_back(CellToDraw{item->posX, item->posY, item->data, true});
        } else if (item->nStrokeID == CELL_ITEM_CLEAR) {
            // Cells queued before the marker are drawn before the clear, so that the order of the
            // queue is kept.
            drawCells();
            m_pThumbTexture->ClearFBO(0, 0, 0, 0);
            if (m_bThumbOnDemand)
                NoteThumbnailStale(display);
        } else {
            drawCells();
            // Only the worker queues items, and it queues no other kind.
            m_nStatus = LAYER_REFRESHED;
            // From now on the loaded view is the one shown, and PlacementRect answers the same
            // rect as it did during the load.
            m_rcView = m_rcTargetView;
            ClearQueueLocked();
            // The callback runs without the lock, as it may call back into this layer and the
            // mutex cannot be taken twice by one thread.
            lock.unlock();
            Notify(REFRESH_NOTICE_LAYER_DONE);
            return LAYER_JUST_FINISHED;
        }
    }
    drawCells();
    // An empty queue is what WaitUntilDrained waits for before the worker goes on to the next
    // batch.
    ClearQueueLocked();
    return m_nStatus;
}

int CPaintLayer::DrawingTempSignToTexture(CDisplayTexture*) { return 0; }

void CPaintLayer::RequestCancel()
{
    // Setting the flag under the lock closes the gap between the worker's test of its wait
    // condition and its falling asleep; a notice sent in that gap would be lost.
    std::lock_guard<std::mutex> lock(m_mutexCellQueue);
    m_bCancelRefresh = 1;
    m_cvCellQueue.notify_all();
}

// Asks the worker to stop and returns without waiting. The thread still has to be joined later, by
// CancelRefreshing.
int CPaintLayer::PostCancelRefreshing()
{
    if (m_hRefreshThread.joinable() && !m_bRefreshFinished.load())
        RequestCancel();
    return 0;
}

void CPaintLayer::JoinWorker()
{
    if (m_hRefreshThread.joinable())
        m_hRefreshThread.join();
}

// Stops the worker and waits for it, then throws away what it had queued. The status ends as
// refreshed even if the load was cut short, so a caller that still wants the view loaded has to
// ask for it again.
int CPaintLayer::CancelRefreshing()
{
    BringInChangedCells();
    if (m_hRefreshThread.joinable()) {
        if (!m_bRefreshFinished.load())
            RequestCancel();
        JoinWorker();
        // A worker that had already passed its last test of the flag leaves it set; cleared after
        // the join, it cannot abort the next refresh.
        m_bCancelRefresh = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutexCellQueue);
        ClearQueueLocked();
    }
    m_nStatus = LAYER_REFRESHED;
    return 0;
}

// Finishes a running refresh on the calling thread, drawing each batch as it arrives. Drawing is
// also what lets the worker go on, so a plain join could wait for a worker that is itself waiting
// for the queue to drain.
int CPaintLayer::WaitForRefreshed(CDisplayTexture* display)
{
    if (!m_hRefreshThread.joinable())
        return 0;
    while (m_nStatus != LAYER_REFRESHED) {
        UpdateInfoToTexture(display, true);
        if (m_nStatus == LAYER_REFRESHED)
            break;
        // An aborted worker leaves the layer waiting with nothing more to come: stop instead of hanging.
        if (m_bRefreshFinished.load() && m_nStatus == LAYER_NEED_REFRESH)
            break;
        std::unique_lock<std::mutex> lock(m_mutexCellQueue);
        // The finished flag counts as well: the worker sets it last, and an aborted one leaves the
        // queue empty, so waiting for items alone might not end.
        m_cvCellQueue.wait(lock, [this] { return !m_vecCellQueue.empty() || m_bRefreshFinished.load(); });
    }
    return 0;
}

// ---- Copy-out and fill ----

namespace {

// Cells covering rect (layer pixels) as inclusive bounds; false for an empty rect.
bool CellRangeOf(const XR_RECT& rect, int& firstX, int& firstY, int& lastX, int& lastY)
{
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    // In 64 bits, because left plus width may pass the int range. A rect from -10 with a width of
    // 20 ends at pixel 9 and covers cells -1 to 0.
    firstX = CellOfPixel(int64_t(rect.left));
    firstY = CellOfPixel(int64_t(rect.top));
    lastX = CellOfPixel(int64_t(rect.left) + rect.width - 1);
    lastY = CellOfPixel(int64_t(rect.top) + rect.height - 1);
    return true;
}

}  // namespace

// Copies the overlap of one cell and the rect into the buffer, whose rows run opposite to the
// layer's. With a rect top of 0 and a height of 100, layer row 0 goes to buffer row 99, and rows
// 64 to 99 of the next cell go to buffer rows 35 to 0.
void CPaintLayer::CopyCellPart(const unsigned char* cell, int cellX, int cellY, const XR_RECT& rect,
                               unsigned char* buffer)
{
    const int64_t cellLeft = int64_t(cellX) * CELL_SIDE, cellTop = int64_t(cellY) * CELL_SIDE;
    const int64_t x0 = std::max<int64_t>(cellLeft, rect.left), x1 = std::min<int64_t>(cellLeft + CELL_SIDE, int64_t(rect.left) + rect.width);
    const int64_t y0 = std::max<int64_t>(cellTop, rect.top), y1 = std::min<int64_t>(cellTop + CELL_SIDE, int64_t(rect.top) + rect.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t span = size_t(x1 - x0) * 4;
    for (int64_t Y = y0; Y < y1; ++Y) {
        const size_t row = size_t(int64_t(rect.top) + rect.height - 1 - Y);
        std::memcpy(buffer + (row * size_t(rect.width) + size_t(x0 - rect.left)) * 4,
                    cell + (size_t(Y - cellTop) * CELL_SIDE + size_t(x0 - cellLeft)) * 4, span);
    }
}

// On entry width and height tell how large an image the buffer can take; on success they hold the
// size written, and the rows are packed to that width. With a mask in effect the image covers the
// bounds of the selection instead of those of the layer.
int CPaintLayer::CopyToImageBuf(unsigned char* buffer, int* width, int* height)
{
    if (!buffer || !width || !height)
        return -1;
    const bool masked = MaskInEffect();
    XR_RECT rect = masked ? m_pSelectionLayer->GetBoundRect() : GetBoundRect();
    if (rect.width <= 0 || rect.height <= 0 || rect.width > *width || rect.height > *height)
        return -1;
    *width = rect.width;
    *height = rect.height;
    // The bounds are in document pixels, while the copying below works in the layer's own.
    rect.left -= nOffsetX;
    rect.top -= nOffsetY;
    return masked ? CopyRectBufferWithSeletion(rect, buffer) : CopyToContinuousMemory(rect, buffer);
}

int CPaintLayer::CopyToContinuousMemory(XR_RECT rect, unsigned char* buffer) { return CopyCells(rect, buffer, false); }

int CPaintLayer::CopyRectBufferWithSeletion(XR_RECT rect, unsigned char* buffer)
{
    return CopyCells(rect, buffer, MaskInEffect());
}

// Writes just where the layer has cells, and with a mask just where the selection reaches. Other
// parts of the buffer keep what they held, so a caller that needs them transparent must clear the
// buffer beforehand.
int CPaintLayer::CopyCells(const XR_RECT& rect, unsigned char* buffer, bool masked)
{
    int firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    if (!buffer || !CellRangeOf(rect, firstX, firstY, lastX, lastY))
        return 0;
    MAX_STROKE_MAP cells;
    m_pCellBufferCache->GetMaxStrokesInfo(cells);
    std::unique_ptr<unsigned char[]> cell(new unsigned char[CELL_BYTES]);
    std::unique_ptr<unsigned char[]> block(masked ? new unsigned char[CELL_BYTES] : nullptr);
    for (const auto& entry : cells) {
        const int cx = entry.first.posX, cy = entry.first.posY;
        if (cx < firstX || cx > lastX || cy < firstY || cy > lastY)
            continue;
        if (!masked) {
            // A cached cell is read where it is, held so that nothing frees it meanwhile.
            const CCellBuffer shared = m_pCellBufferCache->ShareCell(cx, cy);
            if (shared) {
                CopyCellPart(shared.Data(), cx, cy, rect, buffer);
                continue;
            }
        }
        // The masked path works on a private copy, because the mask is multiplied into the pixels
        // and the cached cell must not change.
        if (m_pCellBufferCache->GetCellBuffer(cx, cy, -1, cell.get()) < 0)
            continue;
        if (masked) {
            const int64_t px = int64_t(cx) * CELL_SIDE + nOffsetX, py = int64_t(cy) * CELL_SIDE + nOffsetY;
            // No mask data at this cell means that nothing of it is selected, so it is left out.
            if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX ||
                m_pSelectionLayer->CopyCellFromPositon(int(px), int(py), block.get()) < 0)
                continue;
            const unsigned char* b = block.get();
            if (std::all_of(b, b + CELL_BYTES, [](unsigned char v) { return v == 0; }))
                continue;
            if (!std::all_of(b, b + CELL_BYTES, [](unsigned char v) { return v == 0xFF; })) {
                for (size_t i = 0; i < size_t(CELL_SIDE) * CELL_SIDE; ++i) {
                    const unsigned t = b[i * 4 + 3];
                    unsigned char* p = cell.get() + i * 4;
                    if (t == 0 || p[3] == 0) {
                        // Clears the colour along with the alpha, so no colour is left in a
                        // transparent pixel.
                        std::memset(p, 0, 4);
                    } else if (t != 255) {
                        // Scales colour and alpha alike, as the colours are already multiplied by
                        // alpha: 200 at a mask value of 128 becomes 100. A mask value of 255 is
                        // passed over above, since 255 * 255 / 256 would lose one step.
                        for (int c = 0; c < 4; ++c)
                            p[c] = static_cast<unsigned char>((p[c] * t) / 256);
                    }
                }
            }
        }
        CopyCellPart(cell.get(), cx, cy, rect, buffer);
    }
    return 0;
}

// Fills a block of cells with one colour and draws each at once. It changes the cached cells but
// records no snapshot and leaves the stroke id alone.
int CPaintLayer::SetCellsColor(CDisplayTexture* display, int cellX, int cellY, unsigned colour, int countX,
                               int countY)
{
    if (countX <= 0 || countY <= 0)
        return 0;
    // The highest byte of the colour goes first: 0xFF800040 becomes the bytes 255, 128, 0 and 64.
    const unsigned char rgba[4] = {static_cast<unsigned char>(colour >> 24), static_cast<unsigned char>(colour >> 16),
                                   static_cast<unsigned char>(colour >> 8), static_cast<unsigned char>(colour)};
    // Counting in 64 bits lets the loop end at INT32_MAX, where an int counter would overflow.
    for (int64_t y = cellY; y < int64_t(cellY) + countY && y <= INT32_MAX; ++y) {
        for (int64_t x = cellX; x < int64_t(cellX) + countX && x <= INT32_MAX; ++x) {
            unsigned char* cell = nullptr;
            if (m_pCellBufferCache->AllocCellBuffer(int(x), int(y), &cell, 0) != 0 || !cell)
                continue;
            for (size_t i = 0; i < CELL_BYTES; i += 4)
                std::memcpy(cell + i, rgba, 4);
            UpdateCell(display, int(x), int(y), cell, false);
        }
    }
    return 0;
}
