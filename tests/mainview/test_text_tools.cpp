// The main view's rows for the text and image-effect tools: where their bars and panels stand and when they are
// attached, the property-bar flag in the text and image states, the popups the bars open and the press on the
// canvas that closes them with the colour and font dialogs, and the caret handing the keyboard to the edit box.
#include "MainViewFixture.h"

#include "ImageFiltersBar.h"
#include "ImageFiltersNamePanel.h"
#include "PointBezierPathPanel.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"
#include "extensions/CCEditBoxImpl.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cocos2d;
using namespace cocos2d::extension;
using namespace mainview_test;

namespace {

// Tags in ascending order, the form in which attachedTags' answers are compared below. 201 is the
// brush bar, 203 the text bar and 206 the image filter bar.
const std::vector<int> kBars = {201, 202, 203, 204, 205, 206, 207, 208};
// 106 is the bezier path panel, 107 the advanced features panel and 108 the filter names panel.
// One test compares the answer with this whole list, so the order matters.
const std::vector<int> kPopups = {106, 107, 108};

// The edit box's native field: only whether it was given the keyboard.
class FocusField : public CCEditBoxImpl {
public:
    explicit FocusField(CCEditBox* owner) : CCEditBoxImpl(owner) {}
    void openKeyboard() override { ++s_focusRequests; }
    // Static because the factory hands the field to its edit box and the tests keep no pointer to
    // it. The count therefore outlives a test and SetUp must zero it.
    static int s_focusRequests;
};
int FocusField::s_focusRequests = 0;

class TextTools : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        FocusField::s_focusRequests = 0;
        // Installed before a test calls start(), so that the edit box built with the main view
        // gets this field instead of a native one.
        CCEditBoxImpl::setFactory([](CCEditBox* owner) { return std::make_unique<FocusField>(owner); });
    }
    void TearDown() override
    {
        MainViewTest::TearDown();
        // The factory is set through a static call and outlives the fixture; clearing it keeps
        // FocusField out of other fixtures' tests.
        CCEditBoxImpl::setFactory(nullptr);
    }
    // Delivery is synchronous, so the effects can be checked on the next line without running a
    // frame. Being static, it can also be called from a lambda that captures nothing.
    static void post(const char* name) { CCNotificationCenter::sharedNotificationCenter()->postNotification(name); }
    // Whether anything is drawn along the empty text layer's base line, low in the view and clear of the panels.
    bool showsBaseLine()
    {
        // The pixels are read back from the target, so a fresh frame has to be drawn first.
        showFrame();
        int drawn = 0;
        for (int y = 80; y <= 120; ++y) {
            for (int x = 300; x <= 900; x += 2)
                drawn += (m_host->pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
        }
        // A line one pixel thick and 550 long gives about 275 samples at every second column, well
        // over 100, while a few stray pixels do not count as a line.
        return drawn > 100;
    }
    // A text layer of one space, active, its straight base line 300 canvas pixels below the view's centre.
    int textLayer()
    {
        const int layer = XRD_Layer_Add2(pluginCanvas(), XRD_Layer_GetCount(pluginCanvas()), 1);
        // The whole format is read first and written back, so that only the eight base line
        // coordinates differ from the new layer's own settings.
        DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(pluginCanvas(), layer);
        // Four control points with rising x and one shared y make the curve a straight horizontal
        // line.
        f.BPx0 = -300, f.BPx1 = -250, f.BPx2 = 200, f.BPx3 = 250;
        f.BPy0 = f.BPy1 = f.BPy2 = f.BPy3 = 300;
        XRD_LayerText_SetDrawingTextFormat(pluginCanvas(), layer, &f, 1);
        // A space has no visible glyph, so pixels found by showsBaseLine cannot come from the text
        // itself.
        XRD_LayerText_SetText(pluginCanvas(), layer, " ");
        XRD_Layer_SetActive(pluginCanvas(), layer);
        XRD_StartRefreshing(pluginCanvas());
        // The line must be absent before a panel opens; otherwise finding it later would prove
        // nothing.
        EXPECT_FALSE(showsBaseLine());
        return layer;
    }
};

TEST_F(TextTools, TheBarsAndPanelsStandWhereTheLayoutSaysAndStartDetached)
{
    start(1280, 800);
    EXPECT_EQ(attachedTags(kBars), std::vector<int>{201}) << "only the brush tool's bar, the tool at start";
    EXPECT_TRUE(attachedTags(kPopups).empty());
    TextBar* text = m_main->getTextBar();
    ImageFiltersBar* filters = m_main->getImageFiltersBar();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(filters, nullptr);
    EXPECT_FALSE(text->isVisible()) << "hidden while detached";
    // Both bars share one geometry: 50 high with the lower edge at 800 - 50 = 750, and 2048 wide,
    // more than the window's 1280.
    for (CCNode* bar : {static_cast<CCNode*>(text), static_cast<CCNode*>(filters)}) {
        EXPECT_FLOAT_EQ(bar->getPositionY(), 750.f);
        EXPECT_FLOAT_EQ(bar->getContentSize().width, 2048.f);
        EXPECT_FLOAT_EQ(bar->getContentSize().height, 50.f);
    }
    EXPECT_EQ(text->getTag(), 203);
    EXPECT_EQ(filters->getTag(), 206);
    // The first two are centred, as 123 is half of 246 and 225 half of 450. The top edges of all
    // three meet the bar's lower edge: 540 + 210, 460 + 290 and 200 + 550 each give 750.
    const struct {
        CIPanel* panel;
        int tag;
        float x, y, w, h;
    } panels[] = {
        {m_main->getTextAdvancedFeaturesPanel(), 107, 640 - 123, 800 - 260, 246, 210},
        {m_main->getPointBezierPathPanel(), 106, 640 - 225, 800 - 340, 450, 290},
        {m_main->getImageFiltersNamePanel(), 108, 75, 200, 164, 550},
    };
    for (const auto& p : panels) {
        ASSERT_NE(p.panel, nullptr) << p.tag;
        EXPECT_EQ(p.panel->getTag(), p.tag);
        EXPECT_FLOAT_EQ(p.panel->getPositionX(), p.x) << p.tag;
        EXPECT_FLOAT_EQ(p.panel->getPositionY(), p.y) << p.tag;
        EXPECT_FLOAT_EQ(p.panel->getContentSize().width, p.w) << p.tag;
        EXPECT_FLOAT_EQ(p.panel->getContentSize().height, p.h) << p.tag;
        EXPECT_EQ(p.panel->getPanelDelegate(), m_main);
    }
    EXPECT_STREQ(m_main->getImageFiltersNamePanel()->getPanelBar()->getTitleLabel()->getString(), "Filters");
}

TEST_F(TextTools, AResizeMovesTheBarsAndPanelsShownOrNot)
{
    start(1280, 800);
    m_main->toolText();
    // One panel is attached before the resize and the other two stay detached, so both cases are
    // covered by the same resize.
    post("notificationTextOpenPointBezierPathPanel");
    resize(1600, 1000);
    EXPECT_FLOAT_EQ(m_main->getTextBar()->getPositionY(), 950.f);
    EXPECT_TRUE(m_main->getTextBar()->isVisible());
    EXPECT_FLOAT_EQ(m_main->getImageFiltersBar()->getPositionY(), 950.f);
    // The new centre is 1600 / 2 = 800, so the panel's left edge goes to 575 and its lower edge to
    // 660, which keeps its top at the bar's new lower edge of 950.
    EXPECT_FLOAT_EQ(m_main->getPointBezierPathPanel()->getPositionX(), 800.f - 225.f);
    EXPECT_FLOAT_EQ(m_main->getPointBezierPathPanel()->getPositionY(), 1000.f - 340.f);
    const ShellCall area = lastArea("PointBezierPathPanel");
    EXPECT_FLOAT_EQ(area.x, 575.f) << "a shown panel's tracking area follows it";
    EXPECT_FLOAT_EQ(m_main->getTextAdvancedFeaturesPanel()->getPositionY(), 1000.f - 260.f);
    EXPECT_FLOAT_EQ(m_main->getImageFiltersNamePanel()->getPositionY(), 400.f);
    // This panel was detached during the resize; its area must be registered at 677, from the new
    // width, and not at the 517 it had before.
    post("notificationTextOpenAdvancedFeaturesPanel");
    EXPECT_FLOAT_EQ(lastArea("TextAdvancedFeaturesPanel").x, 800.f - 123.f) << "and a hidden one's when it opens";
}

TEST_F(TextTools, TheTextAndImageToolsShowTheirBarAloneAndTheFlagGatesThem)
{
    start(1280, 800);
    m_main->toolText();
    EXPECT_EQ(attachedTags(kBars), std::vector<int>{203});
    EXPECT_TRUE(m_main->getTextBar()->isVisible());
    EXPECT_TRUE(m_main->getTextBar()->getEditBox()->isVisible());
    m_main->toolImage();
    EXPECT_EQ(attachedTags(kBars), std::vector<int>{206}) << "the image tool's two posts leave one bar";
    EXPECT_FALSE(m_main->getTextBar()->isVisible()) << "the text bar is hidden before it is detached";

    m_main->showPropertyPanel(false);
    EXPECT_TRUE(attachedTags(kBars).empty());
    // With the flag off the tool still changes the state; only the bar is held back.
    m_main->toolText();
    EXPECT_TRUE(attachedTags(kBars).empty());
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateText);
    m_main->showPropertyPanel(true);
    EXPECT_EQ(attachedTags(kBars), std::vector<int>{203}) << "state 7 shows the text bar";
    m_main->showPropertyPanel(false);
    // The state moves from text to image while no bar is shown. The bar that returns must follow
    // the present state, not the bar that was withdrawn.
    m_main->toolImage();
    m_main->showPropertyPanel(true);
    EXPECT_EQ(attachedTags(kBars), std::vector<int>{206}) << "state 11 shows the image filter bar";
    m_main->toolPickColor();
    EXPECT_TRUE(attachedTags(kBars).empty());
}

TEST_F(TextTools, TheBarsOpenTheirPopupsAndAPressOnTheCanvasClosesThemAll)
{
    start(1280, 800);
    textLayer();
    m_main->toolText();
    post("notificationTextOpenPointBezierPathPanel");
    EXPECT_EQ(attachedTags(kPopups), std::vector<int>{106});
    EXPECT_TRUE(showsBaseLine());
    post("notificationTextOpenAdvancedFeaturesPanel");
    post("notificationOpenImageFiltersPanel");
    EXPECT_EQ(attachedTags(kPopups), kPopups);
    TextBar* bar = m_main->getTextBar();
    // The handlers are called directly, as the buttons would call them; the colour dialog's sender
    // is the bar's child tagged 551.
    bar->openColorPanel(bar->getChildByTag(551), CCControlEventTouchUpInside);
    bar->openFontPanel(nullptr, CCControlEventTouchUpInside);

    // This point is right of the three popups, whose widest reach is x 865, so the press lands on
    // the canvas and not on a panel.
    m_host->tap(1000, 150);
    EXPECT_TRUE(attachedTags(kPopups).empty());
    EXPECT_FALSE(showsBaseLine());
    EXPECT_EQ(callsOf("closeColorPanelMac").size(), 1u);
    EXPECT_EQ(callsOf("closeFontPanelMac").size(), 1u);
    EXPECT_EQ(m_main->getToolPanel()->getParent(), m_main) << "the docked panels stay";
}

TEST_F(TextTools, TheTextPanelsCloseButtonsHideTheBaseLine)
{
    start(1280, 800);
    textLayer();
    for (CIPanel* panel : {static_cast<CIPanel*>(m_main->getPointBezierPathPanel()),
                           static_cast<CIPanel*>(m_main->getTextAdvancedFeaturesPanel())}) {
        post(panel->getTag() == 106 ? "notificationTextOpenPointBezierPathPanel"
                                    : "notificationTextOpenAdvancedFeaturesPanel");
        // An assertion, since the second round starts with the line hidden by the first: if
        // opening the panel did not bring it back, the check after closing would pass for nothing.
        ASSERT_TRUE(showsBaseLine());
        panel->getPanelBar()->onClosePanel(nullptr, CCControlEventTouchUpInside);
        // The panel is detached but not destroyed, so its pointer can still be read here and for
        // the tag below.
        EXPECT_EQ(panel->getParent(), nullptr);
        EXPECT_FALSE(showsBaseLine()) << panel->getTag();
    }
    post("notificationOpenImageFiltersPanel");
    m_main->getImageFiltersNamePanel()->getPanelBar()->onClosePanel(nullptr, CCControlEventTouchUpInside);
    EXPECT_TRUE(attachedTags(kPopups).empty());
}

TEST_F(TextTools, TheCaretGivesTheTextBarsEditBoxTheKeyboard)
{
    start(1280, 800);
    m_main->toolText();
    m_host->tap(600, 400);
    EXPECT_TRUE(m_main->getFocusOnCanvas(nullptr));
    // Picking the tool and pressing the canvas together make exactly one request; a second one
    // would fail here.
    EXPECT_EQ(FocusField::s_focusRequests, 1);
}

TEST_F(TextTools, TheCaretGoesWithTheTextToolTheDocumentAndWhenAPlaybackOpens)
{
    start(1280, 800);
    const std::string saved = m_home.file("saved.trdb");
    // The Open row needs a file that loads, so a copy is saved first. The missing path is never
    // written, which makes its Open return -1.
    ASSERT_EQ(m_main->saveDocumentCopy(saved.c_str()), 0);
    const std::string missing = m_home.file("missing.trdb");
    // A failed Open must leave the caret, as the document it stands in is still there, and so must
    // picking the text tool again.
    const struct {
        const char* label;
        std::function<void(MainView*)> act;
        bool caretStays;
    } rows[] = {
        {"brush tool", [](MainView* main) { main->toolBrush(); }, false},
        {"eraser tool", [](MainView* main) { main->toolEraser(); }, false},
        {"canvas zoom tool", [](MainView* main) { main->toolCanvasZoom(); }, false},
        {"pick colour tool", [](MainView* main) { main->toolPickColor(); }, false},
        {"playback tool", [](MainView* main) { main->toolPlay(); }, false},
        {"text tool again", [](MainView* main) { main->toolText(); }, true},
        {"New", [](MainView* main) { main->newImage(); }, false},
        {"Open", [&](MainView* main) { EXPECT_EQ(main->openImage(saved.c_str()), 0); }, false},
        {"an Open that fails", [&](MainView* main) { EXPECT_EQ(main->openImage(missing.c_str()), -1); }, true},
        {"playback opened", [](MainView*) { post("notificationPlay"); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The row before may have left another tool or document in force, so each row picks the
        // text tool and places a new caret before acting.
        m_main->toolText();
        m_host->tap(600, 400);
        ASSERT_TRUE(m_main->getFocusOnCanvas(nullptr));
        row.act(m_main);
        EXPECT_EQ(m_main->getFocusOnCanvas(nullptr), row.caretStays);
        // The child tagged 1000 must come and go with the focus; checking both catches a caret
        // node left behind after the focus is gone.
        EXPECT_EQ(m_main->getChildByTag(1000) != nullptr, row.caretStays);
        // An open playback view is closed here so that it cannot take the next row's press.
        if (m_main->getPlayView())
            post("notificationPlayExit");
        m_host->steps(2);
        // Clears the caret in the rows where it stays, so that the next row's assertion sees one
        // of its own making.
        m_main->removeFocusOnCanvas();
    }
}

TEST_F(TextTools, TheDialogsTheBarsOpenedCloseWhenTheMainViewGoes)
{
    start(1280, 800);
    m_main->toolImage();
    // Choosing a filter comes first because the dialog below is opened from child 500 of the
    // filter's parameter container.
    drawView()->layerChangeFilter("Levels");
    ImageFiltersBar* filters = m_main->getImageFiltersBar();
    filters->openColorPanel(filters->getParamContainer()->getChildByTag(500), CCControlEventTouchUpInside);
    // The image tool is in force, so the text bar is detached; a dialog it opened must still be
    // closed with the main view.
    TextBar* text = m_main->getTextBar();
    text->openColorPanel(text->getChildByTag(552), CCControlEventTouchUpInside);
    destroyMainView();
    // One dialog per bar: each must be closed and also destroyed, hence two of each call.
    EXPECT_EQ(callsOf("closeColorPanelMac").size(), 2u);
    EXPECT_EQ(callsOf("~MyColorPanelMac").size(), 2u);
    EXPECT_EQ(shell().observersAtUnload, 0) << "nothing observes once the bars are gone";
}

} // namespace
