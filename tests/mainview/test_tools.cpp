// Picking tools: buttons and menu commands switch the canvas view's state, tell the shell the state's name and
// mark exactly one button; the property-bar flag and the strip's tracking area.
#include "MainViewFixture.h"

#include "TransformBar.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cocos2d;
using namespace cocos2d::extension;
using namespace mainview_test;

namespace {

// A marked button is checked in two ways: by its highlight flag, and by its drawn pixels against a
// picture taken with no button marked. A flag set without a redraw, or the reverse, then shows up
// as a difference.
class Tools : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // start() would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        start(1280, 800);
        listen("notificationStatePlugin");
        // The reference picture has no button marked; the marks the panel starts with come back after it.
        std::vector<CCControlButton*> marked = flaggedHighlighted();
        for (CCControlButton* b : marked)
            b->setHighlighted(false);
        // boxes() reads the target as it stands and draws nothing, so the cleared marks must be
        // drawn before the baseline is taken.
        showFrame();
        m_baseline = boxes();
        for (CCControlButton* b : marked)
            b->setHighlighted(true);
    }

    std::vector<CCControlButton*> buttons() const
    {
        std::vector<CCControlButton*> out;
        CCObject* child = nullptr;
        CCARRAY_FOREACH(toolPanel()->getChildren(), child)
        {
            // The panel may hold children of other kinds; the cast skips them. The result keeps
            // the panel's child order.
            if (auto* button = dynamic_cast<CCControlButton*>(child))
                out.push_back(button);
        }
        return out;
    }

    CCControlButton* pluginButton(int index) const
    {
        // A plug-in button carries its index as its tag. The default tag in cocos2d is -1, so an
        // untagged button cannot match index 0. Callers use the result without a check, so the
        // index must exist.
        for (CCControlButton* b : buttons()) {
            if (b->getTag() == index)
                return b;
        }
        return nullptr;
    }

    // Per button, the sum of its drawn pixels inside its square.
    std::map<CCControlButton*, uint64_t> boxes()
    {
        const std::vector<uint8_t> pixels = m_host->target().readPixels();
        const int width = m_host->width();
        std::map<CCControlButton*, uint64_t> out;
        for (CCControlButton* b : buttons()) {
            const CCPoint c = centreOf(b);
            uint64_t sum = 0;
            // A square of 24 by 24 pixels round the centre. There is no bounds check, so a
            // button's centre must lie at least 12 pixels inside the target.
            for (int y = int(c.y) - 12; y < int(c.y) + 12; ++y) {
                for (int x = int(c.x) - 12; x < int(c.x) + 12; ++x) {
                    // Four bytes a pixel, row by row: at width 1280, x 5 and y 10 give (12800 + 5)
                    // * 4 = 51220.
                    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
                    // Unequal weights tell colours apart that a plain sum would not: 10, 20, 0
                    // gives 130 but 20, 10, 0 gives 110. The fourth byte is left out.
                    sum += uint64_t(pixels[at]) * 3 + uint64_t(pixels[at + 1]) * 5 + uint64_t(pixels[at + 2]) * 7;
                }
            }
            out[b] = sum;
        }
        return out;
    }

    std::vector<CCControlButton*> drawnHighlighted()
    {
        showFrame();
        std::vector<CCControlButton*> changed;
        for (const auto& [button, sum] : boxes()) {
            // at() throws for a button not in the baseline, so the panel must keep the buttons it
            // had in SetUp. The map is ordered by pointer, not by child order, so expectations
            // should name at most one button.
            if (sum != m_baseline.at(button))
                changed.push_back(button);
        }
        return changed;
    }

    std::vector<CCControlButton*> flaggedHighlighted() const
    {
        std::vector<CCControlButton*> out;
        for (CCControlButton* b : buttons()) {
            if (b->isHighlighted())
                out.push_back(b);
        }
        return out;
    }

    // Goes through the host's touch input and not the button's handler, so that hit testing and
    // touch dispatch are exercised too.
    void press(CCControlButton* button)
    {
        const CCPoint c = centreOf(button);
        m_host->tap(c.x, c.y);
    }

    std::string lastStateName() const
    {
        const auto names = callsOf("setTavrinState");
        // An empty string stands for no call at all, which no expected state name equals.
        return names.empty() ? "" : names.back().text;
    }

    // Filled once in SetUp, with no mark drawn. The keys are plain pointers and hold only while
    // the tool panel lives.
    std::map<CCControlButton*, uint64_t> m_baseline;
};

struct ToolRow {
    const char* label;
    // Filled with pointers to the panel's getters, so the table can be built without a panel and
    // the button is looked up when the row runs.
    std::function<CCControlButton*(ToolPanel*)> button;
    std::function<void(MainView*)> command;  // null: the row presses the button
    tagTavrinState state;
    // The text the shell receives, spelled like the enumerator.
    const char* name;
};

} // namespace

TEST_F(Tools, AtStartTheBrushButtonIsTheOneMarkedAsTheCanvasViewStartsWithTheBrush)
{
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateDraw);
    // The flag and the drawing are checked apart: the panel must both set the mark at start and
    // show it in the first frame.
    EXPECT_EQ(flaggedHighlighted(), std::vector<CCControlButton*>{toolPanel()->getBrushButton()});
    EXPECT_EQ(drawnHighlighted(), std::vector<CCControlButton*>{toolPanel()->getBrushButton()});
    // The mark moves on the first pick as after any other.
    press(toolPanel()->getEraserButton());
    EXPECT_EQ(flaggedHighlighted(), std::vector<CCControlButton*>{toolPanel()->getEraserButton()});
    EXPECT_EQ(drawnHighlighted(), std::vector<CCControlButton*>{toolPanel()->getEraserButton()});
}

TEST_F(Tools, EachButtonAndMenuCommandSwitchesStateCursorAndTheOneMarkedButton)
{
    const ToolRow rows[] = {
        {"brush button", &ToolPanel::getBrushButton, nullptr, kTavrinStateDraw, "kTavrinStateDraw"},
        {"eraser button", &ToolPanel::getEraserButton, nullptr, kTavrinStateEraser, "kTavrinStateEraser"},
        {"text button", &ToolPanel::getTextButton, nullptr, kTavrinStateText, "kTavrinStateText"},
        {"image button", &ToolPanel::getImageButton, nullptr, kTavrinStateImage, "kTavrinStateImage"},
        {"pick colour button", &ToolPanel::getPickColorButton, nullptr, kTavrinStatePickColor,
         "kTavrinStatePickColor"},
        {"canvas zoom button", &ToolPanel::getCanvasZoomButton, nullptr, kTavrinStateCanvasZoom,
         "kTavrinStateCanvasZoom"},
        {"transform button", &ToolPanel::getTransformButton, nullptr, kTavrinStateTransform,
         "kTavrinStateTransform"},
        {"move layer button", &ToolPanel::getLayerPosButton, nullptr, kTavrinStateLayerPos, "kTavrinStateLayerPos"},
        {"eraser command", &ToolPanel::getEraserButton, &MainView::toolEraser, kTavrinStateEraser,
         "kTavrinStateEraser"},
        {"brush command", &ToolPanel::getBrushButton, &MainView::toolBrush, kTavrinStateDraw, "kTavrinStateDraw"},
        {"text command", &ToolPanel::getTextButton, &MainView::toolText, kTavrinStateText, "kTavrinStateText"},
        {"image command", &ToolPanel::getImageButton, &MainView::toolImage, kTavrinStateImage, "kTavrinStateImage"},
        {"pick colour command", &ToolPanel::getPickColorButton, &MainView::toolPickColor, kTavrinStatePickColor,
         "kTavrinStatePickColor"},
        {"canvas zoom command", &ToolPanel::getCanvasZoomButton, &MainView::toolCanvasZoom, kTavrinStateCanvasZoom,
         "kTavrinStateCanvasZoom"},
    };
    // The rows share one main view, so each starts from the tool the row before left. The first
    // row picks the brush that is already in force; every later row picks a different tool from
    // the one before it, so the old mark must go.
    for (const ToolRow& row : rows) {
        SCOPED_TRACE(row.label);
        CCControlButton* button = row.button(toolPanel());
        if (row.command)
            row.command(m_main);
        else
            press(button);
        EXPECT_EQ(drawView()->getTavrinState(), row.state);
        EXPECT_EQ(lastStateName(), row.name);
        EXPECT_EQ(flaggedHighlighted(), std::vector<CCControlButton*>{button});
        EXPECT_EQ(drawnHighlighted(), std::vector<CCControlButton*>{button});
    }
}

TEST_F(Tools, APluginButtonPostsItsModulesNameAndABlankOneStillWorks)
{
    press(pluginButton(0));
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStatePlugin);
    EXPECT_EQ(lastStateName(), "kTavrinStatePlugin");
    // heard() gives everything since listen(), so the second press below adds its name to this
    // one.
    EXPECT_EQ(heard("notificationStatePlugin"), std::vector<std::string>{kAlphaName});
    EXPECT_EQ(flaggedHighlighted(), std::vector<CCControlButton*>{pluginButton(0)});
    EXPECT_EQ(drawnHighlighted(), std::vector<CCControlButton*>{pluginButton(0)});

    // The second tool's icons cannot be loaded: nothing is drawn for it, yet it takes the press.
    press(pluginButton(1));
    EXPECT_EQ(heard("notificationStatePlugin"), (std::vector<std::string>{kAlphaName, kBetaName}));
    EXPECT_EQ(flaggedHighlighted(), std::vector<CCControlButton*>{pluginButton(1)});
    // Being empty also shows that the first plug-in's drawn mark has been removed.
    EXPECT_TRUE(drawnHighlighted().empty());
}

TEST_F(Tools, AReleaseOutsideTheButtonStillPicksTheTool)
{
    CCControlButton* eraser = toolPanel()->getEraserButton();
    const CCPoint c = centreOf(eraser);
    m_host->touchBegin(c.x, c.y);
    // The touch leaves the button before it is released. The state is read only after the release,
    // so the test does not say whether the press or the release picks the tool.
    m_host->touchMove(c.x + 200, c.y);
    m_host->touchEnd(c.x + 300, c.y);
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateEraser);
    EXPECT_EQ(flaggedHighlighted(), std::vector<CCControlButton*>{eraser});
}

TEST_F(Tools, PickColourAndPluginToolsDetachEveryBar)
{
    for (const char* tool : {"pick colour", "plug-in"}) {
        SCOPED_TRACE(tool);
        // Nodes standing in the places of bars not shown now; the transform bar is also hidden as it goes.
        for (int tag : {kTagBrushBar, kTagTransformBar, kTagPlayBar}) {
            // A bar already attached is kept, so no tag occurs twice. In the first round that is
            // the brush bar shown at start; the first pick detaches it, so the second round adds a
            // node for it too.
            if (m_main->getChildByTag(tag))
                continue;
            CCNode* bar = CCNode::create();
            bar->setTag(tag);
            m_main->addChild(bar, 1);
        }
        CCNode* transform = m_main->getChildByTag(kTagTransformBar);
        // The parent may hold the last reference to this node, so detaching could destroy it
        // before its visibility is read. The release below balances this.
        transform->retain();
        // Compared as a string because comparing two char pointers would compare addresses.
        if (std::string(tool) == "pick colour")
            m_main->toolPickColor();
        else
            press(pluginButton(0));
        EXPECT_TRUE(attachedTags({kTagBrushBar, kTagTransformBar, kTagPlayBar}).empty());
        EXPECT_FALSE(transform->isVisible());
        transform->release();
    }
}

TEST_F(Tools, ThePropertyFlagWithdrawsAndRestoresTheStripsArea)
{
    // Drops the calls made while the view started, so that the one removal counted below belongs
    // to the flag.
    shell().calls.clear();
    m_main->showPropertyPanel(false);
    EXPECT_FALSE(m_main->isPropertyPanelShow());
    // An assertion, since the next line indexes the first call.
    ASSERT_EQ(callsOf("removeMouseTrackingArea").size(), 1u);
    EXPECT_EQ(callsOf("removeMouseTrackingArea")[0].text, "PropertyBar");
    // A tool change still reaches the canvas view and the cursor.
    m_main->toolEraser();
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateEraser);
    EXPECT_EQ(lastStateName(), "kTavrinStateEraser");
    m_main->showPropertyPanel(true);
    EXPECT_TRUE(m_main->isPropertyPanelShow());
    const ShellCall area = lastArea("PropertyBar");
    EXPECT_EQ(area.fn, "addMouseTrackingArea");
    // The strip spans the window's full width and its top 50 points: 800 - 50 = 750.
    EXPECT_FLOAT_EQ(area.y, 750.f);
    EXPECT_FLOAT_EQ(area.w, 1280.f);
    EXPECT_FLOAT_EQ(area.h, 50.f);
}

// Each tool with a bar of its own shows exactly that bar (the transform bar made visible with it); the pick-colour
// and plug-in tools show none. The playback bar comes at z 2 and starts at X32.
TEST_F(Tools, EachToolShowsItsOwnBarAlone)
{
    const std::vector<int> bars = {kTagLayerPosBar, kTagBrushBar,  kTagTransformBar,
                                   kTagZoomBar,     kTagEraserBar, kTagPlayBar};
    // The rows run in order and depend on it: the second zoom row shows that a bar comes back
    // after a tool that has none. Where shown is empty the z value is not read.
    const struct {
        const char* name;
        std::function<void()> pick;
        std::vector<int> shown;
        int z;
    } rows[] = {
        {"move", [this] { press(toolPanel()->getLayerPosButton()); }, {kTagLayerPosBar}, 1},
        {"transform", [this] { press(toolPanel()->getTransformButton()); }, {kTagTransformBar}, 1},
        {"zoom", [this] { press(toolPanel()->getCanvasZoomButton()); }, {kTagZoomBar}, 1},
        {"pick colour", [this] { m_main->toolPickColor(); }, {}, 0},
        {"zoom after pick colour", [this] { m_main->toolCanvasZoom(); }, {kTagZoomBar}, 1},
        {"plug-in", [this] { press(pluginButton(0)); }, {}, 0},
        {"playback", [this] { m_main->toolPlay(); }, {kTagPlayBar}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.pick();
        EXPECT_EQ(attachedTags(bars), row.shown);
        for (int tag : row.shown) {
            CCNode* bar = m_main->getChildByTag(tag);
            EXPECT_EQ(bar->getZOrder(), row.z);
            EXPECT_TRUE(bar->isVisible());
            EXPECT_FLOAT_EQ(bar->getPositionY(), 750.f);
        }
        // Outside the loop over the shown tags, so it is checked for the rows without a bar too.
        // The main view still returns the transform bar while it is detached.
        EXPECT_EQ(m_main->getTransformBar()->isVisible(), row.shown == std::vector<int>{kTagTransformBar})
            << "the transform bar is hidden whenever it is detached";
    }
}

// With the flag off a tool shows no bar; turned on, the bar of the state in force comes back, exactly as that
// state's handler shows it. The playback bar alone ignores the flag.
TEST_F(Tools, ThePropertyFlagBringsBackTheBarOfEveryStateThatHasOne)
{
    const std::vector<int> bars = {kTagLayerPosBar, kTagBrushBar,  kTagTransformBar,
                                   kTagZoomBar,     kTagEraserBar, kTagPlayBar};
    // Listening starts before a row runs, so the playback row can tell whether its handler ran
    // again when the flag came back on.
    listen("notificationPlaySpeedValue");
    const struct {
        const char* name;
        std::function<void()> pick;
        std::vector<int> shownWhileOff;
        std::vector<int> shownOn;
    } rows[] = {
        {"move", [this] { m_main->setStateLayerPos(); }, {}, {kTagLayerPosBar}},
        {"transform", [this] { m_main->setStateTransform(); }, {}, {kTagTransformBar}},
        {"zoom", [this] { m_main->toolCanvasZoom(); }, {}, {kTagZoomBar}},
        {"pick colour", [this] { m_main->toolPickColor(); }, {}, {}},
        {"layer zoom", [this] { m_main->setStateLayerZoom(); }, {}, {}},
        {"plug-in", [this] { press(pluginButton(1)); }, {}, {}},
        {"playback", [this] { m_main->toolPlay(); }, {kTagPlayBar}, {kTagPlayBar}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Turning the flag off at the start of each row also withdraws the bar the row before left
        // on, so the pick begins with no bar attached.
        m_main->showPropertyPanel(false);
        EXPECT_TRUE(attachedTags(bars).empty());
        row.pick();
        EXPECT_EQ(attachedTags(bars), row.shownWhileOff);
        // Counted after the pick, as picking playback may itself post a speed; the one extra post
        // expected below then comes from the flag alone.
        const size_t speeds = heard("notificationPlaySpeedValue").size();
        m_main->showPropertyPanel(true);
        EXPECT_EQ(attachedTags(bars), row.shownOn);
        EXPECT_EQ(m_main->getTransformBar()->isVisible(), row.shownOn == std::vector<int>{kTagTransformBar});
        if (row.shownOn == std::vector<int>{kTagPlayBar}) {
            EXPECT_EQ(m_main->getChildByTag(kTagPlayBar)->getZOrder(), 2);
            // An assertion, because back() needs an entry to exist. The value 32 is the starting
            // speed.
            ASSERT_EQ(heard("notificationPlaySpeedValue").size(), speeds + 1) << "shown as its handler shows it";
            EXPECT_EQ(heard("notificationPlaySpeedValue").back(), "32");
        }
        // Holds for the rows without a bar as well: the tracking area follows the flag, not the
        // bar.
        EXPECT_EQ(lastArea("PropertyBar").fn, "addMouseTrackingArea");
    }
}

// The bar notifications themselves: gated by the flag, each detaching the others first.
TEST_F(Tools, BarNotificationsAreGatedByTheFlagExceptPlayback)
{
    const std::vector<int> bars = {kTagLayerPosBar, kTagBrushBar,  kTagTransformBar,
                                   kTagZoomBar,     kTagEraserBar, kTagPlayBar};
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    const struct {
        const char* name;
        int tag;
    } rows[] = {{"notificationBarLayerPosAppear", kTagLayerPosBar},
                {"notificationBarTransformAppear", kTagTransformBar},
                {"notificationBarZoomAppear", kTagZoomBar},
                {"notificationBarPlayAppear", kTagPlayBar}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Brings back the bar of the state in force, the brush bar in the first row, so the
        // notification has another bar to detach and must leave its own alone.
        m_main->showPropertyPanel(true);
        centre->postNotification(row.name);
        EXPECT_EQ(attachedTags(bars), std::vector<int>{row.tag});
        // Withdraws the bar just shown, so one found after the second post was attached by that
        // post in spite of the flag.
        m_main->showPropertyPanel(false);
        centre->postNotification(row.name);
        EXPECT_EQ(attachedTags(bars), row.tag == kTagPlayBar ? std::vector<int>{kTagPlayBar} : std::vector<int>{});
    }
}

TEST_F(Tools, ThePlaybackCommandEntersPlaybackWithoutMarkingAButton)
{
    // Gives the mark a known place before playback. The playback tool has no button of its own, so
    // the brush button must keep the mark although the state has changed.
    m_main->toolBrush();
    m_main->toolPlay();
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStatePlay);
    EXPECT_EQ(lastStateName(), "kTavrinStatePlay");
    EXPECT_EQ(flaggedHighlighted(), std::vector<CCControlButton*>{toolPanel()->getBrushButton()});
}

TEST_F(Tools, AMissingOrMistypedPluginNameIsIgnored)
{
    // The eraser is not the starting tool, so finding it afterwards shows the state was left alone
    // and not reset to the brush.
    m_main->toolEraser();
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    centre->postNotification("notificationStatePlugin");
    // An object that is not a string: the receiver must check the type before reading a name from
    // it. The post before it carries no object at all.
    centre->postNotification("notificationStatePlugin", CCInteger::create(3));
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateEraser);
    EXPECT_EQ(lastStateName(), "kTavrinStateEraser");
}
