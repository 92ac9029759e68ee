// Construction, layout, resize, the plug-in list and teardown of the main view.
#include "MainViewFixture.h"

#include "BackgroundPanel.h"
#include "ColorPanel.h"
#include "LayerPanel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

using namespace cocos2d;
using namespace mainview_test;

namespace {

class Layout : public MainViewTest {};

struct LayoutCase {
    int width, height, plugins;
};

// The first count modules in list order. count must be from 0 to 2, as a larger one would run past
// the end of the vector.
std::vector<TR_PLUGIN_MODULE*> modulesFor(int count)
{
    std::vector<TR_PLUGIN_MODULE*> all = {alphaModule(), betaModule()};
    return {all.begin(), all.begin() + count};
}

// Compares only the numbers. When nothing was recorded for an area, lastArea gives a call with an
// empty fn, which the tests check separately.
void expectRect(const ShellCall& area, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(area.x, x);
    EXPECT_FLOAT_EQ(area.y, y);
    EXPECT_FLOAT_EQ(area.w, w);
    EXPECT_FLOAT_EQ(area.h, h);
}

} // namespace

TEST_F(Layout, CanvasToolPanelAndBarStripStandWhereTheLayoutPutsThem)
{
    const LayoutCase cases[] = {
        {800, 700, 0},  {800, 700, 2},  {1280, 800, 0},  {1280, 800, 2},
        {1920, 1080, 0}, {1920, 1080, 2}, {2048, 2048, 0}, {2048, 2048, 2},
    };
    for (const LayoutCase& c : cases) {
        // Names the case in every failure below, since all eight run through the same lines.
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " n=" + std::to_string(c.plugins));
        start(c.width, c.height, modulesFor(c.plugins));
        const float W = float(c.width), H = float(c.height);
        EXPECT_EQ(m_main->getPluginCount(), c.plugins);

        EXPECT_EQ(drawView()->getPosition().x, 0.f);
        EXPECT_EQ(drawView()->getPosition().y, 0.f);
        EXPECT_EQ(drawView()->getContentSize().width, W);
        EXPECT_EQ(drawView()->getContentSize().height, H);
        EXPECT_EQ(drawView()->getZOrder(), 0);

        // Each plug-in adds 50 points to the panel: 460 with none, 560 with two.
        const float h = 460.f + 50.f * float(c.plugins);
        ToolPanel* panel = toolPanel();
        EXPECT_EQ(panel->getTag(), kTagToolPanel);
        EXPECT_EQ(panel->getParent(), m_main);
        EXPECT_FLOAT_EQ(panel->getContentSize().width, 40.f);
        EXPECT_FLOAT_EQ(panel->getContentSize().height, h);
        EXPECT_FLOAT_EQ(panel->getPositionX(), 10.f);
        // Centred in the height left under the 50-point strip: at 800 with two plug-ins, (800 - 50
        // - 560) / 2 = 95.
        EXPECT_FLOAT_EQ(panel->getPositionY(), (H - 50.f - h) / 2.f);
        expectRect(lastArea("ToolPanel"), 10.f, (H - 50.f - h) / 2.f, 40.f, h);
        expectRect(lastArea("PropertyBar"), 0.f, H - 50.f, W, 50.f);
        EXPECT_EQ(panel->getPanelBar()->getDoneButton(), nullptr) << "the tool panel has no Done button";

        // Each case builds everything anew, so the main view goes first and then the host it runs
        // in.
        destroyMainView();
        m_host.reset();
    }
}

// Without plug-ins the 460-point panel has 437 below its title bar. Eight buttons of 30 and the
// separator's 2 leave 195 for ten gaps, hence 19.5 each.
TEST_F(Layout, ButtonsStackFromTheBottomWithTheSeparatorAfterTheThird)
{
    start(800, 700, {});
    ToolPanel* panel = toolPanel();
    // s = 30, g = 19.5 for 40 x 460.
    const std::pair<extension::CCControlButton*, float> rows[] = {
        {panel->getCanvasZoomButton(), 36.5f}, {panel->getImageButton(), 86.f},
        {panel->getTextButton(), 135.5f},      {panel->getPickColorButton(), 206.5f},
        {panel->getEraserButton(), 256.f},     {panel->getBrushButton(), 305.5f},
        {panel->getTransformButton(), 355.f},  {panel->getLayerPosButton(), 404.5f},
    };
    // Centres are 30 + 19.5 = 49.5 apart, except across the separator: from 135.5 to 206.5 is 71,
    // one button, two gaps and the separator's 2. Positions are compared to 1e-3, as the sums
    // round.
    for (const auto& [button, y] : rows) {
        ASSERT_NE(button, nullptr);
        EXPECT_FLOAT_EQ(button->getPositionX(), 20.f);
        EXPECT_NEAR(button->getPositionY(), y, 1e-3);
        EXPECT_FLOAT_EQ(button->getContentSize().width, 30.f);
        EXPECT_FLOAT_EQ(button->getContentSize().height, 30.f);
    }
    // Four gaps and three buttons lie below the separator; its centre comes to 78 + 90 + 3 = 171.
    EXPECT_NEAR(panel->getSeparator()->getPositionY(), 4 * 19.5 + 90 + 3, 1e-3);
    // The gap between the top button and the title bar is g - 2.
    EXPECT_NEAR(460.f - 23.f - (panel->getLayerPosButton()->getPositionY() + 15.f), 17.5f, 1e-3);
}

TEST_F(Layout, PluginButtonsTopTheStackInListOrder)
{
    start(1280, 800);
    ToolPanel* panel = toolPanel();
    // Two more buttons on a panel of 560: 537 below the title bar, less ten buttons of 30 and the
    // separator's 2, leaves 235 for twelve gaps, about 19.58 each.
    const float g = 235.f / 12.f;
    std::map<int, float> plugin;
    CCObject* child = nullptr;
    CCARRAY_FOREACH(panel->getChildren(), child)
    {
        // The panel's children include other nodes, such as the separator, so the cast picks out
        // the buttons. A plug-in's button carries its list index as tag.
        auto* button = dynamic_cast<extension::CCControlButton*>(child);
        if (button && (button->getTag() == 0 || button->getTag() == 1))
            plugin[button->getTag()] = button->getPositionY();
    }
    ASSERT_EQ(plugin.size(), 2u);
    // About 195.83 + 4 + 255 = 454.83; the second plug-in's button stands one button and one gap
    // higher.
    EXPECT_NEAR(plugin[0], 10 * g + 4 + 8.5f * 30, 1e-3);
    EXPECT_NEAR(plugin[1] + 15.f, 519.42f, 0.01);
    EXPECT_FLOAT_EQ(panel->getPanelBar()->getPositionY(), 537.f);
    EXPECT_NEAR(panel->getLayerPosButton()->getPositionY(), 9 * g + 4 + 7.5f * 30, 1e-3);
}

TEST_F(Layout, ToolTipsNameEveryButton)
{
    start(1280, 800);
    // A set, because the same tip may be sent several times. The loop below asks only that every
    // expected tip is there; further ones don't fail the test.
    std::set<std::string> tips;
    for (const ShellCall& c : callsOf("refreshToolTipArea")) {
        if (c.value / 100000 == 1)
            tips.insert(c.text);
    }
    for (const char* tip : {"Zoom & Pan", "Effect", "Text", "Pick Color", "Eraser", "Brush Painting",
                            "Transform layer", "Move layer", "Alpha tool", "Beta tool"})
        EXPECT_TRUE(tips.count(tip)) << tip;
}

TEST_F(Layout, AfterAResizeThePanelIsCentredAgainAndItsAreaFollowsOnlyWhileAttached)
{
    start(1280, 800);
    const float h = 560.f;
    resize(1920, 1080);
    EXPECT_FLOAT_EQ(toolPanel()->getPositionY(), (1080.f - 50.f - h) / 2.f);
    expectRect(lastArea("ToolPanel"), 10.f, (1080.f - 50.f - h) / 2.f, 40.f, h);
    expectRect(lastArea("PropertyBar"), 0.f, 1030.f, 1920.f, 50.f);
    EXPECT_EQ(drawView()->getContentSize().width, 1920.f);
    EXPECT_EQ(drawView()->getContentSize().height, 1080.f);

    m_main->showToolPanel(false);
    // Forgets the earlier calls, so that lastArea can only find an area sent while the panel was
    // hidden.
    shell().calls.clear();
    resize(1280, 800);
    // The hidden panel is moved all the same, back to 95, so that attaching it again can report
    // the right place at once.
    EXPECT_FLOAT_EQ(toolPanel()->getPositionY(), (800.f - 50.f - h) / 2.f);
    EXPECT_TRUE(lastArea("ToolPanel").fn.empty()) << "a detached panel's area waits for its next attach";
    m_main->showToolPanel(true);
    expectRect(lastArea("ToolPanel"), 10.f, (800.f - 50.f - h) / 2.f, 40.f, h);
}

TEST_F(Layout, StartUpAttachesOnlyTheBuiltObjectsAndRegistersThePluginsOnce)
{
    start(1280, 800);
    EXPECT_EQ(callsOf("loadPlugins").size(), 1u);
    EXPECT_EQ(m_main->getPluginMainWindow(), &shell().window);
    EXPECT_EQ(pluginCanvas() != nullptr, true) << "the canvas view registered the handed-over modules";
    // The eraser bar and the background panel exist already but are detached, so they don't count
    // here; the selector isn't made yet.
    EXPECT_EQ(m_main->getChildrenCount(), 5u) << "canvas view, brush bar, tool, colour and layer panels";
    EXPECT_EQ(attachedTags({kTagBrushBar, kTagEraserBar, kTagToolPanel, kTagColorPanel, kTagLayerPanel,
                            kTagBackgroundPanel, kTagBrushSelectorPanel}),
              (std::vector<int>{kTagBrushBar, kTagToolPanel, kTagColorPanel, kTagLayerPanel}));
    EXPECT_EQ(m_main->getPlayView(), nullptr);
}

// The docked panels share the right edge with three equal gaps t = (H - 640) / 3 (none below 640); the background
// panel is centred, hidden until the layer panel asks for it.
TEST_F(Layout, PanelsStandWhereTheLayoutPutsThem)
{
    // The strip's 50, the colour panel's 270 and the layer panel's 320 make 640. At 800 the
    // remaining 160 gives gaps of 53.33. At 600 and 400 the gap is held at 0, so the panels keep
    // their size and the colour panel's top stays at 590, beyond the lower edge of the strip.
    const struct {
        int width, height;
        float t;
    } rows[] = {{800, 700, 20.f}, {1280, 800, 160.f / 3.f}, {1920, 1080, 440.f / 3.f}, {900, 600, 0.f},
                {800, 400, 0.f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        start(row.width, row.height);
        const float W = float(row.width), H = float(row.height);
        struct Expected {
            CIPanel* panel;
            int tag;
            float x, y, w, h;
            const char* title;
            const char* area;
        };
        const Expected panels[] = {
            {m_main->getColorPanel(), kTagColorPanel, W - 200.f, 2.f * row.t + 320.f, 200.f, 270.f, "Color",
             "ColorPanel"},
            {m_main->getLayerPanel(), kTagLayerPanel, W - 200.f, row.t, 200.f, 320.f, "Layer", "LayerPanel"},
            {m_main->getBackgroundPanel(), kTagBackgroundPanel, W / 2.f - 237.f, H / 2.f - 200.f, 475.f, 400.f,
             "Background", nullptr},
        };
        for (const Expected& e : panels) {
            ASSERT_NE(e.panel, nullptr);
            EXPECT_EQ(e.panel->getTag(), e.tag);
            EXPECT_EQ(e.panel->getPanelDelegate(), m_main);
            EXPECT_FLOAT_EQ(e.panel->getPositionX(), e.x);
            EXPECT_NEAR(e.panel->getPositionY(), e.y, 1e-3);
            EXPECT_FLOAT_EQ(e.panel->getContentSize().width, e.w);
            EXPECT_FLOAT_EQ(e.panel->getContentSize().height, e.h);
            EXPECT_EQ(std::string(e.panel->getPanelBar()->getTitleLabel()->getString()), e.title);
            // A null area marks the panel that starts detached; for the others the shell must have
            // been told the same rectangle the panel has.
            if (e.area) {
                EXPECT_EQ(e.panel->getParent(), m_main);
                expectRect(lastArea(e.area), e.x, e.y, e.w, e.h);
            } else {
                EXPECT_EQ(e.panel->getParent(), nullptr) << "hidden at start-up";
            }
        }
        // The colour panel's top meets the strip's gap: t above it, then the strip.
        EXPECT_NEAR(m_main->getColorPanel()->getPositionY() + 270.f + row.t, row.t > 0 ? H - 50.f : 590.f, 1e-3);
        // Only the attached panel is entered here; the hidden background panel must not be.
        EXPECT_EQ(m_main->getWheelPanels().count("LayerPanel"), 1u);
        EXPECT_EQ(m_main->getWheelPanels().count("BackgroundPanel"), 0u);
        destroyMainView();
        m_host.reset();
    }
}

TEST_F(Layout, AResizeMovesAttachedPanelsWithTheirAreasAndDetachedOnesQuietly)
{
    start(1280, 800);
    // One docked panel hidden and one shown, so a single resize covers both ways.
    m_main->showColorPanel(false);
    shell().calls.clear();
    resize(1920, 1080);
    const float t = 440.f / 3.f;
    EXPECT_NEAR(m_main->getLayerPanel()->getPositionY(), t, 1e-3);
    EXPECT_FLOAT_EQ(m_main->getLayerPanel()->getPositionX(), 1720.f);
    expectRect(lastArea("LayerPanel"), 1720.f, m_main->getLayerPanel()->getPositionY(), 200.f, 320.f);
    EXPECT_NEAR(m_main->getColorPanel()->getPositionY(), 2.f * t + 320.f, 1e-3);
    EXPECT_TRUE(lastArea("ColorPanel").fn.empty()) << "a detached panel's area waits for its next attach";
    // Half of 475 is 237.5, but the layout subtracts 237, so the left edge is at 960 - 237 = 723.
    EXPECT_FLOAT_EQ(m_main->getBackgroundPanel()->getPositionX(), 960.f - 237.f);
    EXPECT_FLOAT_EQ(m_main->getBackgroundPanel()->getPositionY(), 540.f - 200.f);
    EXPECT_TRUE(lastArea("BackgroundPanel").fn.empty());
    m_main->showColorPanel(true);
    expectRect(lastArea("ColorPanel"), 1720.f, m_main->getColorPanel()->getPositionY(), 200.f, 270.f);
    // The notification attaches the background panel, and only then is its area sent, already with
    // the place the resize gave it.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelOpen");
    expectRect(lastArea("BackgroundPanel"), 723.f, 340.f, 475.f, 400.f);
    EXPECT_FLOAT_EQ(m_main->getColorPanel()->getContentSize().height, 270.f) << "sizes stay";
}

TEST_F(Layout, ThePluginListThrowsOutsideItsRange)
{
    start(800, 700);
    EXPECT_EQ(m_main->getPluginAtIndex(0), alphaModule());
    EXPECT_EQ(m_main->getPluginAtIndex(1), betaModule());
    // With two modules the index 2, equal to the count, is the first invalid one; a negative index
    // has to throw as well.
    EXPECT_THROW(m_main->getPluginAtIndex(m_main->getPluginCount()), std::out_of_range);
    EXPECT_THROW(m_main->getPluginAtIndex(-1), std::out_of_range);
}

TEST_F(Layout, TeardownRemovesTheObserversFirstAndUnloadsWithTheWholeList)
{
    start(800, 700);
    destroyMainView();
    EXPECT_EQ(shell().unloads, 1);
    // The shell noted the count at the moment of unloading, so this checks the order of the
    // teardown and not just its final state.
    EXPECT_EQ(shell().observersAtUnload, 0) << "every observer was gone before the plug-ins were unloaded";
    EXPECT_EQ(shell().listAtUnload, (std::vector<TR_PLUGIN_MODULE*>{alphaModule(), betaModule()}));
    // Nothing of the main view or its canvas view hears these any more (the address checker sees any use).
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    // First every name is posted without an object, then some follow with one, so that a handler
    // left behind would be reached in either case.
    for (const char* name :
         {"notificationUndo", "notificationRedo", "notificationZoomValue", "notificationPlay",
          "notificationBarPlayAppear", "notificationPlayEdit", "notificationPlayExit", "notificationToolBrush",
          "notificationStatePlugin", "notificationStateLayerPos", "notificationStateTransformLayer",
          "notificationStateDraw", "notificationStateEraser", "notificationStateText",
          "notificationStateCanvasZoom", "notificationStateLayerZoom", "notificationStatePickColor",
          "notificationStateImage", "notificationStateLayerPlay", "notificationTabletPressure",
          "notificationRightMouseDown", "notificationRightMouseMove", "notificationRightMouseUp",
          "notificationDragInMouseUp", "notificationScrollWheel", "notificationColorPickerValueChanged",
          "notificationBackgroundPanelOpen", "notificationPopUpPanelDisappear", "notificationTableViewReload",
          "notificationTableViewAddLayer", "notificationColorItemActive"})
        centre->postNotification(name);
    centre->postNotification("notificationSetBackgroundCell", CCString::create("null"));
    centre->postNotification("notificationTableViewReloadCell", CCInteger::create(0));
    centre->postNotification("notificationBackgroundPanelDone", CCString::create("x"));
    centre->postNotification("notificationStatePlugin", CCString::create(kAlphaName));
    centre->postNotification("notificationTabletPressure", CCFloat::create(0.5f));
    // One more frame, so that anything still scheduled for the destroyed view would run now.
    m_host->step();
}
