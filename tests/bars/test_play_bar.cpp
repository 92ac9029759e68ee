// The playback bar over a real playback: speeds, pause and resume, play again, the progress fill, its layout for
// several widths, a relayout, and leaving by Exit or Edit.
#include "BarsFixture.h"

#include "CCMessageBox.h"
#include "PlayBar.h"
#include "PlayView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cocos2d;
using namespace bars_test;

namespace {

class PlayBarTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        if (HasFatalFailure())
            return;
        listen("notificationPlaySpeedValue");
        m_main->toolBrush();
        // Short strokes, so a few frames at X32 show progress.
        for (int i = 0; i < 24; ++i)
            stroke(200.f + 10.f * float(i), 220.f + 10.f * float(i), 200.f + 15.f * float(i));
    }
    PlayBar* bar() const { return m_main->getPlayBar(); }
    PlayView* play() const { return m_main->getPlayView(); }
    std::string speedText() const { return bar()->getSpeedLabel()->getString(); }
    void startPlayback()
    {
        m_main->toolPlay();
        ASSERT_NE(play(), nullptr);
        ASSERT_EQ(bar()->getParent(), m_main);
        ASSERT_EQ(bar()->getZOrder(), 2);
    }
    std::vector<uint8_t> frame()
    {
        m_host->step(0.0);
        return m_host->target().readPixels();
    }
    // The bar's own controls and their centres, left to right.
    std::vector<CCNode*> row() const
    {
        return {bar()->getSpeedDownButton(), bar()->getPlayAgainButton(), bar()->getPlayPauseButton(),
                bar()->getSpeedUpButton(),   bar()->getSpeedLabel(),      bar()->getTrack(),
                bar()->getEditButton(),      bar()->getExitButton()};
    }
    static float width(CCNode* node) { return node->getContentSize().width * std::fabs(node->getScaleX()); }
    // The gaps of the row: before the speed-down button, before the label's slot (as wide as "X32" in Arial 14),
    // before the track, before the edit button and after the exit button.
    std::vector<float> gaps() const
    {
        const std::vector<CCNode*> r = row();
        const float lw = CCLabelTTF::create("X32", "Arial", 14.f)->getContentSize().width;
        auto left = [](CCNode* n) { return n->getPositionX() - width(n) / 2.f; };
        auto right = [](CCNode* n) { return n->getPositionX() + width(n) / 2.f; };
        const float label = r[4]->getPositionX();
        return {left(r[0]) - bar()->getFirstSeparatorPositionX(), label - lw / 2.f - right(r[3]),
                left(r[5]) - (label + lw / 2.f), left(r[6]) - right(r[5]),
                bar()->getContentSize().width - right(r[7])};
    }
    // Whether the gaps would fall under 30 at this width with the track at its own width.
    bool narrow(float w) const
    {
        const float bw = width(bar()->getPlayAgainButton());
        const float lw = CCLabelTTF::create("X32", "Arial", 14.f)->getContentSize().width;
        const float tw = bar()->getTrack()->getContentSize().width;
        return (w - bar()->getFirstSeparatorPositionX() - 6.f * bw - tw - lw) / 5.f < 30.f;
    }
};

} // namespace

TEST_F(PlayBarTest, SpeedsHalveAndDoubleWithinOneToThirtyTwoAndThePlaybackFollows)
{
    startPlayback();
    EXPECT_EQ(speedText(), "X32");
    EXPECT_EQ(lastHeard("notificationPlaySpeedValue"), "32");
    EXPECT_EQ(play()->getSpeed(), 32);
    for (int expected : {16, 8, 4, 2, 1, 1}) {
        const size_t posts = heard("notificationPlaySpeedValue").size();
        tapNode(bar()->getSpeedDownButton());
        EXPECT_EQ(speedText(), "X" + std::to_string(expected));
        EXPECT_EQ(heard("notificationPlaySpeedValue").size(), posts + 1) << "posted also at the end";
        EXPECT_EQ(play()->getSpeed(), expected);
        EXPECT_FLOAT_EQ(play()->getTickInterval(), 0.2f / float(expected));
    }
    for (int expected : {2, 4, 8, 16, 32, 32}) {
        const size_t posts = heard("notificationPlaySpeedValue").size();
        tapNode(bar()->getSpeedUpButton());
        EXPECT_EQ(speedText(), "X" + std::to_string(expected));
        EXPECT_EQ(heard("notificationPlaySpeedValue").size(), posts + 1);
        EXPECT_EQ(play()->getSpeed(), expected);
    }
    // Speeds from elsewhere outside 1..32, or of the wrong kind, leave the playback's speed.
    tapNode(bar()->getSpeedDownButton());
    ASSERT_EQ(play()->getSpeed(), 16);
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    for (int bad : {0, -1, 33, 64, 1 << 30})
        centre->postNotification("notificationPlaySpeedValue", CCInteger::create(bad));
    centre->postNotification("notificationPlaySpeedValue");
    centre->postNotification("notificationPlaySpeedValue", CCString::create("8"));
    EXPECT_EQ(play()->getSpeed(), 16);
    EXPECT_EQ(speedText(), "X16");
}

// Shown again after a playback at another speed, the bar starts at X32 and so does the playback.
TEST_F(PlayBarTest, ShowingTheBarAgainStartsAtThirtyTwo)
{
    startPlayback();
    tapNode(bar()->getSpeedDownButton());
    tapNode(bar()->getSpeedDownButton());
    ASSERT_EQ(speedText(), "X8");
    tapNode(bar()->getExitButton());
    ASSERT_EQ(play(), nullptr);
    startPlayback();
    EXPECT_EQ(speedText(), "X32");
    EXPECT_EQ(play()->getSpeed(), 32);
}

// Paused, the picture stands still (equal frames a second apart); resumed, it goes on.
TEST_F(PlayBarTest, PauseFreezesTheFrameAndPlayResumes)
{
    startPlayback();
    for (int i = 0; i < 5; ++i)
        tapNode(bar()->getSpeedDownButton());
    ASSERT_EQ(play()->getSpeed(), 1);
    m_host->steps(10, 0.1);
    ASSERT_FALSE(bar()->isPausedLook()) << "the main view announced the playing state";
    tapNode(bar()->getPlayPauseButton());
    EXPECT_TRUE(bar()->isPausedLook());
    EXPECT_TRUE(play()->isPaused());
    const int pausedAt = play()->getCurrentEventIndex();
    const std::vector<uint8_t> first = frame();
    m_host->steps(10, 0.1);
    const std::vector<uint8_t> second = frame();
    EXPECT_TRUE(first == second) << "equal frames one second apart";
    EXPECT_EQ(play()->getCurrentEventIndex(), pausedAt);
    tapNode(bar()->getPlayPauseButton());
    EXPECT_FALSE(bar()->isPausedLook());
    EXPECT_FALSE(play()->isPaused());
    m_host->steps(20, 0.1);
    EXPECT_GT(play()->getCurrentEventIndex(), pausedAt);
    EXPECT_FALSE(frame() == second) << "the playback goes on";
}

TEST_F(PlayBarTest, PlayAgainEmptiesTheFillAtOnce)
{
    startPlayback();
    m_host->steps(30, 0.1);
    ASSERT_GT(bar()->getProgressTimer()->getPercentage(), 0.f)
        << "stored " << bar()->getProgress() << ", event " << play()->getCurrentEventIndex() << " of "
        << play()->getLastEventIndex() << (play()->isPaused() ? ", paused" : "");
    listen("notificationPlayAgain");
    tapNode(bar()->getPlayAgainButton());
    EXPECT_EQ(heard("notificationPlayAgain").size(), 1u);
    EXPECT_FLOAT_EQ(bar()->getProgressTimer()->getPercentage(), 0.f);
}

// Half the progress fills half the track, from the left: measured on screen against the empty and the full track.
TEST_F(PlayBarTest, FiftyPercentFillsHalfTheTrack)
{
    startPlayback();
    for (int i = 0; i < 5; ++i)
        tapNode(bar()->getSpeedDownButton());
    tapNode(bar()->getPlayPauseButton());
    CCSprite* track = bar()->getTrack();
    const CCPoint centre = centreOf(track);
    const int half = int(width(track) / 2.f);
    auto rowAt = [&](int percent) {
        bar()->setProgress(CCInteger::create(percent));
        m_host->step(0.0);
        std::vector<uint32_t> out;
        for (int x = int(centre.x) - half + 1; x < int(centre.x) + half - 1; ++x)
            out.push_back(m_host->pixel(x, int(centre.y)));
        return out;
    };
    const std::vector<uint32_t> empty = rowAt(0), full = rowAt(100), fifty = rowAt(50);
    ASSERT_NE(empty, full) << "the fill shows on the track";
    int filled = 0, firstEmpty = -1;
    for (size_t i = 0; i < fifty.size(); ++i) {
        if (fifty[i] == full[i] && full[i] != empty[i]) {
            ++filled;
        } else if (firstEmpty < 0 && full[i] != empty[i]) {
            firstEmpty = int(i);
        }
    }
    int differ = 0;
    for (size_t i = 0; i < full.size(); ++i)
        differ += full[i] != empty[i];
    EXPECT_NEAR(double(filled) / double(differ), 0.5, 0.05);
    EXPECT_NEAR(double(firstEmpty) / double(fifty.size()), 0.5, 0.05) << "filled from the left";
    EXPECT_EQ(bar()->getProgress(), 50);
    // Out-of-range and mistyped payloads.
    bar()->setProgress(CCInteger::create(250));
    EXPECT_FLOAT_EQ(bar()->getProgressTimer()->getPercentage(), 100.f);
    bar()->setProgress(CCInteger::create(-3));
    EXPECT_FLOAT_EQ(bar()->getProgressTimer()->getPercentage(), 0.f);
    CCNotificationCenter* centreBus = CCNotificationCenter::sharedNotificationCenter();
    centreBus->postNotification("notificationPlayProgressValue", CCString::create("50"));
    centreBus->postNotification("notificationPlayProgressValue");
    centreBus->postNotification("notificationSetPlayPauseState", CCString::create("1"));
    centreBus->postNotification("notificationSetPlayPauseState");
    EXPECT_FLOAT_EQ(bar()->getProgressTimer()->getPercentage(), 0.f);
    EXPECT_TRUE(bar()->isPausedLook());
    centreBus->postNotification("notificationSetPlayPauseState", CCInteger::create(7));
    EXPECT_TRUE(bar()->isPausedLook()) << "other values keep the look";
}

// Five equal gaps of at least 30 for wide windows; narrow ones keep 30 and shorten the track, never below a pixel.
TEST_F(PlayBarTest, TheRowSpreadsOverTheWidthWithFiveEqualGaps)
{
    startPlayback();
    const float natural = bar()->getTrack()->getContentSize().width;
    const int widths[] = {1920, 1280, 800, 600, 300, 60};
    int narrowRows = 0;
    for (int w : widths) {
        SCOPED_TRACE(w);
        const bool stretched = narrow(float(w));
        narrowRows += stretched;
        resize(w, 800);
        EXPECT_FLOAT_EQ(bar()->getContentSize().width, float(w));
        const std::vector<float> g = gaps();
        ASSERT_EQ(g.size(), 5u);
        const float track = width(bar()->getTrack());
        EXPECT_GE(track, 1.f - 1e-3f) << "the track keeps a pixel";
        EXPECT_NEAR(width(bar()->getProgressTimer()), track, 1e-3) << "the fill shrinks with the track";
        // The row fills the width exactly unless even a one-pixel track overflows it.
        const size_t equal = track > 1.f + 1e-3f ? 5 : 4;
        for (size_t i = 0; i < equal; ++i)
            EXPECT_NEAR(g[i], g[0], 0.5f) << "gap " << i;
        if (stretched) {
            EXPECT_NEAR(g[0], 30.f, 0.5f);
            EXPECT_LT(track, natural);
        } else {
            EXPECT_GE(g[0], 30.f);
            EXPECT_FLOAT_EQ(track, natural);
        }
    }
    EXPECT_EQ(narrowRows, 3) << "600, 300 and 60 are too narrow for the track's own width";
}

// A relayout rebuilds the controls from the stored speed, look and progress.
TEST_F(PlayBarTest, ARelayoutKeepsSpeedLookAndProgress)
{
    startPlayback();
    tapNode(bar()->getSpeedDownButton());
    tapNode(bar()->getSpeedDownButton());
    tapNode(bar()->getPlayPauseButton());
    bar()->setProgress(CCInteger::create(40));
    ASSERT_EQ(play()->getSpeed(), 8);
    const bool paused = bar()->isPausedLook();
    resize(1600, 900);
    EXPECT_EQ(speedText(), "X8");
    EXPECT_EQ(bar()->getSpeed(), 8);
    EXPECT_EQ(bar()->isPausedLook(), paused);
    EXPECT_FLOAT_EQ(bar()->getProgressTimer()->getPercentage(), 40.f);
    EXPECT_FLOAT_EQ(bar()->getPositionY(), 850.f);
    EXPECT_EQ(play()->getSpeed(), 8) << "a relayout posts no speed";
    EXPECT_NE(bar()->getBackgroundSprite(), nullptr);
    EXPECT_EQ(bar()->getBackgroundSprite()->getParent(), bar()) << "the bar's own background stays";
}

TEST_F(PlayBarTest, ExitLeavesThePlaybackAndGivesBackTheToolbar)
{
    startPlayback();
    m_host->steps(5, 0.1);
    mainview_test::shell().calls.clear();
    tapNode(bar()->getExitButton());
    EXPECT_EQ(play(), nullptr);
    EXPECT_EQ(mainview_test::callsOf("exitFromPlayState").size(), 1u);
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateDraw) << "the brush is picked";
    EXPECT_EQ(mainview_test::callsOf("setTavrinState").back().text, "kTavrinStateDraw");
}

// Edit hands the replayed document to the canvas view and then tells the user so in a message box.
TEST_F(PlayBarTest, EditOpensTheEditDocument)
{
    struct Recorder : CCMessageBoxPresenter {
        void showMessageBox(const std::string& message, const std::string& title) override
        {
            shown.emplace_back(message, title);
            playbackGone = playbackGone && !owner->getPlayView();
        }
        MainView* owner = nullptr;
        bool playbackGone = true;
        std::vector<std::pair<std::string, std::string>> shown;
    } messages;
    messages.owner = m_main;
    CCMessageBoxSetPresenter(&messages);
    struct Uninstall {
        ~Uninstall() { CCMessageBoxSetPresenter(nullptr); }
    } uninstall;
    startPlayback();
    m_host->steps(10, 0.1);
    mainview_test::shell().calls.clear();
    EXPECT_TRUE(messages.shown.empty());
    tapNode(bar()->getEditButton());
    EXPECT_EQ(play(), nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], (std::pair<std::string, std::string>{"", "Edit the playing Layer!"}));
    EXPECT_TRUE(messages.playbackGone) << "shown after the edit was posted and the playback left";
    // The test tools' canvas was the playback's, gone now: frames without waiting on it.
    m_host->steps(3);
    EXPECT_EQ(mainview_test::callsOf("exitFromPlayState").size(), 1u);
    ASSERT_FALSE(mainview_test::callsOf("setWindowTitle").empty());
    EXPECT_EQ(mainview_test::callsOf("setWindowTitle").back().text, "Untitled");
    EXPECT_NE(std::string(drawView()->getEditFilePath()), "");
    EXPECT_GT(drawView()->getLayerCount(), 0) << "the canvas view holds the replayed document";
}
