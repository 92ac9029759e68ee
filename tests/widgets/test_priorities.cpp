// Who gets a press: a table of presses on a bar, a panel with a button and a colour picker, a scroll view, and
// a standard handler standing for the canvas.
#include "WidgetTestSupport.h"

#include "CIBar.h"
#include "CIColorPicker.h"
#include "CIPanel.h"
#include "CIScrollView.h"

using namespace widgettest;

namespace {

// The base class decides first and its answer is passed on unchanged, so recording does not alter
// who gets a press. A refused press leaves no entry, and the order of the entries is the order in
// which the handlers claimed.
class RecordingBar : public CIBar {
public:
    CREATE_FUNC(RecordingBar)
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override
    {
        const bool claimed = CIBar::ccTouchBegan(touch, event);
        if (claimed)
            touchLog().push_back("bar");
        return claimed;
    }
};

class RecordingPanel : public CIPanel {
public:
    CREATE_FUNC(RecordingPanel)
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override
    {
        const bool claimed = CIPanel::ccTouchBegan(touch, event);
        if (claimed)
            touchLog().push_back("panel");
        return claimed;
    }
};

class RecordingScroll : public CIScrollView {
public:
    // Written out because the view needs its size and container at init, which CREATE_FUNC cannot
    // pass. The result is autoreleased, so a parent must take it before the pool drains.
    static RecordingScroll* create(CCSize size, CCNode* container)
    {
        RecordingScroll* view = new RecordingScroll();
        view->initWithViewSize(size, container);
        view->autorelease();
        return view;
    }
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override
    {
        const bool claimed = CIScrollView::ccTouchBegan(touch, event);
        if (claimed)
            touchLog().push_back("scroll");
        return claimed;
    }
};

class PickerLog : public CIColorPickerDelegate {
public:
    // Logged when a value change is reported, not when the touch is claimed, so a press that left
    // the colour unreported would add no entry.
    void colorPickerValueChanged(int, int, int) override { touchLog().push_back("picker"); }
};

class CloseLog : public CIPanelDelegate {
public:
    // Does nothing but log, so the panel stays where it is; the rows of the table after the close
    // button still press on it.
    void closePanel(CCNode*) override { touchLog().push_back("closePanel"); }
    void minimizePanel(CCNode*) override {}
    void resizePanel(CCNode*) override {}
    void donePanel(CCNode*) override {}
};

} // namespace

TEST_F(WidgetTest, EachPressGoesToTheHandlerThePriorityTableNames)
{
    m_scene->addChild(Canvas::create());
    CCLayer* main = CCLayer::create();
    m_scene->addChild(main);

    RecordingBar* bar = RecordingBar::create();
    bar->setContentSize(CCSize(800, 50));
    bar->setPosition(CCPoint(0, 550));
    TouchDownLog barButtonLog("bar button");
    for (float x : {100.f, 200.f}) {
        CCControlButton* button = CCControlButton::create(CCScale9Sprite::create("Icon.png"));
        button->setPreferredSize(CCSize(30, 30));
        button->setPosition(CCPoint(x, 25));
        // cocos2d-x asks lower priority numbers first. The table expects a press on a button to
        // end there, with no entry from the bar.
        button->setTouchPriority(-10);
        barButtonLog.listenTo(button);
        bar->addChild(button);
    }
    main->addChild(bar);

    RecordingPanel* panel = RecordingPanel::create();
    // Keeps the autoreleased panel alive until the matching release at the end of the test.
    panel->retain();
    CloseLog closeLog;
    panel->setTag(101);
    panel->setClassName("ColorPanel");
    panel->setContentSize(CCSize(200, 270));
    panel->setPosition(100, 100);
    panel->setPanelDelegate(&closeLog);
    CIColorPicker* picker = CIColorPicker::create();
    picker->setContentSize(CCSize(200, 157));
    picker->setPosition(CCPoint(0, 60));
    PickerLog pickerLog;
    picker->setColorPickerDelegate(&pickerLog);
    panel->addChild(picker);
    panel->setParentLayer(main);
    TouchDownLog closeButtonLog("close");
    closeButtonLog.listenTo(panel->getPanelBar()->getCloseButton());

    CCLayer* content = CCLayer::create();
    content->setContentSize(CCSize(200, 400));
    RecordingScroll* scroll = RecordingScroll::create(CCSize(200, 200), content);
    scroll->setDirection(kCCScrollViewDirectionVertical);
    scroll->setPosition(CCPoint(450, 100));
    main->addChild(scroll);
    draw();

    // The wheel: centre (100 + 82.5, 100 + 60 + 78.5), radius (min(200 - 35, 157) - 20) / 2 = 68.5.
    struct Case {
        const char* what;
        CCPoint at;
        std::vector<std::string> expected;
    };
    // Each list is the whole log, in order. The title bar's empty list means that no recorder sees
    // the press, not even the canvas. The scroll view claims a press without swallowing it, so the
    // canvas logs it too. The two wheel rows straddle the edge: x = 251 is exactly 68.5 from the
    // centre and still picks, while half a point further the press falls to the panel.
    const Case cases[] = {
        {"between the bar's controls", {150, 575}, {"bar"}},
        {"a control of the bar", {100, 575}, {"bar button"}},
        {"the panel's close button", {100 + 23.f / 4 + 5, 100 + 270 - 23.f / 2}, {"close", "closePanel"}},
        {"the title bar", {200, 358}, {}},
        {"the wheel at d = R", {182.5f + 68.5f, 238.5f}, {"picker"}},
        {"just outside the wheel", {182.5f + 69.f, 238.5f}, {"panel"}},
        {"the panel's body", {120, 130}, {"panel"}},
        {"the scroll view", {500, 200}, {"scroll", "canvas"}},
        {"nothing but the canvas", {700, 450}, {"canvas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what earlier rows logged, so that the comparison covers this tap alone.
        touchLog().clear();
        m_host->tap(c.at.x, c.at.y);
        EXPECT_EQ(touchLog(), c.expected);
    }
    panel->enable(false);
    panel->release();
    picker->release();
}
