// The document store's write-behind queue: pending cell snapshots (one per key, written in key order),
// pending events (written in the order queued) and the store's other writes (layer rows, cuts of the
// history), with the items the save thread has taken but not yet written. Readers see a snapshot from
// the moment it is queued until it is in the file, so there is no gap between the two. Items whose write
// failed stay in flight and are offered again, before anything newer, until they reach the file.
//
// The queue is a row of segments. A segment's cells and events are written before the write that ends
// it, and everything queued after that write goes into later segments, so the file always holds a prefix
// of what was queued. What is queued inside a write group reaches the file in one transaction: it is
// handed out once the group is closed, or, when a wait inside the group lets part of it go early (the
// caller is about to read the file), that part is written into a transaction the save thread keeps open
// until the group is closed, so the connection's readers find it while a kill still loses all or none.
#pragma once

#include "StoreTypes.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class CSaveQueue {
public:
    // What the save thread writes in one turn. The cell bytes stay owned by the queue until
    // FinishBatch, and nobody writes them meanwhile.
    // The writer sets `written` for each item that reached the file; unless all did, all are kept.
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
    struct BATCH_WRITE {
        STORE_WRITE write;
        bool written = false;
    };
    // The cells [previous part's cellEnd, cellEnd) and events likewise are written before the part's
    // write (writes[writeIndex], when it has one), and all of it before the next part.
    struct BATCH_PART {
        std::size_t cellEnd = 0;
        std::size_t eventEnd = 0;
        int writeIndex = -1;
    };
    struct BATCH {
        std::vector<BATCH_CELL> cells;
        std::vector<BATCH_EVENT> events;
        std::vector<BATCH_WRITE> writes;
        std::vector<BATCH_PART> parts;
        // The transaction left open by the previous batch goes on (it holds part of the same group).
        bool continues = false;
        // A group still open ends the batch: its transaction is left open, not committed.
        bool keepOpen = false;
        std::size_t Size() const { return cells.size() + events.size() + writes.size(); }
        void Clear() {
            cells.clear();
            events.clear();
            writes.clear();
            parts.clear();
            continues = keepOpen = false;
        }
    };

    CSaveQueue() = default;
    CSaveQueue(const CSaveQueue&) = delete;
    CSaveQueue& operator=(const CSaveQueue&) = delete;

    // A key already pending (and not behind a write queued since) takes the new bytes and layer id.
    void PutCell(const unsigned char* data, int posX, int posY, int strokeID, int layerID);
    // The same with the caller's buffer, shared instead of copied: nobody may write it from now on.
    void PutCell(CCellBuffer cell, int posX, int posY, int strokeID, int layerID);
    struct CELL_PUT {
        CCellBuffer cell;
        int posX;
        int posY;
        int strokeID;
        int layerID;
    };
    // Shared cells queued in one go, as PutCell would queue them one after another; takes the buffers and
    // empties the vector.
    void PutCells(std::vector<CELL_PUT>& cells);
    void PutEvent(const EVENT_INFO& event);
    // Written after everything queued before it and before everything queued after it.
    void PutWrite(STORE_WRITE write);

    // Until the matching EndGroup, what is queued is held back, then handed out in one batch. Groups
    // nest; the outermost counts. A wait for the queue meanwhile lets go of what the group holds so far,
    // in batches that keep their transaction open until the group ends.
    void BeginGroup();
    void EndGroup();
    // Opens a group whose transaction the caller began on the connection with this write already run in
    // it: it is parked in flight, and what is queued until the matching EndGroup commits with it (and is
    // retried with it should the commit fail).
    void BeginGroupInOpenTransaction(STORE_WRITE write);

    // The queued snapshot under exactly this key, any layer; copied into dst. False when none.
    bool FindCell(int posX, int posY, int strokeID, unsigned char* dst);
    // The same snapshot shared, not copied; null when none.
    CCellBuffer FindCellBuffer(int posX, int posY, int strokeID);
    // The layer of the queued snapshot under exactly this key; false when none.
    bool FindCellLayer(int posX, int posY, int strokeID, int& layerID);
    // The newest queued snapshot of the layer at the position with a stroke id at or below strokeID:
    // its stroke id (copied into dst when given), or -1.
    int FindNewestCell(int posX, int posY, int strokeID, int layerID, unsigned char* dst);
    // The lowest stroke id above which a queued cut is still to delete the file's snapshots; INT_MAX
    // when none is queued. The file's snapshots above it are gone as soon as the cut is written.
    int LowestQueuedCut();
    // The queued layer-row writes, oldest first; empty when there are none.
    std::vector<STORE_WRITE> QueuedLayerWrites();
    bool HasQueuedLayerWrites();

    // Blocks until something can be handed out or the exit is signalled; fills the batch and returns
    // true, or returns false when the exit was signalled and nothing is left. Items kept from a failed
    // batch come back alone; otherwise the oldest segments, at least the given numbers of cells or events
    // when that many are queued, ending only where a group ends or where a wait let an open group's part
    // go (keepOpen). A batch may be empty: it only commits the open transaction of a group now closed.
    bool TakeBatch(BATCH& batch, std::size_t maxCells, std::size_t maxEvents);
    // A batch written whole leaves the queue, with the open transaction's earlier batches, unless it keeps
    // the transaction open: then all of it stays in flight, written but not committed. Otherwise (the
    // transaction was rolled back) all in flight stays there and counts as failing.
    void FinishBatch(BATCH& batch);

    // Blocks until nothing queued before the call is left (what an open group holds so far is let go
    // first), or until writes are failing.
    void WaitUntilSaved();
    bool IsEmpty();
    // Once a batch failed, every item queued or kept (none reaches the file before the failed ones), until
    // everything that was queued when the latest batch failed is in the file; then 0.
    std::size_t FailingCount();
    // Memory the queued items hold, cell bytes and events alike (an estimate for events and writes).
    std::size_t QueuedBytes();
    // Sleeps for the pause, or less when the exit is signalled.
    void PauseBeforeRetry(std::chrono::milliseconds pause);
    bool IsExitSignalled();
    void SignalExit();
    // Forgets everything queued and in flight; the number of items dropped.
    std::size_t DropAll();
    // Forgets what is queued and not yet taken by the save thread, for a caller about to delete all of it
    // from the file anyway; what is in flight is written as usual. Nothing while a group is open (its
    // items must reach the file together). The number of items dropped.
    std::size_t DropPending();

private:
    using CELL_MAP = std::map<STROKE_POS, CELL_INFO, stroke_cmp>;
    struct SEGMENT {
        uint64_t id = 0;
        bool grouped = false;    // queued inside a group: handed out whole
        bool opensGroup = true;  // a batch may end just before this segment
        CELL_MAP cells;
        std::deque<EVENT_INFO> events;
        std::optional<STORE_WRITE> write; // ends the segment
    };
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

    SEGMENT& SegmentForPutLocked();
    // The pending snapshot a put of the key replaces; null when the put adds one.
    CELL_INFO* PendingForPutLocked(const STROKE_POS& key);
    // Takes put's buffer; the pending buffer it replaces goes to replaced. True when the key was added.
    bool PutCellLocked(CELL_PUT& put, CCellBuffer& replaced);
    const CELL_INFO* FindLocked(const STROKE_POS& key) const;
    bool IsEmptyLocked() const;
    bool IsHeldLocked(const SEGMENT& segment) const;
    // What is in flight was written into the save thread's open transaction for the group still open.
    bool ParkedForOpenGroupLocked() const;
    // Nothing is left that the save thread could take or is writing.
    bool NothingTakeableLocked() const;
    void TakeRetainedLocked(BATCH& batch);
    void TakePendingLocked(BATCH& batch, std::size_t maxCells, std::size_t maxEvents);
    static void AddToBatch(BATCH& batch, SEGMENT& segment);
    void IndexCellLocked(const STROKE_POS& key);
    void UnindexCellLocked(const STROKE_POS& key);
    std::size_t CountLocked() const;
    // The segment leaves the queue: its items no longer count nor are found.
    void UncountSegmentLocked(const SEGMENT& segment);

    std::mutex m_mutexQueue;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvSaved;
    std::deque<SEGMENT> m_listPending;
    // Taken by the save thread and not yet in the file, in the order queued.
    std::deque<SEGMENT> m_listInFlight;
    // Keys of every queued cell, with the number of segments holding each.
    std::map<POS_STROKE, int> m_mapQueuedPositions;
    std::size_t m_nCells = 0;
    std::size_t m_nEvents = 0;
    std::size_t m_nWrites = 0;
    std::size_t m_nLayerWrites = 0;
    std::size_t m_nCuts = 0;
    std::size_t m_nOtherBytes = 0; // of the events and writes
    // The latest batch failed: waiters return rather than wait for the disk.
    bool m_bFailingNow = false;
    // The newest segment queued when a batch last failed; 0 once all up to it reached the file.
    uint64_t m_nFailedThrough = 0;
    uint64_t m_nNextSegment = 1;
    // The next put starts a new segment that opens a group (a group began or ended, or was let go).
    bool m_bSealed = true;
    int m_nGroupDepth = 0;
    uint64_t m_nGroupFirst = 0; // the first segment id of the open group (or the last one opened)
    // The segments in flight are written in a transaction the save thread keeps open, not committed.
    bool m_bParked = false;
    uint64_t m_nHoldFrom = 0; // while a group is open: its segments from this id on are held back
    bool m_bSignalExit = false;
};
