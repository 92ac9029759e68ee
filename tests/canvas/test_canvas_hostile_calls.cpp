// Calls with values no user could make, and documents holding them: opacities and background ratios are
// clamped to their ranges, and a saved copy never lands on the document's own SQLite files.
#include "ExportedCanvasTest.h"

#include <SqlFixtures.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

using namespace canvastest;
using tavrin::test::ExecSql;
using tavrin::test::QueryTextRows;

namespace {

// Adds nothing to the shared fixture and only groups these tests. Each one opens its own document
// and drives it through the exported calls; several then close it and read the file with SQL, so
// that what was stored is checked as well as what the calls report.
class HostileCalls : public ExportedCanvasTest {};

TEST_F(HostileCalls, AnOpacityOutsideItsRangeIsClamped)
{
    struct Case {
        int given;
        int kept;
    };
    // Both int extremes, one step past each end, and a value inside the range that must pass
    // through unchanged. The 100 has to stay last: the layer row read after the close is expected
    // to hold it.
    const Case cases[] = {{INT_MAX, 255}, {INT_MIN, 0}, {-1, 0}, {256, 255}, {100, 100}};
    const std::string doc = Path("alpha.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int layer = XRD_Layer_GetActive(h);
    for (const Case& c : cases) {
        // From a value between, so every case changes the opacity.
        XRD_Layer_SetAlpha(h, layer, 128, 1);
        EXPECT_EQ(XRD_Layer_SetAlpha(h, layer, c.given, 1), 0) << c.given;
        EXPECT_EQ(XRD_Layer_GetAlpha(h, layer), c.kept) << c.given;
    }
    Close(h);
    // The log must hold the clamped values too, or a later open would meet the wild ones again.
    // These rows include the resets to 128. Each row ends in a bar, as in "100|", and std::stod
    // stops there.
    for (const std::string& row :
         QueryTextRows(doc, "SELECT Para2 FROM EventDataInfo WHERE EventClass = 38 ORDER BY EventIndex")) {
        const double stored = std::stod(row);
        EXPECT_TRUE(stored >= 0.0 && stored <= 255.0) << row;
    }
    EXPECT_EQ(QueryTextRows(doc, "SELECT nAlpha FROM Layer WHERE layerID = " + std::to_string(layer)),
              std::vector<std::string>{"100|"});
}

TEST_F(HostileCalls, ABackgroundRatioOutsideThePanelsRangeIsClamped)
{
    struct Case {
        float given;
        float kept;
    };
    // Two values below 0.2, two above 5.0 and one between that stays as given. All cases share one
    // document, so each starts from the ratio the case before it left.
    const Case cases[] = {{1e-30f, 0.2f}, {0.1f, 0.2f}, {1e30f, 5.0f}, {7.0f, 5.0f}, {1.5f, 1.5f}};
    const std::string doc = Path("ratio.trdb");
    for (const Case& c : cases) {
        TRContext* h = Open(doc);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(XRD_SetBackgroundRatio(h, c.given, 1), 0) << c.given;
        EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), c.kept) << c.given;
        Close(h);
        // Earlier cases leave their own class 14 events in the same file, so the subquery takes
        // the newest one.
        const auto stored = QueryTextRows(doc, "SELECT Para2 FROM EventDataInfo WHERE EventIndex = (SELECT "
                                               "MAX(EventIndex) FROM EventDataInfo WHERE EventClass = 14)");
        ASSERT_EQ(stored.size(), 1u) << c.given;
        // The tolerance covers widening from float: 0.2f becomes about 0.200000003 as a double,
        // far closer than 1e-6.
        EXPECT_NEAR(std::stod(stored.front()), double(c.kept), 1e-6) << c.given << ": the event keeps another ratio";
        TRContext* again = Open(doc);
        ASSERT_NE(again, nullptr);
        EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(again), c.kept) << c.given;
        Close(again);
    }

    // A document that holds such a ratio opens with the nearest one the panel offers.
    ExecSql(doc, "UPDATE EventDataInfo SET Para2 = 1e30 WHERE EventClass = 14");
    // The last case left 1.5 and no setter runs after the update, so 5.0 can only come from
    // clamping the rewritten events while the document opens.
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(h), 5.0f);
}

TEST_F(HostileCalls, ACopyIsNeverSavedOverTheDocumentsOwnSQLiteFiles)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // SQLite finds its rollback journal, write-ahead log and shared memory by these names
        // beside the database. A copy written there could be taken for part of the open document.
        const std::string companion = doc + suffix;
        EXPECT_EQ(XRD_SaveDocumentCopy(h, companion.c_str()), -1) << suffix;
    }
    // This name also begins with the document's name and a dash but is not one of SQLite's, so a
    // refusal by prefix alone would be too broad.
    EXPECT_EQ(XRD_SaveDocumentCopy(h, Path("work.trdb-backup").c_str()), 0);
    EXPECT_EQ(XRD_SaveDocumentCopy(h, Path("copy.trdb").c_str()), 0);
    Close(h);
    // SQLite's own files come and go with its transactions; once the document is closed none is left.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(doc + suffix)) << suffix;
    EXPECT_EQ(QueryTextRows(doc, "PRAGMA integrity_check"), std::vector<std::string>{"ok|"});
}

TEST_F(HostileCalls, CallsThatWouldMakeTooManyCellsAreRefusedWithNothingChanged)
{
    const std::string doc = Path("cells.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    Stroke(h, brush, 0);
    const int layer = XRD_Layer_GetActive(h);
    // The cells are counted by a separate query while the document is still open. The same save
    // runs before both counts, so they are taken at like points.
    ASSERT_EQ(XRD_SaveDocumentCopy(h, Path("drain.trdb").c_str()), 0);
    const std::string cells = "SELECT COUNT(*) FROM StrokesDataInfo";
    const int cellsBefore = tavrin::test::QueryFirstInt(doc, cells), eventsBefore = XRD_GetEventIndex(h);
    const std::vector<uint8_t> frameBefore = Show(h);

    struct Case {
        const char* name;
        int countX;
        int countY;
    };
    // 257 is one past the bound, as the accepted call with 256 at the end shows. INT_MAX times
    // INT_MAX wraps to 1 in 32 bits, so a check on a wrapped product would let that case through.
    const Case colourCases[] = {
        {"257 across", 257, 1}, {"257 down", 1, 257}, {"100,000 across", 100000, 1}, {"INT_MAX both", INT_MAX, INT_MAX}};
    for (const Case& c : colourCases)
        EXPECT_EQ(XRD_SetCellsColor(h, layer, 0, 0, 0xFF0000FFu, c.countX, c.countY), -1) << c.name;
    // A layer of 4 x 1 cells scaled 64 times would be 16,384 pixels and more across.
    struct Scale {
        const char* name;
        float factor;
    };
    for (const Scale& t : {Scale{"64 times", 64.0f}, Scale{"1000 times", 1000.0f}})
        EXPECT_EQ(XRD_Layer_ApplyTransform(h, layer, t.factor, 0.0f, 0.0f, t.factor, 0.0f, 0.0f), -1) << t.name;
    EXPECT_EQ(XRD_GetEventIndex(h), eventsBefore);
    EXPECT_TRUE(Show(h) == frameBefore);
    ASSERT_EQ(XRD_SaveDocumentCopy(h, Path("drain.trdb").c_str()), 0);
    EXPECT_EQ(tavrin::test::QueryFirstInt(doc, cells), cellsBefore);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak over the life of the process, so memory taken and freed again inside a
    // refused call still counts. The limit is 256 MiB.
    EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "kilobytes at most in this process";

    // Within the bound the same calls work.
    EXPECT_EQ(XRD_SetCellsColor(h, layer, 0, 0, 0xFF0000FFu, 256, 2), 0);
    EXPECT_EQ(XRD_Layer_ApplyTransform(h, layer, 2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f), 0);
}

TEST_F(HostileCalls, ABackgroundThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string doc = Path("fifo.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const std::string fifo = Path("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Path("folder.png");
    std::filesystem::create_directory(folder);
    const int events = XRD_GetEventIndex(h);
    const std::vector<uint8_t> before = Show(h);
    // Three ways for a path not to be a regular file. /dev/zero never reports an end, so reading
    // it whole would grow without bound, which the memory limit at the end would show.
    for (const std::string& name : {fifo, folder, std::string("/dev/zero")}) {
        // A read of the FIFO would wait for a writer that never comes; the watchdog ends the test instead.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(XRD_SetBackground(h, name.c_str(), 0, 0), -1) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
        int width = 0, height = 0;
        // This call takes no document, so it has to refuse the path by itself. The time check
        // above covers only the background call.
        EXPECT_EQ(XRD_GetImageInfo(name.c_str(), 0, &width, &height, nullptr, 0), -1) << name;
    }
    char name[XRD_TEXT_BUFFER_SIZE] = {};
    XRD_GetBackground(h, name);
    // A fresh document reports "null" as its background; still reading it here shows that no
    // refused name was kept.
    EXPECT_EQ(std::string(name), "null");
    EXPECT_EQ(XRD_GetEventIndex(h), events);
    EXPECT_TRUE(Show(h) == before);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "kilobytes at most in this process";
}

TEST_F(HostileCalls, ATextOver64KiBIsRefusedWithNothingChanged)
{
    const std::string doc = Path("text.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int text = XRD_Layer_Add2(h, 1, 1);
    ASSERT_GT(text, 0);
    ASSERT_EQ(XRD_LayerText_SetText(h, text, "short"), 0);
    const int events = XRD_GetEventIndex(h);
    struct Case {
        const char* name;
        size_t bytes;
        int result;
    };
    // The refused sizes must come before the accepted one: until then the text is still "short"
    // and the event index has not moved. 64 KiB itself, 65536 bytes, is allowed and adds exactly
    // one event.
    const Case cases[] = {{"64 KiB and one byte", 64 * 1024 + 1, -1}, {"16 MB", 16u << 20, -1},
                          {"64 KiB", 64 * 1024, 0}};
    for (const Case& c : cases) {
        const std::string value(c.bytes, 'w');
        EXPECT_EQ(XRD_LayerText_SetText(h, text, value.c_str()), c.result) << c.name;
        // The call is told one byte less than the buffer holds, so the last zero stays and the
        // string built from it ends inside the buffer.
        std::vector<char> shown(c.bytes + 16, '\0');
        XRD_LayerText_GetText(h, text, shown.data(), int(shown.size() - 1));
        EXPECT_EQ(std::string(shown.data()), c.result == 0 ? value : std::string("short")) << c.name;
        EXPECT_EQ(XRD_GetEventIndex(h), c.result == 0 ? events + 1 : events) << c.name;
    }
    Close(h);
    // length() counts characters, which equal bytes here because the text is all 'w'. A longer
    // maximum would mean a refused text had reached the log.
    EXPECT_EQ(tavrin::test::QueryFirstInt(doc, "SELECT MAX(length(FileName)) FROM EventDataInfo WHERE EventClass = 61"),
              64 * 1024);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "kilobytes at most in this process";
}

TEST_F(HostileCalls, WithoutAnyLayerAStrokeIsRefused)
{
    TRContext* h = Open(Path("none.trdb"));
    ASSERT_NE(h, nullptr);
    // The brush is made first, so that the missing layer is what the refusal below tests.
    Brush(h);
    ASSERT_EQ(XRD_Layer_Delete(h, XRD_Layer_GetActive(h), 0), 0);
    ASSERT_EQ(XRD_Layer_GetCount(h), 0);
    const int events = XRD_GetEventIndex(h);
    EXPECT_EQ(XRD_BeginOneStroke(h), -1);
    // The begin was refused, so there is no stroke to end, and the end must not log one either.
    EXPECT_EQ(XRD_EndOneStroke(h), -1);
    EXPECT_EQ(XRD_GetEventIndex(h), events);
}

TEST_F(HostileCalls, ADocumentThatLostItsActiveLayerStillPaints)
{
    const std::string doc = Path("lost.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int bottom = XRD_Layer_GetActive(h);
    const int top = XRD_Layer_Add(h, 1);
    ASSERT_GT(top, 0);
    Close(h);
    // Clears the flag on both layers, a state in which the file names no active layer and the open
    // has to choose one.
    ExecSql(doc, "UPDATE Layer SET bActive = 0");

    h = Open(doc);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(XRD_Layer_GetActive(h), top) << "the topmost paint layer is not the active one";
    const std::string cells = "SELECT COUNT(*) FROM StrokesDataInfo WHERE layerID = " + std::to_string(top);
    Stroke(h, Brush(h), 0);
    Close(h);
    EXPECT_GT(tavrin::test::QueryFirstInt(doc, cells), 0) << "the stroke was not written";
    // The layer chosen at open must also be written back, and as the only active one; otherwise
    // the file would still name none.
    EXPECT_EQ(QueryTextRows(doc, "SELECT layerID FROM Layer WHERE bActive = 1"),
              std::vector<std::string>{std::to_string(top) + "|"});
    EXPECT_EQ(tavrin::test::QueryFirstInt(doc, "SELECT COUNT(*) FROM StrokesDataInfo WHERE layerID = " +
                                                   std::to_string(bottom)),
              0);
}

TEST_F(HostileCalls, FarCellsAndExtremeViewsKeepToTheIntRange)
{
    const std::string doc = Path("far.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    const int layer = XRD_Layer_GetActive(h);
    Close(h);
    // Cells as far out as a document can put them, with an offset that pushes them further.
    for (const std::string& at : {std::string("-33554432, -33554432"), std::string("33554431, 33554431")}) {
        // The blob is 64 x 64 pixels of 4 bytes. Cell -33554432 starts at pixel -2147483648, the
        // lowest int, and cell 33554431 ends at pixel 2147483647, the highest.
        tavrin::test::RawDb raw(doc);
        raw.Exec("INSERT INTO StrokesDataInfo VALUES(1, " + at + ", " + std::to_string(layer) + ", zeroblob(16384))");
    }
    // With this offset the rightmost pixel would lie at 2147483647 + 2147483000 = 4294966647,
    // about twice what an int holds; the vertical offset does the same at the other end.
    ExecSql(doc, "UPDATE Layer SET nOffsetX = 2147483000, nOffsetY = -2147483000");
    h = Open(doc);
    ASSERT_NE(h, nullptr);
    int x = 0, y = 0, w = 0, hh = 0;
    EXPECT_EQ(XRD_GetBoundRect(h, layer, &x, &y, &w, &hh), 0);
    // The true extent, about 2^32 pixels, fits no int, so no exact size is expected. A negative
    // one would show that the arithmetic had wrapped.
    EXPECT_GE(w, 0);
    EXPECT_GE(hh, 0);
    // The left edge is ten below INT_MAX, so adding the canvas width passes the int range. The
    // refresh and the frame after it only have to complete; their pixels are not compared.
    EXPECT_EQ(XRD_MoivingToPos(h, XR_RECT{INT_MAX - 10, INT_MAX - 10, kCanvas, kCanvas}), 0);
    XRD_StartRefreshing(h);
    Show(h);
}

}  // namespace
