// A paint-type layer's cells as they are at one stroke id, decoded into memory for the brush engine, the
// display and the layer's refresh thread, with the layer's max-stroke map at that stroke id. It reads the
// document and never writes it.
//
// The buffers are shared with the store's save queue: a cell handed to the queue is copied before it is
// written again, so a queued snapshot never changes.
//
// Threads: the main thread paints, moves the stroke id and the centre; the refresh thread copies the map,
// reads cells with GetCellBuffer and drops the buffers of an inactive layer. The cache mutex guards the
// three maps; it may be held when the store's queue mutex is taken, never the reverse.
// It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include "StoreTypes.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CDatabase;
class CCellBufferCache;

// The brush engine's tile source: the cell's 16384 bytes, loaded first when needed. A write access
// (readOnly 0) marks the cell as changed by the current stroke. cache is a CCellBufferCache*.
unsigned char* XRD_GetTileMemory(void* cache, int cellX, int cellY, int readOnly);

// Key of the buffer maps; the order depends on the owning cache's centre.
struct STROKE_POSXY_CLASS {
    int32_t posX;
    int32_t posY;
    CCellBufferCache* pCache;
};

// From the cell farthest from the centre (Manhattan distance) to the centre cell; at equal distance the
// larger posY first, then the larger posX.
struct stroke_posxy_class_cmp {
    bool operator()(const STROKE_POSXY_CLASS& a, const STROKE_POSXY_CLASS& b) const;
};

class CCellBufferCache {
public:
    using BUFFER_MAP = std::map<STROKE_POSXY_CLASS, CCellBuffer, stroke_posxy_class_cmp>;

    // reserved is kept and not used (the paint layer passes 256). nothingStored: the layer's id is new to the
    // document, so there are no stored cells to look up.
    CCellBufferCache(CDatabase* store, int layerID, int strokeID, int reserved, int centreX, int centreY,
                     bool nothingStored = false);
    CCellBufferCache(const CCellBufferCache&) = delete;
    CCellBufferCache& operator=(const CCellBufferCache&) = delete;
    virtual ~CCellBufferCache();

    // The pointer stays valid until SetCache, RemoveCache or the destructor frees the buffer, or, once the
    // cell was shared (ShareCell), until the next write access gives the cell a buffer of its own.
    int AllocCellBuffer(int cellX, int cellY, unsigned char** outBuffer, int readOnly);
    // The cached buffer of the cell, shared (null when the cell is not cached); nobody writes it from now
    // on, so it can be queued as the cell's snapshot without a copy.
    CCellBuffer ShareCell(int cellX, int cellY);
    // The buffer becomes the cell's content, as a write access that overwrote every byte would leave it;
    // the caller may share it too, but nobody may write it any more. -1 for a null buffer.
    int ReplaceCell(int cellX, int cellY, CCellBuffer cell);
    // -1 when the cell is empty at the current stroke id. No lock: main thread or with the mutex held.
    int GetCellMaxStroke(int cellX, int cellY);
    // Puts back a cell's entry of the max-stroke map (stroke < 0: the cell holds nothing), for a change that
    // was undone before it was recorded.
    void SetCellMaxStroke(int cellX, int cellY, int stroke);
    // The cell as of strokeID (-1: the map's stroke id) into dst; -1 when it has no such content.
    int GetCellBuffer(int cellX, int cellY, int strokeID, unsigned char* dst);
    // R, G, B, A as a little-endian word, from the cell's snapshot under strokeID.
    int GetPixelValue(int pixelX, int pixelY, int strokeID, uint32_t& value);
    // Takes the buffer; -1 (and lets it go) when the cell is cached already. Call with the mutex held.
    int AddCellBufferToCache(int cellX, int cellY, CCellBuffer buffer);
    int SetCache(int strokeID);
    int SetCacheForPainting(int strokeID);
    int SetCacheCenter(int centreX, int centreY);
    int RemoveCache(bool reload, int strokeID);
    int GetMaxStrokesInfo(MAX_STROKE_MAP& out);
    void BeginBackupCell();
    void EndBackupCell();
    void ClearBackCells();
    unsigned char* GetBackUpCell(int cellX, int cellY);
    int Backup(int cellX, int cellY, const unsigned char* src);
    void ResetCacheCenter(int centreX, int centreY, int strokeID);
    // rect in cells; read at the current stroke id.
    sqlite3_stmt* BeginGetCellsInfo(const XR_RECT& rect);
    int GetNextCellsInfo(sqlite3_stmt* statement, std::vector<CELL_ITEM>& items, int count, std::mutex& vectorMutex,
                         std::mutex& cancelMutex);
    int EndGetCellsInfo(sqlite3_stmt* statement);

    int GetLayerID() const { return m_nLayerID; }
    int GetStrokeID() const { return m_nStrokeID.load(); }
    bool IsPainting() const { return m_bPainting.load(); }

private:
    friend struct stroke_posxy_class_cmp;

    STROKE_POSXY_CLASS Key(int cellX, int cellY) { return STROKE_POSXY_CLASS{cellX, cellY, this}; }
    // Both buffer maps are ordered by the centre, so they are rebuilt whenever it changes.
    void ReorderLocked();
    int GetCellMaxStrokeLocked(int cellX, int cellY) const;
    // The cached entry of the cell, loaded first at the map's snapshot (empty without one).
    BUFFER_MAP::iterator CachedLocked(int cellX, int cellY);

    const int m_nLayerID;
    std::atomic<bool> m_bPainting{false};
    BUFFER_MAP m_mapBuffers;
    MAX_STROKE_MAP m_mapMaxStrokes;
    BUFFER_MAP m_mapBackups;
    std::atomic<bool> m_bBackup{false};
    int m_nCenterX;
    int m_nCenterY;
    std::atomic<int> m_nStrokeID;
    CDatabase* const m_pDatabase;
    const int m_nReserved;
    std::mutex m_mutexCache;
};
