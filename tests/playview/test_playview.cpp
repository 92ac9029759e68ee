// The playback view over the canvas view, as the main view holds it: a painting recorded through the canvas view
// (strokes, a layer, a move, a background, a filter, a text layer and a plug-in's paste) is replayed one event a
// frame on the host's manual clock into a new document; speeds, pause, play again, the hand-over to editing, the
// fit of large paintings, touches, recordings without events and copies that cannot be made.
#include "CanvasViewFixture.h"
#include "PlayView.h"

#include "../plugins/FakePlugin.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace canvasview_test;
using namespace cocos2d;
using tavrin::test::FakePluginContext;
using tavrin::test::FakePlugins;
using tavrin::test::PluginSlot;

namespace {

constexpr const char* kPasteName = "FakePaste";
constexpr int kPasteSide = 64;

std::vector<unsigned char> pastePicture()
{
    // Opaque orange, premultiplied.
    std::vector<unsigned char> rgba(size_t(kPasteSide) * kPasteSide * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 255;
        rgba[i + 1] = 128;
        rgba[i + 2] = 0;
        rgba[i + 3] = 255;
    }
    return rgba;
}

// The fake plug-in's action: the picture imported into a layer, then its own event naming the layer and place.
void pasteAction(TRContext* h, int layer, int left, int top)
{
    std::vector<unsigned char> picture = pastePicture();
    XRD_LayerPaint_ImportImageData(h, layer, picture.data(), kPasteSide, kPasteSide, left, top);
    myeventinfo event{};
    event.EventClass = 90;
    event.Para1 = float(layer);
    event.Para2 = float(left);
    event.Para3 = float(top);
    event.FileName = "paste";
    event.FileNameFrom = kPasteName;
    XRD_RecordEvent(h, &event);
    XRD_StartRefreshing(h);
}

std::vector<std::pair<float, float>> line(float x0, float y0, float x1, float y1, int points)
{
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < points; ++i) {
        const float t = float(i) / float(points - 1);
        out.emplace_back(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
    }
    return out;
}

// Pixels that differ between two frames of the same size.
int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
            ++count;
    return count;
}

std::vector<std::pair<int, int>> eventsOf(const std::string& path)
{
    std::vector<std::pair<int, int>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT EventIndex, EventClass FROM EventDataInfo ORDER BY EventIndex", -1, &statement,
                           nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

class PlayViewTest : public CanvasViewTest {
protected:
    void SetUp() override
    {
        ::setenv("TMPDIR", m_home.file("tmp").c_str(), 1);
        fs::create_directories(m_home.file("tmp"));
        FakePlugins::Reset();
        FakePlugins::SetName(0, kPasteName);
        CanvasViewTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* name : {"notificationPlayProgressValue", "notificationSetPlayPauseState"}) {
            Heard* heard = new Heard();
            m_heard[name] = heard;
            CCNotificationCenter::sharedNotificationCenter()->addObserver(heard, callfuncO_selector(Heard::heard),
                                                                         name, nullptr);
        }
        // The paste plug-in joins the main view's list; the view registers the list again.
        m_parent->modules.push_back(FakePlugins::Module(0));
        m_view->unRegistPlugin();
        m_view->registPlugin();
        FakePlugins::hook = [this](PluginSlot slot, FakePluginContext& c, const myeventinfo* event) {
            TRContext* h = static_cast<TRContext*>(c.handle);
            // Run by the canvas view (a window): one paste. The playback runs it without a window: nothing.
            if (slot == PluginSlot::Run && c.window)
                pasteAction(h, m_pasteLayer, -300, 100);
            if (slot == PluginSlot::Play && event)
                pasteAction(h, int(event->Para1), int(event->Para2), int(event->Para3));
        };
    }

    void TearDown() override
    {
        closePlay();
        FakePlugins::hook = nullptr;
        CanvasViewTest::TearDown();
        EXPECT_EQ(FakePlugins::LiveContexts(), 0) << "a plug-in was never unregistered";
        FakePlugins::DestroyLeftovers();
        FakePlugins::Reset();
        ::unsetenv("TMPDIR");
    }

    TRContext* viewCanvas() const { return m_viewCanvas; }

    // As the main view opens a playback: bounds of every layer, a view over the window at z 2.
    void openPlay()
    {
        m_viewCanvas = canvas();
        int x = 0, y = 0, w = 0, h = 0;
        m_view->getBoundsRect(&x, &y, &w, &h);
        openPlay(x, y, w, h);
    }
    void openPlay(int x, int y, int w, int h)
    {
        m_viewCanvas = canvas();
        m_play = new PlayView(m_view, x, y, w, h);
        m_play->setPosition(CCPoint(0, 0));
        m_play->setContentSize(CCDirector::sharedDirector()->getVisibleSize());
        m_parent->addChild(m_play, 2);
        // The fixture's own module was made on the playback canvas too; the canvas view's is wanted.
        fakePlugin().canvas = m_viewCanvas;
    }
    // As the main view leaves a playback.
    void closePlay()
    {
        if (!m_play)
            return;
        m_play->unRegistPlugin();
        m_play->removeFromParentAndCleanup(true);
        m_play->release();
        m_play = nullptr;
    }

    // The painting, all through the view: three strokes, a layer, a move, a background, a filter, a text layer and
    // the plug-in's paste on the first layer.
    void record()
    {
        m_viewCanvas = canvas();
        m_view->setBrushProperty(8, 0.0f);
        drag(line(150, 420, 600, 380, 40));
        drag(line(250, 180, 500, 340, 30));
        m_pasteLayer = XRD_Layer_GetActive(viewCanvas());
        m_view->addLayer();
        drag(line(200, 250, 650, 210, 30));
        m_view->setTavrinState(kTavrinStateLayerPos);
        drag({{420, 230}, {430, 220}, {440, 210}});
        m_view->setTavrinState(kTavrinStateDraw);
        ASSERT_EQ(m_view->setBackgroundImage("bg_kraft.png", true, true), 0);
        // The filter tool on the new layer, then the text tool's tap and typing.
        m_view->setTavrinState(kTavrinStateImage);
        m_view->layerChangeFilter("MonoChrome");
        ASSERT_EQ(XRD_Layer_GetImageFiltersCount(viewCanvas(), XRD_Layer_GetActive(viewCanvas())), 1);
        m_view->setTavrinState(kTavrinStateText);
        m_host->tap(560, 130);
        m_view->setLayerText(CCString::create("Tavrin"));
        ASSERT_EQ(XRD_Layer_GetType(viewCanvas(), XRD_Layer_GetActive(viewCanvas())), 1);
        m_view->setTavrinState(kTavrinStateDraw);
        m_view->setCurPluginName(kPasteName);
        m_view->setTavrinState(kTavrinStatePlugin);
        m_view->setTavrinState(kTavrinStateDraw);
        XRD_StartRefreshing(viewCanvas());
        m_recorded = frame();
        m_lastEvent = XRD_GetEventIndex(viewCanvas());
    }

    // A frame drawn once every refresh is in; replays an event unless the playback is paused or finished.
    std::vector<uint8_t> frame()
    {
        XRD_WaitRefreshed2(m_play && m_play->getHandle() ? m_play->getHandle() : viewCanvas());
        m_host->step();
        if (m_play && m_play->getHandle())
            XRD_WaitRefreshed2(m_play->getHandle());
        m_host->step();
        return m_host->target().readPixels();
    }

    void post(const char* name, CCObject* payload = nullptr)
    {
        CCNotificationCenter::sharedNotificationCenter()->postNotification(name, payload);
    }
    const std::vector<std::string>& progress() { return posts("notificationPlayProgressValue"); }

    // Frames until the playback has replayed the event at index, at most limit frames.
    void playTo(int index, int limit = 1000)
    {
        for (int i = 0; i < limit && m_play->getCurrentEventIndex() < index && m_play->getProgress() < 1.0f; ++i)
            m_host->step();
        ASSERT_EQ(m_play->getCurrentEventIndex(), index);
    }

    void playToEnd()
    {
        for (int i = 0; i < 2000 && m_play->getProgress() < 1.0f; ++i)
            m_host->step();
        ASSERT_EQ(m_play->getProgress(), 1.0f);
    }

    TRContext* m_viewCanvas = nullptr;
    PlayView* m_play = nullptr;
    std::vector<uint8_t> m_recorded;
    int m_lastEvent = 0;
    int m_pasteLayer = 1;
};

TEST_F(PlayViewTest, ReplaysOneEventAFrameToTheRecordedPicture)
{
    record();
    ASSERT_GT(m_lastEvent, 100);
    openPlay();
    ASSERT_TRUE(m_play->isOpen());
    EXPECT_EQ(m_play->getLastEventIndex(), m_lastEvent);
    EXPECT_TRUE(fs::exists(m_play->getRecordedCopyPath()));
    EXPECT_NE(m_play->getRecordedCopyPath(), m_play->getOutputPath());
    EXPECT_EQ(m_play->getRecordedCopyPath().rfind(m_home.file("tmp"), 0), 0u) << m_play->getRecordedCopyPath();
    // The plug-ins are registered and running on the playback canvas before the first event.
    const auto creates = FakePlugins::CallsOf(PluginSlot::Create);
    ASSERT_FALSE(creates.empty());
    const int playbackSerial = creates.back().serial;
    ASSERT_FALSE(FakePlugins::Calls().empty());
    EXPECT_EQ(FakePlugins::Calls().back().slot, PluginSlot::Run);
    EXPECT_EQ(FakePlugins::Calls().back().serial, playbackSerial);
    EXPECT_EQ(m_play->getCurrentEventIndex(), 0);

    m_view->setVisible(false);
    clearPosts();
    int previous = 0;
    for (int frameNo = 0; frameNo <= m_lastEvent + 2 && m_play->getProgress() < 1.0f; ++frameNo) {
        const size_t before = progress().size();
        m_host->step();
        ASSERT_EQ(progress().size(), before + 1) << "frame " << frameNo;
        const int index = m_play->getCurrentEventIndex();
        ASSERT_GT(index, previous);
        previous = index;
        const int expected = int(100LL * index / m_lastEvent);
        EXPECT_EQ(progress().back(), std::to_string(expected)) << index;
        if (index < m_lastEvent)
            EXPECT_NE(progress().back(), "100");
    }
    EXPECT_EQ(m_play->getCurrentEventIndex(), m_lastEvent);
    EXPECT_EQ(progress().back(), "100");
    const size_t posted = progress().size();
    m_host->steps(10);
    EXPECT_EQ(progress().size(), posted) << "the finished playback went on";
    EXPECT_EQ(m_play->getCurrentEventIndex(), m_lastEvent);

    // The plug-in pasted again through its play slot; the output holds its event.
    const auto plays = FakePlugins::CallsOf(PluginSlot::Play);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].serial, playbackSerial);
    EXPECT_EQ(plays[0].event.FileNameFrom, kPasteName);
    const std::string outputCopy = m_home.file("output-copy.trdb");
    ASSERT_EQ(XRD_SaveDocumentCopy(m_play->getHandle(), outputCopy.c_str()), 0);
    int pluginEvents = 0;
    for (const auto& [index, eventClass] : eventsOf(outputCopy))
        pluginEvents += eventClass == 90;
    EXPECT_EQ(pluginEvents, 1);

    const std::vector<uint8_t> final = frame();
    EXPECT_EQ(differing(final, m_recorded), 0);
    // The pasted square is in it: (-300, 100) .. (-236, 164) in canvas pixels.
    EXPECT_EQ(m_host->pixel(400 - 300 + 32, 300 - 100 - 32), tavrin::test::rgba(255, 128, 0, 255));
}

TEST_F(PlayViewTest, SpeedsReplayByTheFrameTimeTheyHaveSummed)
{
    record();
    openPlay();
    m_view->setVisible(false);
    struct Row {
        int speed;
        int expected;  // events over 60 frames; 0: by the summed frame time
    };
    for (const Row& row : {Row{32, 60}, Row{16, 60}, Row{8, 60}, Row{4, 30}, Row{2, 0}, Row{1, 0}}) {
        SCOPED_TRACE(row.speed);
        post("notificationPlayAgain");
        post("notificationPlaySpeedValue", CCInteger::create(row.speed));
        EXPECT_EQ(m_play->getSpeed(), row.speed);
        EXPECT_FLOAT_EQ(m_play->getTickInterval(), float(0.2 / row.speed));
        clearPosts();
        const double interval = 0.2 / row.speed, frameTime = 1.0 / 30.0;
        double summed = 0;
        int events = 0;
        for (int f = 0; f < 60; ++f) {
            const size_t before = progress().size();
            m_host->step();
            summed += frameTime;
            if (progress().size() == before)
                continue;
            ++events;
            // Called once the frame times since the last call reach the interval, never a frame later.
            EXPECT_GE(summed, interval - 1e-6) << "frame " << f;
            EXPECT_LT(summed, interval + frameTime - 1e-6) << "frame " << f;
            summed = 0;
        }
        if (row.expected)
            EXPECT_EQ(events, row.expected);
        else
            EXPECT_GE(events, int(2.0 / (interval + frameTime)));
        EXPECT_GE(m_play->getCurrentEventIndex(), events);
    }
}

TEST_F(PlayViewTest, PauseKeepsTheIndexAndASpeedChangeWaitsForTheResume)
{
    record();
    openPlay();
    m_host->steps(5);
    const int index = m_play->getCurrentEventIndex();
    ASSERT_GE(index, 5);
    post("notificationPlayOrPause");
    EXPECT_TRUE(m_play->isPaused());
    clearPosts();
    m_host->steps(10);
    post("notificationPlaySpeedValue", CCInteger::create(4));
    m_host->steps(10);
    EXPECT_TRUE(progress().empty());
    EXPECT_EQ(m_play->getCurrentEventIndex(), index);
    post("notificationPlayOrPause");
    m_host->steps(4);
    // Speed 4: one event every second frame, going on from the kept index.
    EXPECT_EQ(m_play->getCurrentEventIndex(), index + 2);
    ASSERT_EQ(progress().size(), 2u);
    EXPECT_EQ(progress()[0], std::to_string(100 * (index + 1) / m_lastEvent));
}

TEST_F(PlayViewTest, PlayAgainWhilePausedStartsOverFromAnEmptyOutput)
{
    record();
    openPlay();
    m_view->setVisible(false);
    m_host->step();
    const std::vector<uint8_t> firstFrame = m_host->target().readPixels();
    post("notificationPlaySpeedValue", CCInteger::create(16));
    playTo(40);
    post("notificationPlayOrPause");
    const std::string oldOutput = m_play->getOutputPath();
    const std::string copy = m_play->getRecordedCopyPath();
    const std::vector<uint8_t> paused = frame();
    EXPECT_GT(differing(paused, firstFrame), 0);
    clearPosts();
    FakePlugins::ClearCalls();

    post("notificationPlayAgain");
    EXPECT_EQ(posts("notificationSetPlayPauseState"), (std::vector<std::string>{"1"}));
    EXPECT_FALSE(fs::exists(oldOutput));
    EXPECT_TRUE(fs::exists(m_play->getOutputPath()));
    EXPECT_EQ(m_play->getRecordedCopyPath(), copy);
    EXPECT_FALSE(m_play->isPaused());
    EXPECT_EQ(m_play->getCurrentEventIndex(), 0);
    EXPECT_EQ(m_play->getSpeed(), 16);
    // The old registration stopped and went before the new one was made and run.
    std::vector<PluginSlot> slots;
    for (const auto& call : FakePlugins::Calls())
        slots.push_back(call.slot);
    EXPECT_EQ(slots, (std::vector<PluginSlot>{PluginSlot::Stop, PluginSlot::Destroy, PluginSlot::Create,
                                              PluginSlot::Run}));
    m_host->step();
    EXPECT_EQ(differing(m_host->target().readPixels(), firstFrame), 0) << "the old output shows";
    playToEnd();
    EXPECT_EQ(differing(frame(), m_recorded), 0);
}

TEST_F(PlayViewTest, EditInsideAStrokeHandsTheReplayedPictureToTheCanvasView)
{
    record();
    // The third stroke's begin and a point in its middle, as recorded.
    std::vector<std::pair<int, int>> events;
    {
        const std::string copy = m_home.file("recording.trdb");
        ASSERT_EQ(m_view->saveDocumentCopy(copy.c_str()), 0);
        events = eventsOf(copy);
    }
    std::vector<int> begins;
    for (const auto& [index, eventClass] : events)
        if (eventClass == 10)
            begins.push_back(index);
    ASSERT_GE(begins.size(), 3u);
    const int begin = begins[2];
    const int middle = begin + 6;

    openPlay();
    m_view->setVisible(false);
    playTo(begin - 1);
    post("notificationPlayOrPause");
    const std::vector<uint8_t> beforeStroke = frame();
    post("notificationPlayOrPause");
    playTo(middle);
    post("notificationPlayOrPause");
    const std::vector<uint8_t> pausedFrame = frame();
    ASSERT_GT(differing(pausedFrame, beforeStroke), 0);

    // As the main view edits from here.
    const char* path = nullptr;
    XR_RECT rect{};
    BRUSH_INFO brush{};
    m_play->playEdit(&path, &rect, &brush);
    ASSERT_NE(path, nullptr);
    const std::string output = path;
    EXPECT_EQ(output, m_play->getOutputPath());
    EXPECT_FALSE(m_play->isOpen());
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.width, rect.height}),
              (std::vector<int>{-1024, -1024, 2048, 2048}));
    EXPECT_STREQ(brush.szBrushName, "brush_1.bru");
    m_view->playEdit(output.c_str(), &rect);
    closePlay();
    EXPECT_TRUE(fs::exists(output)) << "the output handed over went with the playback view";
    m_view->setVisible(true);
    m_host->step(0.5);
    m_host->step(0.6);
    m_viewCanvas = canvas();
    EXPECT_EQ(differing(frame(), pausedFrame), 0);

    // A new stroke paints; undo takes it away, then the stroke the replay left open.
    drag(line(100, 500, 700, 520, 10));
    const std::vector<uint8_t> painted = frame();
    EXPECT_GT(differing(painted, pausedFrame), 0);
    m_view->onUndo();
    EXPECT_EQ(differing(frame(), pausedFrame), 0);
    m_view->onUndo();
    EXPECT_EQ(differing(frame(), beforeStroke), 0);
}

TEST_F(PlayViewTest, TemporaryDocumentsGoWithTheView)
{
    record();
    openPlay();
    m_host->steps(3);
    const std::string copy = m_play->getRecordedCopyPath();
    const std::string output = m_play->getOutputPath();
    ASSERT_TRUE(fs::exists(copy));
    ASSERT_TRUE(fs::exists(output));
    closePlay();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(PlayViewTest, SpeedsOutOfRangeAndMissingPayloadsAreIgnored)
{
    record();
    openPlay();
    post("notificationPlaySpeedValue", CCInteger::create(8));
    for (CCObject* payload : {static_cast<CCObject*>(nullptr), static_cast<CCObject*>(CCInteger::create(0)),
                              static_cast<CCObject*>(CCInteger::create(-4)),
                              static_cast<CCObject*>(CCInteger::create(64)),
                              static_cast<CCObject*>(CCString::create("16"))}) {
        post("notificationPlaySpeedValue", payload);
        EXPECT_EQ(m_play->getSpeed(), 8);
        EXPECT_FLOAT_EQ(m_play->getTickInterval(), 0.025f);
    }
    clearPosts();
    m_host->steps(3);
    EXPECT_EQ(progress().size(), 3u);
}

TEST_F(PlayViewTest, ARecordingWithoutEventsToPlayShowsItsEndOnceAndIdles)
{
    drag(line(300, 300, 500, 300, 8));
    const std::string painted = m_home.file("painted.trdb");
    ASSERT_EQ(m_view->saveDocumentCopy(painted.c_str()), 0);
    struct Row {
        const char* what;
        const char* sql;
    };
    // Without events the highest index is 0; with the first layer's alone the replay starts at its end.
    for (const Row& row : {Row{"no events", "DELETE FROM EventDataInfo"},
                           Row{"the first layer only", "DELETE FROM EventDataInfo WHERE EventIndex > 1"}}) {
        SCOPED_TRACE(row.what);
        const std::string document = m_home.file(std::string(row.what) + ".trdb");
        fs::copy_file(painted, document);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(document.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, row.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_EQ(m_view->openImage(document.c_str()), 0);
        openPlay();
        ASSERT_TRUE(m_play->isOpen());
        clearPosts();
        m_host->steps(20);
        EXPECT_EQ(progress(), (std::vector<std::string>{"100"}));
        EXPECT_EQ(m_play->getProgress(), 1.0f);
        closePlay();
    }
}

TEST_F(PlayViewTest, ACopyThatCannotBeMadeWarnsAndOpensNothing)
{
    for (const char* what : {"no temporary folder", "no document"}) {
        SCOPED_TRACE(what);
        if (std::string(what) == "no temporary folder") {
            // Files where both temporary folders would be.
            fs::remove_all(m_home.file("tmp"));
            std::ofstream(m_home.file("tmp")) << "in the way";
            fs::remove_all(m_cache + "/Tavrin/tmp");
            std::ofstream(m_cache + "/Tavrin/tmp") << "in the way";
        } else {
            fs::remove_all(m_cache + "/Tavrin");
            std::ofstream(m_cache + "/Tavrin") << "in the way";
            m_view->newImage();
        }
        const size_t shown = messages().size();
        FakePlugins::ClearCalls();
        openPlay(0, 0, 100, 100);
        EXPECT_FALSE(m_play->isOpen());
        EXPECT_EQ(messages().size(), shown + 1);
        EXPECT_TRUE(FakePlugins::CallsOf(PluginSlot::Create).empty());
        m_host->steps(3);
        closePlay();
    }
}

// A control of a bar: claims the presses inside its rectangle (node space) at the playback view's priority.
class PressRecorder : public CCLayer {
public:
    explicit PressRecorder(CCRect area) : m_area(area)
    {
        setTouchMode(kCCTouchesOneByOne);
        setTouchPriority(-10);
        setTouchEnabled(true);
    }
    bool ccTouchBegan(CCTouch* touch, CCEvent*) override
    {
        if (!m_area.containsPoint(convertTouchToNodeSpace(touch)))
            return false;
        ++presses;
        return true;
    }
    int presses = 0;

private:
    CCRect m_area;
};

TEST_F(PlayViewTest, PressesGoToNothingBelowButToAControlAttachedLater)
{
    auto* earlier = new PressRecorder(CCRect(0, 0, 800, 600));
    m_parent->addChild(earlier, 1);
    earlier->release();
    openPlay();
    auto* button = new PressRecorder(CCRect(700, 550, 40, 40));
    m_parent->addChild(button, 3);
    button->release();
    m_host->step();
    const size_t events = documentEvents().size();

    drag({{710, 560}, {712, 562}, {714, 564}});
    EXPECT_EQ(button->presses, 1);
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{400, 300}, {5, 5}, {795, 595}, {690, 560}})
        drag({{x, y}, {x - 3, y - 3}, {x - 6, y - 6}});
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(earlier->presses, 0);
    EXPECT_EQ(documentEvents().size(), events) << "a press reached the canvas view";

    // Once the playback is gone the same drag paints and the earlier handler is reached again.
    closePlay();
    m_host->step();
    earlier->removeFromParentAndCleanup(true);
    drag({{400, 300}, {420, 310}, {440, 320}});
    EXPECT_GT(documentEvents().size(), events);
}

class PlayViewFit : public PlayViewTest {
protected:
    std::pair<int, int> hostSize() const override { return {1200, 800}; }
};

TEST_F(PlayViewFit, PaintingsLargerThanTheWindowAreFittedInASquareAroundTheirCentre)
{
    struct Row {
        XR_RECT bounds;
        XR_RECT view;
    };
    const Row rows[] = {
        {{-1000, -600, 2000, 1200}, {-1707, -1707, 3414, 3414}},  // wider: by width
        {{-300, -900, 600, 1800}, {-2304, -2304, 4608, 4608}},    // taller: by height
        {{0, 0, 1800, 1200}, {-636, -936, 3072, 3072}},           // the window's shape: by height
        {{100, 50, 300, 200}, {-1024, -1024, 2048, 2048}},        // fits: one to one on the canvas origin
        {{-1100, 300, 1200, 800}, {-1024, -1024, 2048, 2048}},    // the window's size exactly
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.bounds.left) + "," + std::to_string(row.bounds.top));
        openPlay(row.bounds.left, row.bounds.top, row.bounds.width, row.bounds.height);
        ASSERT_TRUE(m_play->isOpen());
        int x = 0, y = 0, w = 0, h = 0;
        XRD_GetPos(m_play->getHandle(), &x, &y, &w, &h);
        EXPECT_EQ((std::vector<int>{x, y, w, h}),
                  (std::vector<int>{row.view.left, row.view.top, row.view.width, row.view.height}));
        closePlay();
    }
}

TEST_F(PlayViewTest, PlaybackFramesShowWhatAFullDrawShows)
{
    record();
    openPlay();
    // At points through the playback, paused and settled, the frames drawn over each other hold what a full
    // draw of the same scene gives.
    for (int stop = 0; stop < 6 && m_play->getProgress() < 1.0f; ++stop) {
        m_host->steps(3 + 7 * stop);
        post("notificationPlayOrPause");
        ASSERT_TRUE(m_play->isPaused());
        for (int i = 0; i < 50 && CCDirector::sharedDirector()->needsRedraw(); ++i)
            m_host->step();
        const std::vector<uint8_t> drawn = m_host->pixels();
        EXPECT_EQ(differing(drawn, m_host->fullRedraw()), 0) << "at event " << m_play->getCurrentEventIndex();
        post("notificationPlayOrPause");
    }
    // Each replayed event draws a frame.
    const unsigned before = CCDirector::sharedDirector()->getDrawnFrames();
    m_host->steps(5);
    EXPECT_GE(CCDirector::sharedDirector()->getDrawnFrames(), before + 5);
}

} // namespace

TEST_F(PlayViewFit, HostileBoundsGiveASquareInsideIntAroundTheirCentre)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kLimit = 1000000000;  // the canvas view's bound for positions and sizes
    struct Row {
        const char* what;
        XR_RECT bounds;
        bool fitted;  // false: too small to be fitted, the view stays one to one
    };
    const Row rows[] = {
        {"the largest square", {0, 0, kMax, kMax}, true},
        {"the largest width", {kMin, 0, kMax, 10}, true},
        {"the largest height", {0, kMin, 10, kMax}, true},
        {"far out and large", {kMax - 10, kMax - 10, kMax, kMax}, true},
        {"negative sizes", {0, 0, kMin, kMin}, false},
        {"no width", {0, 0, 0, kMax}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        openPlay(row.bounds.left, row.bounds.top, row.bounds.width, row.bounds.height);
        ASSERT_TRUE(m_play->isOpen());
        int x = 0, y = 0, w = 0, h = 0;
        XRD_GetPos(m_play->getHandle(), &x, &y, &w, &h);
        if (!row.fitted) {
            EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{-1024, -1024, 2048, 2048}));
        } else {
            EXPECT_EQ(w, kLimit);
            EXPECT_EQ(h, kLimit);
            EXPECT_GE(x, -kLimit);
            EXPECT_LE(x, kLimit);
            EXPECT_GE(y, -kLimit);
            EXPECT_LE(y, kLimit);
            // Where the range allows it, the square stands around the painting's centre.
            const double cx = double(row.bounds.left) + double(row.bounds.width) / 2;
            const double cy = double(row.bounds.top) + double(row.bounds.height) / 2;
            if (std::fabs(cx) + kLimit / 2 < kLimit) {
                EXPECT_NEAR(double(x) + kLimit / 2, cx, 256);
            }
            if (std::fabs(cy) + kLimit / 2 < kLimit) {
                EXPECT_NEAR(double(y) + kLimit / 2, cy, 256);
            }
        }
        closePlay();
    }
}
