// A paint layer's cells at one stroke id, decoded from the document for the brush engine and the display
// (XRD_GetTileMemory). It may call canvora/base, canvora/filters and SQLite: no GL.
#include "CCellBufferCache.h"

#include "CDatabase.h"

#include <cstdlib>
#include <cstring>

unsigned char* XRD_GetTileMemory(void* cache, int cellX, int cellY, int readOnly) {
    if (!cache)
        return nullptr;
    unsigned char* buffer = nullptr;
    static_cast<CCellBufferCache*>(cache)->AllocCellBuffer(cellX, cellY, &buffer, readOnly);
    return buffer;
}

bool stroke_posxy_class_cmp::operator()(const STROKE_POSXY_CLASS& a, const STROKE_POSXY_CLASS& b) const {
    const CCellBufferCache* cache = a.pCache;
    // In 64 bits: positions come from the document and may be anywhere in the int range.
    const int64_t da = std::llabs(int64_t(a.posX) - cache->m_nCenterX) + std::llabs(int64_t(a.posY) - cache->m_nCenterY);
    const int64_t db = std::llabs(int64_t(b.posX) - cache->m_nCenterX) + std::llabs(int64_t(b.posY) - cache->m_nCenterY);
    if (da != db)
        return da > db;
    if (a.posY != b.posY)
        return a.posY > b.posY;
    return a.posX > b.posX;
}

CCellBufferCache::CCellBufferCache(CDatabase* store, int layerID, int strokeID, int reserved, int centreX, int centreY,
                                   bool nothingStored)
    : m_nLayerID(layerID), m_nCenterX(centreX), m_nCenterY(centreY), m_nStrokeID(strokeID), m_pDatabase(store),
      m_nReserved(reserved) {
    (void)m_nReserved;
    if (m_pDatabase && !nothingStored)
        m_pDatabase->GetMaxStrokesInfo(strokeID, m_mapMaxStrokes, layerID);
}

CCellBufferCache::~CCellBufferCache() {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    m_mapBuffers.clear();
    m_mapBackups.clear();
}

CCellBufferCache::BUFFER_MAP::iterator CCellBufferCache::CachedLocked(int cellX, int cellY) {
    auto it = m_mapBuffers.find(Key(cellX, cellY));
    if (it != m_mapBuffers.end())
        return it;
    // A cell the map does not have holds no data at this stroke id: no need to ask the store, whose
    // connection the save thread may hold for a whole batch while the brush waits. One it has is read by
    // the snapshot the map names, in one key look-up, however long the cell's history; a snapshot still
    // queued is shared, not copied.
    CCellBuffer cell;
    const int snapshot = GetCellMaxStrokeLocked(cellX, cellY);
    if (snapshot >= 0 && m_pDatabase)
        cell = m_pDatabase->GetCellBufferDirect(cellX, cellY, snapshot);
    if (!cell) {
        cell = CCellBuffer::Allocate();
        std::memset(cell.Data(), 0, CELL_BYTES);
    }
    return m_mapBuffers.emplace(Key(cellX, cellY), std::move(cell)).first;
}

int CCellBufferCache::AllocCellBuffer(int cellX, int cellY, unsigned char** outBuffer, int readOnly) {
    if (!outBuffer)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutexCache);
    auto it = CachedLocked(cellX, cellY);
    if (!readOnly) {
        // The pointer is handed out before the brush writes, so the buffer as it is now is the cell before
        // the stroke: the backup shares it, and the brush gets a copy of its own.
        if (m_bBackup.load())
            m_mapBackups.emplace(Key(cellX, cellY), it->second);
        if (!it->second.Unique())
            it->second = CCellBuffer::Copy(it->second.Data());
        m_mapMaxStrokes[STROKE_POSXY{cellX, cellY}] = m_nStrokeID.load();
    }
    *outBuffer = it->second.Data();
    return 0;
}

CCellBuffer CCellBufferCache::ShareCell(int cellX, int cellY) {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    auto it = m_mapBuffers.find(Key(cellX, cellY));
    return it == m_mapBuffers.end() ? CCellBuffer() : it->second;
}

int CCellBufferCache::ReplaceCell(int cellX, int cellY, CCellBuffer cell) {
    if (!cell)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutexCache);
    if (m_bBackup.load() && m_mapBackups.find(Key(cellX, cellY)) == m_mapBackups.end())
        m_mapBackups.emplace(Key(cellX, cellY), CachedLocked(cellX, cellY)->second);
    m_mapBuffers.insert_or_assign(Key(cellX, cellY), std::move(cell));
    m_mapMaxStrokes[STROKE_POSXY{cellX, cellY}] = m_nStrokeID.load();
    return 0;
}

int CCellBufferCache::GetCellMaxStrokeLocked(int cellX, int cellY) const {
    auto it = m_mapMaxStrokes.find(STROKE_POSXY{cellX, cellY});
    return it == m_mapMaxStrokes.end() ? -1 : it->second;
}

int CCellBufferCache::GetCellMaxStroke(int cellX, int cellY) { return GetCellMaxStrokeLocked(cellX, cellY); }

void CCellBufferCache::SetCellMaxStroke(int cellX, int cellY, int stroke) {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    if (stroke < 0)
        m_mapMaxStrokes.erase(STROKE_POSXY{cellX, cellY});
    else
        m_mapMaxStrokes[STROKE_POSXY{cellX, cellY}] = stroke;
}

int CCellBufferCache::GetCellBuffer(int cellX, int cellY, int strokeID, unsigned char* dst) {
    if (!dst)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutexCache);
    auto entry = m_mapMaxStrokes.find(STROKE_POSXY{cellX, cellY});
    if (entry == m_mapMaxStrokes.end())
        return -1;
    const int mapStroke = entry->second;
    const int stroke = strokeID == -1 ? mapStroke : strokeID;
    auto it = m_mapBuffers.find(Key(cellX, cellY));
    if (stroke == mapStroke && it != m_mapBuffers.end()) {
        std::memcpy(dst, it->second.Data(), CELL_BYTES);
        return 0;
    }
    if (!m_pDatabase)
        return -1;
    // Only the cell as the map has it belongs in the cache; while painting the map is moving.
    if (stroke != mapStroke || m_bPainting.load())
        return m_pDatabase->GetCellInfoDirect(dst, cellX, cellY, stroke) != 0 ? -1 : 0;
    CCellBuffer cell = m_pDatabase->GetCellBufferDirect(cellX, cellY, stroke);
    if (!cell)
        return -1;
    std::memcpy(dst, cell.Data(), CELL_BYTES);
    m_mapBuffers.emplace(Key(cellX, cellY), std::move(cell));
    return 0;
}

int CCellBufferCache::GetPixelValue(int pixelX, int pixelY, int strokeID, uint32_t& value) {
    const int cellX = CellOfPixel(pixelX), cellY = CellOfPixel(pixelY);
    const std::size_t index = std::size_t(pixelX & 63) + std::size_t(pixelY & 63) * CELL_SIDE;
    auto word = [&value, index](const unsigned char* cell) {
        const unsigned char* p = cell + index * 4;
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    std::lock_guard<std::mutex> lock(m_mutexCache);
    auto it = m_mapBuffers.find(Key(cellX, cellY));
    if (it != m_mapBuffers.end()) {
        word(it->second.Data());
        return 0;
    }
    CCellBuffer cell = m_pDatabase ? m_pDatabase->GetCellBufferDirect(cellX, cellY, strokeID) : CCellBuffer();
    if (!cell)
        return -1;
    word(cell.Data());
    // Only the cell as the map has it belongs in the cache; while painting the map is moving.
    auto entry = m_mapMaxStrokes.find(STROKE_POSXY{cellX, cellY});
    if (entry != m_mapMaxStrokes.end() && entry->second == strokeID && !m_bPainting.load())
        m_mapBuffers.emplace(Key(cellX, cellY), std::move(cell));
    return 0;
}

int CCellBufferCache::AddCellBufferToCache(int cellX, int cellY, CCellBuffer buffer) {
    if (!buffer)
        return -1;
    auto result = m_mapBuffers.emplace(Key(cellX, cellY), std::move(buffer));
    return result.second ? 0 : -1;
}

int CCellBufferCache::SetCache(int strokeID) {
    m_bPainting = false;
    if (strokeID == m_nStrokeID.load())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutexCache);
    const int current = m_nStrokeID.load();
    const int64_t step = int64_t(strokeID) - current;
    MAX_STROKE_MAP newMap;
    int r = -1;
    // A few strokes back or forward: read only the snapshots in between.
    if (m_pDatabase && ((step < 0 && step >= -4) || (step > 0 && step <= 8)))
        r = m_pDatabase->GetStrokesInfoFrom(current, m_mapMaxStrokes, strokeID, newMap, m_nLayerID);
    if (r != 0 && m_pDatabase) {
        newMap.clear();
        r = m_pDatabase->GetMaxStrokesInfo(strokeID, newMap, m_nLayerID);
    }
    if (r != 0)
        return -1;
    m_nStrokeID = strokeID;
    // Over every cached position, so a buffer cached empty by a read goes when the new map gives it content.
    for (auto it = m_mapBuffers.begin(); it != m_mapBuffers.end();) {
        const STROKE_POSXY pos{it->first.posX, it->first.posY};
        auto oldEntry = m_mapMaxStrokes.find(pos);
        auto newEntry = newMap.find(pos);
        const bool oldHas = oldEntry != m_mapMaxStrokes.end(), newHas = newEntry != newMap.end();
        const bool same = oldHas == newHas && (!oldHas || oldEntry->second == newEntry->second);
        it = same ? std::next(it) : m_mapBuffers.erase(it);
    }
    m_mapMaxStrokes = std::move(newMap);
    return 0;
}

int CCellBufferCache::SetCacheForPainting(int strokeID) {
    // Under the mutex, so this returns only after an operation running on another thread has finished.
    std::lock_guard<std::mutex> lock(m_mutexCache);
    m_nStrokeID = strokeID;
    m_bPainting = true;
    return 0;
}

void CCellBufferCache::ReorderLocked() {
    // Moving the nodes keeps every buffer and its pointer; taking nodes out does not compare keys.
    for (BUFFER_MAP* map : {&m_mapBuffers, &m_mapBackups}) {
        BUFFER_MAP rebuilt;
        while (!map->empty())
            rebuilt.insert(map->extract(map->begin()));
        map->swap(rebuilt);
    }
}

int CCellBufferCache::SetCacheCenter(int centreX, int centreY) {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    if (centreX == m_nCenterX && centreY == m_nCenterY)
        return 0;
    m_nCenterX = centreX;
    m_nCenterY = centreY;
    ReorderLocked();
    return 0;
}

int CCellBufferCache::RemoveCache(bool reload, int strokeID) {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    m_mapBuffers.clear();
    if (!reload)
        return 0;
    m_nStrokeID = strokeID;
    // Afresh: entries of the old map that the new stroke id no longer has must not survive.
    m_mapMaxStrokes.clear();
    if (!m_pDatabase || m_pDatabase->GetMaxStrokesInfo(strokeID, m_mapMaxStrokes, m_nLayerID) != 0)
        return -1;
    return 0;
}

int CCellBufferCache::GetMaxStrokesInfo(MAX_STROKE_MAP& out) {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    out = m_mapMaxStrokes;
    return 0;
}

void CCellBufferCache::BeginBackupCell() { m_bBackup = true; }

void CCellBufferCache::EndBackupCell() { m_bBackup = false; }

void CCellBufferCache::ClearBackCells() {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    m_mapBackups.clear();
}

unsigned char* CCellBufferCache::GetBackUpCell(int cellX, int cellY) {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    auto it = m_mapBackups.find(Key(cellX, cellY));
    return it == m_mapBackups.end() ? nullptr : it->second.Data();
}

int CCellBufferCache::Backup(int cellX, int cellY, const unsigned char* src) {
    if (!src)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutexCache);
    if (m_mapBackups.find(Key(cellX, cellY)) != m_mapBackups.end())
        return -1;
    m_mapBackups.emplace(Key(cellX, cellY), CCellBuffer::Copy(src));
    return 0;
}

void CCellBufferCache::ResetCacheCenter(int centreX, int centreY, int strokeID) {
    std::lock_guard<std::mutex> lock(m_mutexCache);
    m_mapBuffers.clear();
    m_nStrokeID = strokeID;
    m_nCenterX = centreX;
    m_nCenterY = centreY;
    ReorderLocked();
}

sqlite3_stmt* CCellBufferCache::BeginGetCellsInfo(const XR_RECT& rect) {
    return m_pDatabase ? m_pDatabase->BeginGetCellsInfo(m_nStrokeID.load(), rect) : nullptr;
}

int CCellBufferCache::GetNextCellsInfo(sqlite3_stmt* statement, std::vector<CELL_ITEM>& items, int count,
                                       std::mutex& vectorMutex, std::mutex& cancelMutex) {
    return m_pDatabase ? m_pDatabase->GetNextCellsInfo(statement, items, count, vectorMutex, cancelMutex) : 0;
}

int CCellBufferCache::EndGetCellsInfo(sqlite3_stmt* statement) {
    return m_pDatabase ? m_pDatabase->EndGetCellsInfo(statement) : 0;
}
