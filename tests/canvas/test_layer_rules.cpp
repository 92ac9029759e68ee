// The canvas's rules that need no GL: order keys and layer ids of new layers, the view-to-cells rule of the
// refresh, the import blend, and the document copy.
#include "CDatabase.h"
#include "CPaintLayer.h"
#include "DocumentCopy.h"
#include "LayerOrder.h"

#include <SqlFixtures.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using tavrin::test::ExecSql;
using tavrin::test::LayerRow;
using tavrin::test::RawDb;
using tavrin::test::TempDir;

// Most tests here walk a table of cases through one free function and put the case name into the
// failure message. The order key and blend rules work on plain values, while the layer id and copy
// tests create real documents in a temporary folder through CDatabase. Layer ids depend on what
// the store knows, including rows not yet written, so one test drives a single store through a
// long history while a second connection blocks its writes. The copy tests share a one-row source
// document and look at return codes and at what is left in the folder.
struct KeyCase {
    const char* name;
    // The keys of the existing layers, bottom layer first.
    std::vector<double> keys;
    // Where the new layer goes: 0 is below all, and the number of keys is above all. Values
    // outside that range count as the nearer end.
    int position;
    bool ok;
    // Compared only when ok is true.
    double key;
};

TEST(CanvasOrderKeys, FollowTheTableOfPositions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first layer gets 1.0. Below the bottom the key is 0.9 times the lowest, so 0.81 gives
    // 0.729; above the top it is the highest plus 1; in between it is the mean, so 2 and 4 give 3.
    // Refused are pairs with no number strictly between them, and a bottom key of zero or less,
    // since 0.9 times -2 is -1.8 and lies above it. 1e300 * 1e10 overflows to infinity, where
    // adding 1 changes nothing.
    const KeyCase cases[] = {
        {"first layer", {}, 0, true, 1.0},
        {"first layer at any position", {}, 5, true, 1.0},
        {"below one", {1.0}, 0, true, 0.9},
        {"below again", {0.9, 1.0}, 0, true, 0.81},
        {"below a third time", {0.81, 0.9, 1.0}, -3, true, 0.729},
        {"above one", {1.0}, 1, true, 2.0},
        {"above two", {1.0, 2.0}, 2, true, 3.0},
        {"above, position past the end", {1.0, 2.0}, 9, true, 3.0},
        {"between", {1.0, 2.0}, 1, true, 1.5},
        {"between the upper pair", {1.0, 2.0, 4.0}, 2, true, 3.0},
        {"no room between equal keys", {1.0, 1.0}, 1, false, 0.0},
        {"no room between adjacent doubles", {1.0, std::nextafter(1.0, 2.0)}, 1, false, 0.0},
        {"stored key zero at the bottom", {0.0, 1.0}, 0, false, 0.0},
        {"stored negative key at the bottom", {-2.0, 1.0}, 0, false, 0.0},
        {"stored key not a number", {1.0, nan}, 1, false, 0.0},
        {"top key too large to step", {1.0, 1e300 * 1e10}, 2, false, 0.0},
    };
    for (const KeyCase& c : cases) {
        double key = -1.0;
        EXPECT_EQ(OrderKeyForPosition(c.keys, c.position, key), c.ok) << c.name;
        if (c.ok) {
            // Products such as 0.9 * 0.9 are not exact in binary, so the comparison allows a few
            // units in the last place.
            EXPECT_DOUBLE_EQ(key, c.key) << c.name;
        }
    }
}

TEST(CanvasOrderKeys, ManyInsertsIntoOneGapRunOutAndAreRefused)
{
    // The application adds above the active layer: the new key is the mean of the same lower neighbour and the
    // last key, halving the gap each time.
    std::vector<double> keys{1.0, 2.0};
    // The limit of 200 ends the loop even if no insert is ever refused.
    int inserted = 0;
    for (; inserted < 200; ++inserted) {
        double key = 0.0;
        if (!OrderKeyForPosition(keys, 1, key))
            break;
        // The new key must lie strictly between its neighbours; a key equal to either would leave
        // the order of two layers undecided.
        ASSERT_GT(key, keys[0]);
        ASSERT_LT(key, keys[1]);
        keys.insert(keys.begin() + 1, key);
    }
    // The keys run 1.5, 1.25, 1.125 and so on. Doubles just above 1.0 are 2^-52 apart, so the gap
    // is used up after about 52 halvings.
    EXPECT_GT(inserted, 40);
    EXPECT_LT(inserted, 200) << "the gap never ran out";
    // Renumbered keys give room again.
    std::vector<double> renumbered;
    // Whole numbers from 1 upwards keep the order and put a gap of 1 between all neighbours.
    for (size_t i = 0; i < keys.size(); ++i)
        renumbered.push_back(double(i + 1));
    double key = 0.0;
    EXPECT_TRUE(OrderKeyForPosition(renumbered, 1, key));
    EXPECT_DOUBLE_EQ(key, 1.5);
}

// The next id is one above the highest in its range, and rows marked deleted count too. Ids from
// MASK_LAYER_ID upwards belong to masks. An ordinary layer at MASK_LAYER_ID - 1 therefore leaves
// no ordinary id, and -1000 is returned instead of running into the mask range.
TEST(CanvasLayerIDs, AreNeverReusedAfterDeletion)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> rows;  // id, deleted
        int ordinary;
        int mask;
    };
    const Case cases[] = {
        {"empty document", {}, 1, MASK_LAYER_ID},
        {"one live layer", {{1, 0}}, 2, MASK_LAYER_ID},
        {"the highest layer deleted", {{1, 0}, {2, 0}, {3, 1}}, 4, MASK_LAYER_ID},
        {"every layer deleted", {{1, 1}, {2, 1}}, 3, MASK_LAYER_ID},
        {"a deleted mask", {{1, 0}, {MASK_LAYER_ID, 1}}, 2, MASK_LAYER_ID + 1},
        {"a later mask", {{7, 0}, {MASK_LAYER_ID + 4, 0}}, 8, MASK_LAYER_ID + 5},
        {"no ordinary id left", {{MASK_LAYER_ID - 1, 0}}, -1000, MASK_LAYER_ID},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("ids.trdb");
        { CDatabase create(path.c_str(), 8000); }
        // The rows go in after the first store has created the tables and closed, and before the
        // store under test opens.
        for (auto [id, deleted] : c.rows)
            ExecSql(path, LayerRow(id, 1.0, 0, deleted));
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        EXPECT_EQ(AllocateLayerID(&store, false), c.ordinary) << c.name;
        // Asking for an id reserves nothing, so the ordinary request just before has no effect on
        // this one.
        EXPECT_EQ(AllocateLayerID(&store, true), c.mask) << c.name;
    }
    // Without a store the answer is the same failure value as for a used-up range.
    EXPECT_EQ(AllocateLayerID(nullptr, false), -1000);
}

// The ids given out while the layer rows are only queued: another connection holds the file, so every write
// fails and is kept for later, as on a disk that refuses writes for a while. The ids must be those the file
// gives once everything is written, through adds, deletes, their undo, the mask's own range, removed rows (a
// replay starts from no rows) and reopening.
TEST(CanvasLayerIDs, FollowTheQueuedRowsWhileTheSaveThreadIsHeldBack)
{
    // Delete and UndoDelete only change the mark on a row that stays, so its id remains taken.
    // RemoveRow and RemoveAll take rows out, and their ids can be given again.
    enum class Step { AddPaint, AddMask, Delete, UndoDelete, RemoveRow, RemoveAll, Reopen };
    struct Case {
        const char* name;
        Step step;
        int layerID;  // the layer the step names; ignored by adds, which take the allocated id
        int ordinary; // the next ids given out afterwards
        int mask;
    };
    // One continuous history, so the order of the cases matters. Removing row 1 leaves the next id
    // at 5 because row 4 is still the highest; removing row 4 brings it down to 4. Removing the
    // second mask leaves the first, which is only marked deleted, so the next mask id is
    // MASK_LAYER_ID + 1 and not MASK_LAYER_ID.
    const Case cases[] = {
        {"first paint layer", Step::AddPaint, 0, 2, MASK_LAYER_ID},
        {"second paint layer", Step::AddPaint, 0, 3, MASK_LAYER_ID},
        {"the top layer deleted", Step::Delete, 2, 3, MASK_LAYER_ID},
        {"its delete undone", Step::UndoDelete, 2, 3, MASK_LAYER_ID},
        {"deleted again", Step::Delete, 2, 3, MASK_LAYER_ID},
        {"the mask", Step::AddMask, 0, 3, MASK_LAYER_ID + 1},
        {"a paint layer above the mask's id", Step::AddPaint, 0, 4, MASK_LAYER_ID + 1},
        {"the mask deleted", Step::Delete, MASK_LAYER_ID, 4, MASK_LAYER_ID + 1},
        {"a second mask", Step::AddMask, 0, 4, MASK_LAYER_ID + 2},
        {"reopened", Step::Reopen, 0, 4, MASK_LAYER_ID + 2},
        {"a paint layer after reopening", Step::AddPaint, 0, 5, MASK_LAYER_ID + 2},
        {"a row below the top removed", Step::RemoveRow, 1, 5, MASK_LAYER_ID + 2},
        {"the top paint row removed", Step::RemoveRow, 4, 4, MASK_LAYER_ID + 2},
        {"the top mask row removed", Step::RemoveRow, MASK_LAYER_ID + 1, 4, MASK_LAYER_ID + 1},
        {"reopened again", Step::Reopen, 0, 4, MASK_LAYER_ID + 1},
        {"every row removed", Step::RemoveAll, 0, 1, MASK_LAYER_ID},
        {"the first layer of a replay", Step::AddPaint, 0, 2, MASK_LAYER_ID},
        {"its mask", Step::AddMask, 0, 2, MASK_LAYER_ID + 1},
        {"reopened after the replay", Step::Reopen, 0, 2, MASK_LAYER_ID + 1},
    };
    TempDir dir;
    const std::string path = dir.file("queued-ids.trdb");
    // Held by pointer so that the Reopen step can close the store and put a new one in its place.
    auto store = std::make_unique<CDatabase>(path.c_str(), 8000);
    ASSERT_TRUE(store->IsOpen());
    RawDb other(path);
    // Readers go on; the save thread's writes are refused and kept.
    other.Exec("BEGIN IMMEDIATE");
    // Keeps what is printed during the failing writes out of the test output. It has to be paired
    // with GetCapturedStdout below.
    testing::internal::CaptureStdout();
    auto add = [&](bool mask) {
        // The id comes from the store just as for a new layer, so a wrong answer in one step
        // carries on into the following ones.
        const int id = AllocateLayerID(store.get(), mask);
        // Also catches the failure value -1000.
        ASSERT_GT(id, 0);
        tr_layer_info row{};
        row.layerID = id;
        row.layerType = mask ? 3 : 0;
        row.dOrder = double(id);
        row.bVisible = 1;
        row.nAlpha = 255;
        // Returns 0 although the file is locked: the row is queued, not yet written.
        ASSERT_EQ(store->UpdateOrCreateLayer(row), 0);
    };
    for (const Case& c : cases) {
        switch (c.step) {
        case Step::AddPaint:
            add(false);
            break;
        case Step::AddMask:
            add(true);
            break;
        case Step::Delete:
            // The first argument is the mark: 1 deletes, 0 restores.
            ASSERT_EQ(store->UpdateDeleteLayer(1, c.layerID), 0) << c.name;
            break;
        case Step::UndoDelete:
            ASSERT_EQ(store->UpdateDeleteLayer(0, c.layerID), 0) << c.name;
            break;
        case Step::RemoveRow:
            ASSERT_EQ(store->DeleteLayer(c.layerID), 0) << c.name;
            break;
        case Step::RemoveAll:
            ASSERT_EQ(store->DeleteLayersInfo(), 0) << c.name;
            break;
        case Step::Reopen: {
            // Releases the file so that the kept writes can go through before the store is closed.
            other.Exec("COMMIT");
            // Waits at most 2000 times 10 ms, about 20 seconds, for the kept writes to be written.
            for (int i = 0; i < 2000 && store->GetFailedWriteCount() != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(store->GetFailedWriteCount(), 0) << c.name;
            // The old store is destroyed before the new one opens, so the new one can know the
            // rows only from the file.
            store.reset();
            store = std::make_unique<CDatabase>(path.c_str(), 8000);
            ASSERT_TRUE(store->IsOpen()) << c.name;
            // Takes the write lock again, so that the steps after the reopening are queued as
            // well.
            other.Exec("BEGIN IMMEDIATE");
            break;
        }
        }
        // At once, whether or not the save thread has tried the write yet, and again once it has failed.
        EXPECT_EQ(AllocateLayerID(store.get(), false), c.ordinary) << c.name << ", just queued";
        EXPECT_EQ(AllocateLayerID(store.get(), true), c.mask) << c.name << ", just queued";
        // Returns once the save thread has tried the queued writes, which fail under the lock.
        store->WaitFinfishSaving();
        // A reopened store has been given no write yet, so there is none that could have failed.
        if (c.step != Step::Reopen) {
            EXPECT_TRUE(store->IsWriteFailing()) << c.name;
        }
        EXPECT_EQ(AllocateLayerID(store.get(), false), c.ordinary) << c.name << ", write kept";
        EXPECT_EQ(AllocateLayerID(store.get(), true), c.mask) << c.name << ", write kept";
    }
    other.Exec("COMMIT");
    for (int i = 0; i < 2000 && store->GetFailedWriteCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    store->WaitFinfishSaving();
    testing::internal::GetCapturedStdout();
    // What was written is what the ids were given from.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}, {std::to_string(MASK_LAYER_ID)}}),
              other.Rows("SELECT layerID FROM Layer ORDER BY layerID"));
    EXPECT_EQ(store->GetMaxLayerID(false), 1);
    EXPECT_EQ(store->GetMaxLayerID(true), MASK_LAYER_ID);
}

// Cells are 64 pixels wide and the offset is subtracted from the view: -512 - 64 is -576, cell -9,
// and -512 + 64 is -448, cell -7. The size is the whole cells in the view plus 2: 2048 / 64 + 2 is
// 34, and 10 / 64 + 2 is 2. In the last case pixels 100 to 109 lie in cell 1, inside the returned
// cells 0 and 1.
TEST(CanvasRefreshCells, CoverTheViewWithInclusiveBounds)
{
    struct Case {
        XR_RECT view;
        int offsetX, offsetY;
        XR_RECT cells;
    };
    const Case cases[] = {
        {{-1024, -1024, 2048, 2048}, 0, 0, {-16, -16, 34, 34}},
        {{0, 0, 64, 64}, 0, 0, {0, 0, 3, 3}},
        {{-512, -512, 1024, 1024}, 64, -64, {-9, -7, 18, 18}},
        {{100, 130, 10, 10}, 0, 0, {0, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        const XR_RECT r = ConvertRectToCellRect(c.view, c.offsetX, c.offsetY);
        EXPECT_EQ(r.left, c.cells.left);
        EXPECT_EQ(r.top, c.cells.top);
        EXPECT_EQ(r.width, c.cells.width);
        EXPECT_EQ(r.height, c.cells.height);
    }
}

// Each channel is the source plus the target times (255 - source alpha) / 255, rounded down. In
// the half case blue is 0 + 254 * 127 / 255, which is 126.5 and becomes 126. In the clamped case
// 255 + 55 is 310 and stops at 255 instead of wrapping around.
TEST(CanvasImportBlend, LaysPremultipliedPixelsOver)
{
    struct Case {
        const char* name;
        unsigned char src[4];
        unsigned char dst[4];
        unsigned char out[4];
    };
    const Case cases[] = {
        {"opaque red over opaque blue", {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}},
        {"transparent leaves the cell", {0, 0, 0, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"half over opaque", {128, 0, 0, 128}, {0, 0, 254, 255}, {128, 0, 126, 255}},
        {"clamped at 255", {255, 255, 255, 200}, {255, 255, 255, 255}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        // The blend writes into its target, so it works on a copy and the table stays unchanged.
        unsigned char dst[4] = {c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
        BlendImportedPixel(c.src, dst);
        // The casts to int make a failure print numbers instead of characters.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(int(dst[i]), int(c.out[i])) << c.name << " channel " << i;
    }
}

// A document with one layer row (id 4) in dir; its path.
std::string SourceDocument(const TempDir& dir)
{
    const std::string source = dir.file("doc.trdb");
    CDatabase store(source.c_str(), 8000);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_TRUE(store.IsOpen());
    ExecSql(source, LayerRow(4, 1.0, 0, 0));
    return source;
}

TEST(CanvasDocumentCopy, SameFileMeansTheSameFileNotTheSameText)
{
    TempDir dir;
    const std::string source = SourceDocument(dir);
    // The extra "/./" makes the texts differ while both name one file.
    EXPECT_TRUE(IsSameFile(source, dir.path() + "/./doc.trdb"));
    EXPECT_FALSE(IsSameFile(source, dir.file("other.trdb")));
}

TEST(CanvasDocumentCopy, RefusesTheSourceAndTargetsItCannotWrite)
{
    TempDir dir;
    const std::string source = SourceDocument(dir);
    // Copying a document onto itself is refused.
    EXPECT_EQ(CopyDocumentFile(source, source), -1);
    EXPECT_EQ(CopyDocumentFile(dir.file("missing.trdb"), dir.file("out.trdb")), -1);
    // A failed copy must not leave an empty or partial target behind.
    EXPECT_FALSE(fs::exists(dir.file("out.trdb")));
    // A missing target folder is an error and is not created.
    EXPECT_EQ(CopyDocumentFile(source, dir.file("no-folder/out.trdb")), -1);
    // This target names the folder itself and not a file in it.
    EXPECT_EQ(CopyDocumentFile(source, dir.path() + "/"), -1);
}

TEST(CanvasDocumentCopy, ReplacesAnExistingTargetWholeAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string source = SourceDocument(dir);
    { std::ofstream(dir.file("out.trdb")) << "old"; }
    ASSERT_EQ(CopyDocumentFile(source, dir.file("out.trdb")), 0);
    // The target held the plain text "old" before. That it now opens as a document and yields the
    // source's row shows that the content was replaced.
    CDatabase copy(dir.file("out.trdb").c_str(), 8000);
    ASSERT_TRUE(copy.IsOpen());
    std::vector<tr_layer_info> rows;
    ASSERT_EQ(copy.GetLayerInfo(-1, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].layerID, 4);
    // Counts the folder's entries: only doc.trdb and out.trdb may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
