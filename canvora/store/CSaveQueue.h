// The document store's write-behind queue: pending cell snapshots (one per key, written in key order)
// and pending events (written in the order queued), with the items the save thread has taken but not
// yet written. Readers see a snapshot from the moment it is queued until it is in the file, so there is
// no gap between the two. Items whose write failed stay in flight and are offered again, before anything
// newer, until they reach the file.
#pragma once

#include "StoreTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class CSaveQueue {
public:
    // What the save thread writes in one turn. The cell bytes stay owned by the queue until
    // FinishBatch, and nobody writes them meanwhile.
    // The writer sets `written` for each item that reached the file; the others are kept.
    struct BATCH_CELL {
        STROKE_POS key;
        int32_t layerID;
        const unsigned char* pData;
        bool written = false;
    };
    struct BATCH_EVENT {
        EVENT_INFO event;
        bool written = false;
    };
    struct BATCH {
        std::vector<BATCH_CELL> cells;
        std::vector<BATCH_EVENT> events;
        std::size_t Size() const { return cells.size() + events.size(); }
    };

    CSaveQueue() = default;
    CSaveQueue(const CSaveQueue&) = delete;
    CSaveQueue& operator=(const CSaveQueue&) = delete;

    // A key already pending takes the new bytes and the new layer id.
    void PutCell(const unsigned char* data, int posX, int posY, int strokeID, int layerID);
    void PutEvent(const EVENT_INFO& event);

    // The queued snapshot under exactly this key, any layer; copied into dst. False when none.
    bool FindCell(int posX, int posY, int strokeID, unsigned char* dst);
    // The layer of the queued snapshot under exactly this key; false when none.
    bool FindCellLayer(int posX, int posY, int strokeID, int& layerID);
    // The newest queued snapshot of the layer at the position with a stroke id at or below strokeID:
    // its stroke id (copied into dst when given), or -1.
    int FindNewestCell(int posX, int posY, int strokeID, int layerID, unsigned char* dst);

    // Blocks until something is queued or the exit is signalled; fills the batch and returns true, or
    // returns false when the exit was signalled and nothing is left. Items kept from a failed batch come
    // back alone; otherwise the oldest keys and events, at most the given numbers.
    bool TakeBatch(BATCH& batch, std::size_t maxCells, std::size_t maxEvents);
    // The written items leave the queue; the others stay in flight and count as failing.
    void FinishBatch(BATCH& batch);

    // Blocks until nothing is queued or in flight, or until writes are failing.
    void WaitUntilSaved();
    bool IsEmpty();
    // While the latest batch failed, every item queued or kept (none reaches the file before the failed
    // ones); 0 once a batch is written whole.
    std::size_t FailingCount();
    // Memory the queued items hold, cell bytes and events alike (an estimate for events).
    std::size_t QueuedBytes();
    // Sleeps for the pause, or less when the exit is signalled.
    void PauseBeforeRetry(std::chrono::milliseconds pause);
    bool IsExitSignalled();
    void SignalExit();
    // Forgets everything queued and in flight; the number of items dropped.
    std::size_t DropAll();

private:
    // Position-first order, so the look-ups at or below a stroke id are one search.
    struct POS_STROKE {
        int32_t posX;
        int32_t posY;
        int32_t StrokeID;
        bool operator<(const POS_STROKE& o) const {
            if (posX != o.posX)
                return posX < o.posX;
            if (posY != o.posY)
                return posY < o.posY;
            return StrokeID < o.StrokeID;
        }
    };

    const CELL_INFO* FindLocked(const STROKE_POS& key) const;
    bool IsEmptyLocked() const;
    void TakeRetainedLocked(BATCH& batch);
    void TakePendingLocked(BATCH& batch, std::size_t maxCells, std::size_t maxEvents);
    void ForgetInFlightCellLocked(const STROKE_POS& key);

    std::mutex m_mutexQueue;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvSaved;
    std::map<STROKE_POS, CELL_INFO, stroke_cmp> m_mapPendingCells;
    std::map<STROKE_POS, CELL_INFO, stroke_cmp> m_mapInFlightCells;
    std::set<POS_STROKE> m_setQueuedPositions; // keys of both maps
    std::deque<EVENT_INFO> m_listPendingEvents;
    // Taken by the save thread and not yet in the file, in the order queued.
    std::deque<EVENT_INFO> m_listInFlightEvents;
    std::size_t m_nEventBytes = 0; // of both event lists
    std::size_t m_nFailing = 0;
    bool m_bSignalExit = false;
};
