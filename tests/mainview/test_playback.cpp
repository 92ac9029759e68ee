// Playback opened and left through the notifications and the shell's commands, and the text caret.
#include "MainViewFixture.h"

#include "PlayView.h"
#include "ZoomBar.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <thread>

using namespace cocos2d;
using namespace mainview_test;

namespace {

// Prepares a running main view with one horizontal stroke, from 500 to 600 at height 400. The
// tests rely on it twice: as something to replay, and as ink to measure on screen.
class Playback : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the main view would be started on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        start(1280, 800);
        // Listening begins before playback can be opened, so the tests see the very first state
        // report.
        for (const char* name : {"notificationSetPlayPauseState", "notificationPlayAgain"})
            listen(name);
        // Something to replay.
        m_main->toolBrush();
        m_host->touchBegin(500, 400);
        for (int x = 504; x <= 600; x += 4)
            m_host->touchMove(float(x), 400);
        m_host->touchEnd(600, 400);
        m_host->steps(3);
    }

    // Counts by type among the children and not through getPlayView, which can name only one view.
    // A second view, or one left attached after the pointer was cleared, shows up here.
    int playViews() const
    {
        int count = 0;
        CCObject* child = nullptr;
        CCARRAY_FOREACH(m_main->getChildren(), child)
        {
            count += dynamic_cast<PlayView*>(child) != nullptr;
        }
        return count;
    }

    void post(const char* name) { CCNotificationCenter::sharedNotificationCenter()->postNotification(name); }
};

} // namespace

TEST_F(Playback, PlayOpensOneViewOverTheCanvasAndASecondPlayOnlyRestartsIt)
{
    post("notificationPlay");
    ASSERT_NE(m_main->getPlayView(), nullptr);
    PlayView* view = m_main->getPlayView();
    EXPECT_EQ(playViews(), 1);
    // The draw order and the full window size together make the view cover the canvas.
    EXPECT_EQ(view->getZOrder(), 2);
    EXPECT_EQ(view->getPosition().x, 0.f);
    EXPECT_EQ(view->getPosition().y, 0.f);
    EXPECT_EQ(view->getContentSize().width, 1280.f);
    EXPECT_EQ(view->getContentSize().height, 800.f);
    EXPECT_TRUE(view->isOpen());
    // The payload 1 reports playing.
    EXPECT_EQ(heard("notificationSetPlayPauseState"), std::vector<std::string>{"1"});
    EXPECT_TRUE(heard("notificationPlayAgain").empty());

    post("notificationPlay");
    EXPECT_EQ(m_main->getPlayView(), view);
    EXPECT_EQ(playViews(), 1);
    EXPECT_EQ(heard("notificationPlayAgain").size(), 1u);
    // The recorded notifications accumulate, so two means one from opening and one from the
    // restart.
    EXPECT_EQ(heard("notificationSetPlayPauseState").size(), 2u) << "the restart reports playing again";
}

TEST_F(Playback, ThePlaybackCommandOpensItEntersTheStateAndExitEndsItWithItsPlugins)
{
    // The canvas view has created its own tools already, so the playback's share is measured as a
    // difference.
    const int created = shell().pluginCreates;
    m_main->toolPlay();
    ASSERT_NE(m_main->getPlayView(), nullptr);
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStatePlay);
    m_host->steps(5);
    const int onPlayback = shell().pluginCreates - created;
    EXPECT_EQ(onPlayback, 2) << "both tools run on the playback canvas";
    const int destroyed = shell().pluginDestroys;

    post("notificationPlayExit");
    EXPECT_EQ(m_main->getPlayView(), nullptr);
    EXPECT_EQ(playViews(), 0);
    // As many tools are destroyed as playback created, here two. Fewer would leave a tool holding
    // a canvas that is gone; more would mean the canvas view lost its own.
    EXPECT_EQ(shell().pluginDestroys - destroyed, onPlayback);
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u);
    post("notificationPlayExit");
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u) << "nothing to leave the second time";
}

TEST_F(Playback, LeavingThePlaybackStateThroughAToolClosesThePlayback)
{
    m_main->toolPlay();
    ASSERT_NE(m_main->getPlayView(), nullptr);
    // No exit notification is posted here: the change of state alone has to close the playback,
    // and the shell must still be told once.
    m_main->toolEraser();
    EXPECT_EQ(m_main->getPlayView(), nullptr);
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateEraser);
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u);
}

TEST_F(Playback, EditHandsTheReplayedDocumentToTheCanvasViewAndPicksTheBrush)
{
    m_main->toolPlay();
    ASSERT_NE(m_main->getPlayView(), nullptr);
    // Lets the replay run for a while before it is handed over, so Edit is tested in the middle of
    // a playback that has made progress.
    m_host->steps(40);
    const int destroyed = shell().pluginDestroys;
    post("notificationPlayEdit");
    EXPECT_EQ(m_main->getPlayView(), nullptr);
    EXPECT_GT(shell().pluginDestroys, destroyed) << "the playback's tools end on Edit too";
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateDraw);
    EXPECT_TRUE(toolPanel()->getBrushButton()->isHighlighted());
    ASSERT_FALSE(callsOf("setWindowTitle").empty());
    // The document handed over does not keep the name of the one that was open, so the window is
    // titled as an unsaved one.
    EXPECT_EQ(callsOf("setWindowTitle").back().text, "Untitled");
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u);
    EXPECT_STRNE(drawView()->getEditFilePath(), "");
    // Further frames run after the playback view is gone, which would expose a canvas view still
    // depending on something that view owned.
    m_host->steps(10);
    EXPECT_GE(drawView()->getLayerCount(), 1);
}

TEST_F(Playback, ANewDocumentClosesAnOpenPlaybackFirst)
{
    post("notificationPlay");
    ASSERT_NE(m_main->getPlayView(), nullptr);
    m_main->newImage();
    EXPECT_EQ(m_main->getPlayView(), nullptr);
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u);
}

TEST_F(Playback, DestroyingTheMainViewDuringAPlaybackEndsItToo)
{
    post("notificationPlay");
    ASSERT_NE(m_main->getPlayView(), nullptr);
    // Taken while both sets of tools are alive. Two modules on two canvases give the four that
    // must end.
    const int destroyed = shell().pluginDestroys;
    destroyMainView();
    EXPECT_GE(shell().pluginDestroys - destroyed, 4) << "the playback's and the canvas view's tools";
    // The notification centre outlives the view. An observer that was not removed would be called
    // on a deleted object by one of these posts.
    for (const char* name : {"notificationPlayAgain", "notificationPlayOrPause", "notificationPlay"})
        post(name);
    post("notificationPlaySpeedValue");
}

TEST_F(Playback, PlayAgainWithoutAPlaybackReachesNobody)
{
    post("notificationPlayAgain");
    EXPECT_EQ(m_main->getPlayView(), nullptr);
    EXPECT_TRUE(heard("notificationSetPlayPauseState").empty());
}

TEST_F(Playback, TheCaretBlinksOnceASecondAndASecondCaretReplacesTheFirst)
{
    m_main->addFocusOnCanvas(CCPoint(300, 200));
    m_main->addFocusOnCanvas(CCPoint(320, 240));
    int carets = 0;
    CCObject* child = nullptr;
    // The children are counted by tag because getChildByTag returns only the first match and would
    // hide a second caret.
    CCARRAY_FOREACH(m_main->getChildren(), child)
    {
        carets += static_cast<CCNode*>(child)->getTag() == kTagTextCaret;
    }
    EXPECT_EQ(carets, 1);
    CCNode* caret = m_main->getChildByTag(kTagTextCaret);
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->getPosition().x, 320.f);
    EXPECT_EQ(caret->getPosition().y, 240.f);
    CCPoint at;
    EXPECT_TRUE(m_main->getFocusOnCanvas(&at));
    EXPECT_EQ(at.y, 240.f);
    // A quarter of a second moves the samples away from the moment of the change. The later
    // samples, at 0.75 and 1.25 seconds, then fall in the middle of a phase and not on its edge.
    m_host->step(0.25);
    const bool first = caret->isVisible();
    m_host->step(0.5);
    EXPECT_NE(caret->isVisible(), first);
    m_host->step(0.5);
    EXPECT_EQ(caret->isVisible(), first) << "one blink a second";
    m_main->removeFocusOnCanvas();
    EXPECT_EQ(m_main->getChildByTag(kTagTextCaret), nullptr);
    // The output pointer may be null when only the answer is wanted.
    EXPECT_FALSE(m_main->getFocusOnCanvas(nullptr));
}

// Over the canvas the wheel zooms through the zoom bar's slider, shown or not: ten notches of 10 double the
// view, so the stroke is drawn twice as large; the slider holds the ratio within 0.2..8.
TEST_F(Playback, TheWheelOverTheCanvasZoomsThroughTheZoomBar)
{
    listen("notificationZoomValue");
    showFrame();
    // The painted box on screen, left of the docked panels.
    auto inkBox = [this] {
        // Reads the frame as four bytes per pixel and treats a first channel below 128 as ink.
        // Pixel x, y starts at byte (y * width + x) * 4.
        const std::vector<uint8_t> pixels = m_host->target().readPixels();
        const int width = m_host->width();
        // The limits start inside out, so the first dark pixel sets all four. Without any ink the
        // right edge stays at -1, below the left one, which the assertion after the first
        // measurement catches.
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        for (int y = 60; y < 740; ++y)
            for (int x = 60; x < 1060; ++x)
                if (pixels[(size_t(y) * size_t(width) + size_t(x)) * 4] < 128) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        return std::array<int, 4>{x0, x1, y0, y1};
    };
    const auto before = inkBox();
    ASSERT_GT(before[1], before[0]);
    ZoomBar* zoom = m_main->getZoomBar();
    ASSERT_EQ(zoom->getParent(), nullptr) << "the brush is the tool, so the zoom bar is not shown";
    // Ten notches add ten points each, taking 100 to 200, which is a ratio of 2.
    for (int notch = 0; notch < 10; ++notch)
        wheel(700.f, 400.f, 0.f, 10.f);
    EXPECT_NEAR(zoom->getZoomRatio(), 2.f, 1e-4);
    ASSERT_FALSE(heard("notificationZoomValue").empty());
    EXPECT_EQ(heard("notificationZoomValue").back(), "200");
    showFrame();
    const auto after = inkBox();
    const double widthRatio = double(after[1] - after[0]) / double(before[1] - before[0]);
    const double heightRatio = double(after[3] - after[2]) / double(before[3] - before[2]);
    EXPECT_NEAR(widthRatio, 2.0, 0.1);
    // The tolerance is wider than for the width because the stroke is thin: one pixel of rounding
    // is a much larger share of its height.
    EXPECT_NEAR(heightRatio, 2.0, 0.25) << "the stroke is twice as wide on screen";

    // Far more than needed to reach the upper end, so the ratio stops at 8 and the value sent is
    // the held 800, not the sum of the notches.
    for (int notch = 0; notch < 200; ++notch)
        wheel(700.f, 400.f, 0.f, 10.f);
    EXPECT_FLOAT_EQ(zoom->getZoomRatio(), 8.f);
    EXPECT_EQ(heard("notificationZoomValue").back(), "800");
    wheel(700.f, 400.f, 0.f, -10000.f);
    EXPECT_FLOAT_EQ(zoom->getZoomRatio(), 0.2f);
    EXPECT_EQ(heard("notificationZoomValue").back(), "20");
    // Payloads missing a key or of the wrong kind are ignored.
    const size_t posts = heard("notificationZoomValue").size();
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    centre->postNotification("notificationScrollWheel");
    centre->postNotification("notificationScrollWheel", CCInteger::create(4));
    // Lacks MousePositionY and WheelDeltaX, so the handler has to look for all the keys before it
    // uses any.
    CCDictionary* partial = CCDictionary::create();
    partial->setObject(CCFloat::create(700.f), "MousePositionX");
    partial->setObject(CCFloat::create(10.f), "WheelDeltaY");
    centre->postNotification("notificationScrollWheel", partial);
    // All four keys are present, but the last value is an integer object where a float object is
    // expected. Its type has to be checked before it is read as one.
    CCDictionary* mistyped = CCDictionary::create();
    mistyped->setObject(CCFloat::create(700.f), "MousePositionX");
    mistyped->setObject(CCFloat::create(400.f), "MousePositionY");
    mistyped->setObject(CCFloat::create(0.f), "WheelDeltaX");
    mistyped->setObject(CCInteger::create(10), "WheelDeltaY");
    centre->postNotification("notificationScrollWheel", mistyped);
    // The payload is well formed, but the delta is not finite. It must be dropped and not clamped
    // to 8, which would send another value.
    wheel(700.f, 400.f, 0.f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(heard("notificationZoomValue").size(), posts);
    EXPECT_FLOAT_EQ(zoom->getZoomRatio(), 0.2f);
}

// Each notch moves the zoom by exactly ten points, shown on the bar and sent to the canvas view: 30 notches down
// from 100 stop at 20, 30 up from there reach 320, and eighth-notches of a fine wheel add up to whole notches.
TEST_F(Playback, EveryWheelNotchShowsAndSendsTenPointsMore)
{
    listen("notificationZoomValue");
    ZoomBar* zoom = m_main->getZoomBar();
    // Checks one step in three places: the bar's number, its label and the last value sent to the
    // canvas view. They must agree, as rounding in only one of them would let the display drift
    // from the real zoom.
    auto expectZoom = [&](int percent, const std::string& step) {
        const std::string text = std::to_string(percent);
        EXPECT_EQ(zoom->getZoom(), percent) << step;
        EXPECT_EQ(std::string(zoom->getLabel()->getString()), text + "%") << step;
        ASSERT_FALSE(heard("notificationZoomValue").empty()) << step;
        EXPECT_EQ(heard("notificationZoomValue").back(), text) << step;
    };
    // The eighth notch reaches 20, and the remaining 22 stay there.
    for (int notch = 1; notch <= 30; ++notch) {
        wheel(700.f, 400.f, 0.f, -10.f);
        expectZoom(std::max(20, 100 - 10 * notch), "down " + std::to_string(notch));
    }
    // The first notch up gives 30 at once, so the notches spent against the lower end were not
    // saved up. The thirtieth gives 20 + 300 = 320.
    for (int notch = 1; notch <= 30; ++notch) {
        wheel(700.f, 400.f, 0.f, 10.f);
        expectZoom(20 + 10 * notch, "up " + std::to_string(notch));
    }
    // Sixteen steps of 1.25 make 20, which is two notches, and 320 becomes 340. Rounding each
    // small step separately would lose or gain points.
    for (int eighth = 1; eighth <= 16; ++eighth)
        wheel(700.f, 400.f, 0.f, 1.25f);
    expectZoom(340, "sixteen eighths");
}

// Leaving a playback shows the document as it was: the playback's canvas must not leave its pictures in the
// canvas view's display.
TEST_F(Playback, LeavingAPlaybackShowsTheDocumentAsBefore)
{
    showFrame();
    const std::vector<uint8_t> before = m_host->target().readPixels();
    // Counts the dark pixels in a strip of 101 by 21 around the stroke, so only that area of the
    // frame is compared.
    auto inked = [this](const std::vector<uint8_t>& pixels) {
        int count = 0;
        const int width = m_host->width();
        for (int y = 390; y <= 410; ++y)
            for (int x = 500; x <= 600; ++x)
                count += pixels[(size_t(y) * size_t(width) + size_t(x)) * 4] < 128;
        return count;
    };
    // Guards the comparison below: with no ink at the start, an empty canvas afterwards would
    // count as restored.
    ASSERT_GT(inked(before), 100) << "the stroke is drawn";
    for (const char* leave : {"notificationPlayExit", "tool"}) {
        SCOPED_TRACE(leave);
        m_main->toolPlay();
        ASSERT_NE(m_main->getPlayView(), nullptr);
        m_host->steps(5);
        if (std::string(leave) == "tool")
            m_main->toolBrush();
        else
            post(leave);
        ASSERT_EQ(m_main->getPlayView(), nullptr);
        // The fake tools last saw the playback's canvas, so wait for the canvas view's refresh by its frames.
        int now = -1;
        // Waits up to about two seconds of real time, in 100 rounds of 20 milliseconds. The start
        // value of -1 cannot equal a count, so at least one frame is read before the loop may
        // stop.
        for (int i = 0; i < 100 && now != inked(before); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            m_host->step();
            now = inked(m_host->target().readPixels());
        }
        EXPECT_EQ(now, inked(before));
    }
}
