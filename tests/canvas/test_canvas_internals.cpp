// The canvas object from inside: its counters and layer list on documents written by raw SQL, the order
// keys under many inserts into one gap, and the refresh protocol of the paint layers' workers.
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "CVirtualLayer.h"
#include "PlatformHelpers.h"

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using tavrin::test::LayerRow;

namespace {

// Guards g_pairs, because Record is also called from a worker: one test sees a pair arrive while
// its own thread does nothing but sleep and poll.
std::mutex g_mutex;
// Pairs stay in order of arrival; the refresh test relies on this when it checks which one came
// last.
std::vector<std::pair<int, int>> g_pairs;

// The callback handed to each canvas here. It has no parameter for a test object, so it can only
// collect into globals.
int Record(int what, int arg)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pairs.emplace_back(what, arg);
    return 0;
}

class CanvasInternals : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        std::lock_guard<std::mutex> lock(g_mutex);
        // The list outlives a single test, so pairs left by an earlier canvas would spoil the
        // exact counts below.
        g_pairs.clear();
    }

    std::string Document(const std::string& name, const std::string& sql)
    {
        return tavrin::test::MakeDocument(m_dir, name, sql);
    }

    // A row with an all-zero cell of 16384 bytes, which is 64 x 64 pixels of 4 bytes. The tests
    // need only its stroke, position and layer.
    static std::string CellRow(int stroke, int x, int y, int layer)
    {
        return "INSERT INTO StrokesDataInfo VALUES(" + std::to_string(stroke) + ", " + std::to_string(x) + ", " +
               std::to_string(y) + ", " + std::to_string(layer) + ", zeroblob(16384));";
    }

    // Outlives the canvases, which are locals of the test bodies, so each document is closed
    // before its directory object is destroyed.
    tavrin::test::TempDir m_dir;
};

// Each case writes a document, opens it and compares the next stroke ID and the layer order. With
// strokes 41 and then 7 stored, the next is 42: the highest counts, not the last row. With layers
// 1 and 2 both deleted, the layer made on opening gets 3.
TEST_F(CanvasInternals, ReopeningContinuesStrokeIDsAndNeverReusesLayerIDs)
{
    struct Case {
        const char* name;
        std::string sql;
        int strokeID;
        std::vector<int> layers;
    };
    const Case cases[] = {
        {"new document", "", 1, {1}},
        {"highest stroke 41", LayerRow(1, 1.0, 1, 0) + CellRow(41, 0, 0, 1) + CellRow(7, -3, -2, 1), 42, {1}},
        {"every row deleted", LayerRow(1, 1.0, 1, 1) + LayerRow(2, 2.0, 0, 1), 1, {3}},
        {"stored order beats ids", LayerRow(1, 3.0, 0, 0) + LayerRow(2, 1.0, 1, 0) + LayerRow(3, 2.0, 0, 0), 1, {2, 3, 1}},
        {"equal keys sort by id", LayerRow(5, 1.0, 1, 0) + LayerRow(4, 1.0, 0, 0), 1, {4, 5}},
    };
    for (const Case& c : cases) {
        // The loop variable is a reference into the array, so the subtraction gives the case's
        // index and each case its own file.
        const std::string path = Document(std::string("doc") + std::to_string(&c - cases) + ".trdb", c.sql);
        XR_RECT view{-512, -512, 1024, 1024};
        CPaintCanvas canvas(path.c_str(), view, Record, 1024, 1024);
        EXPECT_EQ(canvas.GetStrokeID(), c.strokeID) << c.name;
        std::vector<int> ids;
        for (CVirtualLayer* layer : canvas.GetLayers())
            ids.push_back(layer->GetLayerID());
        EXPECT_EQ(ids, c.layers) << c.name;
    }
}

TEST_F(CanvasInternals, ManyInsertsIntoOneGapKeepTheStackInOrder)
{
    XR_RECT view{-512, -512, 1024, 1024};
    const std::string path = m_dir.file("keys.trdb");
    CPaintCanvas canvas(path.c_str(), view, Record, 1024, 1024);
    ASSERT_GT(canvas.Layer_Add(1, PAINT_LAYER, -1, -1, -1), 0);
    std::vector<int> expected{1, 2};
    // Halving the gap above a key of 1.0 would fail well before 80 rounds, as a double cannot tell
    // 1 + 2^-53 from 1.
    for (int i = 0; i < 80; ++i) {
        const int id = canvas.Layer_Add(1, PAINT_LAYER, -1, -1, -1);
        ASSERT_GT(id, 0);
        // Each new layer lands just above layer 1 and below the one before it: if the first two
        // inserts return 3 and 4, the stack is 1, 4, 3, 2.
        expected.insert(expected.begin() + 1, id);
        const auto& layers = canvas.GetLayers();
        for (size_t j = 1; j < layers.size(); ++j)
            ASSERT_LT(layers[j - 1]->GetOrderPara(), layers[j]->GetOrderPara()) << "after insert " << i;
    }
    std::vector<int> ids;
    for (CVirtualLayer* layer : canvas.GetLayers())
        ids.push_back(layer->GetLayerID());
    EXPECT_EQ(ids, expected);
    canvas.WaitRefreshedOnly();

    // The renumbered keys were written: the file sorts the same way.
    std::vector<int> stored;
    // Read while the canvas is still open. Among the inserted layers the newer lies lower, so two
    // equal keys would sort by ID into the wrong order and fail.
    for (const std::string& row : tavrin::test::QueryTextRows(path, "SELECT layerID FROM Layer ORDER BY dOrder, layerID"))
        stored.push_back(std::atoi(row.c_str()));
    EXPECT_EQ(stored, expected);
}

TEST_F(CanvasInternals, RefreshWorkersBatchTheirCellsAndReportEachStep)
{
    // 300 cells in view: the worker stops at 256 queued items, waits for the main thread, then finishes.
    std::string sql = LayerRow(1, 1.0, 1, 0);
    // Sixteen cells to a row, so no position repeats: i = 0 gives (-8, -8) and i = 17 gives (-7,
    // -7).
    for (int i = 0; i < 300; ++i)
        sql += CellRow(1 + i, i % 16 - 8, i / 16 - 8, 1);
    const std::string path = Document("cells.trdb", sql);
    XR_RECT view{-512, -512, 1024, 1024};
    CPaintCanvas canvas(path.c_str(), view, Record, 1024, 1024);
    EXPECT_EQ(canvas.ContinueRefresh(), 6) << "a complete canvas has nothing to refresh";
    canvas.StartRefreshing(false);
    EXPECT_EQ(canvas.GetRefreshState(), REFRESH_RUNNING);
    // Nothing drains the queue until the refresh step runs, so the worker must stop at its first batch.
    auto sawBatch = [] {
        // Locked for one look only; held across the sleep, it would block the worker inside
        // Record.
        std::lock_guard<std::mutex> lock(g_mutex);
        return std::count(g_pairs.begin(), g_pairs.end(), std::make_pair(0, 2)) > 0;
    };
    // At least 20 seconds of polling in all, so a worker that never reports fails the test instead
    // of hanging it.
    for (int i = 0; i < 20000 && !sawBatch(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(sawBatch()) << "the worker never reported a full batch";
    canvas.WaitRefreshedOnly();
    EXPECT_EQ(canvas.GetRefreshState(), REFRESH_COMPLETE);
    EXPECT_EQ(canvas.ContinueRefresh(), 6);
    // Taken only after the wait, during which Record still needs the mutex. The count lambda must
    // not lock again, since std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto count = [](int what, int arg) { return std::count(g_pairs.begin(), g_pairs.end(), std::make_pair(what, arg)); };
    // Exact counts catch a step reported twice as well as one left out.
    EXPECT_EQ(count(0, 2), 1);
    EXPECT_EQ(count(0, 100), 1);
    EXPECT_EQ(count(2, 2), 1);
    EXPECT_EQ(count(1, 0), 1);
    ASSERT_FALSE(g_pairs.empty());
    EXPECT_EQ(g_pairs.back(), std::make_pair(1, 0)) << "completion before the layer finished";
}

TEST_F(CanvasInternals, UndoFindingNoEventChangesNothing)
{
    // A log whose position points past rows that are gone: nothing to read, so nothing moves.
    const std::string path =
        Document("gaps.trdb", LayerRow(1, 1.0, 1, 0) +
                                  "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, "
                                  "Para2, Para3, Para4, Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(9, 0, "
                                  "11, 3, '', 1, 0, 0, 0, 0, 0, 0, 0, 0, '');");
    XR_RECT view{-512, -512, 1024, 1024};
    CPaintCanvas canvas(path.c_str(), view, Record, 1024, 1024);
    // The position comes from the highest stored index, although the log holds a single row.
    EXPECT_EQ(canvas.GetEventIndex(), 9);
    // The stroke end is passed over; below it there is no event at all.
    EXPECT_EQ(canvas.UndoStroke(), 0);
    // Read back rather than written as a number: the test fixes only that the failed undo does not
    // move it.
    const int position = canvas.GetEventIndex();
    EXPECT_EQ(canvas.UndoStroke(), -1);
    EXPECT_EQ(canvas.GetEventIndex(), position);
    EXPECT_EQ(canvas.RedoStroke(), 0);
    canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
    EXPECT_TRUE(canvas.IsRecording());
    // Nothing was cut; the return to painting adds the empty mask it makes as event 10.
    EXPECT_EQ(canvas.GetMaxEventIndex(), 10) << "the log was cut";
    ASSERT_NE(canvas.GetSelectionLayer(), nullptr);
    EXPECT_FALSE(canvas.GetSelectionLayer()->bActived());
}

}  // namespace

// Three canvases are open at once, the scratch one between two others, so a setting shared across
// connections would show up in a neighbour.
TEST_F(CanvasInternals, OnlyAScratchCanvasLeavesItsDocumentUnsynced)
{
    // A user's canvas opened after a scratch one, and one opened while a scratch one is open, are synced.
    XR_RECT view{-128, -128, 256, 256};
    const std::string first = m_dir.file("user-before.trdb"), scratch = m_dir.file("scratch.trdb");
    const std::string beside = m_dir.file("user-beside.trdb"), after = m_dir.file("user-after.trdb");
    auto user = std::make_unique<CPaintCanvas>(first.c_str(), view, Record, 256, 256);
    auto preview = std::make_unique<CPaintCanvas>(scratch.c_str(), view, Record, 256, 256, true);
    auto besideCanvas = std::make_unique<CPaintCanvas>(beside.c_str(), view, Record, 256, 256);
    const struct {
        const char* name;
        CPaintCanvas* canvas;
        // As SQLite reports it: 2 is FULL, 0 is OFF.
        int synchronous;
        const char* journal;
    } cases[] = {
        {"user before", user.get(), 2, "delete"},
        {"scratch", preview.get(), 0, "memory"},
        {"user beside", besideCanvas.get(), 2, "delete"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.canvas->GetDatabase()->SynchronousSetting(), c.synchronous) << c.name;
        EXPECT_EQ(c.canvas->GetDatabase()->JournalMode(), c.journal) << c.name;
    }
    // Leaves a dangling pointer in cases, so the loop has to run first. The last canvas then opens
    // with the scratch one already gone.
    preview.reset();
    CPaintCanvas afterCanvas(after.c_str(), view, Record, 256, 256);
    EXPECT_EQ(afterCanvas.GetDatabase()->SynchronousSetting(), 2);
    EXPECT_EQ(afterCanvas.GetDatabase()->JournalMode(), "delete");
}
