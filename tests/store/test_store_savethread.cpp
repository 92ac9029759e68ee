// The write path: the queue's order and look-ups, the save thread's flush, same-key writes, queries made
// right after queuing, and writes that fail.
#include "CDatabase.h"
#include "CSaveQueue.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

namespace {

std::vector<unsigned char> Bytes(const unsigned char* p) { return std::vector<unsigned char>(p, p + 16384); }

EVENT_INFO Event(int index, int eventClass, int stroke, const std::string& name) {
    EVENT_INFO e;
    e.EventIndex = index;
    e.EventClass = eventClass;
    e.StrokeID = stroke;
    e.FileName = name;
    e.FileNameFrom = name + "-from";
    e.Time = 0.1f * static_cast<float>(index);
    e.Para1 = static_cast<float>(index) + 0.5f;
    e.Para9 = -static_cast<float>(stroke);
    return e;
}

// As the save thread marks a batch that reached the file whole.
void MarkWritten(CSaveQueue::BATCH& batch) {
    for (auto& c : batch.cells)
        c.written = true;
    for (auto& e : batch.events)
        e.written = true;
    for (auto& w : batch.writes)
        w.written = true;
}

TEST(SaveQueue, CellsLeaveInKeyOrderAndEventsInQueueOrder) {
    CSaveQueue queue;
    struct K {
        int stroke, x, y;
    };
    for (K k : {K{7, 0, 0}, K{5, 1, 0}, K{5, 0, 1}, K{5, 0, 0}, K{6, -1, 3}, K{5, -4, 1}})
        queue.PutCell(PatternCell(static_cast<uint32_t>(k.stroke * 100 + k.x * 10 + k.y)).data(), k.x, k.y, k.stroke, 1);
    for (int i : {3, 1, 2})
        queue.PutEvent(Event(i, 5, 1, "e" + std::to_string(i)));
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 100, 100));
    std::vector<std::vector<int>> keys;
    for (auto& c : batch.cells)
        keys.push_back({c.key.StrokeID, c.key.posX, c.key.posY});
    // By stroke id, then row by row from the lowest posY, each row from the lowest posX.
    EXPECT_EQ((std::vector<std::vector<int>>{{5, 0, 0}, {5, 1, 0}, {5, -4, 1}, {5, 0, 1}, {6, -1, 3}, {7, 0, 0}}), keys);
    std::vector<int> events;
    for (auto& e : batch.events)
        events.push_back(e.event.EventIndex);
    EXPECT_EQ((std::vector<int>{3, 1, 2}), events);
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(SaveQueue, BatchesTakeTheSmallestKeysFirstUpToTheLimit) {
    CSaveQueue queue;
    for (int s = 9; s >= 1; --s)
        queue.PutCell(PatternCell(s).data(), 0, 0, s, 1);
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 4, 4));
    ASSERT_EQ(4u, batch.cells.size());
    EXPECT_EQ(1, batch.cells.front().key.StrokeID);
    EXPECT_EQ(4, batch.cells.back().key.StrokeID);
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_FALSE(queue.IsEmpty());
}

TEST(SaveQueue, ASameKeyTakesTheNewPixelsAndTheNewLayer) {
    CSaveQueue queue;
    queue.PutCell(PatternCell(1).data(), 3, -2, 5, 1);
    queue.PutCell(PatternCell(2).data(), 3, -2, 5, 2);
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 10, 10));
    ASSERT_EQ(1u, batch.cells.size());
    EXPECT_EQ(2, batch.cells[0].layerID);
    EXPECT_EQ(PatternCell(2), Bytes(batch.cells[0].pData));
}

TEST(SaveQueue, QueuedCellsAreFoundUntilTheyAreWritten) {
    CSaveQueue queue;
    std::vector<unsigned char> out(16384);
    queue.PutCell(PatternCell(1).data(), 0, 0, 3, 1);
    queue.PutCell(PatternCell(2).data(), 0, 0, 5, 2);
    queue.PutCell(PatternCell(3).data(), 0, 0, 8, 1);
    queue.PutCell(PatternCell(4).data(), 1, 0, 4, 1);
    struct Q {
        int x, stroke, layer, found;
        uint32_t seed;
    };
    const Q table[] = {{0, 10, 1, 8, 3}, {0, 8, 1, 8, 3}, {0, 7, 1, 3, 1}, {0, 7, 2, 5, 2}, {0, 4, 2, -1, 0},
                       {0, 2, 1, -1, 0}, {1, 9, 1, 4, 4}, {1, 9, 2, -1, 0}, {2, 9, 1, -1, 0}};
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Q& q : table) {
            SCOPED_TRACE(q.x * 1000 + q.stroke * 10 + q.layer);
            EXPECT_EQ(q.found, queue.FindNewestCell(q.x, 0, q.stroke, q.layer, out.data()));
            if (q.found >= 0) {
                EXPECT_EQ(PatternCell(q.seed), out);
            }
        }
    };
    check("pending");
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 100, 100));
    check("taken by the save thread, not yet written");
    EXPECT_TRUE(queue.FindCell(0, 0, 5, out.data()));
    EXPECT_FALSE(queue.IsEmpty());

    // Queued again while the older copy is being written: the newer one answers, also afterwards.
    queue.PutCell(PatternCell(9).data(), 0, 0, 8, 1);
    ASSERT_TRUE(queue.FindCell(0, 0, 8, out.data()));
    EXPECT_EQ(PatternCell(9), out);
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_EQ(8, queue.FindNewestCell(0, 0, 10, 1, out.data()));
    EXPECT_EQ(PatternCell(9), out);
    EXPECT_EQ(-1, queue.FindNewestCell(0, 0, 7, 1, nullptr));
    EXPECT_FALSE(queue.FindCell(0, 0, 5, out.data()));
}

TEST(SaveQueue, TheExitSignalEndsOnlyAnEmptyQueue) {
    CSaveQueue queue;
    queue.PutEvent(Event(1, 5, 1, "a"));
    queue.SignalExit();
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 10, 10));
    EXPECT_EQ(1u, batch.events.size());
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_FALSE(queue.TakeBatch(batch, 10, 10));
}

TEST(SaveQueue, ABatchThatFailsStaysWholeAndComesBackBeforeAnythingNewer) {
    CSaveQueue queue;
    queue.PutCell(PatternCell(1).data(), 0, 0, 2, 1);
    queue.PutCell(PatternCell(2).data(), 1, 0, 2, 1);
    queue.PutEvent(Event(1, 5, 2, "a"));
    queue.PutEvent(Event(2, 5, 2, "b"));
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 10, 10));
    // Part of it was written before the failure: the transaction is undone, so all of it stays.
    batch.cells[0].written = true;
    batch.events[1].written = true;
    queue.FinishBatch(batch);
    EXPECT_EQ(4u, queue.FailingCount());

    queue.WaitUntilSaved(); // returns at once: nothing more is written while writes fail
    EXPECT_FALSE(queue.IsEmpty());

    // Newer items, one under a failed key, wait behind the failed ones.
    ASSERT_TRUE(queue.TakeBatch(batch, 10, 10));
    ASSERT_EQ(4u, batch.Size());
    queue.FinishBatch(batch);
    queue.PutCell(PatternCell(3).data(), 1, 0, 2, 1);
    queue.PutCell(PatternCell(4).data(), 5, 5, 1, 1);
    queue.PutEvent(Event(3, 5, 2, "c"));
    EXPECT_EQ(7u, queue.FailingCount()); // what waits behind them is not written either
    std::vector<unsigned char> out(16384);
    ASSERT_TRUE(queue.FindCell(1, 0, 2, out.data()));
    EXPECT_EQ(PatternCell(3), out);
    ASSERT_TRUE(queue.FindCell(0, 0, 2, out.data()));
    EXPECT_EQ(PatternCell(1), out);
    // Four cells (two kept, two newer) and three small events.
    EXPECT_GT(queue.QueuedBytes(), 4 * CELL_BYTES);
    EXPECT_LT(queue.QueuedBytes(), 5 * CELL_BYTES);

    ASSERT_TRUE(queue.TakeBatch(batch, 10, 10));
    ASSERT_EQ(2u, batch.cells.size());
    EXPECT_EQ(PatternCell(2), Bytes(batch.cells[1].pData));
    ASSERT_EQ(2u, batch.events.size());
    EXPECT_EQ(1, batch.events[0].event.EventIndex);
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_EQ(0u, queue.FailingCount());

    ASSERT_TRUE(queue.TakeBatch(batch, 10, 10));
    ASSERT_EQ(2u, batch.cells.size());
    EXPECT_EQ(1, batch.cells[0].key.StrokeID);
    EXPECT_EQ(PatternCell(3), Bytes(batch.cells[1].pData));
    ASSERT_EQ(1u, batch.events.size());
    EXPECT_EQ(3, batch.events[0].event.EventIndex);
    queue.FinishBatch(batch); // failed again
    EXPECT_EQ(3u, queue.FailingCount());
    EXPECT_EQ(3u, queue.DropAll());
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(0u, queue.FailingCount());
    EXPECT_EQ(0u, queue.QueuedBytes());
}

STORE_WRITE Cut(int stroke) {
    STORE_WRITE w;
    w.kind = STORE_WRITE::CELLS_ABOVE_CUT;
    w.sql = "DELETE FROM StrokesDataInfo WHERE StrokeID > " + std::to_string(stroke);
    w.a = stroke;
    return w;
}

STORE_WRITE Row(int layerID) {
    STORE_WRITE w;
    w.kind = STORE_WRITE::LAYER_ROW;
    w.layer.layerID = layerID;
    return w;
}

// The batch's items in the order the writer runs them: "c<stroke>:<seed>", "e<index>", "w<kind>".
std::vector<std::string> WriteOrder(const CSaveQueue::BATCH& batch) {
    std::vector<std::string> order;
    std::size_t cell = 0, event = 0;
    for (const CSaveQueue::BATCH_PART& part : batch.parts) {
        for (; cell < part.cellEnd; ++cell)
            order.push_back("c" + std::to_string(batch.cells[cell].key.StrokeID) + ":" +
                            std::to_string(batch.cells[cell].pData[0]));
        for (; event < part.eventEnd; ++event)
            order.push_back("e" + std::to_string(batch.events[event].event.EventIndex));
        if (part.writeIndex >= 0)
            order.push_back("w" + std::to_string(batch.writes[part.writeIndex].write.kind));
    }
    return order;
}

std::vector<unsigned char> Filled(unsigned char v) { return std::vector<unsigned char>(CELL_BYTES, v); }

TEST(SaveQueue, AWriteComesAfterWhatWasQueuedBeforeItAndBeforeWhatCameAfter) {
    CSaveQueue queue;
    queue.PutCell(Filled(1).data(), 0, 0, 5, 1);
    queue.PutEvent(Event(1, 10, 5, "a"));
    queue.PutWrite(Cut(4));
    // The same key after the cut is a new row, not the pending one: the cut would remove it otherwise.
    queue.PutCell(Filled(2).data(), 0, 0, 5, 1);
    queue.PutCell(Filled(3).data(), 0, 0, 3, 1);
    queue.PutEvent(Event(2, 10, 5, "b"));
    queue.PutWrite(Row(2));
    queue.PutCell(Filled(4).data(), 0, 0, 5, 1);
    EXPECT_EQ(4, queue.LowestQueuedCut());
    ASSERT_EQ(1u, queue.QueuedLayerWrites().size());
    std::vector<unsigned char> out(CELL_BYTES);
    ASSERT_TRUE(queue.FindCell(0, 0, 5, out.data()));
    EXPECT_EQ(Filled(4), out);

    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 100, 100));
    const std::string cut = "w" + std::to_string(STORE_WRITE::CELLS_ABOVE_CUT);
    const std::string row = "w" + std::to_string(STORE_WRITE::LAYER_ROW);
    EXPECT_EQ((std::vector<std::string>{"c5:1", "e1", cut, "c3:3", "c5:2", "e2", row, "c5:4"}), WriteOrder(batch));
    EXPECT_EQ(4, queue.LowestQueuedCut()); // in flight: the file may still hold what it removes
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_EQ(INT_MAX, queue.LowestQueuedCut());
    EXPECT_TRUE(queue.QueuedLayerWrites().empty());
    EXPECT_TRUE(queue.IsEmpty());
}

// A disk with a little room lets a failed batch through and then refuses the next: the count must not
// read 0 while anything that waited behind the failure is still queued.
TEST(SaveQueue, TheFailingCountStaysUntilAllQueuedAtTheFailureIsWritten) {
    CSaveQueue queue;
    for (int i = 0; i < 3; ++i) { // three segments: a cell and the layer row ending it
        queue.PutCell(Filled(static_cast<unsigned char>(i + 1)).data(), i, 0, 1, 1);
        queue.PutWrite(Row(i + 1));
    }
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 1, 1));
    ASSERT_EQ(1u, batch.cells.size());
    queue.FinishBatch(batch); // nothing marked written: it failed
    EXPECT_EQ(6u, queue.FailingCount());
    queue.PutCell(Filled(9).data(), 9, 0, 2, 1); // queued after the failure
    EXPECT_EQ(7u, queue.FailingCount());

    struct Turn {
        std::size_t cells;
        std::size_t failingAfter;
    };
    // The failed segment, then the two queued with it; the cell queued after the failure does not keep
    // the count up.
    for (Turn turn : {Turn{1, 5}, Turn{1, 3}, Turn{1, 0}, Turn{1, 0}}) {
        SCOPED_TRACE(turn.failingAfter);
        ASSERT_TRUE(queue.TakeBatch(batch, 1, 1));
        EXPECT_EQ(turn.cells, batch.cells.size());
        MarkWritten(batch);
        queue.FinishBatch(batch);
        EXPECT_EQ(turn.failingAfter, queue.FailingCount());
    }
    EXPECT_TRUE(queue.IsEmpty());

    // A new failure after all was written counts again, and its own retry clears it.
    queue.PutEvent(Event(1, 5, 3, "late"));
    ASSERT_TRUE(queue.TakeBatch(batch, 1, 1));
    queue.FinishBatch(batch);
    EXPECT_EQ(1u, queue.FailingCount());
    ASSERT_TRUE(queue.TakeBatch(batch, 1, 1));
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_EQ(0u, queue.FailingCount());
}

TEST(SaveQueue, AGroupIsHeldUntilItEndsAndHandedOutWhole) {
    CSaveQueue queue;
    queue.PutCell(Filled(1).data(), 0, 0, 1, 1);
    queue.BeginGroup();
    for (int i = 0; i < 6; ++i) {
        queue.PutCell(Filled(10).data(), i, 0, 2, 1);
        queue.PutEvent(Event(i + 1, 5, 2, "p"));
        if (i % 2 == 1)
            queue.PutWrite(Row(i));
    }
    queue.BeginGroup(); // nested: the outer group decides
    queue.PutEvent(Event(7, 11, 2, "end"));
    queue.EndGroup();
    CSaveQueue::BATCH batch;
    // Only what came before the group can go.
    ASSERT_TRUE(queue.TakeBatch(batch, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"c1:1"}), WriteOrder(batch));
    MarkWritten(batch);
    queue.FinishBatch(batch);
    queue.EndGroup();
    queue.PutCell(Filled(20).data(), 0, 0, 3, 1);
    // Far past the limits, and still the whole group in one batch; what came after it waits.
    ASSERT_TRUE(queue.TakeBatch(batch, 1, 1));
    EXPECT_EQ(6u, batch.cells.size());
    EXPECT_EQ(7u, batch.events.size());
    EXPECT_EQ(3u, batch.writes.size());
    MarkWritten(batch);
    queue.FinishBatch(batch);
    ASSERT_TRUE(queue.TakeBatch(batch, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"c3:20"}), WriteOrder(batch));
}

TEST(SaveQueue, OutsideAGroupALongSegmentIsSplitAndItsWriteGoesLast) {
    CSaveQueue queue;
    for (int i = 0; i < 5; ++i)
        queue.PutCell(Filled(static_cast<unsigned char>(i)).data(), i, 0, 1, 1);
    queue.PutWrite(Cut(0));
    queue.PutEvent(Event(1, 5, 1, "after"));
    std::vector<std::vector<std::string>> batches;
    CSaveQueue::BATCH batch;
    while (!queue.IsEmpty()) {
        ASSERT_TRUE(queue.TakeBatch(batch, 2, 2));
        batches.push_back(WriteOrder(batch));
        MarkWritten(batch);
        queue.FinishBatch(batch);
    }
    const std::string cut = "w" + std::to_string(STORE_WRITE::CELLS_ABOVE_CUT);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"c1:0", "c1:1"}, {"c1:2", "c1:3"}, {"c1:4", cut, "e1"}}), batches);
}

TEST(StoreSaveThread, DeletingTheStoreRightAfterQueuingWritesEveryRow) {
    TempDir dir;
    std::string path = dir.file("flush.trdb");
    {
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        for (int i = 0; i < 2000; ++i)
            store.SaveCellInfo(PatternCell(i).data(), i % 50 - 25, (i / 50) % 8 - 4, 1 + i / 400, 1 + i % 2);
        for (int i = 1; i <= 500; ++i)
            store.SaveEventInfo(Event(i, i % 7, i / 10, "event" + std::to_string(i)));
    }
    RawDb raw(path);
    EXPECT_EQ(2000, raw.Count("StrokesDataInfo"));
    EXPECT_EQ(500, raw.Count("EventDataInfo"));
    auto rows = raw.Rows("SELECT StrokeID, posX, posY, layerID, getData FROM StrokesDataInfo");
    int wrong = 0;
    for (auto& r : rows) {
        int stroke = std::stoi(r[0]), x = std::stoi(r[1]), y = std::stoi(r[2]);
        int i = (stroke - 1) * 400 + ((y + 4) % 8) * 50 + (x + 25);
        if (r[3] != std::to_string(1 + i % 2) || r[4] != BlobText(PatternCell(i).data(), 16384))
            ++wrong;
    }
    EXPECT_EQ(0, wrong);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"text:event250", "text:event250-from", "25"}}),
              raw.Rows("SELECT FileName, FileNameFrom, StrokeID FROM EventDataInfo WHERE EventIndex = 250"));
}

TEST(StoreSaveThread, ASameKeyWriteLeavesOneRowWithTheSecondPixelsAndLayer) {
    TempDir dir;
    std::string path = dir.file("same.trdb");
    {
        CDatabase store(path.c_str(), 8000);
        store.SaveCellInfo(PatternCell(1).data(), -3, 4, 6, 1);
        store.SaveCellInfo(PatternCell(2).data(), -3, 4, 6, 2);
        std::vector<unsigned char> out(16384);
        int stroke = -1;
        EXPECT_EQ(-1, store.GetCellInfo(out.data(), -3, 4, 6, 1, &stroke));
        ASSERT_EQ(0, store.GetCellInfo(out.data(), -3, 4, 6, 2, &stroke));
        EXPECT_EQ(PatternCell(2), out);
    }
    RawDb raw(path);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"2", BlobText(PatternCell(2).data(), 16384)}}),
              raw.Rows("SELECT layerID, getData FROM StrokesDataInfo"));
}

TEST(StoreSaveThread, QueriesRightAfterQueuingSeeTheCell) {
    TempDir dir;
    std::string path = dir.file("gap.trdb");
    CDatabase store(path.c_str(), 8000);
    std::vector<unsigned char> out(16384);
    for (int k = 1; k <= 300; ++k) {
        const int x = k % 9 - 4, y = -(k % 5);
        store.SaveCellInfo(PatternCell(k).data(), x, y, k, 1 + k % 2);
        ASSERT_EQ(k, store.GetMaxStroke(-1));
        MAX_STROKE_MAP map;
        ASSERT_EQ(0, store.GetMaxStrokesInfo(k, map, 1 + k % 2));
        ASSERT_EQ(k, (map[STROKE_POSXY{x, y}]));
        // The cell look-ups never wait and still see it, at its stroke id and above.
        store.SaveCellInfo(PatternCell(k + 1000).data(), x, y + 20, k, 1);
        int stroke = -1;
        ASSERT_EQ(0, store.GetCellInfo(out.data(), x, y + 20, k + 3, 1, &stroke));
        ASSERT_EQ(k, stroke);
        ASSERT_EQ(PatternCell(k + 1000), out);
        ASSERT_EQ(0, store.GetCellInfoDirect(out.data(), x, y + 20, k));
        ASSERT_EQ(PatternCell(k + 1000), out);
    }
}

TEST(StoreSaveThread, EventsAreWrittenInTheOrderQueuedAndReplaceRowsOfTheSameIndex) {
    TempDir dir;
    std::string path = dir.file("events.trdb");
    {
        CDatabase store(path.c_str(), 8000);
        store.SaveEventInfo(Event(1, 3, 0, "first"));
        store.WaitFinfishSaving();
        for (const char* name : {"a", "b", "c"})
            store.SaveEventInfo(Event(1, 4, 0, name));
        store.SaveEventInfo(Event(2, 10, 1, "begin"));
    }
    RawDb raw(path);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "4", "text:c"}, {"2", "10", "text:begin"}}),
              raw.Rows("SELECT EventIndex, EventClass, FileName FROM EventDataInfo ORDER BY EventIndex"));
    // Time and the parameters are widened from float, so they read back as the float they were.
    auto rows = raw.Rows("SELECT Time, Para1, Para9 FROM EventDataInfo WHERE EventIndex = 2");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(static_cast<double>(0.2f), std::stod(rows[0][0]));
    EXPECT_EQ(2.5, std::stod(rows[0][1]));
    EXPECT_EQ(-1.0, std::stod(rows[0][2]));
}

struct FailureCase {
    const char* name;
    bool lockFile; // otherwise the folder is made read-only
};

// The retries pause up to a few seconds; a generous deadline keeps the test from hanging on a fault.
bool WaitForNoFailingWrites(CDatabase& store) {
    for (int i = 0; i < 2000 && store.GetFailedWriteCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return store.GetFailedWriteCount() == 0;
}

TEST(StoreSaveThread, WritesThatFailAreCountedKeptAndWrittenLater) {
    for (FailureCase c : {FailureCase{"folder made read-only", false}, FailureCase{"file locked elsewhere", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("fail.trdb");
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        store.SaveCellInfo(PatternCell(1).data(), 0, 0, 1, 1);
        store.WaitFinfishSaving();
        EXPECT_EQ(0, store.GetFailedWriteCount());

        int failing = -1;
        bool readQueued = false;
        std::vector<unsigned char> out(16384);
        testing::internal::CaptureStdout();
        {
            std::unique_ptr<ReadOnlyGuard> guard;
            std::unique_ptr<RawDb> other;
            if (c.lockFile) {
                other = std::make_unique<RawDb>(path);
                other->Exec("BEGIN EXCLUSIVE");
            } else {
                guard = std::make_unique<ReadOnlyGuard>(dir.path());
                if (!guard->Works()) {
                    testing::internal::GetCapturedStdout();
                    GTEST_SKIP() << "this system cannot make a folder read-only for the test";
                }
            }
            for (int i = 0; i < 10; ++i)
                store.SaveCellInfo(PatternCell(100 + i).data(), i, 1, 2, 1);
            for (int i = 1; i <= 3; ++i)
                store.SaveEventInfo(Event(i, 5, 2, "kept"));
            store.WaitFinfishSaving(); // returns while writes fail
            failing = store.GetFailedWriteCount();
            // Reads still see what is queued.
            readQueued = store.GetCellInfoDirect(out.data(), 4, 1, 2) == 0 && out == PatternCell(104);
            store.SaveCellInfo(PatternCell(7).data(), 5, 5, 3, 1);
            store.SaveEventInfo(Event(4, 11, 3, "later"));
            if (other)
                other->Exec("COMMIT");
        }
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, output.find("Error5:"));
        EXPECT_EQ(13, failing);
        EXPECT_TRUE(readQueued);

        // Once the file can be written again, everything kept reaches it.
        ASSERT_TRUE(WaitForNoFailingWrites(store));
        store.WaitFinfishSaving();
        EXPECT_FALSE(store.IsWriteFailing());
        EXPECT_EQ(3, store.GetMaxStroke(-1));
        EXPECT_EQ(4, store.GetMaxEventIndex());
        EXPECT_EQ(3, store.GetMaxEventIndexStroke(2));
        RawDb raw(path);
        EXPECT_EQ(12, raw.Count("StrokesDataInfo"));
        EXPECT_EQ(4, raw.Count("EventDataInfo"));
    }
}

TEST(StoreSaveThread, AStoreClosedWhileWritesFailGivesUpAndSaysSo) {
    TempDir dir;
    std::string path = dir.file("closing.trdb");
    RawDb other(path);
    testing::internal::CaptureStdout();
    {
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        // The other connection holds the file through the whole close; a short retry time keeps it quick.
        store.SetClosingRetryTime(std::chrono::milliseconds(300));
        other.Exec("BEGIN EXCLUSIVE");
        for (int i = 0; i < 4; ++i)
            store.SaveCellInfo(PatternCell(i).data(), i, 0, 1, 1);
        store.WaitFinfishSaving();
        EXPECT_EQ(4, store.GetFailedWriteCount());
    }
    std::string output = testing::internal::GetCapturedStdout();
    other.Exec("COMMIT");
    EXPECT_NE(std::string::npos, output.find("Error5:closed with 4 items unwritten"));
    EXPECT_EQ(0, other.Count("StrokesDataInfo"));
}

TEST(StoreSaveThread, TheQueueBoundCountsCellsKeptWhileWritesFail) {
    TempDir dir;
    std::string path = dir.file("bound.trdb");
    RawDb other(path);
    CDatabase store(path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    store.SetQueueBound(4 * CELL_BYTES);
    testing::internal::CaptureStdout();
    other.Exec("BEGIN EXCLUSIVE");
    for (int i = 0; i < 4; ++i)
        store.SaveCellInfo(PatternCell(i).data(), i, 0, 1, 1);
    store.WaitFinfishSaving();
    EXPECT_FALSE(store.IsQueueOverBound());
    store.SaveCellInfo(PatternCell(9).data(), 9, 0, 2, 1); // still queued, never dropped
    EXPECT_TRUE(store.IsQueueOverBound());
    other.Exec("COMMIT");
    ASSERT_TRUE(WaitForNoFailingWrites(store));
    store.WaitFinfishSaving();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(store.IsQueueOverBound());
    EXPECT_EQ(5, other.Count("StrokesDataInfo"));
}

TEST(StoreSaveThread, LayerRowsAndCutsThatFailAreKeptInOrderAndWrittenLater) {
    TempDir dir;
    std::string path = dir.file("layers.trdb");
    CDatabase store(path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    tr_layer_info first{};
    first.layerID = 1;
    first.bVisible = 1;
    ASSERT_EQ(0, store.UpdateOrCreateLayer(first));
    store.SaveCellInfo(PatternCell(1).data(), 0, 0, 1, 1);
    store.SaveCellInfo(PatternCell(6).data(), 0, 0, 6, 1); // to be cut
    for (int i = 1; i <= 3; ++i)
        store.SaveEventInfo(Event(i, 10, i, "old"));
    store.WaitFinfishSaving();

    RawDb other(path);
    other.Exec("BEGIN IMMEDIATE"); // readers go on, writers are refused
    testing::internal::CaptureStdout();
    tr_layer_info second{};
    second.layerID = 4;
    second.dOrder = 2.0;
    EXPECT_EQ(0, store.UpdateOrCreateLayer(second));
    EXPECT_EQ(0, store.UpdateDeleteLayer(1, 1));
    EXPECT_EQ(0, store.DeleteAboveStrokes(5));
    EXPECT_EQ(0, store.DeleteAboveEvents(1));
    store.SaveCellInfo(PatternCell(7).data(), 1, 0, 6, 4); // the new stroke 6, after the cut
    store.SaveEventInfo(Event(2, 10, 6, "new"));
    store.WaitFinfishSaving();
    EXPECT_EQ(6, store.GetFailedWriteCount());
    EXPECT_TRUE(store.IsWriteFailing());

    // Readers see the queued state, not the file's.
    std::vector<tr_layer_info> layers;
    ASSERT_EQ(0, store.GetLayerInfo(-1, layers));
    ASSERT_EQ(1u, layers.size());
    EXPECT_EQ(4, layers[0].layerID);
    EXPECT_EQ(-1, store.GetLayerInfo(1, layers));
    EXPECT_EQ(4, store.GetMaxLayerID(true));
    std::vector<unsigned char> out(16384);
    int stroke = -1;
    ASSERT_EQ(0, store.GetCellInfo(out.data(), 0, 0, 6, 1, &stroke));
    EXPECT_EQ(1, stroke); // the cut stroke 6 is gone at once
    EXPECT_EQ(-1, store.GetCellInfoDirect(out.data(), 0, 0, 6));
    ASSERT_EQ(0, store.GetCellInfoDirect(out.data(), 1, 0, 6));
    EXPECT_EQ(PatternCell(7), out);

    other.Exec("COMMIT");
    ASSERT_TRUE(WaitForNoFailingWrites(store));
    store.WaitFinfishSaving();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("Error5:"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "1"}, {"4", "0"}}),
              other.Rows("SELECT layerID, bDelete FROM Layer ORDER BY layerID"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "0", "1"}, {"6", "1", "4"}}),
              other.Rows("SELECT StrokeID, posX, layerID FROM StrokesDataInfo ORDER BY StrokeID"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "text:old"}, {"2", "text:new"}}),
              other.Rows("SELECT EventIndex, FileName FROM EventDataInfo ORDER BY EventIndex"));
}

// A wait inside a group writes what the group holds so far, so the store's own queries find it in the
// file, but the transaction holding it is committed only when the group ends: another connection (and a
// reopen after a kill) sees all of the group or none of it.
TEST(StoreSaveThread, WaitingInsideAGroupWritesWhatTheGroupHoldsSoFarCommittedWithTheGroup) {
    TempDir dir;
    std::string path = dir.file("group.trdb");
    CDatabase store(path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    RawDb raw(path);
    {
        CWriteGroup group(&store);
        store.SaveEventInfo(Event(1, 30, 0, "added"));
        tr_layer_info layer{};
        layer.layerID = 2;
        store.UpdateOrCreateLayer(layer);
        store.WaitFinfishSaving();
        EXPECT_EQ(1, store.GetMaxEventIndex());
        EXPECT_EQ(2, store.GetMaxLayerID(true));
        EXPECT_EQ(0, raw.Count("EventDataInfo"));
        EXPECT_EQ(0, raw.Count("Layer"));
        store.SaveEventInfo(Event(2, 34, 0, "active"));
        store.SaveCellInfo(PatternCell(3).data(), 4, 5, 1, 2);
        // A reader on another thread (a refresh the call started) finds it in the file too.
        std::thread reader([&] { store.WaitFinfishSaving(); });
        reader.join();
        EXPECT_EQ(2, store.GetMaxEventIndex());
        EXPECT_EQ(1, store.GetMaxStroke(2));
        EXPECT_EQ(0, raw.Count("EventDataInfo"));
        EXPECT_EQ(0, raw.Count("StrokesDataInfo"));
        store.SaveEventInfo(Event(3, 36, 0, "hidden"));
    }
    store.WaitFinfishSaving();
    EXPECT_EQ(3, raw.Count("EventDataInfo"));
    EXPECT_EQ(1, raw.Count("Layer"));
    EXPECT_EQ(1, raw.Count("StrokesDataInfo"));
    EXPECT_TRUE(store.BeSaved());
}

// The same at the queue: batches let go by a wait inside a group keep their transaction open, stay
// readable and counted until the group's last batch commits them, and a failure then brings all of the
// group back.
TEST(SaveQueue, AnOpenGroupsBatchesKeepTheirTransactionOpenUntilTheGroupEnds) {
    CSaveQueue queue;
    queue.BeginGroup();
    queue.PutCell(Filled(1).data(), 0, 0, 1, 1);
    queue.PutWrite(Row(1));
    std::thread waiter([&] { queue.WaitUntilSaved(); });
    CSaveQueue::BATCH batch;
    ASSERT_TRUE(queue.TakeBatch(batch, 512, 512));
    EXPECT_FALSE(batch.continues);
    EXPECT_TRUE(batch.keepOpen);
    EXPECT_EQ((std::vector<std::string>{"c1:1", "w" + std::to_string(STORE_WRITE::LAYER_ROW)}), WriteOrder(batch));
    MarkWritten(batch);
    queue.FinishBatch(batch);
    waiter.join(); // the waiter returns once the part is in the open transaction
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_TRUE(queue.FindCell(0, 0, 1, nullptr));

    queue.PutCell(Filled(2).data(), 1, 0, 1, 1);
    std::thread second([&] { queue.WaitUntilSaved(); });
    ASSERT_TRUE(queue.TakeBatch(batch, 512, 512));
    EXPECT_TRUE(batch.continues);
    EXPECT_TRUE(batch.keepOpen);
    EXPECT_EQ((std::vector<std::string>{"c1:2"}), WriteOrder(batch));
    MarkWritten(batch);
    queue.FinishBatch(batch);
    second.join();

    queue.PutEvent(Event(1, 5, 1, "last"));
    queue.EndGroup();
    // The commit fails: every batch of the group comes back, in one transaction of its own.
    ASSERT_TRUE(queue.TakeBatch(batch, 512, 512));
    EXPECT_TRUE(batch.continues);
    EXPECT_FALSE(batch.keepOpen);
    queue.FinishBatch(batch); // nothing marked written
    EXPECT_EQ(4u, queue.FailingCount());
    ASSERT_TRUE(queue.TakeBatch(batch, 512, 512));
    EXPECT_FALSE(batch.continues);
    EXPECT_FALSE(batch.keepOpen);
    EXPECT_EQ(2u, batch.cells.size());
    EXPECT_EQ(1u, batch.events.size());
    EXPECT_EQ(1u, batch.writes.size());
    MarkWritten(batch);
    queue.FinishBatch(batch);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(0u, queue.FailingCount());

    // A group that ends right after a wait: its parked batch is committed by an empty one.
    queue.BeginGroup();
    queue.PutCell(Filled(3).data(), 2, 0, 1, 1);
    std::thread third([&] { queue.WaitUntilSaved(); });
    ASSERT_TRUE(queue.TakeBatch(batch, 512, 512));
    EXPECT_TRUE(batch.keepOpen);
    MarkWritten(batch);
    queue.FinishBatch(batch);
    third.join();
    queue.EndGroup();
    ASSERT_TRUE(queue.TakeBatch(batch, 512, 512));
    EXPECT_TRUE(batch.continues);
    EXPECT_FALSE(batch.keepOpen);
    EXPECT_EQ(0u, batch.Size());
    queue.FinishBatch(batch);
    EXPECT_TRUE(queue.IsEmpty());
}

} // namespace
