// Panels: both styles' layouts in pixels, attaching and detaching, the shell's tracking area and tool tips,
// the close and Done buttons, dragging by the title bar within its limits, and which panel comes to the front.
#include "WidgetTestSupport.h"

#include "CIPanel.h"
#include "CIToolTip.h"

using namespace widgettest;

namespace {

// Delegate calls and bridge calls go to separate lists. Noting the length of the bridge list in
// each entry ties the two together, so a test can tell which came first.
class PanelLog : public CIPanelDelegate {
public:
    void closePanel(CCNode* panel) override { calls.push_back({"close", panel, shellCalls().size()}); }
    void minimizePanel(CCNode* panel) override { calls.push_back({"minimize", panel, shellCalls().size()}); }
    void resizePanel(CCNode* panel) override { calls.push_back({"resize", panel, shellCalls().size()}); }
    void donePanel(CCNode* panel) override { calls.push_back({"done", panel, shellCalls().size()}); }
    struct Call {
        std::string what;
        CCNode* panel;
        size_t shellCallsBefore;  // how many bridge calls had been made when the delegate heard it
    };
    std::vector<Call> calls;
};

class PanelTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure())
            return;
        m_main = CCLayer::create();
        m_scene->addChild(m_main);
    }
    // Returns a panel that is set up but not attached: nothing is shown or sent to the shell until
    // the test calls setParentLayer. The class name becomes the key of its tracking area.
    CIPanel* makePanel(int tag, const char* className, CCPoint at = CCPoint(100, 100), CCSize size = CCSize(200, 270),
                       tagPanelStyle style = kCIPanelStyleStandard)
    {
        CIPanel* panel = CIPanel::create();
        panel->setTag(tag);
        panel->setClassName(className);
        // The style has to come before the size, because setContentSize lays out the bar and the
        // frame for the style in force.
        panel->setStyle(style);
        panel->setContentSize(size);
        // The form with two numbers moves the panel without telling the shell, unlike the one that
        // takes a CCPoint.
        panel->setPosition(at.x, at.y);
        panel->setPanelDelegate(&m_log);
        panel->retain();  // as the owner of the panels keeps them, attached or not
        m_panels.push_back(panel);
        return panel;
    }
    void TearDown() override
    {
        // Gives back the references taken in makePanel while the host still exists; a panel still
        // attached is then held by its layer alone.
        for (CIPanel* p : m_panels)
            p->release();
        WidgetTest::TearDown();
    }
    CCLayer* m_main = nullptr;
    std::vector<CIPanel*> m_panels;
    PanelLog m_log;
};

} // namespace

TEST_F(PanelTest, BothStylesLayOutBarFrameAndContent)
{
    struct Case {
        tagPanelStyle style;
        float barHeight;
        Rgb frame, content, bar;
    };
    const Case cases[] = {
        {kCIPanelStyleStandard, 23.f, {180, 40, 40}, {199, 199, 199}, {40, 160, 40}},
        {kCIPanelStyleCompact, 20.f, {160, 60, 160}, {255, 255, 255}, {40, 120, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        // Leaves room for the frame's rim: with 77 points added it runs from 123 to 517 across and
        // from 73 to 427 up, all within the 800 x 600 window.
        const float x = 200, y = 150, w = 240, h = 200;
        CIPanel* panel = makePanel(101, "ColorPanel", CCPoint(x, y), CCSize(w, h), c.style);
        panel->setParentLayer(m_main);
        EXPECT_EQ(panel->getPanelBarHeight(), c.barHeight);
        CIPanelBar* bar = panel->getPanelBar();
        // The bar sits at the top inside the panel, in the panel's own coordinates: at y 200 - 23
        // = 177 for the standard style and 200 - 20 = 180 for the compact one.
        EXPECT_TRUE(rectNear(CCRect(bar->getPositionX(), bar->getPositionY(), bar->getContentSize().width,
                                    bar->getContentSize().height),
                             CCRect(0, h - c.barHeight, w, c.barHeight)));
        draw();
        // The frame reaches 77 points beyond every edge.
        EXPECT_TRUE(pixelNear(pixel(x - 76, y + h / 2), c.frame));
        // 76 and 78 lie on either side of the edge at 77, so the pair pins the edge down without
        // depending on how the edge pixel itself is rounded.
        EXPECT_TRUE(pixelNear(pixel(x - 78, y + h / 2), {0, 0, 90}));
        EXPECT_TRUE(pixelNear(pixel(x + w + 76, y + h / 2), c.frame));
        EXPECT_TRUE(pixelNear(pixel(x + w + 78, y + h / 2), {0, 0, 90}));
        EXPECT_TRUE(pixelNear(pixel(x + w / 2, y - 76), c.frame));
        EXPECT_TRUE(pixelNear(pixel(x + w / 2, y - 78), {0, 0, 90}));
        EXPECT_TRUE(pixelNear(pixel(x + w / 2, y + h + 76), c.frame));
        EXPECT_TRUE(pixelNear(pixel(x + w / 2, y + h + 78), {0, 0, 90}));
        EXPECT_TRUE(pixelNear(pixel(x + w / 2, y + h / 2), c.content));
        // The middle of the bar is clear of the close button on the left and the Done button on
        // the right.
        EXPECT_TRUE(pixelNear(pixel(x + w / 2, y + h - c.barHeight / 2), c.bar));
        // Takes the panel away so that the next style, placed at the same spot, is drawn over the
        // plain background.
        panel->enable(false);
    }
}

TEST_F(PanelTest, TheFrameLeavesOutWhatTheOpaqueContentCovers)
{
    // Both styles, at whole and at fractional positions: the frame draws little more than its rim, and the
    // window shows the same pixels as when the frame is drawn whole under the content.
    struct Case {
        tagPanelStyle style;
        CCPoint at;
        CCSize size;
    } cases[] = {
        {kCIPanelStyleStandard, CCPoint(200, 150), CCSize(240, 200)},
        {kCIPanelStyleStandard, CCPoint(180.5f, 140.25f), CCSize(251.5f, 190.75f)},
        {kCIPanelStyleCompact, CCPoint(190, 160), CCSize(220, 180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        CIPanel* panel = makePanel(101, "ColorPanel", c.at, c.size, c.style);
        panel->setParentLayer(m_main);
        CCScale9Sprite* frame = panel->getFrame();
        ASSERT_NE(frame, nullptr);
        // The panel as it sets itself up, with the content already registered as what covers the
        // frame.
        const std::vector<uint8_t> lean = m_host->fullRedraw();
        const CCSize whole = frame->getContentSize();
        // The content's share of the frame's area is left out.
        EXPECT_LE(frame->getDrawnShare(),
                  1.f - (c.size.width * c.size.height) / (whole.width * whole.height) + 0.05f);
        // With no covering sibling the frame has to draw itself whole, which gives the reference
        // picture.
        frame->setCoveringSibling(nullptr);
        const std::vector<uint8_t> full = m_host->fullRedraw();
        EXPECT_EQ(frame->getDrawnShare(), 1.f);
        // There is no tolerance: a gap between the part left out and the content's edge would show
        // here, and the fractional position of the second case is the likeliest to open one.
        EXPECT_TRUE(lean == full);
        // A see-through content covers nothing.
        frame->setCoveringSibling(panel->getContentBackground());
        panel->getContentBackground()->setOpacity(200);
        m_host->fullRedraw();
        EXPECT_EQ(frame->getDrawnShare(), 1.f);
        panel->enable(false);
    }
}

TEST_F(PanelTest, OtherStylesHaveNoBarHeightAndLayOutOnlyTheirSize)
{
    CIPanel* panel = makePanel(101, "ColorPanel");
    // Remembers the standard layout made by makePanel; the later resize must leave the frame and
    // the bar exactly so.
    const CCSize frame = panel->getFrame()->getPreferredSize();
    const CCPoint barAt = panel->getPanelBar()->getPosition();
    // The cast makes a value that is neither of the two styles.
    panel->setStyle(tagPanelStyle(5));
    EXPECT_EQ(panel->getPanelBarHeight(), 0.f);
    panel->setContentSize(CCSize(300, 300));
    EXPECT_TRUE(panel->getContentSize().equals(CCSize(300, 300)));
    EXPECT_TRUE(panel->getFrame()->getPreferredSize().equals(frame));
    EXPECT_TRUE(panel->getPanelBar()->getPosition().equals(barAt));
}

TEST_F(PanelTest, CloseWithdrawsToolTipsThenTellsTheDelegate)
{
    CIPanel* panel = makePanel(101, "ColorPanel");
    CCLayer* control = CCLayer::create();
    control->setContentSize(CCSize(20, 20));
    panel->addChild(control);
    panel->setParentLayer(m_main);
    panel->addToolTip(control, "Pick");
    draw();
    // Drops the calls made by attaching and by adding the tool tip, so that what follows comes
    // from the close press.
    shellCalls().clear();
    // The close button is centred at (h/4 + 5, h/2) of the 23-point title bar.
    m_host->tap(100 + 23.f / 4 + 5, 100 + 270 - 23.f / 2);
    ASSERT_EQ(m_log.calls.size(), 1u);
    EXPECT_EQ(m_log.calls[0].what, "close");
    EXPECT_EQ(m_log.calls[0].panel, panel);
    const std::vector<ShellCall> tips = shellCallsOf(ShellCall::ToolTip);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].enable, 0);
    EXPECT_EQ(tips[0].text, "Pick");
    // The count the delegate saw equals the final one: the withdrawal had been sent before it was
    // told, and nothing was sent after. A delegate may therefore take the panel away in closePanel
    // without a tool tip being left behind.
    EXPECT_EQ(m_log.calls[0].shellCallsBefore, shellCalls().size());
    // Closing only tells the delegate: the panel stays attached.
    EXPECT_EQ(panel->getParent(), m_main);
}

TEST_F(PanelTest, DoneReachesTheDelegateUntilTheButtonIsRemoved)
{
    CIPanel* panel = makePanel(101, "ColorPanel");
    panel->setParentLayer(m_main);
    draw();
    // The Done button is centred at (w - h/4, h/4) of the title bar.
    const CCPoint done(100 + 200 - 23.f / 4, 100 + 247 + 23.f / 4);
    m_host->tap(done.x, done.y);
    ASSERT_EQ(m_log.calls.size(), 1u);
    EXPECT_EQ(m_log.calls[0].what, "done");
    EXPECT_EQ(m_log.calls[0].panel, panel);

    // Fetched before the removal, since afterwards the getter gives null. From then on the pointer
    // is only compared, never followed, because the button may be gone.
    CCControlButton* button = panel->getPanelBar()->getDoneButton();
    ASSERT_NE(button, nullptr);
    panel->removeButtonDone();
    EXPECT_EQ(panel->getPanelBar()->getDoneButton(), nullptr);
    EXPECT_FALSE(panel->getPanelBar()->getChildren()->containsObject(button));
    panel->setContentSize(CCSize(200, 270));  // a later layout does not bring it back
    EXPECT_EQ(panel->getPanelBar()->getDoneButton(), nullptr);
    // Presses the very point that worked before; the count stays at 1 because no button is there
    // to answer.
    m_host->tap(done.x, done.y);
    EXPECT_EQ(m_log.calls.size(), 1u);
}

TEST_F(PanelTest, EnableAttachesOnceAndDisableWithdrawsEvenWhenDetached)
{
    CIPanel* panel = makePanel(101, "ColorPanel");
    CCLayer* control = CCLayer::create();
    control->setContentSize(CCSize(20, 20));
    panel->addChild(control);
    panel->addToolTip(control, "Pick");
    EXPECT_TRUE(shellCalls().empty());  // not attached: nothing pushed

    panel->setParentLayer(m_main);
    // The panel is attached already, so this must not add it a second time, but it does send the
    // tool tip and the area again. That is why each is counted twice below, once for
    // setParentLayer and once for this call.
    panel->enable(true);
    EXPECT_EQ(panel->getParent(), m_main);
    EXPECT_EQ(m_main->getChildrenCount(), 1u);
    EXPECT_EQ(panel->getZOrder(), 1);
    EXPECT_EQ(shellCallsOf(ShellCall::ToolTip).size(), 2u);
    EXPECT_EQ(shellCallsOf(ShellCall::AddArea).size(), 2u);
    EXPECT_TRUE(rectNear(shellCallsOf(ShellCall::AddArea).back().rect(), CCRect(100, 100, 200, 270)));
    EXPECT_EQ(shellCallsOf(ShellCall::AddArea).back().text, "ColorPanel");

    shellCalls().clear();
    EXPECT_EQ(panel->enable(false), 0);
    EXPECT_EQ(panel->getParent(), nullptr);
    EXPECT_EQ(m_main->getChildrenCount(), 0u);
    // The order matters: the tool tip is withdrawn first, while the panel is still known by its
    // area, and the area last.
    ASSERT_EQ(shellCalls().size(), 2u);
    EXPECT_EQ(shellCalls()[0].kind, ShellCall::ToolTip);
    EXPECT_EQ(shellCalls()[0].enable, 0);
    EXPECT_EQ(shellCalls()[1].kind, ShellCall::RemoveArea);
    EXPECT_EQ(shellCalls()[1].text, "ColorPanel");

    // Detached: the tool tips are not attached either, so only the area is withdrawn.
    shellCalls().clear();
    EXPECT_EQ(panel->enable(false), 0);
    ASSERT_EQ(shellCalls().size(), 1u);
    EXPECT_EQ(shellCalls()[0].kind, ShellCall::RemoveArea);
    EXPECT_EQ(m_main->getChildrenCount(), 0u);

    // A new parent layer takes it from the old one.
    CCLayer* other = CCLayer::create();
    m_scene->addChild(other);
    panel->setParentLayer(m_main);
    // No enable(false) comes in between; setParentLayer itself has to take the panel off the first
    // layer, as a node can have only one parent.
    panel->setParentLayer(other);
    EXPECT_EQ(panel->getParent(), other);
    EXPECT_EQ(m_main->getChildrenCount(), 0u);
}

TEST_F(PanelTest, AnEmptyClassNameNeverCallsTheTrackingAreaBridges)
{
    CIPanel* panel = makePanel(101, "");
    panel->setParentLayer(m_main);
    // Attaching, moving, dragging, detaching and the two direct calls all lead to the tracking
    // area, so each of them has to respect the empty name.
    panel->setPosition(CCPoint(120, 120));
    panel->addMouseTrackingArea();
    draw();
    // The title bar spans y 367 to 390 here, so 380 is on it. The drag by (10, 2) still moves the
    // panel to (130, 122): only the bridge calls are left out.
    m_host->touchBegin(200, 120 + 260);
    m_host->touchMove(210, 120 + 262);
    m_host->touchEnd(210, 120 + 262);
    panel->enable(false);
    panel->removeMouseTrackingArea();
    EXPECT_TRUE(shellCallsOf(ShellCall::AddArea).empty());
    EXPECT_TRUE(shellCallsOf(ShellCall::RemoveArea).empty());
    EXPECT_TRUE(panel->getPosition().equals(CCPoint(130, 122)));
}

TEST_F(PanelTest, OnlySetPositionWithAPointResendsAreaAndToolTips)
{
    CIPanel* panel = makePanel(101, "LayerPanel");
    CCLayer* control = CCLayer::create();
    control->setContentSize(CCSize(20, 10));
    control->setPosition(CCPoint(5, 7));
    panel->addChild(control);
    panel->addToolTip(control, "Add");
    panel->setParentLayer(m_main);
    // Drops the calls made by attaching, so the indexes below start at the move.
    shellCalls().clear();

    panel->setPosition(CCPoint(50, 60));
    ASSERT_EQ(shellCalls().size(), 2u);
    EXPECT_EQ(shellCalls()[0].kind, ShellCall::AddArea);
    EXPECT_TRUE(rectNear(shellCalls()[0].rect(), CCRect(50, 60, 200, 270)));
    EXPECT_EQ(shellCalls()[1].kind, ShellCall::ToolTip);
    EXPECT_EQ(shellCalls()[1].enable, 1);
    // The tool tip's rectangle is in window coordinates: the panel's (50, 60) plus the control's
    // (5, 7) gives (55, 67), with the control's own size.
    EXPECT_TRUE(rectNear(shellCalls()[1].rect(), CCRect(55, 67, 20, 10)));

    shellCalls().clear();
    // These three forms move the node and send nothing, so the shell keeps the old rectangles.
    // Code that needs the shell to follow has to use the CCPoint form.
    panel->setPosition(70, 80);
    panel->setPositionX(5);
    panel->setPositionY(6);
    EXPECT_TRUE(shellCalls().empty());
    EXPECT_TRUE(panel->getPosition().equals(CCPoint(5, 6)));
}

TEST_F(PanelTest, TitleBarDragFollowsDeltasWithinTheVisibleAreaBelowTheBarStrip)
{
    CIPanel* panel = makePanel(101, "ColorPanel");
    panel->setParentLayer(m_main);
    draw();
    m_host->touchBegin(200, 360);  // on the title bar, clear of its buttons
    // Limits for a 200 x 270 panel in 800 x 600: x in [0, 600], y in [0, 600 - 270 - 50 = 280], edges included.
    struct Move {
        CCPoint to;
        CCPoint expected;
        bool applied;
    };
    // The rows build on each other. The first moves by (50, 20), from (100, 100) to (150, 120),
    // and the second by 160 up to the limit of 280. The third would give 281 and is refused whole,
    // not cut to the limit, but its point still becomes the start of the next delta: from 541 to
    // 531 is -10, hence 270.
    const Move moves[] = {
        {{250, 380}, {150, 120}, true},  {{250, 540}, {150, 280}, true},  // top 50 below the visible top
        {{250, 541}, {150, 280}, false}, {{250, 531}, {150, 270}, true},  // measured again from 541
        {{100, 531}, {0, 270}, true},    {{99, 531}, {0, 270}, false},
        {{699, 531}, {600, 270}, true},  {{700, 531}, {600, 270}, false},
        {{700, 261}, {600, 0}, true},    {{700, 260}, {600, 0}, false},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << "to " << m.to.x << ", " << m.to.y);
        // Cleared on each pass so that the calls checked belong to this one move.
        shellCalls().clear();
        m_host->touchMove(m.to.x, m.to.y);
        EXPECT_TRUE(panel->getPosition().equals(m.expected))
            << panel->getPositionX() << ", " << panel->getPositionY();
        const std::vector<ShellCall> areas = shellCallsOf(ShellCall::AddArea);
        if (m.applied) {
            ASSERT_FALSE(areas.empty());
            // There may be more than one call for a move, but none may carry the old position.
            for (const ShellCall& a : areas)
                EXPECT_TRUE(rectNear(a.rect(), CCRect(m.expected.x, m.expected.y, 200, 270)));
        } else {
            // A refused move must stay silent, tool tips included.
            EXPECT_TRUE(shellCalls().empty());
        }
    }
    m_host->touchEnd(700, 260);
}

TEST_F(PanelTest, ThePanelTouchedLastComesToTheFrontFiftyMillisecondsLater)
{
    // The panels stand apart, at x 50 to 250 and 400 to 600, so no press can hit both.
    CIPanel* a = makePanel(101, "ToolPanel", CCPoint(50, 50));
    CIPanel* b = makePanel(102, "LayerPanel", CCPoint(400, 50));
    a->setParentLayer(m_main);
    b->setParentLayer(m_main);
    draw();
    EXPECT_EQ(a->getZOrder(), 1);
    EXPECT_EQ(b->getZOrder(), 1);

    // A press on b's body.
    m_host->tap(500, 150);
    // The clock moves only by these steps: 0.04 s is short of the 50 ms, and 0.02 s more makes
    // 0.06 s and passes it.
    m_host->step(0.04);
    EXPECT_EQ(b->getZOrder(), 1);
    m_host->step(0.02);
    EXPECT_EQ(b->getZOrder(), 2);
    EXPECT_EQ(a->getZOrder(), 1);

    // A drag of a's title bar: counted from the release.
    m_host->touchBegin(150, 310);
    m_host->touchMove(160, 310);
    // Twice the delay passes while the bar is held and nothing happens, so the wait does not begin
    // with the press.
    m_host->step(0.1);
    EXPECT_EQ(a->getZOrder(), 1);
    m_host->touchEnd(160, 310);
    m_host->step(0.04);
    EXPECT_EQ(a->getZOrder(), 1);
    EXPECT_EQ(b->getZOrder(), 2);
    m_host->step(0.02);
    // The panel in front has z order 2, and the one that was there falls back to 1, so the values
    // do not grow with each touch.
    EXPECT_EQ(a->getZOrder(), 2);
    EXPECT_EQ(b->getZOrder(), 1);
}

TEST_F(PanelTest, ACancelledTitleBarTouchEndsTheDragAsAReleaseDoes)
{
    CIPanel* panel = makePanel(101, "ColorPanel");
    panel->setParentLayer(m_main);
    draw();
    m_host->touchBegin(200, 360);
    m_host->touchMove(210, 360);
    m_host->touchCancel(210, 360);
    // 0.06 s is past the 50 ms delay, so the panel comes to the front after a cancel just as it
    // does after a release.
    m_host->step(0.06);
    EXPECT_EQ(panel->getZOrder(), 2);
    // The bar takes the next press again.
    m_host->touchBegin(210, 360);
    m_host->touchMove(230, 360);
    m_host->touchEnd(230, 360);
    EXPECT_TRUE(panel->getPosition().equals(CCPoint(130, 100)));
}
