// The document store's write-behind queue: pending cell snapshots (one per key, written in key order)
// and pending events (written in the order queued), with the items the save thread has taken but not
// yet written. Readers see a snapshot from the moment it is queued until it is in the file, so there is
// no gap between the two.
#pragma once

#include "StoreTypes.h"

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
    struct BATCH_CELL {
        STROKE_POS key;
        int32_t layerID;
        const unsigned char* pData;
    };
    struct BATCH {
        std::vector<BATCH_CELL> cells;
        std::vector<EVENT_INFO> events;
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

    // Blocks until something is queued or the exit is signalled; fills the batch (the oldest keys and
    // events first, at most the given numbers) and returns true, or returns false when the exit was
    // signalled and nothing is left.
    bool TakeBatch(BATCH& batch, std::size_t maxCells, std::size_t maxEvents);
    // The batch is in the file (or failed): its items leave the queue.
    void FinishBatch(BATCH& batch);

    // Blocks until nothing is queued or in flight.
    void WaitUntilSaved();
    bool IsEmpty();
    void SignalExit();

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

    std::mutex m_mutexQueue;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvSaved;
    std::map<STROKE_POS, CELL_INFO, stroke_cmp> m_mapPendingCells;
    std::map<STROKE_POS, CELL_INFO, stroke_cmp> m_mapInFlightCells;
    std::set<POS_STROKE> m_setQueuedPositions; // keys of both maps
    std::deque<EVENT_INFO> m_listPendingEvents;
    std::size_t m_nInFlightEvents = 0;
    bool m_bSignalExit = false;
};
