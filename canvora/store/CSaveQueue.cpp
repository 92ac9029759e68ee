#include "CSaveQueue.h"

#include <cstring>

namespace {

std::size_t EventBytes(const EVENT_INFO& event) {
    return sizeof(EVENT_INFO) + event.FileName.size() + event.FileNameFrom.size();
}

} // namespace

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
    m_nEventBytes += EventBytes(event);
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
    m_cvWork.wait(lock, [this] { return m_bSignalExit || !IsEmptyLocked(); });
    if (IsEmptyLocked())
        return false;
    // What failed is written before anything newer, so a key queued again never loses to an older write.
    if (!m_mapInFlightCells.empty() || !m_listInFlightEvents.empty())
        TakeRetainedLocked(batch);
    else
        TakePendingLocked(batch, maxCells, maxEvents);
    return true;
}

void CSaveQueue::TakeRetainedLocked(BATCH& batch) {
    for (const auto& [key, info] : m_mapInFlightCells)
        batch.cells.push_back(BATCH_CELL{key, info.layerID, info.pData.get()});
    for (const EVENT_INFO& event : m_listInFlightEvents)
        batch.events.push_back(BATCH_EVENT{event});
}

void CSaveQueue::TakePendingLocked(BATCH& batch, std::size_t maxCells, std::size_t maxEvents) {
    while (!m_mapPendingCells.empty() && batch.cells.size() < maxCells) {
        auto node = m_mapPendingCells.extract(m_mapPendingCells.begin());
        batch.cells.push_back(BATCH_CELL{node.key(), node.mapped().layerID, node.mapped().pData.get()});
        m_mapInFlightCells.insert(std::move(node));
    }
    while (!m_listPendingEvents.empty() && batch.events.size() < maxEvents) {
        batch.events.push_back(BATCH_EVENT{m_listPendingEvents.front()});
        m_listInFlightEvents.push_back(std::move(m_listPendingEvents.front()));
        m_listPendingEvents.pop_front();
    }
}

void CSaveQueue::ForgetInFlightCellLocked(const STROKE_POS& key) {
    m_mapInFlightCells.erase(key);
    if (m_mapPendingCells.find(key) == m_mapPendingCells.end())
        m_setQueuedPositions.erase(POS_STROKE{key.posX, key.posY, key.StrokeID});
}

void CSaveQueue::FinishBatch(BATCH& batch) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    std::size_t failing = 0;
    for (const BATCH_CELL& cell : batch.cells) {
        if (cell.written)
            ForgetInFlightCellLocked(cell.key);
        else
            ++failing;
    }
    // The in-flight events are the batch's, in the same order.
    std::deque<EVENT_INFO> kept;
    for (std::size_t i = 0; i < batch.events.size() && i < m_listInFlightEvents.size(); ++i) {
        if (batch.events[i].written)
            m_nEventBytes -= EventBytes(m_listInFlightEvents[i]);
        else
            kept.push_back(std::move(m_listInFlightEvents[i]));
    }
    failing += kept.size();
    m_listInFlightEvents.swap(kept);
    m_nFailing = failing;
    batch.cells.clear();
    batch.events.clear();
    // Waiters return once everything is in the file, or as soon as writes fail.
    if (m_nFailing > 0 || IsEmptyLocked())
        m_cvSaved.notify_all();
}

std::size_t CSaveQueue::FailingCount() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    if (m_nFailing == 0)
        return 0;
    // Nothing queued behind a failing batch reaches the file before it does.
    return m_mapPendingCells.size() + m_mapInFlightCells.size() + m_listPendingEvents.size() +
           m_listInFlightEvents.size();
}

std::size_t CSaveQueue::QueuedBytes() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    return (m_mapPendingCells.size() + m_mapInFlightCells.size()) * CELL_BYTES + m_nEventBytes;
}

void CSaveQueue::PauseBeforeRetry(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(m_mutexQueue);
    m_cvWork.wait_for(lock, pause, [this] { return m_bSignalExit; });
}

bool CSaveQueue::IsExitSignalled() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    return m_bSignalExit;
}

std::size_t CSaveQueue::DropAll() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    const std::size_t dropped = m_mapPendingCells.size() + m_mapInFlightCells.size() + m_listPendingEvents.size() +
                                m_listInFlightEvents.size();
    m_mapPendingCells.clear();
    m_mapInFlightCells.clear();
    m_setQueuedPositions.clear();
    m_listPendingEvents.clear();
    m_listInFlightEvents.clear();
    m_nEventBytes = 0;
    m_nFailing = 0;
    m_cvSaved.notify_all();
    return dropped;
}

bool CSaveQueue::IsEmptyLocked() const {
    return m_mapPendingCells.empty() && m_mapInFlightCells.empty() && m_listPendingEvents.empty() &&
           m_listInFlightEvents.empty();
}

void CSaveQueue::WaitUntilSaved() {
    std::unique_lock<std::mutex> lock(m_mutexQueue);
    m_cvSaved.wait(lock, [this] { return m_nFailing > 0 || IsEmptyLocked(); });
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
