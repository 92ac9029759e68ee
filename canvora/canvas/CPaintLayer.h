// The raster layer: 64 x 64 premultiplied RGBA cells in the layer's own cell cache at the layer's stroke id,
// backed by the document's snapshots. Strokes reach the cells through the brush engine's canvas; each
// touched cell is queued for saving at once and remembered as changed, and the next frame (or anything that
// reads the targets) brings every changed cell into the display target in a few batched draws; the
// thumbnail is drawn from the cells when it is read.
// A refresh loads the cells of the view on a worker thread and hands copies to the main thread through a
// guarded queue.
// It calls the cell cache, the store's save queue and the display textures.
#pragma once

#include "CSaveQueue.h"
#include "CVirtualLayer.h"
#include "StoreTypes.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CCellBatch;
class CCellBufferCache;

// Kinds of refresh queue items (their stroke-id field); cells carry 0.
constexpr int CELL_ITEM_CLEAR = -1;
constexpr int CELL_ITEM_END = -2;
constexpr int CELL_ITEM_MARKER_POS = 999999;
// Every this many queued items the worker waits for the main thread to drain the queue.
constexpr size_t REFRESH_BATCH = 256;

// Cells a view rect touches (and a few more right and below), in the layer's cells; bounds inclusive.
XR_RECT ConvertRectToCellRect(const XR_RECT& rect, int offsetX, int offsetY);

// Lays an imported pixel (premultiplied) over a cell pixel that holds data: source-over with the alpha
// rule 255 - (255 - As)(255 - Ad) / 256, clamped; an imported alpha of 0 leaves the pixel.
void BlendImportedPixel(const unsigned char* src, unsigned char* dst);

// Bounding box of the transformed corners of in, widened to whole pixels by the layer rule.
int GetTransformedRect(const XR_RECT& in, XR_RECT& out, const TRAffineTransform& transform);
// Coarse test whether destination cell (cellX, cellY) can take pixels from any cell of map under inverse.
bool CellHasData(int cellX, int cellY, const TRAffineTransform& inverse, const MAX_STROKE_MAP& map);

class CPaintLayer : public CVirtualLayer {
public:
    // strokeID -1: the layer's newest stroke id in the document.
    CPaintLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db, LAYER_REFRESH_CALLBACK callback,
                void* user, int strokeID, bool nothingStored = false);
    ~CPaintLayer() override;

    XR_RECT GetBoundRect() override;
    void SetActive(bool active) override;
    void SetViewPos(XR_RECT rect) override;
    int Clear(CDisplayTexture* display, int strokeID) override;
    // Resamples the layer through translation by its offset then transform (nearest pixel) into new cells
    // under strokeID; the offset becomes 0.
    int ApplyTransform(CDisplayTexture* display, TRAffineTransform& transform, int strokeID) override;
    // Draws the layer's cells over the logical rect into target at 1:1 (rect the size of target) in one upload
    // and one draw, with its filter and opacity; nothing when hidden. -1 when the rect is not 1:1.
    int DrawRectAtOnce(CDisplayTexture* target, const XR_RECT& rect);
    // Draws the cells of map (the layer's max-stroke map) that a refresh for the logical rect would load into
    // target, placed and batched as that refresh draws them, with the layer's filter and opacity; only cells
    // that hold data are read. The thumbnail is left alone. Nothing when hidden.
    void DrawRectFromMap(CDisplayTexture* target, const XR_RECT& rect, const MAX_STROKE_MAP& map);

    virtual int BeginOneStroke(int strokeID);
    virtual int StrokeTo(CDisplayTexture* display, void* brush, unsigned colour, int x, int y, float pressure,
                         float seconds, STROKE_POS_MAP& touched);
    virtual int EndOneStroke();
    virtual int UndoOneStroke(CDisplayTexture* display, int strokeID);
    virtual int RedoOneStroke(CDisplayTexture* display, int strokeID);
    virtual int ImportImageData(CDisplayTexture* display, const unsigned char* rgba, int width, int height, int x,
                                int y, int strokeID);
    // Whole cells made elsewhere (the pixels of a converted layer) become the layer's content: cached as
    // they are, so the layer need not read back what it was just given, and queued as its snapshots under
    // strokeID. Nobody may write the buffers any more.
    void TakeCells(const std::map<STROKE_POSXY, CCellBuffer, stroke_posxy_cmp>& cells, int strokeID);
    virtual int UpdateCellToDisplay(CDisplayTexture* display, int cellX, int cellY, bool blend);
    // Draws the cell at once (after the changed cells, so the order of draws is kept).
    virtual int CopyCellFromPositon(int x, int y, unsigned char* dst);
    virtual int UpdateCell(CDisplayTexture* display, int cellX, int cellY, const unsigned char* cell, bool blend);

    int UpdateCellFromCellBuf(CDisplayTexture* display, int cellX, int cellY, const unsigned char* cell,
                              bool blend);
    // The same with a buffer that becomes the cell's content as it is, which the caller may share (with
    // the store's queue) but nobody may write any more.
    int UpdateCellFromCellBuf(CDisplayTexture* display, int cellX, int cellY, CCellBuffer cell, bool blend);
    unsigned char* GetCellBuffer(int cellX, int cellY, int readOnly);
    int SaveCellInfo(int cellX, int cellY);
    bool CellHasDataNow(int cellX, int cellY);
    int GetStrokeID() const { return m_nStrokeID; }
    CCellBufferCache* GetCellBufferCache() const { return m_pCellBufferCache; }

    // Copy-out: the buffer is bottom row first, premultiplied RGBA. CopyToImageBuf takes the capacity in
    // width and height and returns the size written there; -1 when the buffer is too small.
    int CopyToImageBuf(unsigned char* buffer, int* width, int* height);
    // rect in layer pixels; pixels of cells without data are not written.
    int CopyToContinuousMemory(XR_RECT rect, unsigned char* buffer);
    int CopyRectBufferWithSeletion(XR_RECT rect, unsigned char* buffer);
    // Fills whole cells with one colour (R in the top byte, A in the low byte) and draws them; not recorded.
    int SetCellsColor(CDisplayTexture* display, int cellX, int cellY, unsigned colour, int countX, int countY);
    // Whether a selection mask other than this layer limits painting and copying now.
    bool MaskInEffect();
    // The cell's current content is to be drawn into display (and the thumbnail) as UpdateCell would draw it
    // now; it is drawn by the next BringInChangedCells, with every other changed cell.
    void MarkCellChanged(CDisplayTexture* display, int cellX, int cellY, bool blend);
    void BringInChangedCells() override;
    size_t GetChangedCellCount() const { return m_vecChanged.size(); }
    // The thumbnail is drawn when it is read, from the cells as they are then, as a full refresh draws it.
    int GetThumbBuffer(unsigned char* rgba) override;

    // Refresh (the worker and the main-thread step).
    void SetNeedRefresh() override;
    int StartRefresh(bool unused) override;
    int UpdateInfoToTexture(CDisplayTexture* display, bool unused) override;
    int DrawingTempSignToTexture(CDisplayTexture* display) override;
    int PostCancelRefreshing() override;
    int CancelRefreshing() override;
    int WaitForRefreshed(CDisplayTexture* display) override;
    int RefreshInThread() override;
    static int RefreshThread(void* layer);
    // Whether a worker is running now (started and not yet finished).
    bool IsRefreshRunning() const { return m_hRefreshThread.joinable() && !m_bRefreshFinished.load(); }

    // Whole cells' pixels by position, top row first.
    using CELL_PIXELS = std::map<STROKE_POSXY, std::vector<unsigned char>, stroke_posxy_cmp>;

protected:
    struct ChangedCell {
        int cellX;
        int cellY;
        bool blend;
    };
    struct CellToDraw {
        int cellX;
        int cellY;
        // Top row first; null draws the cell transparent.
        const unsigned char* pixels;
        bool blend;
    };

    // The arguments an import takes: pixels, a size within the cap, a rect whose cells stay in the int range.
    static bool ImportArgumentsValid(const unsigned char* rgba, int width, int height, int x, int y);
    // ImportImageData that also copies the imported pixels, as they are, into picture (width x height,
    // bottom row first, like rgba) in the same pass, unless picture is null.
    int ImportPixels(CDisplayTexture* display, const unsigned char* rgba, int width, int height, int x, int y,
                     int strokeID, unsigned char* picture);
    // The picture an import puts in: width x height pixels, bottom row first, its top left at (x, y).
    struct ImportedPicture {
        const unsigned char* rgba;
        int width, height, x, y;
    };
    // Puts the picture's part of the cell (its rows r0 .. r1 - 1) into it: copied into a cell that held nothing,
    // blended over one that did; the cell is marked changed and added to recorded.
    void ImportCell(CDisplayTexture* display, const ImportedPicture& from, int cx, int cy, int r0, int r1,
                    bool hadData, int strokeID, std::vector<CSaveQueue::CELL_PUT>& recorded);
    // Adds the cell's snapshot under strokeID to the batch when the layer records; the batch is queued in one
    // go by SaveRecordedCells. cell is the cache's buffer of the cell, as AllocCellBuffer handed it out: the
    // queue shares it instead of copying it.
    void RecordCell(std::vector<CSaveQueue::CELL_PUT>& batch, int cellX, int cellY, const unsigned char* cell,
                    int strokeID);
    void SaveRecordedCells(std::vector<CSaveQueue::CELL_PUT>& batch);
    // The steps of ApplyTransform: the new cells replace theirs and are drawn in one batch, then the source
    // cells that received nothing are emptied; each cell is added to recorded.
    void PlaceTransformedCells(CDisplayTexture* display, const CELL_PIXELS& made, int strokeID,
                               std::vector<CSaveQueue::CELL_PUT>& recorded);
    void EmptyCellsLeftBehind(const MAX_STROKE_MAP& map, const CELL_PIXELS& made, int strokeID,
                              std::vector<CSaveQueue::CELL_PUT>& recorded);
    // Limits a painted cell to the selection; true when the cell went back entirely to its state before the
    // stroke, which then keeps its stroke id and writes no snapshot.
    bool LimitCellToMask(int cellX, int cellY, unsigned char* cell);
    // Copies the part of a cell inside rect (layer pixels) into a bottom-row-first buffer of rect's size.
    int CopyCells(const XR_RECT& rect, unsigned char* buffer, bool masked);
    static void CopyCellPart(const unsigned char* cell, int cellX, int cellY, const XR_RECT& rect,
                             unsigned char* buffer);
    // Moves the cache to strokeID; with a display, every cell whose content differs is marked changed.
    int ShowStroke(CDisplayTexture* display, int strokeID);
    // Draws the cells, when the layer is visible, into display, placed for rect (and into the thumbnail when
    // that is not drawn on demand).
    // Virtual: the mask classifies the cells it draws, the image layer copies them into its picture.
    virtual void DrawCells(CDisplayTexture* display, const XR_RECT& rect, const std::vector<CellToDraw>& cells);
    XR_RECT PlacementRect() const;
    // Clears the thumbnail and draws every cell of the view into it, as a refresh does.
    void RedrawThumbnail();
    // Draws the cells changed since the thumbnail was last drawn over their own part of it.
    void RedrawThumbnailCells();
    // A cell for the thumbnail at a snapshot (-1: as the layer shows it now, kNoSnapshot: none).
    struct ThumbCell {
        int cellX, cellY, stroke;
    };
    static constexpr int kNoSnapshot = -2;
    // Draws the cells of the view among these into the thumbnail; one that cannot be read is left out, or
    // drawn transparent.
    void DrawThumbnailCells(const std::vector<ThumbCell>& cells, bool unreadAsTransparent);
    // What the thumbnail's pixels follow from besides the cells.
    struct ThumbPlacement {
        XR_RECT rect;
        float validW, validH;
        int offsetX, offsetY, alpha;
        std::string filters;
        bool operator==(const ThumbPlacement& other) const;
    };
    ThumbPlacement CurrentThumbPlacement() const;
    void NoteThumbnailStale(const CDisplayTexture* display);
    // The cells drawn for rect into display change their part of the thumbnail only, while nothing else has
    // changed since it was drawn.
    void NoteThumbnailCells(const CDisplayTexture* display, const XR_RECT& rect, const std::vector<CellToDraw>& cells);
    void DropChangedCells();
    void Notify(REFRESH_NOTICE notice);
    // With m_mutexCellQueue held; wakes a worker waiting for the queue to drain.
    void ClearQueueLocked()
    {
        m_vecCellQueue.clear();
        m_cvCellQueue.notify_all();
    }
    void JoinWorker();
    // Asks the worker to stop at its next check, waking it if it waits.
    void RequestCancel();

    // The worker's steps.
    void QueueClearMarker();
    // Loads one cell of the view into the queue; the queue's length after it, or 0 when nothing was queued.
    size_t QueueCell(const STROKE_POSXY& pos, int stroke);
    // After a full batch: waits until the main thread has drained the queue. False when cancelled first.
    bool WaitUntilDrained();
    // Queues the end marker, or after a cancel leaves the layer waiting with an empty queue.
    void EndRefresh(bool aborted);

    void* m_pBrushCanvas;
    int m_nStrokeID;
    CCellBufferCache* m_pCellBufferCache;
    std::thread m_hRefreshThread;
    // Items by pointer: each is 16 KiB and the vector would copy them as it grows.
    std::vector<std::unique_ptr<CELL_ITEM>> m_vecCellQueue;
    std::mutex m_mutexCellQueue;
    // Signalled when the queue is drained, an item is queued, a cancel is asked or the worker ends.
    std::condition_variable m_cvCellQueue;
    std::atomic<int> m_bRefreshFinished;
    std::atomic<int> m_bCancelRefresh;
    // The cells the worker loads (its view as a cell rect), fixed when it starts.
    XR_RECT m_rcWorkerCells;
    std::atomic<bool> m_bKeepCellsAfterRefresh;
    // While a stroke is limited by the mask: the max-stroke map at its start, to put back untouched cells.
    bool m_bLimitToMask;
    MAX_STROKE_MAP m_mapStrokeStart;
    // A stroke point's snapshots, queued together; kept to reuse its room.
    std::vector<CSaveQueue::CELL_PUT> m_vecRecorded;
    std::unique_ptr<CCellBatch> m_pCellBatch;
    // Cells changed since they were last drawn, in the order of their first change, all for one target and
    // placement; a change for another target or placement brings the earlier ones in first.
    std::vector<ChangedCell> m_vecChanged;
    std::unordered_map<uint64_t, size_t> m_mapChangedIndex;
    CDisplayTexture* m_pChangedDisplay;
    XR_RECT m_rcChangedPlacement;
    // Drawing a thumbnail with every frame costs a software-rendered pass per layer; most are never read.
    // False for layers whose thumbnail is not the sum of their cells.
    bool m_bThumbOnDemand;
    bool m_bThumbStale;
    // The display size the cells were last placed for, which the thumbnail is scaled from.
    float m_fThumbValidW;
    float m_fThumbValidH;
    // Redrawing every cell of a large layer for each stroke would cost a pass over all of them: the cells a
    // stroke changed are drawn alone while the thumbnail stays placed as it was drawn.
    std::unordered_set<uint64_t> m_setThumbCells;
    ThumbPlacement m_thumbDrawn{};
};
