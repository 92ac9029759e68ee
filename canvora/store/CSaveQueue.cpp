#include "CSaveQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

std::size_t EventBytes(const EVENT_INFO& event) {
    return sizeof(EVENT_INFO) + event.FileName.size() + event.FileNameFrom.size();
}

std::size_t WriteBytes(const STORE_WRITE& write) { return sizeof(STORE_WRITE) + write.sql.size(); }

bool IsLayerWrite(const STORE_WRITE& write) {
    return write.kind == STORE_WRITE::LAYER_ROW || write.kind == STORE_WRITE::LAYER_DELETED ||
           write.kind == STORE_WRITE::LAYER_REMOVED || write.kind == STORE_WRITE::LAYERS_REMOVED;
}

} // namespace

CSaveQueue::SEGMENT& CSaveQueue::SegmentForPutLocked() {
    if (m_bSealed || m_listPending.empty() || m_listPending.back().write) {
        SEGMENT& segment = m_listPending.emplace_back();
        segment.id = m_nNextSegment++;
        segment.grouped = m_nGroupDepth > 0;
        // Inside a group only its first segment (or the first after it was let go) may start a batch.
        segment.opensGroup = !segment.grouped || m_bSealed;
        m_bSealed = false;
    }
    return m_listPending.back();
}

void CSaveQueue::IndexCellLocked(const STROKE_POS& key) {
    ++m_mapQueuedPositions[POS_STROKE{key.posX, key.posY, key.StrokeID}];
    ++m_nCells;
}

void CSaveQueue::UnindexCellLocked(const STROKE_POS& key) {
    auto it = m_mapQueuedPositions.find(POS_STROKE{key.posX, key.posY, key.StrokeID});
    if (it != m_mapQueuedPositions.end() && --it->second == 0)
        m_mapQueuedPositions.erase(it);
    --m_nCells;
}

CELL_INFO* CSaveQueue::PendingForPutLocked(const STROKE_POS& key) {
    // A key queued nowhere needs no walk: behind a slow disk the pending segments pile up, one per stroke.
    if (m_mapQueuedPositions.find(POS_STROKE{key.posX, key.posY, key.StrokeID}) == m_mapQueuedPositions.end())
        return nullptr;
    // The newest pending copy of the key, unless a write queued since stands between.
    for (auto it = m_listPending.rbegin(); it != m_listPending.rend(); ++it) {
        if (it->write)
            break;
        auto found = it->cells.find(key);
        if (found != it->cells.end())
            return &found->second;
    }
    return nullptr;
}

bool CSaveQueue::PutCellLocked(CELL_PUT& put, CCellBuffer& replaced) {
    const STROKE_POS key{put.strokeID, put.posX, put.posY};
    if (CELL_INFO* pending = PendingForPutLocked(key)) {
        // A pending buffer the queue holds alone takes the bytes in place, and the caller's buffer is not
        // taken: a cache cell queued again and again within a stroke is then copied once per put, into
        // warm memory, and stays the cache's alone, as the brush is about to write it again.
        if (pending->pData.Unique())
            std::memcpy(pending->pData.Data(), put.cell.Data(), CELL_BYTES);
        else
            replaced = std::exchange(pending->pData, std::move(put.cell));
        pending->layerID = put.layerID;
        return false;
    }
    CELL_INFO info;
    info.layerID = put.layerID;
    info.pData = std::move(put.cell);
    SegmentForPutLocked().cells.emplace(key, std::move(info));
    IndexCellLocked(key);
    return true;
}

// The save thread is woken after the lock is let go: woken under it, it would only block on the mutex.
void CSaveQueue::PutCell(const unsigned char* data, int posX, int posY, int strokeID, int layerID) {
    CCellBuffer replaced;
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(m_mutexQueue);
        CELL_INFO* pending = PendingForPutLocked(STROKE_POS{strokeID, posX, posY});
        // A pending buffer the queue holds alone takes the bytes in place; one shared with a cell cache is
        // replaced.
        if (pending && pending->pData.Unique()) {
            std::memcpy(pending->pData.Data(), data, CELL_BYTES);
            pending->layerID = layerID;
        } else {
            CELL_PUT put{CCellBuffer::Copy(data), posX, posY, strokeID, layerID};
            added = PutCellLocked(put, replaced);
        }
    }
    if (added)
        m_cvWork.notify_one();
}

void CSaveQueue::PutCell(CCellBuffer cell, int posX, int posY, int strokeID, int layerID) {
    // Let go after the lock, so the queue's mutex is not held while the buffer goes back to the pool.
    CCellBuffer replaced;
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(m_mutexQueue);
        CELL_PUT put{std::move(cell), posX, posY, strokeID, layerID};
        added = PutCellLocked(put, replaced);
    }
    if (added)
        m_cvWork.notify_one();
}

void CSaveQueue::PutCells(std::vector<CELL_PUT>& cells) {
    std::vector<CCellBuffer> replaced;
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(m_mutexQueue);
        for (CELL_PUT& put : cells) {
            CCellBuffer old;
            added = PutCellLocked(put, old) || added;
            if (old)
                replaced.push_back(std::move(old));
        }
    }
    cells.clear();
    if (added)
        m_cvWork.notify_one();
}

void CSaveQueue::PutEvent(const EVENT_INFO& event) {
    {
        std::lock_guard<std::mutex> lock(m_mutexQueue);
        SegmentForPutLocked().events.push_back(event);
        ++m_nEvents;
        m_nOtherBytes += EventBytes(event);
    }
    m_cvWork.notify_one();
}

void CSaveQueue::PutWrite(STORE_WRITE write) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    ++m_nWrites;
    m_nOtherBytes += WriteBytes(write);
    if (IsLayerWrite(write))
        ++m_nLayerWrites;
    if (write.kind == STORE_WRITE::CELLS_ABOVE_CUT)
        ++m_nCuts;
    SegmentForPutLocked().write = std::move(write);
    m_cvWork.notify_one();
}

void CSaveQueue::BeginGroup() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    if (m_nGroupDepth++ > 0)
        return;
    m_nHoldFrom = m_nNextSegment;
    m_nGroupFirst = m_nNextSegment;
    m_bSealed = true;
}

void CSaveQueue::EndGroup() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    if (m_nGroupDepth == 0 || --m_nGroupDepth > 0)
        return;
    m_bSealed = true;
    // Most groups are read-only queries: waking the save thread for them costs a context switch per call.
    if (!m_listPending.empty() || m_bSignalExit || m_bParked)
        m_cvWork.notify_all();
}

void CSaveQueue::BeginGroupInOpenTransaction(STORE_WRITE write) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    if (m_nGroupDepth++ == 0) {
        m_nHoldFrom = m_nNextSegment;
        m_nGroupFirst = m_nNextSegment;
    }
    m_bSealed = true;
    ++m_nWrites;
    m_nOtherBytes += WriteBytes(write);
    SEGMENT& segment = m_listInFlight.emplace_back();
    segment.id = m_nNextSegment++;
    segment.grouped = true;
    segment.write = std::move(write);
    m_bParked = true;
}

bool CSaveQueue::IsHeldLocked(const SEGMENT& segment) const {
    return m_nGroupDepth > 0 && segment.id >= m_nHoldFrom;
}

bool CSaveQueue::ParkedForOpenGroupLocked() const {
    return m_bParked && m_nGroupDepth > 0 && !m_listInFlight.empty() && m_listInFlight.back().id >= m_nGroupFirst;
}

const CELL_INFO* CSaveQueue::FindLocked(const STROKE_POS& key) const {
    // A newer segment's copy is newer than an older one's under the same key; a cut queued after a copy
    // (in its own segment or a newer one) removes it.
    int cut = INT_MAX;
    for (const std::deque<SEGMENT>* list : {&m_listPending, &m_listInFlight}) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (it->write && it->write->kind == STORE_WRITE::CELLS_ABOVE_CUT)
                cut = std::min(cut, it->write->a);
            if (key.StrokeID > cut)
                return nullptr;
            auto found = it->cells.find(key);
            if (found != it->cells.end())
                return &found->second;
        }
    }
    return nullptr;
}

bool CSaveQueue::FindCell(int posX, int posY, int strokeID, unsigned char* dst) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    const CELL_INFO* info = FindLocked(STROKE_POS{strokeID, posX, posY});
    if (!info)
        return false;
    if (dst)
        std::memcpy(dst, info->pData.Data(), CELL_BYTES);
    return true;
}

CCellBuffer CSaveQueue::FindCellBuffer(int posX, int posY, int strokeID) {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    const CELL_INFO* info = FindLocked(STROKE_POS{strokeID, posX, posY});
    return info ? info->pData : CCellBuffer();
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
    auto it = m_mapQueuedPositions.upper_bound(POS_STROKE{posX, posY, strokeID});
    while (it != m_mapQueuedPositions.begin()) {
        --it;
        if (it->first.posX != posX || it->first.posY != posY)
            break;
        const CELL_INFO* info = FindLocked(STROKE_POS{it->first.StrokeID, posX, posY});
        if (info && info->layerID == layerID) {
            if (dst)
                std::memcpy(dst, info->pData.Data(), CELL_BYTES);
            return it->first.StrokeID;
        }
    }
    return -1;
}

int CSaveQueue::LowestQueuedCut() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    int lowest = INT_MAX;
    if (m_nCuts == 0)
        return lowest;
    for (const std::deque<SEGMENT>* list : {&m_listInFlight, &m_listPending})
        for (const SEGMENT& segment : *list)
            if (segment.write && segment.write->kind == STORE_WRITE::CELLS_ABOVE_CUT)
                lowest = std::min(lowest, segment.write->a);
    return lowest;
}

std::vector<STORE_WRITE> CSaveQueue::QueuedLayerWrites() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    std::vector<STORE_WRITE> writes;
    if (m_nLayerWrites == 0)
        return writes;
    for (const std::deque<SEGMENT>* list : {&m_listInFlight, &m_listPending})
        for (const SEGMENT& segment : *list)
            if (segment.write && IsLayerWrite(*segment.write))
                writes.push_back(*segment.write);
    return writes;
}

bool CSaveQueue::HasQueuedLayerWrites() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    return m_nLayerWrites > 0;
}

bool CSaveQueue::NothingTakeableLocked() const {
    // Parked items of a group now closed are takeable: their transaction is to be committed.
    return (m_listInFlight.empty() || ParkedForOpenGroupLocked()) &&
           (m_listPending.empty() || IsHeldLocked(m_listPending.front()));
}

bool CSaveQueue::TakeBatch(BATCH& batch, std::size_t maxCells, std::size_t maxEvents) {
    batch.Clear();
    std::unique_lock<std::mutex> lock(m_mutexQueue);
    m_cvWork.wait(lock, [this] { return !NothingTakeableLocked() || (m_bSignalExit && m_nGroupDepth == 0); });
    if (NothingTakeableLocked())
        return false;
    // What failed is written before anything newer, so a key queued again never loses to an older write.
    if (!m_listInFlight.empty() && !m_bParked) {
        TakeRetainedLocked(batch);
    } else {
        batch.continues = m_bParked;
        m_bParked = false; // in flight is now being written, not just parked
        TakePendingLocked(batch, std::max<std::size_t>(maxCells, 1), std::max<std::size_t>(maxEvents, 1));
    }
    // A wait let part of the open group go: the rest is still to come, in the same transaction.
    batch.keepOpen = m_nGroupDepth > 0 && !m_listInFlight.empty() && m_listInFlight.back().id >= m_nGroupFirst;
    return true;
}

void CSaveQueue::AddToBatch(BATCH& batch, SEGMENT& segment) {
    for (const auto& [key, info] : segment.cells)
        batch.cells.push_back(BATCH_CELL{key, info.layerID, info.pData.Data()});
    for (const EVENT_INFO& event : segment.events)
        batch.events.push_back(BATCH_EVENT{event});
    BATCH_PART part{batch.cells.size(), batch.events.size(), -1};
    if (segment.write) {
        part.writeIndex = static_cast<int>(batch.writes.size());
        batch.writes.push_back(BATCH_WRITE{*segment.write});
    }
    batch.parts.push_back(part);
}

void CSaveQueue::TakeRetainedLocked(BATCH& batch) {
    for (SEGMENT& segment : m_listInFlight)
        AddToBatch(batch, segment);
}

void CSaveQueue::TakePendingLocked(BATCH& batch, std::size_t maxCells, std::size_t maxEvents) {
    std::size_t cells = 0, events = 0;
    while (!m_listPending.empty()) {
        SEGMENT& front = m_listPending.front();
        if (IsHeldLocked(front))
            break;
        const bool full = cells >= maxCells || events >= maxEvents;
        if (full && front.opensGroup)
            break;
        if (!front.grouped && (cells + front.cells.size() > maxCells || events + front.events.size() > maxEvents)) {
            // Outside a group a segment may be split: its oldest keys and events go first, its write last.
            SEGMENT& part = m_listInFlight.emplace_back();
            part.id = front.id;
            while (!front.cells.empty() && cells < maxCells) {
                part.cells.insert(front.cells.extract(front.cells.begin()));
                ++cells;
            }
            while (!front.events.empty() && events < maxEvents) {
                part.events.push_back(std::move(front.events.front()));
                front.events.pop_front();
                ++events;
            }
            AddToBatch(batch, part);
            if (!front.cells.empty() || !front.events.empty())
                break;
            part.write = std::move(front.write);
            if (part.write) {
                batch.parts.back().writeIndex = static_cast<int>(batch.writes.size());
                batch.writes.push_back(BATCH_WRITE{*part.write});
            }
            m_listPending.pop_front();
            continue;
        }
        cells += front.cells.size();
        events += front.events.size();
        AddToBatch(batch, front);
        m_listInFlight.push_back(std::move(front));
        m_listPending.pop_front();
    }
}

void CSaveQueue::UncountSegmentLocked(const SEGMENT& segment) {
    for (const auto& [key, info] : segment.cells)
        UnindexCellLocked(key);
    m_nEvents -= segment.events.size();
    for (const EVENT_INFO& event : segment.events)
        m_nOtherBytes -= EventBytes(event);
    if (segment.write) {
        --m_nWrites;
        m_nOtherBytes -= WriteBytes(*segment.write);
        if (IsLayerWrite(*segment.write))
            --m_nLayerWrites;
        if (segment.write->kind == STORE_WRITE::CELLS_ABOVE_CUT)
            --m_nCuts;
    }
}

void CSaveQueue::FinishBatch(BATCH& batch) {
    // The written segments, let go after the lock: their buffers go back to the pool meanwhile.
    std::deque<SEGMENT> written;
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    bool whole = true;
    for (const BATCH_CELL& cell : batch.cells)
        whole = whole && cell.written;
    for (const BATCH_EVENT& event : batch.events)
        whole = whole && event.written;
    for (const BATCH_WRITE& write : batch.writes)
        whole = whole && write.written;
    if (whole && batch.keepOpen) {
        // Written but not committed: it stays readable from the queue, and is kept should the commit fail.
        m_bParked = true;
        m_bFailingNow = false;
    } else if (whole) {
        // The batch, with the parked batches its transaction began with, holds the segments in flight.
        m_bParked = false;
        for (const SEGMENT& segment : m_listInFlight)
            UncountSegmentLocked(segment);
        written.swap(m_listInFlight);
        m_bFailingNow = false;
        // A batch that gets through a disk with little room left does not make the disk sound: the
        // count stays until all that waited behind the failure is written.
        if (m_listPending.empty() || m_listPending.front().id > m_nFailedThrough)
            m_nFailedThrough = 0;
    } else {
        // The transaction was rolled back, the parked batches with it: all in flight is retried.
        m_bParked = false;
        m_bFailingNow = true;
        m_nFailedThrough = m_nNextSegment - 1;
    }
    batch.Clear();
    // Waiters return once what they wait for is in the file, or as soon as writes fail.
    m_cvSaved.notify_all();
}

std::size_t CSaveQueue::CountLocked() const { return m_nCells + m_nEvents + m_nWrites; }

std::size_t CSaveQueue::FailingCount() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    if (!m_bFailingNow && m_nFailedThrough == 0)
        return 0;
    // Nothing queued behind a failing batch reaches the file before it does.
    return CountLocked();
}

std::size_t CSaveQueue::QueuedBytes() {
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    return m_nCells * CELL_BYTES + m_nOtherBytes;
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
    std::deque<SEGMENT> pending, inFlight;
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    const std::size_t dropped = CountLocked();
    pending.swap(m_listPending);
    inFlight.swap(m_listInFlight);
    m_mapQueuedPositions.clear();
    m_nCells = m_nEvents = m_nWrites = m_nLayerWrites = m_nCuts = 0;
    m_nOtherBytes = 0;
    m_bFailingNow = false;
    m_nFailedThrough = 0;
    m_bParked = false;
    m_bSealed = true;
    m_cvSaved.notify_all();
    return dropped;
}

std::size_t CSaveQueue::DropPending() {
    std::deque<SEGMENT> dropped;
    std::lock_guard<std::mutex> lock(m_mutexQueue);
    if (m_nGroupDepth > 0)
        return 0;
    const std::size_t before = CountLocked();
    for (const SEGMENT& segment : m_listPending)
        UncountSegmentLocked(segment);
    dropped.swap(m_listPending);
    m_bSealed = true;
    m_cvSaved.notify_all();
    return before - CountLocked();
}

bool CSaveQueue::IsEmptyLocked() const { return m_listPending.empty() && m_listInFlight.empty(); }

void CSaveQueue::WaitUntilSaved() {
    std::unique_lock<std::mutex> lock(m_mutexQueue);
    // A waiter is about to read the file and must find there what the open group has queued so far (a
    // refresh started by the call itself reads the cells it queued): that part is let go as it stands.
    if (m_nGroupDepth > 0 && m_nHoldFrom < m_nNextSegment) {
        m_nHoldFrom = m_nNextSegment;
        m_bSealed = true;
        m_cvWork.notify_all();
    }
    m_cvSaved.wait(lock, [this] { return m_bFailingNow || NothingTakeableLocked(); });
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
