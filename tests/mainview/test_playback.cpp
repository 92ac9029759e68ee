// Playback opened and left through the notifications and the shell's commands, and the text caret.
#include "MainViewFixture.h"

#include "PlayView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace cocos2d;
using namespace mainview_test;

namespace {

class Playback : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        if (HasFatalFailure())
            return;
        start(1280, 800);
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
    EXPECT_EQ(view->getZOrder(), 2);
    EXPECT_EQ(view->getPosition().x, 0.f);
    EXPECT_EQ(view->getPosition().y, 0.f);
    EXPECT_EQ(view->getContentSize().width, 1280.f);
    EXPECT_EQ(view->getContentSize().height, 800.f);
    EXPECT_TRUE(view->isOpen());
    EXPECT_EQ(heard("notificationSetPlayPauseState"), std::vector<std::string>{"1"});
    EXPECT_TRUE(heard("notificationPlayAgain").empty());

    post("notificationPlay");
    EXPECT_EQ(m_main->getPlayView(), view);
    EXPECT_EQ(playViews(), 1);
    EXPECT_EQ(heard("notificationPlayAgain").size(), 1u);
    EXPECT_EQ(heard("notificationSetPlayPauseState").size(), 2u) << "the restart reports playing again";
}

TEST_F(Playback, ThePlaybackCommandOpensItEntersTheStateAndExitEndsItWithItsPlugins)
{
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
    EXPECT_EQ(shell().pluginDestroys - destroyed, onPlayback);
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u);
    post("notificationPlayExit");
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u) << "nothing to leave the second time";
}

TEST_F(Playback, LeavingThePlaybackStateThroughAToolClosesThePlayback)
{
    m_main->toolPlay();
    ASSERT_NE(m_main->getPlayView(), nullptr);
    m_main->toolEraser();
    EXPECT_EQ(m_main->getPlayView(), nullptr);
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateEraser);
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u);
}

TEST_F(Playback, EditHandsTheReplayedDocumentToTheCanvasViewAndPicksTheBrush)
{
    m_main->toolPlay();
    ASSERT_NE(m_main->getPlayView(), nullptr);
    m_host->steps(40);
    const int destroyed = shell().pluginDestroys;
    post("notificationPlayEdit");
    EXPECT_EQ(m_main->getPlayView(), nullptr);
    EXPECT_GT(shell().pluginDestroys, destroyed) << "the playback's tools end on Edit too";
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateDraw);
    EXPECT_TRUE(toolPanel()->getBrushButton()->isHighlighted());
    ASSERT_FALSE(callsOf("setWindowTitle").empty());
    EXPECT_EQ(callsOf("setWindowTitle").back().text, "Untitled");
    EXPECT_EQ(callsOf("exitFromPlayState").size(), 1u);
    EXPECT_STRNE(drawView()->getEditFilePath(), "");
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
    const int destroyed = shell().pluginDestroys;
    destroyMainView();
    EXPECT_GE(shell().pluginDestroys - destroyed, 4) << "the playback's and the canvas view's tools";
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
    m_host->step(0.25);
    const bool first = caret->isVisible();
    m_host->step(0.5);
    EXPECT_NE(caret->isVisible(), first);
    m_host->step(0.5);
    EXPECT_EQ(caret->isVisible(), first) << "one blink a second";
    m_main->removeFocusOnCanvas();
    EXPECT_EQ(m_main->getChildByTag(kTagTextCaret), nullptr);
    EXPECT_FALSE(m_main->getFocusOnCanvas(nullptr));
}

TEST_F(Playback, TheWheelOverTheCanvasZoomsRowNotYetBuilt)
{
    GTEST_SKIP() << "the zoom bar's ratio follows once the zoom bar is made";
}

// Leaving a playback shows the document as it was: the playback's canvas must not leave its pictures in the
// canvas view's display.
TEST_F(Playback, LeavingAPlaybackShowsTheDocumentAsBefore)
{
    showFrame();
    const std::vector<uint8_t> before = m_host->target().readPixels();
    auto inked = [this](const std::vector<uint8_t>& pixels) {
        int count = 0;
        const int width = m_host->width();
        for (int y = 390; y <= 410; ++y)
            for (int x = 500; x <= 600; ++x)
                count += pixels[(size_t(y) * size_t(width) + size_t(x)) * 4] < 128;
        return count;
    };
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
        for (int i = 0; i < 100 && now != inked(before); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            m_host->step();
            now = inked(m_host->target().readPixels());
        }
        EXPECT_EQ(now, inked(before));
    }
}
