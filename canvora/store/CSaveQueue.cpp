#include "CSaveQueue.h"

#include <cstring>

void CSaveQueue::PutCell(const unsigned char* data, int posX, int posY, int strokeID, int layerID) {
    STROKE_POS key{strokeID, posX, posY};
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    auto it = m_mapPendingCells.find(key);
    if (it != m_mapPendingCells.end()) {
        std::memcpy(it->second.pData.get(), data, CELL_BYTES);
        it->second.layerID = layerID;
        return;
    }
    CELL_INFO info;
    info.layerID = layerID;
    info.pData.reset(new unsigned char[CELL_BYTES]);
    std::memcpy(info.pData.get(), data, CELL_BYTES);
    m_mapPendingCells.emplace(key, std::move(info));
    m_setQueuedPositions.insert(POS_STROKE{posX, posY, strokeID});
    m_cvWork.notify_one();
}

void CSaveQueue::PutEvent(const EVENT_INFO& event) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    m_listPendingEvents.push_back(event);
    m_cvWork.notify_one();
}

const CELL_INFO* CSaveQueue::FindLocked(const STROKE_POS& key) const {
    // A pending entry is newer than an in-flight one under the same key.
    auto it = m_mapPendingCells.find(key);
    if (it != m_mapPendingCells.end())
        return &it->second;
    auto jt = m_mapInFlightCells.find(key);
    if (jt != m_mapInFlightCells.end())
        return &jt->second;
    return nullptr;
}

bool CSaveQueue::FindCell(int posX, int posY, int strokeID, unsigned char* dst) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    const CELL_INFO* info = FindLocked(STROKE_POS{strokeID, posX, posY});
    if (!info)
        return false;
    if (dst)
        std::memcpy(dst, info->pData.get(), CELL_BYTES);
    return true;
}

bool CSaveQueue::FindCellLayer(int posX, int posY, int strokeID, int& layerID) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    const CELL_INFO* info = FindLocked(STROKE_POS{strokeID, posX, posY});
    if (!info)
        return false;
    layerID = info->layerID;
    return true;
}

int CSaveQueue::FindNewestCell(int posX, int posY, int strokeID, int layerID, unsigned char* dst) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    auto it = m_setQueuedPositions.upper_bound(POS_STROKE{posX, posY, strokeID});
    while (it != m_setQueuedPositions.begin()) {
        --it;
        if (it->posX != posX || it->posY != posY)
            break;
        const CELL_INFO* info = FindLocked(STROKE_POS{it->StrokeID, posX, posY});
        if (info && info->layerID == layerID) {
            if (dst)
                std::memcpy(dst, info->pData.get(), CELL_BYTES);
            return it->StrokeID;
        }
    }
    return -1;
}

bool CSaveQueue::TakeBatch(BATCH& batch, std::size_t maxCells, std::size_t maxEvents) {
    batch.cells.clear();
    batch.events.clear();
    std::unique_lock<std::mutex> lock(m_mutexQueue);
    m_cvWork.wait(lock, [this] {
        return m_bSignalExit || !m_mapPendingCells.empty() || !m_listPendingEvents.empty();
    });
    if (m_mapPendingCells.empty() && m_listPendingEvents.empty())
        return false;
    while (!m_mapPendingCells.empty() && batch.cells.size() < maxCells) {
        auto node = m_mapPendingCells.extract(m_mapPendingCells.begin());
        batch.cells.push_back(BATCH_CELL{node.key(), node.mapped().layerID, node.mapped().pData.get()});
        m_mapInFlightCells.insert(std::move(node));
    }
    while (!m_listPendingEvents.empty() && batch.events.size() < maxEvents) {
        batch.events.push_back(std::move(m_listPendingEvents.front()));
        m_listPendingEvents.pop_front();
    }
    m_nInFlightEvents = batch.events.size();
    return true;
}

void CSaveQueue::FinishBatch(BATCH& batch) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    for (const BATCH_CELL& cell : batch.cells) {
        m_mapInFlightCells.erase(cell.key);
        if (m_mapPendingCells.find(cell.key) == m_mapPendingCells.end())
            m_setQueuedPositions.erase(POS_STROKE{cell.key.posX, cell.key.posY, cell.key.StrokeID});
    }
    m_nInFlightEvents = 0;
    batch.cells.clear();
    batch.events.clear();
    if (IsEmptyLocked())
        m_cvSaved.notify_all();
}

bool CSaveQueue::IsEmptyLocked() const {
    return m_mapPendingCells.empty() && m_mapInFlightCells.empty() && m_listPendingEvents.empty() &&
           m_nInFlightEvents == 0;
}

void CSaveQueue::WaitUntilSaved() {
    std::unique_lock<std::mutex> lock(m_mutexQueue);
    m_cvSaved.wait(lock, [this] { return IsEmptyLocked(); });
}

bool CSaveQueue::IsEmpty() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    return IsEmptyLocked();
}

void CSaveQueue::SignalExit() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    m_bSignalExit = true;
    m_cvWork.notify_all();
}
