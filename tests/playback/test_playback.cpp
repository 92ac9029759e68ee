// Playback as the application drives it, through canvora.h and the shipped library: a document recorded with
// every kind of event is replayed, live and not, into a new document whose layers, pixels and background end
// equal to the recording's; seeks land on the state of that moment; leaving playback for editing continues
// as on any document; broken and hostile recordings (made by raw SQL) replay to their end.
#include <canvora/canvora.h>

#include "../plugins/FakePlugin.h"
#include "PlaybackKit.h"

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace playtest;
using tavrin::test::ExecSql;
using tavrin::test::FakePlugins;
using tavrin::test::OffscreenTarget;
using tavrin::test::PluginSlot;
using tavrin::test::QueryFirstInt;

namespace {

constexpr unsigned kRed = 0x0000FFu;
constexpr unsigned kBlue = 0xFF0000u;
constexpr unsigned kGreen = 0x00C000u;

// A recorded moment: the event index the recording had reached and what it showed then.
struct Checkpoint {
    int eventIndex;
    State state;
};

class Playback : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        FakePlugins::Reset();
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_TRUE(fs::exists(package)) << package;
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        m_target = std::make_unique<OffscreenTarget>(kSide, kSide);
        ASSERT_TRUE(m_target->complete());
    }

    void TearDown() override
    {
        FakePlugins::hook = nullptr;
        m_target.reset();
        XRD_Exit();
        EXPECT_EQ(FakePlugins::LiveContexts(), 0);
        FakePlugins::Reset();
    }

    std::string Path(const std::string& name) const { return m_dir.file(name); }

    std::string BackgroundPicture()
    {
        QImage image(90, 70, QImage::Format_RGBA8888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor((x * 3) % 256, (y * 5) % 256, 200));
        const std::string path = Path("paper.png");
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // A document with every kind of event the engine records, made through the exports; the checkpoints
    // are what it showed after some of its steps.
    std::vector<Checkpoint> RecordEverything(const std::string& path)
    {
        std::vector<Checkpoint> marks;
        TRContext* h = OpenCanvas(path);
        EXPECT_NE(h, nullptr);
        if (!h)
            return marks;
        auto mark = [&] { marks.push_back(Checkpoint{XRD_GetEventIndex(h), Capture(h)}); };
        void* pen = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        EXPECT_NE(pen, nullptr);
        XRD_SetBrushParam(h, pen, 8, 0.0f);  // no random radius, so a live replay paints the same dabs
        XRD_SetBrushParam(h, pen, 3, std::log(12.0f));
        XRD_SetBrushParam(h, pen, 0, 0.8f);
        Stroke(h, pen, Line(-200, -150, 150, -100, 6), kRed);
        Stroke(h, pen, Line(-100, 100, -80, -120, 5), kBlue);
        mark();  // 0: two strokes on layer 1
        const int second = XRD_Layer_Add(h, 1);
        XRD_SetBrushParam(h, pen, 3, std::log(30.0f));
        Stroke(h, pen, Line(-150, 0, 180, 40, 8), kGreen);
        XRD_DestroyBursh(h, pen);
        void* eraser = XRD_CreateBrushFromPackage(h, "brush_2.bru");
        EXPECT_NE(eraser, nullptr);
        XRD_SetBrushParam(h, eraser, 8, 0.0f);
        XRD_SetBrushParam(h, eraser, 1, 0.25f);
        Stroke(h, eraser, Line(0, -200, 20, 200, 7), kBlue);
        XRD_Layer_SetAlpha(h, second, 150, 1);
        XRD_Layer_SetOffset(h, 1, 24, -40);
        XRD_Layer_ChangeOrder(h, second, 0);
        mark();  // 1: two layers, opacity, offset, order
        const std::vector<unsigned char> picture = Picture(100, 70, 3);
        XRD_Layer_Add_ImageData(h, 2, const_cast<unsigned char*>(picture.data()), 100, 70, -60, 30);
        const int image = XRD_Layer_GetActive(h);
        XRD_LayerPaint_ImportImageData(h, 1, const_cast<unsigned char*>(picture.data()), 100, 70, 100, 100);
        XRD_Layer_SetActive(h, second);
        const int hidden = XRD_Layer_Add(h, 3);
        Stroke(h, eraser, Line(-40, -40, 40, 40, 4), kRed);
        XRD_Layer_Clear(h, hidden);
        Stroke(h, eraser, Line(-60, 60, 60, -60, 4), kGreen);
        XRD_Layer_SetVisible(h, hidden, 0);
        XRD_Layer_SetActive(h, 1);
        XRD_Layer_ApplyTransform(h, 1, 0.0f, 1.0f, -1.0f, 0.0f, 10.0f, -20.0f);
        mark();  // 2: image layer, imports, clear, hidden layer, transform
        XRD_SetBackground(h, BackgroundPicture().c_str(), 0, 1);
        XRD_SetBackgroundRatio(h, 1.5f, 1);
        XRD_Layer_AddImageFilter(h, second, "Negative");
        XRD_Layer_AddImageFilter(h, second, "Brightness");
        XRD_Layer_RemoveImageFilter(h, second, 0);
        const int text = XRD_Layer_Add2(h, 4, 1);
        XRD_LayerText_SetText(h, text, "Tavrin");
        DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, text);
        format.Align = 1;
        XRD_LayerText_SetDrawingTextFormat(h, text, &format, 1);
        XRD_Layer_Copy(h, image);
        XRD_Layer_Delete(h, hidden, 0);
        mark();  // 3: background, filters, text, copy, delete
        XRD_Layer_SetActive(h, second);
        XRD_EnableSeletionLayerOperation(h, 1);
        Stroke(h, eraser, Line(-100, -20, 100, -20, 8), 0xFFFFFFu);
        XRD_EnableSeletionLayerOperation(h, 0);
        Stroke(h, eraser, Line(-100, -60, 100, 20, 6), kRed);
        mark();  // 4: a mask and a stroke it limits
        XRD_DestroyBursh(h, eraser);
        XRD_CloseDatabase(h);
        return marks;
    }

    // A recording opened with a hard-edged brush that has painted one red line; the test goes on from there.
    std::pair<TRContext*, void*> StartWithRedLine(const std::string& path)
    {
        TRContext* h = OpenCanvas(path);
        if (!h)
            return {nullptr, nullptr};
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        XRD_SetBrushParam(h, brush, 8, 0.0f);
        Stroke(h, brush, Line(-100, 0, 100, 0, 8), kRed);
        return {h, brush};
    }

    // Replays to the end, failing when the replay does not end within the recording's events.
    void PlayToEnd(TRContext* pb, bool live)
    {
        const int last = XRD_PB_GetMaxEventIndex(pb);
        int calls = 0, previous = -2;
        for (;;) {
            const int r = XRD_PB_PlayBackNextEvent(pb, live ? 1 : 0);
            if (r == -1)
                break;
            ASSERT_GT(r, previous) << "the replay went backwards";
            previous = r;
            ASSERT_LE(++calls, last + 1) << "the replay does not end";
        }
    }

    // One frame of the canvas as the canvas view draws it, into a target of the canvas size (rows bottom
    // first); waits for the refresh first only when told to.
    std::vector<uint8_t> Frame(TRContext* h, bool wait)
    {
        if (wait)
            XRD_WaitRefreshed2(h);
        XRD_CanvasDisplayPrepare(h);
        const float side = float(kSide);
        const float ortho[16] = {2.0f / side, 0, 0, 0, 0, 2.0f / side, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        XRD_Set_GLShaderMatrix(h, 0, ortho);
        XRD_Set_GLShaderMatrix(h, 1, identity);
        XRD_Set_GLShaderMatrix(h, 2, ortho);
        XRD_Set_ViewWindowSize(h, kSide, kSide);
        void* pair[2] = {tavrin::test::GLTestContext::shared().nativeContext(), nullptr};
        XRD_Set_CGLContextObject(h, pair);
        m_target->bind();
        glViewport(0, 0, kSide, kSide);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        XRD_CanvasDisplay2(h, trpoint{0, 0}, trpoint{side, side}, trpoint{0, 0}, trpoint{side, side});
        glFinish();
        return m_target->readPixels();
    }

    tavrin::test::TempDir m_dir;
    std::unique_ptr<OffscreenTarget> m_target;
};

TEST_F(Playback, ReplaysEveryKindOfEventLiveAndNotLive)
{
    const std::string recording = Path("recording.trdb");
    const std::vector<Checkpoint> marks = RecordEverything(recording);
    ASSERT_EQ(marks.size(), 5u);
    TRContext* reopened = OpenCanvas(recording);
    ASSERT_NE(reopened, nullptr);
    const State expected = Capture(reopened);
    XRD_CloseDatabase(reopened);
    EXPECT_EQ(Compare(marks.back().state, expected), "");

    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "not live");
        const std::string target = Path(live ? "live.trdb" : "still.trdb");
        TRContext* pb = OpenPlayback(target, recording);
        ASSERT_NE(pb, nullptr);
        PlayToEnd(pb, live);
        EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, live), -1);
        EXPECT_EQ(Compare(expected, Capture(pb)), "");
        XRD_PB_Close_Database(pb);
        // The target holds it all: rows, cells and the background events reopen as they were shown.
        TRContext* h = OpenCanvas(target);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Compare(expected, Capture(h)), "");
        XRD_CloseDatabase(h);
    }
    // The recording is only read.
    EXPECT_FALSE(fs::exists(Path("live.trdb.playback-")));
    for (const auto& entry : fs::directory_iterator(m_dir.path()))
        EXPECT_EQ(entry.path().string().find(".playback-"), std::string::npos) << entry.path();
}

TEST_F(Playback, SeeksForwardAndBackToTheStateOfThatMoment)
{
    const std::string recording = Path("recording.trdb");
    const std::vector<Checkpoint> marks = RecordEverything(recording);
    ASSERT_EQ(marks.size(), 5u);
    TRContext* pb = OpenPlayback(Path("target.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    for (size_t which : {1u, 3u, 0u, 4u, 2u, 2u}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(XRD_PB_PlayBackSeekTo(pb, marks[which].eventIndex), marks[which].eventIndex);
        EXPECT_EQ(Compare(marks[which].state, Capture(pb)), "");
    }
    // Past the end the seek stops at the last event.
    EXPECT_EQ(XRD_PB_PlayBackSeekTo(pb, 1 << 30), XRD_PB_GetMaxEventIndex(pb));
    XRD_PB_Close_Database(pb);
}

TEST_F(Playback, PlayAgainStartsFromAnEmptyTarget)
{
    const std::string recording = Path("recording.trdb");
    const std::vector<Checkpoint> marks = RecordEverything(recording);
    ASSERT_EQ(marks.size(), 5u);
    const std::string target = Path("target.trdb");
    TRContext* pb = OpenPlayback(target, recording);
    ASSERT_NE(pb, nullptr);
    PlayToEnd(pb, true);
    const int liveEvents = XRD_GetEventIndex(pb);
    EXPECT_EQ(XRD_PB_PlayAgain(pb), 1);
    EXPECT_NE(Compare(marks[0].state, Capture(pb)), "");
    PlayToEnd(pb, false);
    EXPECT_EQ(Compare(marks.back().state, Capture(pb)), "");
    // The live pass recorded every stroke point; the second pass shows the strokes from their cells.
    const int events = XRD_GetEventIndex(pb);
    EXPECT_LT(events, liveEvents);
    XRD_PB_Close_Database(pb);
    // Nothing of the first pass stays behind.
    EXPECT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM EventDataInfo"), events);
    EXPECT_EQ(QueryFirstInt(target, "SELECT MAX(EventIndex) FROM EventDataInfo"), events);
    EXPECT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 5"), 0);
}

TEST_F(Playback, EnterEditInTheMiddleContinuesAsAWorkingDocument)
{
    const std::string recording = Path("recording.trdb");
    const std::vector<Checkpoint> marks = RecordEverything(recording);
    ASSERT_EQ(marks.size(), 5u);
    const std::string target = Path("target.trdb");
    TRContext* pb = OpenPlayback(target, recording);
    ASSERT_NE(pb, nullptr);
    while (XRD_GetEventIndex(pb) >= 0) {
        const int r = XRD_PB_PlayBackNextEvent(pb, 1);
        ASSERT_NE(r, -1);
        if (r >= marks[2].eventIndex)
            break;
    }
    EXPECT_EQ(Compare(marks[2].state, Capture(pb)), "");
    int x = 0, y = 0, w = 0, hh = 0;
    char name[XRD_TEXT_BUFFER_SIZE];
    std::memset(name, 'x', sizeof name);
    float settings[5] = {};
    EXPECT_EQ(XRD_PB_EnterEdit(pb, "ignored.trdb", &x, &y, &w, &hh, name, settings), pb);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({-kSide / 2, -kSide / 2, kSide, kSide}));
    EXPECT_STREQ(name, "brush_2.bru");
    // The second brush set settings 8 and 1 since it was made: only 1 is one of the five.
    EXPECT_EQ(std::vector<float>(settings, settings + 5), std::vector<float>({-5.0f, 0.25f, -5.0f, -5.0f, -5.0f}));
    XRD_PB_Close_Database(pb);
    EXPECT_FALSE(fs::exists(Path("ignored.trdb")));

    TRContext* h = OpenCanvas(target);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Compare(marks[2].state, Capture(h)), "");
    const State before = CapturePicture(h);
    void* brush = XRD_CreateBrushFromPackage(h, name);
    ASSERT_NE(brush, nullptr);
    XRD_SetBrushParam(h, brush, 3, std::log(20.0f));
    Stroke(h, brush, Line(-200, 200, 200, -200, 6), kGreen);
    const State after = CapturePicture(h);
    EXPECT_NE(Compare(before, after), "");
    EXPECT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(Compare(before, CapturePicture(h)), "");
    EXPECT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_EQ(Compare(after, CapturePicture(h)), "");
    // Undo reaches back into the replayed part as well: the transform is undone.
    EXPECT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_EQ(XRD_UndoStroke(h), 0);
    int ox = 0, oy = 0;
    XRD_Layer_GetOffset(h, 1, &ox, &oy);
    EXPECT_EQ(std::vector<int>({ox, oy}), std::vector<int>({24, -40}));
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
}

TEST_F(Playback, FirstEventAndBrushBookkeeping)
{
    // Event 1 adds layer 1: it counts as replayed. A 600-character brush name is kept to 511 characters.
    const std::string recording = Path("recording.trdb");
    TRContext* h = OpenCanvas(recording);
    ASSERT_NE(h, nullptr);
    const std::string longName(600, 'q');
    EXPECT_EQ(XRD_CreateBrushFromPackage(h, longName.c_str()), nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    XRD_SetBrushParam(h, brush, 7, 3.0f);
    XRD_SetBrushParam(h, brush, 2, 0.5f);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    EXPECT_EQ(QueryFirstInt(recording, "SELECT EventClass FROM EventDataInfo WHERE EventIndex = 1"), 30);

    TRContext* pb = OpenPlayback(Path("target.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(XRD_PB_PlayBackNext(pb, 7), 0);
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 1), 2);
    int x, y, w, hh;
    char name[XRD_TEXT_BUFFER_SIZE];
    float settings[5];
    XRD_PB_EnterEdit(pb, nullptr, &x, &y, &w, &hh, name, settings);
    EXPECT_EQ(std::string(name), longName.substr(0, 511));
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 1), 3);  // brush_1
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 1), 4);  // setting 7: not one of the five
    XRD_PB_EnterEdit(pb, nullptr, &x, &y, &w, &hh, name, settings);
    EXPECT_STREQ(name, "brush_1.bru");
    EXPECT_EQ(std::vector<float>(settings, settings + 5), std::vector<float>(5, -5.0f));
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 1), 5);
    XRD_PB_EnterEdit(pb, nullptr, &x, &y, &w, &hh, name, settings);
    EXPECT_EQ(std::vector<float>(settings, settings + 5), std::vector<float>({-5.0f, -5.0f, 0.5f, -5.0f, -5.0f}));
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 1), 6);
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 1), -1);
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 1), -1);
    EXPECT_EQ(XRD_PB_GetMaxEventIndex(pb), 6);
    EXPECT_EQ(XRD_PB_GetMaxStroke(pb), 0);
    XRD_PB_Close_Database(pb);

    // A recording whose event 1 is something else starts before it.
    ExecSql(recording, "DELETE FROM EventDataInfo WHERE EventIndex = 1");
    ExecSql(recording, "INSERT INTO EventDataInfo (EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, "
                       "Para5, Para6, Para7, Para8, Para9, FileName, FileNameFrom) VALUES (1, 0, 36, 1, 1, 0, 0, 0, "
                       "0, 0, 0, 0, 0, '', '')");
    pb = OpenPlayback(Path("target2.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(XRD_Layer_IsVisible(pb, 1), 1);
    EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, 0), 1);
    EXPECT_EQ(XRD_Layer_IsVisible(pb, 1), 0);
    XRD_PB_Close_Database(pb);
}

TEST_F(Playback, RefusesWhatItCannotPlay)
{
    const std::string recording = Path("recording.trdb");
    TRContext* h = OpenCanvas(recording);
    ASSERT_NE(h, nullptr);
    XRD_CloseDatabase(h);
    EXPECT_EQ(XRD_PB_OpenDatabaseAndTable(Path("t.trdb").c_str(), Path("missing.trdb").c_str(), IgnoreRefresh),
              nullptr);
    EXPECT_EQ(XRD_PB_OpenDatabaseAndTable(recording.c_str(), recording.c_str(), IgnoreRefresh), nullptr);
    EXPECT_EQ(XRD_PB_OpenDatabaseAndTable(Path("t.trdb").c_str(), nullptr, IgnoreRefresh), nullptr);
    EXPECT_EQ(XRD_PB_OpenDatabaseAndTable2(Path("t.trdb").c_str(), recording.c_str(), IgnoreRefresh, 0, 0, 0, 0),
              nullptr);
    ExecSql(Path("other.db"), "CREATE TABLE Things (a INTEGER)");
    EXPECT_EQ(XRD_PB_OpenDatabaseAndTable(Path("t.trdb").c_str(), Path("other.db").c_str(), IgnoreRefresh), nullptr);
    EXPECT_EQ(QueryFirstInt(Path("other.db"), "SELECT COUNT(*) FROM sqlite_master"), 1);

    // The playback calls want a playback handle.
    for (TRContext* bad : {static_cast<TRContext*>(nullptr), OpenCanvas(recording)}) {
        EXPECT_EQ(XRD_PB_PlayBackNextEvent(bad, 1), -1);
        EXPECT_EQ(XRD_PB_PlayBackSeekTo(bad, 3), -1);
        EXPECT_EQ(XRD_PB_PlayAgain(bad), -1);
        EXPECT_EQ(XRD_PB_GetMaxEventIndex(bad), -1);
        EXPECT_EQ(XRD_PB_GetMaxStroke(bad), -1);
        EXPECT_EQ(XRD_PB_EnterEdit(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        XRD_PB_Close_Database(bad);
    }
    // The default open has the 1024 view and canvas.
    TRContext* pb = XRD_PB_OpenDatabaseAndTable(Path("t.trdb").c_str(), recording.c_str(), IgnoreRefresh);
    ASSERT_NE(pb, nullptr);
    int x, y, w, hh;
    XRD_GetPos(pb, &x, &y, &w, &hh);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({-512, -512, 1024, 1024}));
    XRD_GetCanvasSize(pb, &w, &hh);
    EXPECT_EQ(std::vector<int>({w, hh}), std::vector<int>({1024, 1024}));
    XRD_PB_Close_Database(pb);
}

// ---- Broken recordings ----

constexpr const char* kInsertEvent =
    "INSERT OR REPLACE INTO EventDataInfo (EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, "
    "Para6, Para7, Para8, Para9, FileName, FileNameFrom) VALUES ";

TEST_F(Playback, RecordingThatEndsInsideAStroke)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    XRD_BeginOneStroke(h);
    for (const Point& p : Line(0, -100, 0, 100, 8))
        XRD_StrokeTo(h, brush, kBlue, p.x, p.y, 0.9f, 0.016f);
    const State expected = Capture(h);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    // The log ends with the points, as if the application had stopped there.
    ExecSql(recording, "DELETE FROM EventDataInfo WHERE EventClass = 7");
    ASSERT_EQ(QueryFirstInt(recording, "SELECT EventClass FROM EventDataInfo ORDER BY EventIndex DESC LIMIT 1"), 5);
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "not live");
        TRContext* pb = OpenPlayback(Path(live ? "a.trdb" : "b.trdb"), recording);
        ASSERT_NE(pb, nullptr);
        PlayToEnd(pb, live);
        EXPECT_EQ(XRD_PB_PlayBackNextEvent(pb, live), -1);
        if (!live) {
            EXPECT_EQ(Compare(expected, Capture(pb)), "");
        }
        // Leaving playback ends the open stroke, so the target is a whole document.
        XRD_PB_EnterEdit(pb, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        XRD_PB_Close_Database(pb);
        const std::string target = Path(live ? "a.trdb" : "b.trdb");
        EXPECT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 10"),
                  QueryFirstInt(target, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 11"));
        TRContext* edited = OpenCanvas(target);
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(Compare(expected, Capture(edited)), "");
        XRD_CloseDatabase(edited);
    }
}

TEST_F(Playback, StrokePointsBehindMissingIndexesArePassedOverOrPainted)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    const int redEnd = XRD_GetEventIndex(h);
    // More points than the replay reads at once in live replay, so a replay that turns not live inside the
    // stroke reads the rest of its points on its own.
    std::vector<Point> zigzag;
    for (int i = 0; i < 1200; ++i)
        zigzag.push_back(Point{-150 + (i % 300), -120 + (i / 300) * 60 + (i % 2) * 5});
    Stroke(h, brush, zigzag, kBlue);
    const State expected = Capture(h);
    const int blueEnd = XRD_GetEventIndex(h);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    // The blue stroke's events (and the brush's end) spread apart: index i becomes redEnd + 3 (i - redEnd), so
    // indexes are missing before and between its points. A point of no stroke sits in the first gap.
    const std::string spread = std::to_string(redEnd);
    ExecSql(recording, "UPDATE EventDataInfo SET EventIndex = EventIndex + 1000000 WHERE EventIndex > " + spread);
    ExecSql(recording, "UPDATE EventDataInfo SET EventIndex = " + spread + " + 3 * (EventIndex - 1000000 - " + spread +
                           ") WHERE EventIndex > 1000000");
    const int lonePoint = redEnd + 1;
    ExecSql(recording, std::string(kInsertEvent) + "(" + std::to_string(lonePoint) +
                           ", 0, 5, 2, 0, 255, 300, 300, 1, 0.016, 0, 0, 0, '', '')");
    const int begin = redEnd + 3, end = redEnd + 3 * (blueEnd - redEnd), brushEnd = end + 3;
    ASSERT_EQ(QueryFirstInt(recording, "SELECT EventClass FROM EventDataInfo WHERE EventIndex = " +
                                           std::to_string(begin)), 10);
    ASSERT_EQ(QueryFirstInt(recording, "SELECT EventClass FROM EventDataInfo WHERE EventIndex = " +
                                           std::to_string(end)), 11);
    std::vector<int> points;
    for (int i = begin + 3; i < end; i += 3)
        points.push_back(i);

    // The indexes each call reports once the red stroke is replayed; live for the first `liveCalls` calls.
    auto replay = [&](const std::string& target, int liveCalls) {
        std::vector<int> reported;
        TRContext* pb = OpenPlayback(Path(target), recording);
        EXPECT_NE(pb, nullptr);
        if (!pb)
            return reported;
        int r = 0;
        while ((r = XRD_PB_PlayBackNextEvent(pb, liveCalls > 0)) != -1 && r < redEnd) {
        }
        EXPECT_EQ(r, redEnd);
        int calls = 0;
        while ((r = XRD_PB_PlayBackNextEvent(pb, calls < liveCalls ? 1 : 0)) != -1 && calls++ < 2000)
            reported.push_back(r);
        EXPECT_EQ(Compare(expected, Capture(pb)), "");
        XRD_PB_Close_Database(pb);
        return reported;
    };
    std::vector<int> live = {lonePoint, begin};
    live.insert(live.end(), points.begin(), points.end());
    live.insert(live.end(), {end, brushEnd});
    {
        SCOPED_TRACE("not live");
        // The stroke comes from its cells; its points up to the one before its end are passed over.
        EXPECT_EQ(replay("still.trdb", 0), std::vector<int>({lonePoint, end - 1, end, brushEnd}));
    }
    {
        SCOPED_TRACE("live");
        EXPECT_EQ(replay("live.trdb", 1 << 30), live);
    }
    {
        SCOPED_TRACE("live into the stroke, then not live");
        // A stroke begun live is painted to its end, point by point.
        EXPECT_EQ(replay("mixed.trdb", 4), live);
    }
}

TEST_F(Playback, RecordingThatDeletesItsOnlyLayer)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(XRD_Layer_Delete(h, 1, 0), 0);
    Stroke(h, brush, Line(0, -100, 0, 100, 8), kBlue);
    XRD_Layer_Clear(h, 1);
    XRD_Layer_Add(h, 0);
    Stroke(h, brush, Line(-50, -50, 50, 50, 8), kGreen);
    const State expected = Capture(h);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "not live");
        TRContext* pb = OpenPlayback(Path(live ? "a.trdb" : "b.trdb"), recording);
        ASSERT_NE(pb, nullptr);
        PlayToEnd(pb, live);
        EXPECT_EQ(Compare(expected, Capture(pb)), "");
        XRD_PB_Close_Database(pb);
    }
}

TEST_F(Playback, UnknownClassesAreSkipped)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    const State expected = Capture(h);
    const int last = XRD_GetEventIndex(h);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    std::string rows;
    int index = last;
    for (int eventClass : {0, 1, 2, 4, 9, 13, 16, 33, 45, 63, 81, 89, 91, 1000, -7}) {
        rows += (rows.empty() ? "" : ", ") + std::string("(") + std::to_string(++index) + ", 0, " +
                std::to_string(eventClass) + ", 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 'x', 'y')";
    }
    ExecSql(recording, kInsertEvent + rows);
    TRContext* pb = OpenPlayback(Path("target.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    PlayToEnd(pb, true);
    EXPECT_EQ(XRD_PB_GetMaxEventIndex(pb), index);
    EXPECT_EQ(Compare(expected, Capture(pb)), "");
    XRD_PB_Close_Database(pb);
}

TEST_F(Playback, PluginEventsGoToTheRegisteredPluginOrAreSkipped)
{
    const std::string recording = Path("recording.trdb");
    TRContext* h = OpenCanvas(recording);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(h, FakePlugins::Module(1), nullptr), 0);
    // The plug-in's action: its engine edit first, then its own event.
    const std::vector<unsigned char> picture = Picture(80, 80, 9);
    ASSERT_EQ(XRD_LayerPaint_ImportImageData(h, 1, const_cast<unsigned char*>(picture.data()), 80, 80, -40, -40), 0);
    myeventinfo event{};
    event.EventClass = 90;
    event.Para1 = 4.5f;
    event.FileName = "shape";
    event.FileNameFrom = "DrawGraphic";
    ASSERT_EQ(XRD_RecordEvent(h, &event), 0);
    const State expected = Capture(h);
    XRD_CloseDatabase(h);
    FakePlugins::ClearCalls();

    // Not registered: the engine's part replays as recorded, the plug-in event is passed over.
    TRContext* pb = OpenPlayback(Path("a.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(pb, FakePlugins::Module(2), nullptr), 0);
    PlayToEnd(pb, true);
    EXPECT_EQ(Compare(expected, Capture(pb)), "");
    EXPECT_TRUE(FakePlugins::CallsOf(PluginSlot::Play).empty());
    XRD_PB_Close_Database(pb);

    // Registered: its play slot gets the event and records it again (as the application's plug-ins do, having
    // made the action anew); the engine's part is not doubled.
    FakePlugins::hook = [](PluginSlot slot, tavrin::test::FakePluginContext& c, const myeventinfo* e) {
        if (slot != PluginSlot::Play || !e)
            return;
        myeventinfo again = *e;
        XRD_RecordEvent(static_cast<TRContext*>(c.handle), &again);
    };
    pb = OpenPlayback(Path("b.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(pb, FakePlugins::Module(1), nullptr), 0);
    PlayToEnd(pb, true);
    const auto plays = FakePlugins::CallsOf(PluginSlot::Play);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].event.FileNameFrom, "DrawGraphic");
    EXPECT_EQ(plays[0].event.FileName, "shape");
    EXPECT_EQ(plays[0].event.Para[0], 4.5f);
    int w = kSide, hh = kSide;
    std::vector<unsigned char> copy(size_t(kSide) * kSide * 4);
    EXPECT_EQ(XRD_Layer_CopyToImageBuf(pb, 1, copy.data(), &w, &hh), -1) << "the import was replayed as well";
    XRD_PB_Close_Database(pb);
    FakePlugins::hook = nullptr;

    // Registered, but its play refuses the event and records nothing: the recorded import is kept.
    FakePlugins::ClearCalls();
    pb = OpenPlayback(Path("c.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(XRD_RegisterPlugin(pb, FakePlugins::Module(1), nullptr), 0);
    PlayToEnd(pb, true);
    EXPECT_EQ(FakePlugins::CallsOf(PluginSlot::Play).size(), 1u);
    EXPECT_EQ(Compare(expected, Capture(pb)), "") << "a refused event lost its pixels";
    XRD_PB_Close_Database(pb);
}

TEST_F(Playback, HostileFieldsInEveryColumn)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    const State expected = Capture(h);
    int index = XRD_GetEventIndex(h);
    const int ownEnd = index;
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);

    const std::string nan = "(0.0/0.0)", inf = "9e999", big = "3e9";
    const std::string longText = "'" + std::string(100000, 'z') + "'";
    const std::vector<std::string> bad = {"NULL", nan, inf, "-" + inf, big, "-" + big, "1e30", "'text'",
                                          "X'00FF'", "-1", "2147483647", "-2147483648", "0.5"};
    std::vector<std::string> rows;
    auto add = [&](int eventClass, const std::string& stroke, const std::vector<std::string>& para,
                   const std::string& file, const std::string& from) {
        std::string row = "(" + std::to_string(++index) + ", 0, " + std::to_string(eventClass) + ", " + stroke;
        for (size_t i = 0; i < 9; ++i)
            row += ", " + (i < para.size() ? para[i] : std::string("0"));
        row += ", " + file + ", " + from + ")";
        rows.push_back(row);
    };
    const int classes[] = {3, 5, 6, 7, 8, 10, 11, 12, 14, 15, 30, 31, 32, 34, 35, 36, 37, 38, 40,
                           41, 42, 44, 60, 61, 62, 70, 80, 90, 10, 5, 5, 11};
    for (int eventClass : classes)
        for (const std::string& value : bad) {
            add(eventClass, value, std::vector<std::string>(9, value), value, value);
            add(eventClass, "5", {value, "1", "1", "1", "1", "1", "1", "1", "1"}, "'brush_1.bru'", "''");
            add(eventClass, "5", {"1", value, value, value, value, value, value, value, value}, longText, longText);
        }
    // A text column where a number belongs, an event class that is text, and texts that are not the forms.
    add(62, "1", {"1"}, "'Align=999999999999 LineW=nan Font=%s%s%n'", "'garbage'");
    add(70, "1", {"1"}, "'FiltersCount=99999999 1 Negative 0 0'", "''");
    add(3, "1", {"0"}, "'" + std::string(700, 'b') + "'", "''");
    rows.push_back("(" + std::to_string(++index) + ", 'x', 'y', 'z', 1, 1, 1, 1, 1, 1, 1, 1, 1, NULL, NULL)");
    std::string sql;
    for (size_t i = 0; i < rows.size(); i += 200) {
        sql = kInsertEvent;
        for (size_t k = i; k < std::min(rows.size(), i + 200); ++k)
            sql += (k == i ? "" : ", ") + rows[k];
        ExecSql(recording, sql);
    }
    // A wide gap of missing indexes, a stroke begin with its points far beyond it, and cells of no layer.
    ExecSql(recording, std::string(kInsertEvent) + "(2000000000, 0, 10, 77, 1, 0, 0, 0, 0, 0, 0, 0, 0, '', ''), "
                                                   "(2000000001, 0, 5, 77, 1, 255, 10, 10, 1, 1, 0, 0, 0, '', ''), "
                                                   "(2147483600, 0, 5, 77, 1, 255, 10, 10, 1, 1, 0, 0, 0, '', ''), "
                                                   "(3000000000, 0, 30, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, '', '')");
    ExecSql(recording, "INSERT INTO StrokesDataInfo (StrokeID, posX, posY, layerID, getData) VALUES "
                       "(77, 0, 0, 1, X'0102'), (77, 2147483647, -2147483648, 1, NULL)");

    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "not live");
        TRContext* pb = OpenPlayback(Path(live ? "a.trdb" : "b.trdb"), recording);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(XRD_PB_GetMaxEventIndex(pb), 2147483600);
        // The recording's own stroke first.
        while (XRD_GetEventIndex(pb) >= 0) {
            const int r = XRD_PB_PlayBackNextEvent(pb, live);
            ASSERT_NE(r, -1);
            if (r >= ownEnd)
                break;
        }
        EXPECT_EQ(Compare(expected, Capture(pb)), "");
        int calls = 0, previous = 0, r = 0;
        while ((r = XRD_PB_PlayBackNextEvent(pb, live)) != -1) {
            ASSERT_GT(r, previous);
            previous = r;
            ASSERT_LT(++calls, int(rows.size()) + 20) << "the replay does not end";
        }
        EXPECT_EQ(XRD_PB_PlayBackSeekTo(pb, 3), 3);
        XRD_PB_EnterEdit(pb, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        XRD_PB_Close_Database(pb);
    }
}

// A document whose backgrounds, ratios, texts and formats are set again and again, with strokes between them,
// on two text layers; its last background names a file that is gone.
TEST_F(Playback, SeeksPassOverWhatALaterEventReplacesAndLandWhereAFullReplayDoes)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    std::vector<std::string> papers;
    for (int i = 0; i < 3; ++i) {
        QImage image(40 + 10 * i, 30, QImage::Format_RGBA8888);
        image.fill(QColor(60 * i, 200 - 50 * i, 120));
        papers.push_back(Path("paper" + std::to_string(i) + ".png"));
        ASSERT_TRUE(image.save(QString::fromStdString(papers.back()), "PNG"));
    }
    int text = XRD_Layer_Add2(h, 1, 1);
    ASSERT_GT(text, 0);
    DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, text);
    std::vector<int> marks;
    for (int round = 0; round < 4; ++round) {
        XRD_SetBackground(h, papers[size_t(round) % papers.size()].c_str(), 0, round % 2);
        XRD_SetBackgroundRatio(h, 0.5f + 0.25f * float(round), 1);
        XRD_LayerText_SetText(h, text, ("words " + std::to_string(round)).c_str());
        format.Align = round % 3;
        format.FontColor = 0xFF000000u | unsigned(round * 40);
        XRD_LayerText_SetDrawingTextFormat(h, text, &format, 1);
        marks.push_back(XRD_GetEventIndex(h));
        if (round == 1) {
            // A second text layer takes the next texts: each keeps its own last one.
            text = XRD_Layer_Add2(h, 2, 1);
            ASSERT_GT(text, 0);
        }
        XRD_Layer_SetActive(h, 1);
        Stroke(h, brush, Line(-100, 30 * round, 100, 30 * round + 20, 8), round % 2 ? kBlue : kGreen);
        // Far off, so the replay moves its view to the stroke.
        Stroke(h, brush, Line(1500 + 400 * round, -900, 1700 + 400 * round, -800, 8), kRed);
        XRD_SetBackgroundRatio(h, 2.0f - 0.3f * float(round), 1);
        marks.push_back(XRD_GetEventIndex(h));
    }
    XRD_SetBackground(h, papers[1].c_str(), 0, 0);
    marks.push_back(XRD_GetEventIndex(h));
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    // The file of the last background went away: a replay keeps the one before it.
    ExecSql(recording, "UPDATE EventDataInfo SET FileName = '" + Path("gone.png") +
                           "' WHERE EventIndex = (SELECT MAX(EventIndex) FROM EventDataInfo WHERE EventClass = 12)");
    const int backgrounds = QueryFirstInt(recording, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 12");

    for (int mark : marks) {
        SCOPED_TRACE(mark);
        // The reference: every event replayed one by one, not live.
        TRContext* full = OpenPlayback(Path("full.trdb"), recording);
        ASSERT_NE(full, nullptr);
        while (XRD_GetEventIndex(full) >= 0) {
            const int r = XRD_PB_PlayBackNextEvent(full, 0);
            if (r == -1 || r >= mark)
                break;
        }
        const State expected = Capture(full);
        int view[4] = {};
        XRD_GetPos(full, &view[0], &view[1], &view[2], &view[3]);
        const std::vector<uint8_t> frame = Frame(full, true);
        XRD_PB_Close_Database(full);
        // From the start, and forward from a seek part-way.
        for (int from : {0, marks.front()}) {
            if (from >= mark)
                continue;
            SCOPED_TRACE(from);
            const std::string target = Path("seek.trdb");
            TRContext* pb = OpenPlayback(target, recording);
            ASSERT_NE(pb, nullptr);
            if (from > 0) {
                ASSERT_EQ(XRD_PB_PlayBackSeekTo(pb, from), from);
            }
            ASSERT_EQ(XRD_PB_PlayBackSeekTo(pb, mark), mark);
            int at[4] = {};
            XRD_GetPos(pb, &at[0], &at[1], &at[2], &at[3]);
            EXPECT_EQ(std::vector<int>(at, at + 4), std::vector<int>(view, view + 4)) << "the view";
            EXPECT_TRUE(Frame(pb, true) == frame) << "the frame";
            EXPECT_EQ(Compare(expected, Capture(pb)), "");
            XRD_PB_Close_Database(pb);
        }
    }
    // To the end the earlier backgrounds were passed over, and then replayed for the one that failed.
    TRContext* pb = OpenPlayback(Path("end.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(XRD_PB_PlayBackSeekTo(pb, marks.back()), marks.back());
    char name[XRD_TEXT_BUFFER_SIZE] = {};
    XRD_GetBackground(pb, name);
    EXPECT_EQ(std::string(name), papers[0]);
    int left = 0, top = 0, w = 0, hh = 0;
    XRD_GetPos(pb, &left, &top, &w, &hh);
    EXPECT_GT(left, 1000) << "the view did not follow the far strokes";
    XRD_PB_Close_Database(pb);
    EXPECT_EQ(QueryFirstInt(Path("end.trdb"), "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 12"),
              backgrounds - 1);
    // Without the failing one, a seek to just before it replays a single background.
    pb = OpenPlayback(Path("before.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(XRD_PB_PlayBackSeekTo(pb, marks[marks.size() - 2]), marks[marks.size() - 2]);
    XRD_PB_Close_Database(pb);
    EXPECT_EQ(QueryFirstInt(Path("before.trdb"), "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 12"), 1);
    EXPECT_EQ(QueryFirstInt(Path("before.trdb"), "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 61"), 2)
        << "the last text of each text layer";
}

TEST_F(Playback, ATextOverTheLimitIsSkippedAndTheReplayGoesOn)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    const int text = XRD_Layer_Add2(h, 1, 1);
    ASSERT_EQ(XRD_LayerText_SetText(h, text, "kept"), 0);
    ASSERT_EQ(XRD_LayerText_SetText(h, text, "too long"), 0);
    XRD_Layer_SetActive(h, 1);
    Stroke(h, brush, Line(-100, 50, 100, 50, 8), kBlue);
    ASSERT_EQ(XRD_LayerText_SetText(h, text, std::string(70000, 'x').c_str()), -1) << "over 64 KiB";
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    // The recorded long text, as a document from elsewhere may hold it.
    ExecSql(recording, "UPDATE EventDataInfo SET FileName = '" + std::string(70000, 'y') +
                           "' WHERE EventClass = 61 AND FileName = 'too long'");
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        TRContext* pb = OpenPlayback(Path("target" + std::to_string(way) + ".trdb"), recording);
        ASSERT_NE(pb, nullptr);
        if (way == 2)
            XRD_PB_PlayBackSeekTo(pb, 1 << 30);
        else
            PlayToEnd(pb, way == 1);
        char shown[256] = {};
        XRD_LayerText_GetText(pb, text, shown, sizeof shown - 1);
        EXPECT_EQ(std::string(shown), "kept");
        // The stroke after it was replayed.
        std::vector<unsigned char> pixels(size_t(4 * kSide) * 4 * kSide * 4);
        int w = 4 * kSide, hh = 4 * kSide;
        ASSERT_EQ(XRD_Layer_CopyToImageBuf(pb, 1, pixels.data(), &w, &hh), 0);
        EXPECT_GT(hh, 50) << "the blue stroke below the red line is missing";
        XRD_PB_Close_Database(pb);
    }
}

// A crash cut the last stroke off: its begin and points are in the log, its end and its cells are not.
TEST_F(Playback, AStrokeACrashCutOffIsReplayedAsTheReopenedDocumentShowsIt)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    Stroke(h, brush, Line(-80, -120, 60, 140, 6), kBlue);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    const int cut = QueryFirstInt(recording, "SELECT MAX(EventIndex) FROM EventDataInfo WHERE EventClass = 10");
    const int stroke = QueryFirstInt(recording, "SELECT StrokeID FROM EventDataInfo WHERE EventIndex = " +
                                                    std::to_string(cut));
    const int lastPoint = QueryFirstInt(recording, "SELECT MAX(EventIndex) FROM EventDataInfo WHERE EventClass = 5");
    ExecSql(recording, "DELETE FROM EventDataInfo WHERE EventIndex > " + std::to_string(lastPoint) + ";" +
                           "DELETE FROM StrokesDataInfo WHERE StrokeID = " + std::to_string(stroke));
    ASSERT_GT(QueryFirstInt(recording, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 5 AND EventIndex > " +
                                           std::to_string(cut)),
              3);
    TRContext* reopened = OpenCanvas(recording);
    ASSERT_NE(reopened, nullptr);
    const State expected = Capture(reopened);
    XRD_CloseDatabase(reopened);

    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "not live");
        TRContext* pb = OpenPlayback(Path(live ? "live.trdb" : "still.trdb"), recording);
        ASSERT_NE(pb, nullptr);
        PlayToEnd(pb, live);
        // Every frame from here on, the first ones included, shows what the reopened document shows there.
        int x = 0, y = 0, w = 0, hh = 0;
        XRD_GetPos(pb, &x, &y, &w, &hh);
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 3; ++i)
            frames.push_back(Frame(pb, false));
        TRContext* there = XRD_OpenDatabaseAndTable2(recording.c_str(), IgnoreRefresh, x, y, w, hh, kSide, kSide);
        ASSERT_NE(there, nullptr);
        XRD_StartRefreshing(there);
        const std::vector<uint8_t> shown = Frame(there, true);
        XRD_CloseDatabase(there);
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(frames[i] == shown) << "frame " << i;
        EXPECT_EQ(Compare(expected, Capture(pb)), "");
        XRD_PB_EnterEdit(pb, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        XRD_PB_Close_Database(pb);
        TRContext* edited = OpenCanvas(Path(live ? "live.trdb" : "still.trdb"));
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(Compare(expected, Capture(edited)), "");
        XRD_CloseDatabase(edited);
    }
}

TEST_F(Playback, SnapshotTablesOfAnotherLayoutAreCopiedAsWell)
{
    // The same recording with its snapshots in a table without row ids, and in one with a column of that
    // name that tells nothing about the rows: the strokes shown from their cells are the recorded ones.
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    Stroke(h, brush, Line(0, -100, 30, 120, 8), kBlue);
    const State expected = Capture(h);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    ASSERT_GT(QueryFirstInt(recording, "SELECT COUNT(*) FROM StrokesDataInfo"), 4);
    const std::string columns = "StrokeID INTEGER, posX INTEGER, posY INTEGER, layerID INTEGER, getData BLOB";
    const std::string key = "PRIMARY KEY(StrokeID, posX, posY)";
    const struct {
        const char* name;
        std::string create;
        std::string copy;
    } layouts[] = {
        {"no row ids", "CREATE TABLE Other (" + columns + ", " + key + ") WITHOUT ROWID",
         "INSERT INTO Other SELECT StrokeID, posX, posY, layerID, getData FROM StrokesDataInfo"},
        {"a column named rowid", "CREATE TABLE Other (" + columns + ", RowID INTEGER, " + key + ")",
         "INSERT INTO Other SELECT StrokeID, posX, posY, layerID, getData, 1 FROM StrokesDataInfo"},
    };
    int which = 0;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string copy = Path("copy-" + std::to_string(++which) + ".trdb");
        fs::copy_file(recording, copy, fs::copy_options::overwrite_existing);
        ExecSql(copy, layout.create);
        ExecSql(copy, layout.copy);
        ExecSql(copy, "DROP TABLE StrokesDataInfo");
        ExecSql(copy, "ALTER TABLE Other RENAME TO StrokesDataInfo");
        TRContext* pb = OpenPlayback(Path("target-" + std::to_string(which) + ".trdb"), copy);
        ASSERT_NE(pb, nullptr);
        PlayToEnd(pb, false);
        EXPECT_EQ(Compare(expected, Capture(pb)), "");
        XRD_PB_Close_Database(pb);
    }
}

TEST_F(Playback, ReadOnlyRecordingPlays)
{
    const std::string recording = Path("recording.trdb");
    auto [h, brush] = StartWithRedLine(recording);
    ASSERT_NE(h, nullptr);
    const State expected = Capture(h);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    const std::string dump = tavrin::test::DumpDatabase(recording);
    tavrin::test::ReadOnlyGuard guard(recording);
    if (!guard.Works())
        GTEST_SKIP() << "this system cannot make the file read-only";
    EXPECT_EQ(OpenCanvas(recording), nullptr) << "the editing canvas refuses it";
    TRContext* pb = OpenPlayback(Path("target.trdb"), recording);
    ASSERT_NE(pb, nullptr);
    PlayToEnd(pb, false);
    EXPECT_EQ(Compare(expected, Capture(pb)), "");
    XRD_PB_Close_Database(pb);
    guard.Release();
    EXPECT_EQ(tavrin::test::DumpDatabase(recording), dump);
}

}  // namespace

namespace {

// The rows a replay leaves in its target, without the times the events were written at.
std::string TargetRows(const std::string& path)
{
    std::string rows;
    for (const char* sql :
         {"SELECT StrokeID, posX, posY, layerID, length(getData), hex(substr(getData, 1, 8)), "
          "hex(substr(getData, 16377, 8)) FROM StrokesDataInfo ORDER BY StrokeID, posX, posY",
          "SELECT EventIndex, EventClass, StrokeID, Para1, Para2, Para3, Para4, FileName FROM EventDataInfo "
          "ORDER BY EventIndex",
          "SELECT * FROM Layer ORDER BY layerID"})
        for (const std::string& row : tavrin::test::QueryTextRows(path, sql))
            rows += row + "\n";
    return rows;
}

}  // namespace

TEST_F(Playback, WalksBackOverManyCellsLeaveTheTargetAsAReplayFromTheStartDoes)
{
    // Strokes of 16 KiB cells spread far apart, each shown from its cells; enough of them that the replay's
    // writes are still queued when the walk back begins, and the walk back once they are all in the file.
    const std::string recording = Path("recording.trdb");
    TRContext* made = OpenCanvas(recording);
    ASSERT_NE(made, nullptr);
    XRD_CloseDatabase(made);
    constexpr int kStrokes = 12, kCells = 1200;
    ExecSql(recording, "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < " +
                           std::to_string(kStrokes) +
                           "), base(b) AS (SELECT COALESCE(MAX(EventIndex), 0) FROM EventDataInfo) "
                           "INSERT INTO EventDataInfo (EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, "
                           "Para4, Para5, Para6, Para7, Para8, Para9, FileName, FileNameFrom) SELECT b + 2 * n + k, 0, "
                           "9 + k, n + 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, '', '' FROM s, base, (SELECT 1 AS k UNION ALL "
                           "SELECT 2)");
    ExecSql(recording, "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < " +
                           std::to_string(kCells) +
                           ") INSERT INTO StrokesDataInfo (StrokeID, posX, posY, layerID, getData) SELECT n / " +
                           std::to_string(kCells / kStrokes) +
                           " + 2, (n % 40) * 7 - 140, (n / 40) * 7 - 100, 1, randomblob(16384) FROM c");
    ASSERT_EQ(QueryFirstInt(recording, "SELECT COUNT(*) FROM StrokesDataInfo"), kCells);

    // The reference: one replay to the end, and the start as a new playback shows it.
    const std::string reference = Path("reference.trdb");
    TRContext* pb = OpenPlayback(reference, recording);
    ASSERT_NE(pb, nullptr);
    const State start = Capture(pb);
    const int last = XRD_PB_GetMaxEventIndex(pb);
    EXPECT_EQ(XRD_PB_PlayBackSeekTo(pb, last), last);
    const State end = Capture(pb);
    XRD_PB_Close_Database(pb);
    const std::string expected = TargetRows(reference);
    ASSERT_EQ(QueryFirstInt(reference, "SELECT COUNT(*) FROM StrokesDataInfo"), kCells);

    const struct {
        const char* name;
        bool playAgain;
        bool written;
    } walks[] = {
        {"seek to 0 with the cells queued", false, false},
        {"play again with the cells queued", true, false},
        {"seek to 0 once the cells are written", false, true},
        {"play again once the cells are written", true, true},
    };
    int which = 0;
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        const std::string target = Path("target-" + std::to_string(++which) + ".trdb");
        pb = OpenPlayback(target, recording);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(XRD_PB_PlayBackSeekTo(pb, last), last);
        if (walk.written) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (QueryFirstInt(target, "SELECT COUNT(*) FROM StrokesDataInfo") < kCells &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM StrokesDataInfo"), kCells);
        }
        if (walk.playAgain)
            EXPECT_GE(XRD_PB_PlayAgain(pb), 0);
        else
            EXPECT_GE(XRD_PB_PlayBackSeekTo(pb, 0), 0);
        EXPECT_EQ(Compare(start, Capture(pb)), "");
        EXPECT_EQ(XRD_GetFailedWriteCount(pb), 0);
        // Nothing of the first pass stays behind in the file or in what the target reads back.
        EXPECT_EQ(XRD_PB_PlayBackSeekTo(pb, last), last);
        EXPECT_EQ(Compare(end, Capture(pb)), "");
        XRD_PB_Close_Database(pb);
        EXPECT_EQ(TargetRows(target), expected);
    }
}
