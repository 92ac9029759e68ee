// The engine as the application drives it, through canvora.h and the shipped libcanvora.so only: open,
// paint with a brush of the package, show every frame, undo and redo, copy, close and reopen.
#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <TempDir.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using tavrin::test::ExecSql;
using tavrin::test::OffscreenTarget;
using tavrin::test::QueryFirstInt;
using tavrin::test::QueryTextRows;

namespace {

// Drives the engine through its C interface and judges it by two things: the pixels of a frame
// drawn into an offscreen target, and the rows the document file holds. The fixture opens canvases
// with a callback that records notifications, paints strokes from generated sample lines, and
// reads frames back as byte vectors that can be compared whole. Event and cell rows are read with
// separate SQL queries, mostly after the canvas is closed. The recorded notifications are shared
// by all canvases and threads, so a test that counts them has to empty the list first.
constexpr int kCanvas = 2048;
constexpr unsigned kRed = 0x0000FFu;
constexpr uint8_t kGrey = 0x80;

// Every refresh pair with the thread it arrived on.
struct Pair {
    int what;
    int arg;
    std::thread::id thread;
};
std::mutex g_pairsMutex;
std::vector<Pair> g_pairs;

// Given to every canvas as its callback. It runs on whichever thread the engine notifies from, so
// the lock is needed and the thread id has to be taken here, inside the call.
int RecordPair(int what, int arg)
{
    std::lock_guard<std::mutex> lock(g_pairsMutex);
    g_pairs.push_back(Pair{what, arg, std::this_thread::get_id()});
    return 0;
}

// Swaps the list out under the lock, so a pair arriving meanwhile lands either in this result or
// in the next one, and none is lost or counted twice. Calling it without using the result simply
// discards what came before.
std::vector<Pair> TakePairs()
{
    std::lock_guard<std::mutex> lock(g_pairsMutex);
    std::vector<Pair> out;
    out.swap(g_pairs);
    return out;
}

struct Sample {
    int x;
    int y;
    float pressure;
};

// Owns the documents' folder, the open canvases and the target for one test. Handles from Open
// must be closed through Close or left to TearDown; closing one directly would leave it in m_open
// to be closed a second time.
class CanvasEndToEnd : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked here before any GL object is made.
        if (HasFatalFailure())
            return;
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_TRUE(fs::exists(package)) << package;
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        m_target = std::make_unique<OffscreenTarget>(kCanvas, kCanvas);
        ASSERT_TRUE(m_target->complete());
        // The pair list is global and outlives a fixture, so pairs left by an earlier test are
        // dropped here.
        TakePairs();
    }

    // Also runs after a failed ASSERT has left a test early, which is when m_open still holds
    // canvases. They are closed first, while the target and the engine still exist.
    void TearDown() override
    {
        for (TRContext* h : m_open)
            XRD_CloseDatabase(h);
        m_open.clear();
        m_target.reset();
        XRD_Exit();
    }

    std::string Path(const std::string& name) const { return m_dir.file(name); }

    // Returns null when the engine refuses the document, and then nothing is registered or
    // refreshed. The view starts at -1024, -1024 and is 2048 wide and high, so logical 0, 0 lies
    // in the middle of the canvas.
    TRContext* Open(const std::string& path)
    {
        TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), RecordPair, -1024, -1024, 2048, 2048, kCanvas, kCanvas);
        if (h) {
            m_open.push_back(h);
            // As the canvas view does after every open: the layers show nothing until refreshed.
            XRD_StartRefreshing(h);
        }
        return h;
    }

    void Close(TRContext* h)
    {
        // Taken off the list before it is closed, so that TearDown cannot close the same handle
        // again.
        m_open.erase(std::remove(m_open.begin(), m_open.end(), h), m_open.end());
        XRD_CloseDatabase(h);
    }

    // One frame as the canvas view draws it: advance the refresh, hand over the matrices and the view size,
    // then draw the whole canvas into the view. Waits for the refresh first so the picture is complete.
    std::vector<uint8_t> Show(TRContext* h)
    {
        XRD_WaitRefreshed2(h);
        EXPECT_EQ(XRD_CanvasDisplayPrepare(h), 6);
        const float w = float(kCanvas), hh = float(kCanvas);
        // Column by column, as GL reads it: x from 0 to 2048 becomes -1 to 1, so 1024 gives 2 /
        // 2048 * 1024 - 1 = 0. The last four numbers hold the shift by -1. With a viewport of the
        // same size, one canvas pixel falls on one target pixel, which the exact comparisons and
        // At depend on.
        const float ortho[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / hh, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        XRD_Set_GLShaderMatrix(h, 0, ortho);
        XRD_Set_GLShaderMatrix(h, 1, identity);
        XRD_Set_GLShaderMatrix(h, 2, ortho);
        XRD_Set_ViewWindowSize(h, kCanvas, kCanvas);
        void* pair[2] = {tavrin::test::GLTestContext::shared().nativeContext(), nullptr};
        XRD_Set_CGLContextObject(h, pair);
        m_target->bind();
        glViewport(0, 0, kCanvas, kCanvas);
        // Every frame starts from the same grey, so two equal pictures cannot owe their equality
        // to pixels left from the frame before, and a spot the engine did not draw is not mistaken
        // for its white background.
        glClearColor(kGrey / 255.0f, kGrey / 255.0f, kGrey / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        XRD_CanvasDisplay2(h, trpoint{0, 0}, trpoint{w, hh}, trpoint{0, 0}, trpoint{w, hh});
        glFinish();
        return m_target->readPixels();
    }

    // The shown pixel of a logical canvas point (origin at the centre, y down).
    static uint32_t At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        // Both x and y must lie in -1024 to 1023, as nothing checks the index. The rows read back
        // start at the bottom, hence the flip: the point -400, -500 is column 624 and row 524 from
        // the top, which is row 2047 - 524 = 1523 of the buffer. Red ends up in the lowest byte of
        // the result.
        const int column = x + kCanvas / 2, rowFromTop = y + kCanvas / 2;
        const size_t i = (size_t(kCanvas - 1 - rowFromTop) * kCanvas + size_t(column)) * 4;
        return uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16 |
               uint32_t(pixels[i + 3]) << 24;
    }

    // The canvas's own background, opaque white, drawn first in every frame over the grey of the target.
    static bool IsBackground(uint32_t pixel) { return pixel == tavrin::test::rgba(255, 255, 255, 255); }

    // A stroke as the application sends it: 5.1 s before the first sample, then the deltas, and a last
    // sample at the end point with a time of -1.
    static void Stroke(TRContext* h, void* brush, const std::vector<Sample>& samples, unsigned colour = kRed)
    {
        // The samples must not be empty, because the closing point is taken from back(). N samples
        // make N + 1 calls of XRD_StrokeTo between the begin and the end, a count the event test
        // relies on.
        XRD_BeginOneStroke(h);
        for (size_t i = 0; i < samples.size(); ++i)
            XRD_StrokeTo(h, brush, colour, samples[i].x, samples[i].y, samples[i].pressure, i == 0 ? 5.1f : 0.016f);
        XRD_StrokeTo(h, brush, colour, samples.back().x, samples.back().y, samples.back().pressure, -1.0f);
        XRD_EndOneStroke(h);
    }

    // A horizontal line of samples from x0 to x1 at y, every 8 pixels.
    static std::vector<Sample> Line(int x0, int x1, int y, float pressure = 0.8f)
    {
        std::vector<Sample> samples;
        // Works in both directions, and equal ends give a single sample. The end point is included
        // only if the distance is a multiple of 8: -600 to -200 gives 51 samples ending at -200,
        // while -5000 to -4900 gives 13 and stops at -4904.
        const int step = x1 >= x0 ? 8 : -8;
        for (int x = x0; step > 0 ? x <= x1 : x >= x1; x += step)
            samples.push_back(Sample{x, y, pressure});
        return samples;
    }

    tavrin::test::TempDir m_dir;
    std::vector<TRContext*> m_open;
    std::unique_ptr<OffscreenTarget> m_target;
};

TEST_F(CanvasEndToEnd, PaintUndoRedoCutAndReopenKeepThePicture)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    int w = 0, hh = 0;
    EXPECT_EQ(XRD_GetCanvasSize(h, &w, &hh), 0);
    EXPECT_EQ(w, kCanvas);
    EXPECT_EQ(hh, kCanvas);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    ASSERT_NE(brush, nullptr);

    const auto empty = Show(h);
    EXPECT_TRUE(IsBackground(At(empty, -400, -500)));

    Stroke(h, brush, Line(-600, -200, -500));
    // Kept as the reference for the two undos below. It has to be taken before the second stroke
    // is painted.
    const auto afterFirst = Show(h);
    Stroke(h, brush, Line(-600, -200, 0));
    Stroke(h, brush, Line(-600, -200, 500));
    const auto afterThird = Show(h);

    for (int y : {-500, 0, 500})
        EXPECT_FALSE(IsBackground(At(afterThird, -400, y))) << "no paint on the stroke at y " << y;
    for (auto [x, y] : {std::pair{600, 600}, {0, -900}, {-1000, 250}, {400, -250}})
        EXPECT_TRUE(IsBackground(At(afterThird, x, y))) << "paint away from the strokes at " << x << "," << y;
    EXPECT_FALSE(IsBackground(At(afterFirst, -400, -500)));
    EXPECT_TRUE(IsBackground(At(afterFirst, -400, 0)));

    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    // Compares every byte of the frame, so an undo that leaves a faint edge of a stroke behind
    // fails as well as one that leaves the whole stroke.
    EXPECT_TRUE(Show(h) == afterFirst) << "two undos do not give the picture after the first stroke";
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    // The refused redo sits before the comparison on purpose of order: the picture checked next
    // must still be the one with three strokes.
    EXPECT_EQ(XRD_RedoStroke(h), -1) << "redo past the newest stroke";
    EXPECT_TRUE(Show(h) == afterThird) << "two redos do not give the picture after the third stroke";

    // A stroke after an undo cuts what was undone.
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    // Three strokes were painted and the last one is undone here. The new stroke must leave
    // nothing to redo and must move the event position forward from this point.
    const int positionAfterUndo = XRD_GetEventIndex(h);
    Stroke(h, brush, Line(200, 600, -700));
    EXPECT_EQ(XRD_RedoStroke(h), -1);
    EXPECT_GT(XRD_GetEventIndex(h), positionAfterUndo);
    const auto beforeClose = Show(h);
    EXPECT_TRUE(IsBackground(At(beforeClose, -400, 500))) << "the undone stroke came back";
    EXPECT_FALSE(IsBackground(At(beforeClose, 400, -700)));

    XRD_DestroyBursh(h, brush);
    Close(h);
    const std::string layerRows = "SELECT * FROM Layer ORDER BY layerID";
    // Read after the close, when the document is at rest, and compared again at the end: opening,
    // showing and closing must leave the Layer rows as they were.
    const auto rowsBefore = QueryTextRows(doc, layerRows);
    ASSERT_FALSE(rowsBefore.empty());
    // Each stroke has one begin event of class 10. Four strokes were painted and one was cut,
    // which leaves 3.
    EXPECT_EQ(QueryFirstInt(doc, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 10"), 3)
        << "the cut left the undone stroke's begin event";

    TRContext* again = Open(doc);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Show(again) == beforeClose) << "the reopened document shows another picture";
    Close(again);
    EXPECT_EQ(QueryTextRows(doc, layerRows), rowsBefore);
}

TEST_F(CanvasEndToEnd, ANewDocumentHasOneLayerAndUndoHasNothingToDo)
{
    const std::string doc = Path("new.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(XRD_UndoStroke(h), -1);
    EXPECT_EQ(XRD_RedoStroke(h), -1);
    // Opening the new document accounts for one event and creating the brush for the other. The
    // undo and redo that found nothing to do must not have added any.
    EXPECT_EQ(XRD_GetEventIndex(h), 2);
    Stroke(h, brush, Line(0, 40, 0));
    XRD_DestroyBursh(h, brush);
    Close(h);
    // Each column is followed by a bar in the row text, so the expected string is layer 1, type 0,
    // order 1.0, visible, alpha 255, active, not deleted.
    EXPECT_EQ(QueryTextRows(doc, "SELECT layerID, layerType, dOrder, bVisible, nAlpha, bActive, bDelete FROM Layer"),
              std::vector<std::string>{"1|0|1.0|1|255|1|0|"});
    EXPECT_EQ(QueryTextRows(doc, "SELECT EventIndex, EventClass, StrokeID FROM EventDataInfo WHERE EventIndex <= 3 "
                             "ORDER BY EventIndex"),
              (std::vector<std::string>{"1|30|0|", "2|3|1|", "3|10|1|"}));
    EXPECT_EQ(QueryFirstInt(doc, "SELECT MIN(StrokeID) FROM StrokesDataInfo"), 1);
}

TEST_F(CanvasEndToEnd, AStrokeOfNSamplesWritesNPlusTwoEventsUnderOneStrokeID)
{
    const std::string doc = Path("events.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    const auto samples = Line(-100, 100, 30);
    // The index names the last event written, so the stroke's begin event takes the next number.
    // Creating the brush has to come before this line, since it writes an event of its own.
    const int first = XRD_GetEventIndex(h) + 1;
    Stroke(h, brush, samples, 0x0000FFu);
    const int n = int(samples.size()) + 1;  // the last sample is sent twice, the second time with -1
    // From -100 to 100 there are 26 samples, so n is 27. If the begin event is number 3, the
    // sample events are 4 to 30 and the end event is 31, which is 3 + 27 + 1.
    EXPECT_EQ(XRD_GetEventIndex(h), first + n + 1);
    XRD_DestroyBursh(h, brush);
    Close(h);
    const auto classes = QueryTextRows(doc, "SELECT EventClass, StrokeID FROM EventDataInfo WHERE EventIndex >= " +
                                            std::to_string(first) + " AND EventIndex <= " +
                                            std::to_string(first + n + 1) + " ORDER BY EventIndex");
    ASSERT_EQ(int(classes.size()), n + 2);
    EXPECT_EQ(classes.front(), "10|1|");
    EXPECT_EQ(classes.back(), "11|1|");
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(classes[size_t(i)], "5|1|");
    // The colour 0x0000FF is stored as a real number, hence 255.0. All sample events here carry
    // the same colour, so it does not matter which row LIMIT 1 returns.
    EXPECT_EQ(QueryTextRows(doc, "SELECT Para2 FROM EventDataInfo WHERE EventClass = 5 LIMIT 1"),
              std::vector<std::string>{"255.0|"});
}

TEST_F(CanvasEndToEnd, SaveDocumentCopyTakesEveryQueuedStrokeAndRefusesBadTargets)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    for (int i = 0; i < 6; ++i)
        Stroke(h, brush, Line(-800, 800, -600 + 200 * i, 1.0f));
    // No wait: the save thread is still writing the strokes when the copy is asked for.
    const std::string copy = Path("copy.trdb");
    ASSERT_EQ(XRD_SaveDocumentCopy(h, copy.c_str()), 0);
    const auto original = Show(h);
    // Nothing is painted between the copy and this read, so the copy's highest event number must
    // equal it. A copy taken before the queue had drained would end at a lower number.
    const int events = XRD_GetEventIndex(h);

    EXPECT_EQ(QueryFirstInt(copy, "SELECT MAX(EventIndex) FROM EventDataInfo"), events);
    EXPECT_EQ(QueryFirstInt(copy, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 11"), 6);
    TRContext* copied = Open(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(Show(copied) == original) << "the copy does not show every stroke";
    Close(copied);

    // The working file itself, under two spellings, is refused and stays as it was.
    const auto rowsBefore = QueryTextRows(doc, "SELECT COUNT(*) FROM StrokesDataInfo");
    EXPECT_EQ(XRD_SaveDocumentCopy(h, doc.c_str()), -1);
    // The extra "/./" makes the text differ while the file is the same, so comparing the two path
    // strings alone would not be enough to refuse it.
    EXPECT_EQ(XRD_SaveDocumentCopy(h, (m_dir.path() + "/./work.trdb").c_str()), -1);
    EXPECT_EQ(XRD_SaveDocumentCopy(h, ""), -1);
    EXPECT_EQ(XRD_SaveDocumentCopy(h, nullptr), -1);
    EXPECT_EQ(XRD_SaveDocumentCopy(nullptr, copy.c_str()), -1);
    EXPECT_EQ(QueryTextRows(doc, "SELECT COUNT(*) FROM StrokesDataInfo"), rowsBefore);

    // A folder nobody may write to: the copy fails and the old target is untouched.
    struct Case {
        std::string target;
        bool needsUnprivileged;
    };
    const std::string locked = Path("locked");
    fs::create_directory(locked);
    { std::ofstream(locked + "/old.trdb") << "old content"; }
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // Permission bits do not stop root; a read-only file system does.
    const Case cases[] = {{locked + "/old.trdb", true}, {"/proc/self/tavrin-copy.trdb", false}};
    for (const Case& c : cases) {
        if (c.needsUnprivileged && geteuid() == 0)
            continue;
        // EXPECT rather than ASSERT, so that a failure still reaches the line that gives the
        // folder its permissions back.
        EXPECT_EQ(XRD_SaveDocumentCopy(h, c.target.c_str()), -1) << c.target;
    }
    // Without write permission on the folder its entries could not be deleted later by an ordinary
    // user.
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
    std::ifstream old(locked + "/old.trdb");
    std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old content");
    // Only old.trdb may be in the folder. A second entry would be something the failed copy
    // created and did not remove.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1) << "a temporary file was left";
    EXPECT_FALSE(fs::exists("/proc/self/tavrin-copy.trdb"));
    XRD_DestroyBursh(h, brush);
}

TEST_F(CanvasEndToEnd, EitherOfTwoCanvasesClosedTheOtherDrawsAsBefore)
{
    // The canvases of one GL context draw with the same programs; whichever goes first, the one left shows the
    // same picture as before, and what it paints afterwards shows too.
    for (const bool firstGoesFirst : {true, false}) {
        // Each round uses its own file names, so the second round starts from new documents and
        // not from the strokes of the first.
        TRContext* first = Open(Path(firstGoesFirst ? "first-a.trdb" : "first-b.trdb"));
        TRContext* second = Open(Path(firstGoesFirst ? "second-a.trdb" : "second-b.trdb"));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        void* firstBrush = XRD_CreateBrushFromPackage(first, "brush_1.bru");
        void* secondBrush = XRD_CreateBrushFromPackage(second, "brush_1.bru");
        ASSERT_NE(firstBrush, nullptr);
        ASSERT_NE(secondBrush, nullptr);
        Stroke(first, firstBrush, Line(-600, -200, -500));
        Stroke(second, secondBrush, Line(200, 600, 500));
        TRContext* kept = firstGoesFirst ? second : first;
        void* keptBrush = firstGoesFirst ? secondBrush : firstBrush;
        const auto before = Show(kept);
        // Draws the canvas that is about to close after the kept one, so the kept canvas is not
        // the last to have drawn when the other one goes.
        Show(firstGoesFirst ? first : second);

        XRD_DestroyBursh(firstGoesFirst ? first : second, firstGoesFirst ? firstBrush : secondBrush);
        Close(firstGoesFirst ? first : second);
        EXPECT_TRUE(Show(kept) == before) << "the canvas left shows another picture, first goes first: "
                                          << firstGoesFirst;
        Stroke(kept, keptBrush, Line(-600, 600, 0));
        const auto after = Show(kept);
        EXPECT_FALSE(IsBackground(At(after, 0, 0))) << firstGoesFirst;
        EXPECT_TRUE(IsBackground(At(after, 0, -900))) << firstGoesFirst;
        XRD_DestroyBursh(kept, keptBrush);
        Close(kept);
    }
}

TEST_F(CanvasEndToEnd, RefreshPairsArriveOnTheThreadsTheInterfaceNames)
{
    TRContext* h = Open(Path("pairs.trdb"));
    ASSERT_NE(h, nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    Stroke(h, brush, Line(-1000, 1000, 0));
    XRD_WaitRefreshed2(h);
    // Drops the pairs of the opening refresh and of the stroke. The counts below then belong to
    // the single refresh started next.
    TakePairs();

    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    const auto pairs = TakePairs();
    const auto main = std::this_thread::get_id();
    int completions = 0, finished = 0, ends = 0;
    // The pairs (1, 0) and (2, 2) must each come once on the calling thread, and (0, 100) once
    // from another thread. The pair (0, 2) may come any number of times from any thread, and
    // anything else fails.
    for (const Pair& p : pairs) {
        if (p.what == 1 && p.arg == 0) {
            ++completions;
            EXPECT_EQ(p.thread, main) << "(1, 0) off the calling thread";
        } else if (p.what == 2 && p.arg == 2) {
            ++finished;
            EXPECT_EQ(p.thread, main) << "(2, 2) off the calling thread";
        } else if (p.what == 0 && p.arg == 100) {
            ++ends;
            EXPECT_NE(p.thread, main) << "(0, 100) from the calling thread";
        } else {
            EXPECT_TRUE(p.what == 0 && p.arg == 2) << "unexpected pair " << p.what << "," << p.arg;
        }
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(ends, 1);
    // Asked twice because preparing a frame must not use up the finished state: the second call
    // has to give the same answer.
    EXPECT_EQ(XRD_CanvasDisplayPrepare(h), 6);
    EXPECT_EQ(XRD_CanvasDisplayPrepare(h), 6);

    XRD_RefreshFrameBuffer(h);
    // Taken without waiting, so the pair has to be sent from inside the call itself.
    const auto asked = TakePairs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::tie(asked[0].what, asked[0].arg), std::make_tuple(1, 0));
    EXPECT_EQ(asked[0].thread, main);
    XRD_DestroyBursh(h, brush);
}

TEST_F(CanvasEndToEnd, EdgeCellsHiddenLayersAndBadInputNeverCrash)
{
    const std::string doc = Path("edges.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    ASSERT_NE(brush, nullptr);

    // Across the left edge of the canvas and wholly outside it, into negative cells.
    Stroke(h, brush, Line(-1100, -900, 100));
    Stroke(h, brush, Line(-5000, -4900, -5000));
    const auto shown = Show(h);
    EXPECT_FALSE(IsBackground(At(shown, -1000, 100)));
    // This is column 2 of the frame, right beside the edge, so a stroke that loses its outermost
    // visible cell is caught even if the paint at -1000 is there.
    EXPECT_FALSE(IsBackground(At(shown, -1022, 100)));

    // NaN pressure and time, and a null brush.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    XRD_BeginOneStroke(h);
    XRD_StrokeTo(h, brush, kRed, 300, 300, nan, 5.1f);
    XRD_StrokeTo(h, brush, kRed, 340, 300, nan, nan);
    XRD_StrokeTo(h, brush, kRed, 380, 300, std::numeric_limits<float>::infinity(), -1.0f);
    // Read after the samples with NaN and infinity, so the comparison covers the null brush alone.
    const int beforeNull = XRD_GetEventIndex(h);
    XRD_StrokeTo(h, nullptr, kRed, 380, 300, 0.5f, 0.1f);
    EXPECT_EQ(XRD_GetEventIndex(h), beforeNull) << "a null brush wrote an event";
    XRD_EndOneStroke(h);
    Show(h);

    // Brushes that do not exist, settings outside the table, a brush of another canvas.
    const int beforeMissing = XRD_GetEventIndex(h);
    EXPECT_EQ(XRD_CreateBrushFromPackage(h, "no_such_brush.bru"), nullptr);
    EXPECT_EQ(XRD_GetEventIndex(h), beforeMissing + 1) << "the failed creation is not logged once";
    EXPECT_EQ(XRD_CreateBrush(h, Path("missing.bru").c_str()), nullptr);
    const int beforeSettings = XRD_GetEventIndex(h);
    // A refused setting must read back as 0 and write no event, which is checked once after the
    // loop for all three numbers.
    for (int setting : {-1, 38, 1000}) {
        XRD_SetBrushParam(h, brush, setting, 2.0f);
        EXPECT_EQ(XRD_GetBrushParam(h, brush, setting), 0.0f);
    }
    EXPECT_EQ(XRD_GetEventIndex(h), beforeSettings);
    // Two different values in a row, so that the second event has a known previous value to be
    // compared with in the file below.
    XRD_SetBrushParam(h, brush, 3, 2.0f);
    XRD_SetBrushParam(h, brush, 3, 3.5f);
    EXPECT_FLOAT_EQ(XRD_GetBrushParam(h, brush, 3), 3.5f);
    TRContext* other = Open(Path("other.trdb"));
    ASSERT_NE(other, nullptr);
    const int otherBefore = XRD_GetEventIndex(other);
    // The brush belongs to h. The other canvas must neither log the call nor free the brush, which
    // is why its parameter is read through h afterwards.
    XRD_DestroyBursh(other, brush);
    EXPECT_EQ(XRD_GetEventIndex(other), otherBefore);
    EXPECT_FLOAT_EQ(XRD_GetBrushParam(h, brush, 3), 3.5f) << "another canvas destroyed the brush";
    Close(other);

    // Null handles.
    EXPECT_EQ(XRD_BeginOneStroke(nullptr), -1);
    XRD_StrokeTo(nullptr, brush, kRed, 0, 0, 0.5f, 0.1f);
    EXPECT_EQ(XRD_EndOneStroke(nullptr), -1);
    EXPECT_EQ(XRD_UndoStroke(nullptr), -1);
    EXPECT_EQ(XRD_CanvasDisplayPrepare(nullptr), -1);
    EXPECT_EQ(XRD_CreateBrushFromPackage(nullptr, "brush_1.bru"), nullptr);
    EXPECT_EQ(XRD_OpenDatabaseAndTable2(nullptr, RecordPair, -1024, -1024, 2048, 2048, kCanvas, kCanvas), nullptr);
    // A view without width or height is refused like a null path. These two calls go past Open
    // because no handle is expected that would need closing.
    EXPECT_EQ(XRD_OpenDatabaseAndTable2(Path("bad.trdb").c_str(), RecordPair, 0, 0, 0, 0, kCanvas, kCanvas), nullptr);
    XRD_CloseDatabase(nullptr);

    XRD_DestroyBursh(h, brush);
    Close(h);
    EXPECT_GT(QueryFirstInt(doc, "SELECT COUNT(*) FROM StrokesDataInfo WHERE posX < 0 AND posY < 0"), 0);
    // Cells are 64 pixels wide and numbered downwards left of the origin: -5000 / 64 is -78.125,
    // so that sample falls in column -79. The visible canvas begins at column -16, so these rows
    // can only come from the stroke outside it.
    EXPECT_GT(QueryFirstInt(doc, "SELECT COUNT(*) FROM StrokesDataInfo WHERE posX <= -78"), 0)
        << "the stroke outside the canvas kept no cells";
    const auto settings =
        QueryTextRows(doc, "SELECT Para1, Para2, Para3 FROM EventDataInfo WHERE EventClass = 8 ORDER BY EventIndex");
    ASSERT_EQ(settings.size(), 2u) << "settings outside the table were logged";
    // The row holds the setting, the new value and the value before. Only the start is compared
    // here, since the value before the first change comes from the brush package; in the second
    // row it is the 2.0 set just before.
    EXPECT_EQ(settings[0].rfind("3.0|2.0|", 0), 0u) << settings[0];
    EXPECT_EQ(settings[1], "3.0|3.5|2.0|");
    // SQLite stores a NaN as NULL, so a NaN that reached this column of a sample event would be
    // counted here.
    EXPECT_EQ(QueryFirstInt(doc, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 5 AND Para5 IS NULL"), 0);

    // A hidden layer: strokes on it are recorded but not shown.
    ExecSql(doc, "UPDATE Layer SET bVisible = 0");
    TRContext* hidden = Open(doc);
    ASSERT_NE(hidden, nullptr);
    void* brush2 = XRD_CreateBrushFromPackage(hidden, "brush_1.bru");
    Stroke(hidden, brush2, Line(-300, 300, -300));
    const auto none = Show(hidden);
    // The first point lies on the stroke just painted and the second on the earlier one that was
    // visible before, so both old and new paint must be gone from the frame.
    for (auto [x, y] : {std::pair{0, -300}, {-1000, 100}, {-400, -500}})
        EXPECT_TRUE(IsBackground(At(none, x, y))) << "a hidden layer shows at " << x << "," << y;
    XRD_DestroyBursh(hidden, brush2);
    Close(hidden);
    // The stroke at y -300 falls in row -5, as -300 / 64 is about -4.7 and rounds down. The
    // earlier strokes ran at 100, 300 and -5000, far from that row, so the cells found are those
    // of the hidden stroke.
    EXPECT_GT(QueryFirstInt(doc, "SELECT COUNT(*) FROM StrokesDataInfo WHERE posY = -5"), 0);
}

}  // namespace
