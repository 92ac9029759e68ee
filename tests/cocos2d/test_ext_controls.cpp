// Controls: the event sequences of a button under presses, drags and releases inside and outside; disabled
// controls; touch methods called by a parent; targets changing during dispatch; backgrounds per state; the
// slider's clamping, range adjustment and echo; the switch and its mask; the HSV conversions.
#include "test_ext_support.h"

#include "CCControlUtils.h"

#include <cmath>
#include <limits>

using namespace extest;

namespace {

// Picks which host call play makes for a step. A sequence reads Begin, any number of Move, then
// End or Cancel.
enum Kind { Begin, Move, End, Cancel };

// Coordinates are in the scene's space with y growing upwards, the same as node positions, so a
// step at (100, 100) hits a node placed at (100, 100).
struct Step {
    Kind kind;
    float x, y;
};

// Sends the steps in order through the host and steps no frame itself. A sequence may be split
// over several calls: a press sent by one call is still held when the next call sends its move,
// which lets a test look at the control in between.
void play(tavrin::test::CocosTestHost& host, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.kind) {
        case Begin: host.touchBegin(s.x, s.y); break;
        case Move: host.touchMove(s.x, s.y); break;
        case End: host.touchEnd(s.x, s.y); break;
        case Cancel: host.touchCancel(s.x, s.y); break;
        }
    }
}

// Short names that keep the expected sequences readable. The values are bits of a mask, so they
// can be joined with | when listening or sending, as TargetsChangedDuringDispatchAndEventOrder
// does.
constexpr CCControlEvent Down = CCControlEventTouchDown;
constexpr CCControlEvent DragIn = CCControlEventTouchDragInside;
constexpr CCControlEvent DragOut = CCControlEventTouchDragOutside;
constexpr CCControlEvent Enter = CCControlEventTouchDragEnter;
constexpr CCControlEvent Exit = CCControlEventTouchDragExit;
constexpr CCControlEvent UpIn = CCControlEventTouchUpInside;
constexpr CCControlEvent UpOut = CCControlEventTouchUpOutside;
constexpr CCControlEvent CancelEv = CCControlEventTouchCancel;
constexpr CCControlEvent Changed = CCControlEventValueChanged;

// The helpers return controls that have no parent yet and are autoreleased. A test that steps
// frames must add the control to the scene first; one that only calls setters can use it as it is.
class ControlTest : public ExtTest {
protected:
    // A 40x40 button centred at (100, 100): it covers 80..120 on both axes.
    CCControlButton* button()
    {
        // The image is only 20x20; the 40x40 touch area comes from the preferred size, so edge
        // tests on 80 and 120 also check that the stretched size counts.
        CCControlButton* b = CCControlButton::create(nine("button.png", 20, 20, QColor(255, 0, 0)));
        b->setPreferredSize(CCSize(40, 40));
        b->setPosition(CCPoint(100, 100));
        return b;
    }
    // A slider whose 100-wide track spans x 110..210 at y 120, with a 10x20 thumb.
    CCControlSlider* slider()
    {
        // The range starts at 0..1, so one pixel of the track is worth 0.01 until a test sets
        // another range.
        CCControlSlider* s = CCControlSlider::create(solid("track.png", 100, 10, QColor(80, 80, 80)).c_str(),
                                                     solid("fill.png", 100, 10, QColor(0, 200, 0)).c_str(),
                                                     solid("thumb.png", 10, 20, QColor(255, 255, 255)).c_str());
        s->setPosition(CCPoint(160, 120));
        return s;
    }
};

} // namespace

// Checks the events once per sequence but the highlight after every step, so each step goes to
// play alone.
TEST_F(ControlTest, ButtonEventSequencesForPressDragAndRelease)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<CCControlEvent> events;
        // Read by the index of the step with no bounds check, so it needs exactly as many entries
        // as steps.
        std::vector<bool> highlighted;  // after each step
    };
    // A move that crosses the border sends Exit or Enter in place of a drag event: 100 to 150
    // gives Exit, and only the next move outside, to 160, gives DragOut. A press at (150, 150) is
    // not taken, so moving over the button later sends nothing. The last case presses one corner
    // (80, 120) and releases at the opposite one (120, 80), both exactly on the border.
    const Case cases[] = {
        {"tap inside", {{Begin, 100, 100}, {End, 100, 100}}, {Down, UpIn}, {true, false}},
        {"drag inside, release inside",
         {{Begin, 100, 100}, {Move, 105, 100}, {Move, 115, 110}, {End, 115, 110}},
         {Down, DragIn, DragIn, UpIn},
         {true, true, true, false}},
        {"drag out, release outside",
         {{Begin, 100, 100}, {Move, 150, 100}, {Move, 160, 90}, {End, 160, 90}},
         {Down, Exit, DragOut, UpOut},
         {true, false, false, false}},
        {"out and back in, release inside",
         {{Begin, 100, 100}, {Move, 150, 100}, {Move, 100, 100}, {Move, 101, 100}, {End, 100, 100}},
         {Down, Exit, Enter, DragIn, UpIn},
         {true, false, true, true, false}},
        {"press outside", {{Begin, 150, 150}, {Move, 100, 100}, {End, 100, 100}}, {}, {false, false, false}},
        {"cancelled", {{Begin, 100, 100}, {Move, 101, 101}, {Cancel, 101, 101}}, {Down, DragIn, CancelEv},
         {true, true, false}},
        {"edge counts as inside", {{Begin, 80, 120}, {End, 120, 80}}, {Down, UpIn}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case, so no highlight or held press carries over from the one
        // before.
        CCControlButton* b = button();
        m_scene->addChild(b);
        m_host->step();
        EventLog* log = new EventLog();
        log->listenTo(b);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            play(*m_host, {c.steps[i]});
            EXPECT_EQ(b->isHighlighted(), c.highlighted[i]) << "after step " << i;
        }
        EXPECT_EQ(log->events, c.events);
        EXPECT_FALSE(b->isPushed());
        // The button leaves the scene and a frame passes before the log is released, so no button
        // of this case is left there to send to it.
        b->removeFromParentAndCleanup(true);
        m_host->step();
        log->release();
    }
}

TEST_F(ControlTest, DisabledControlsIgnoreTouchesAndLetThemPass)
{
    struct Case {
        const char* name;
        // A function rather than a ready control: controls built together up front would be
        // autoreleased and without an owner while the earlier cases step their frames.
        std::function<CCControl*()> make;
    };
    const Case cases[] = {
        {"button", [&]() -> CCControl* { return button(); }},
        {"slider", [&]() -> CCControl* { return slider(); }},
        {"switch",
         [&]() -> CCControl* {
             return CCControlSwitch::create(sprite("mask.png", 40, 20, QColor(255, 255, 255)),
                                            sprite("on.png", 40, 20, QColor(255, 0, 0)),
                                            sprite("off.png", 40, 20, QColor(0, 0, 255)),
                                            sprite("knob.png", 20, 20, QColor(255, 255, 255)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCControl* control = c.make();
        ASSERT_NE(control, nullptr);
        control->setPosition(CCPoint(160, 120));
        // Lower priority numbers are asked first. At 5 the catcher comes after each of these
        // controls, so it sees a press only when the control did not take it.
        Catcher* behind = Catcher::create(5);
        m_scene->addChild(behind);
        m_scene->addChild(control);
        m_host->step();
        EventLog* log = new EventLog();
        log->listenTo(control);

        control->setEnabled(false);
        EXPECT_EQ(control->getState(), CCControlStateDisabled);
        // The catcher must get the release as well as the press, which shows that the whole touch
        // went past the disabled control.
        play(*m_host, {{Begin, 160, 120}, {Move, 170, 120}, {End, 170, 120}});
        EXPECT_TRUE(log->events.empty());
        EXPECT_EQ(behind->began, 1);
        EXPECT_EQ(behind->ended, 1);

        control->setEnabled(true);
        // Enabled again, the control swallows the press, so the catcher's count stays at the 1
        // from the first sequence. The log is only checked for being non-empty because the three
        // kinds send different events: the button Down and UpIn, the others Changed.
        play(*m_host, {{Begin, 160, 120}, {End, 160, 120}});
        EXPECT_FALSE(log->events.empty());
        EXPECT_EQ(behind->began, 1);

        control->removeFromParentAndCleanup(true);
        behind->removeFromParentAndCleanup(true);
        m_host->step();
        log->release();
    }
}

// The opacity is checked right after setEnabled, with no scene and no frame, so the setter itself
// has to apply it.
TEST_F(ControlTest, DisabledSliderDimsItsThumb)
{
    CCControlSlider* s = slider();
    s->setEnabled(false);
    EXPECT_EQ(s->getThumbSprite()->getOpacity(), 128);
    s->setEnabled(true);
    EXPECT_EQ(s->getThumbSprite()->getOpacity(), 255);
}

namespace {

// A bar that claims every press inside it before its buttons and hands the touch to them itself.
class RoutingBar : public CCLayer {
public:
    // Mode and priority are set before touches are enabled, so the bar takes part with them from
    // the start. Its -11 puts it ahead of the buttons, which the test sets to -10.
    static RoutingBar* create()
    {
        RoutingBar* bar = new RoutingBar();
        bar->init();
        bar->setTouchMode(kCCTouchesOneByOne);
        bar->setTouchPriority(-11);
        bar->setTouchEnabled(true);
        bar->autorelease();
        return bar;
    }
    // Offers the press to the buttons in list order and remembers the first that accepts; that one
    // gets the rest of the touch. It returns true even when none accepts: the press is then used
    // up, m_touched stays null and the later calls do nothing. Claiming it also keeps the
    // dispatcher from giving the same press to a button a second time.
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override
    {
        m_touched = nullptr;
        for (CCControlButton* b : buttons) {
            if (b->ccTouchBegan(touch, event)) {
                m_touched = b;
                break;
            }
        }
        return true;
    }
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override
    {
        if (m_touched)
            m_touched->ccTouchMoved(touch, event);
    }
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override
    {
        if (m_touched)
            m_touched->ccTouchEnded(touch, event);
        // Cleared after forwarding, so a later move cannot reach a button whose touch has ended.
        m_touched = nullptr;
    }
    // Plain pointers that are not retained; the buttons live because they are also children of the
    // bar. The order is the order in which they are offered a press.
    std::vector<CCControlButton*> buttons;

private:
    // The button that accepted the current press, null when none did.
    CCControlButton* m_touched = nullptr;
};

} // namespace

// The buttons cover x 40..80 and 120..160. A press at 140 is offered to the first, which refuses
// it, and then to the second. Comparing the exact list also shows that the second was not driven
// twice, once by the bar and once by the dispatcher.
TEST_F(ControlTest, ParentCanDriveAButtonThroughItsTouchMethods)
{
    RoutingBar* bar = RoutingBar::create();
    CCControlButton* first = button();
    first->setPosition(CCPoint(60, 100));
    CCControlButton* second = button();
    second->setPosition(CCPoint(140, 100));
    for (CCControlButton* b : {first, second}) {
        b->setTouchPriority(-10);
        bar->addChild(b);
        bar->buttons.push_back(b);
    }
    m_scene->addChild(bar);
    m_host->step();
    EventLog* a = new EventLog();
    EventLog* b = new EventLog();
    a->listenTo(first);
    b->listenTo(second);

    play(*m_host, {{Begin, 140, 100}, {Move, 145, 100}, {End, 145, 100}});
    EXPECT_TRUE(a->events.empty());
    EXPECT_EQ(b->events, (std::vector<CCControlEvent>{Down, DragIn, UpIn}));

    b->events.clear();
    // Only one move lies outside, so it is the crossing and gives Exit; there is no DragOut before
    // UpOut.
    play(*m_host, {{Begin, 140, 100}, {Move, 200, 100}, {End, 200, 100}});
    EXPECT_EQ(b->events, (std::vector<CCControlEvent>{Down, Exit, UpOut}));

    // A move or end handed to a button that took no press sends nothing.
    b->events.clear();
    CCTouch* touch = new CCTouch();
    // Touch info takes view coordinates, with y growing downwards in a view 240 high, so 240 - 100
    // is the button's centre line. The point lies inside the second button, so the silence comes
    // from the absent press and not from the position.
    touch->setTouchInfo(7, 140, 240 - 100);
    second->ccTouchMoved(touch, nullptr);
    second->ccTouchEnded(touch, nullptr);
    EXPECT_TRUE(b->events.empty());
    touch->release();

    a->release();
    b->release();
}

// Sends directly through sendActionsForControlEvents with no touches or frames, so the order of
// calls depends only on the registrations.
TEST_F(ControlTest, TargetsChangedDuringDispatchAndEventOrder)
{
    CCControlButton* b = button();
    EventLog* first = new EventLog();
    EventLog* second = new EventLog();
    EventLog* late = new EventLog();
    first->listenTo(b, UpIn | Changed | Down);
    first->listenTo(b, UpIn);  // twice: still called once
    second->listenTo(b, UpIn);
    // Runs inside the dispatch, when first is called for UpIn. Second was registered after first,
    // so it is removed before its turn; late joins the very list being worked through.
    first->hook = [&](CCObject*, CCControlEvent e) {
        if (e != UpIn)
            return;
        b->removeTargetWithActionForControlEvents(second, cccontrol_selector(EventLog::onEvent), UpIn);
        late->listenTo(b, UpIn);
    };

    // The mask is written out of order on purpose: the events arrive in ascending bit order, Down,
    // UpIn, Changed, however the mask was put together. UpIn appears once although first was
    // registered for it twice.
    b->sendActionsForControlEvents(Changed | UpIn | Down);
    EXPECT_EQ(first->events, (std::vector<CCControlEvent>{Down, UpIn, Changed}));
    EXPECT_TRUE(second->events.empty()) << "removed by an earlier target of the same call";
    EXPECT_TRUE(late->events.empty()) << "added during the call";

    // Without this the hook would register late again on the next UpIn. Late now gets its first
    // event, since its registration holds from the call after the one that added it.
    first->hook = nullptr;
    b->sendActionsForControlEvents(UpIn);
    EXPECT_EQ(late->events, (std::vector<CCControlEvent>{UpIn}));

    // A null action removes every action of the target; a null target every target.
    b->removeTargetWithActionForControlEvents(first, nullptr, 0x1ff);
    b->sendActionsForControlEvents(Down | UpIn);
    // First had 3 events from the combined call and 1 from the single UpIn, and gets no more. Late
    // had 1 and receives the UpIn of this call, which makes 2; it stays at 2 once the null target
    // has cleared UpIn.
    EXPECT_EQ(first->events.size(), 4u);
    EXPECT_EQ(late->events.size(), 2u);
    b->removeTargetWithActionForControlEvents(nullptr, nullptr, UpIn);
    b->sendActionsForControlEvents(UpIn);
    EXPECT_EQ(late->events.size(), 2u);

    first->release();
    second->release();
    late->release();
}

TEST_F(ControlTest, ButtonShowsTheBackgroundOfItsState)
{
    CCScale9Sprite* normal = nine("normal.png", 20, 20, QColor(255, 0, 0));
    // A different size from the normal image on purpose: if the button took over the size of the
    // background shown, the size check in the highlighted cases would fail.
    CCScale9Sprite* highlighted = nine("hl.png", 30, 10, QColor(0, 255, 0));
    CCScale9Sprite* disabled = nine("off.png", 20, 20, QColor(0, 0, 255));
    CCControlButton* b = CCControlButton::create(normal);
    EXPECT_TRUE(b->getContentSize().equals(CCSize(20, 20))) << "the image's own size without a preferred size";
    b->setBackgroundSpriteForState(highlighted, CCControlStateHighlighted);
    b->setBackgroundSpriteForState(disabled, CCControlStateDisabled);
    // The getter returns just what was set for the state. Falling back to the normal background
    // happens only when choosing what to show, as the "selected has none of its own" case checks.
    EXPECT_EQ(b->getBackgroundSpriteForState(CCControlStateSelected), nullptr);

    struct Case {
        const char* name;
        bool enabled, highlighted, selected;
        CCScale9Sprite* shown;
    };
    // Disabled comes before highlighted, highlighted before selected, and normal is used when the
    // state in force has no background.
    const Case cases[] = {
        {"normal", true, false, false, normal},
        {"highlighted", true, true, false, highlighted},
        {"highlighted wins over selected", true, true, true, highlighted},
        {"selected has none of its own", true, false, true, normal},
        {"disabled wins", false, true, true, disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three flags are set for each case because the cases share one button. In the last
        // one the highlight and selection are set after disabling and still must not change what
        // is shown.
        b->setEnabled(c.enabled);
        b->setHighlighted(c.highlighted);
        b->setSelected(c.selected);
        EXPECT_EQ(b->getBackgroundSprite(), c.shown);
        // All three backgrounds remain the button's; switching state only shows one and hides the
        // others.
        for (CCScale9Sprite* s : {normal, highlighted, disabled})
            EXPECT_EQ(s->isVisible(), s == c.shown);
        EXPECT_TRUE(b->getContentSize().equals(CCSize(20, 20))) << "every state keeps the button's size";
    }

    // The last case left the button disabled, highlighted and selected; the steps below need the
    // normal state.
    b->setEnabled(true);
    b->setSelected(false);
    b->setHighlighted(false);
    // Turned on first so the check below can see that setting a preferred size turns it off.
    b->setAdjustBackgroundImage(true);
    b->setPreferredSize(CCSize(60, 30));
    EXPECT_FALSE(b->doesAdjustBackgroundImage());
    EXPECT_TRUE(b->getContentSize().equals(CCSize(60, 30)));
    // Hidden backgrounds are sized and centred too, at half of 60x30, so a later change of state
    // needs no new layout.
    for (CCScale9Sprite* s : {normal, highlighted, disabled}) {
        EXPECT_TRUE(s->getPreferredSize().equals(CCSize(60, 30)));
        EXPECT_TRUE(s->getPosition().equals(CCPoint(30, 15)));
    }

    // Drawn: only the highlighted background while highlighted.
    b->setPosition(CCPoint(160, 120));
    m_scene->addChild(b);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(160, 120), {255, 0, 0}));
    b->setHighlighted(true);
    m_host->step();
    // The button covers x 130..190 and y 105..135. The point (135, 110) is near its corner and
    // would be bare if the 30x10 highlight kept its own size, which would reach only x 145..175.
    // The point at x 125 is outside and shows the black background.
    EXPECT_TRUE(near(m_host->pixel(160, 120), {0, 255, 0}));
    EXPECT_TRUE(near(m_host->pixel(135, 110), {0, 255, 0}));
    EXPECT_TRUE(near(m_host->pixel(125, 120), {0, 0, 0}));

    // Without a preferred size again: the normal background's size; a sprite the caller sized keeps that size.
    b->setPreferredSize(CCSizeZero);
    // The button is still highlighted here, so 20x20 must come from the normal background and not
    // from the 30x10 one on show.
    EXPECT_TRUE(b->getContentSize().equals(CCSize(20, 20)));
    CCScale9Sprite* sized = nine("sized.png", 20, 20, QColor(255, 0, 255));
    sized->setPreferredSize(CCSize(30, 20));
    CCControlButton* presized = CCControlButton::create(sized);
    presized->setAdjustBackgroundImage(false);
    EXPECT_TRUE(presized->getContentSize().equals(CCSize(30, 20)));

    // A replaced background leaves the button.
    CCScale9Sprite* other = nine("other.png", 20, 20, QColor(255, 255, 0));
    // Replacing the background drops the button's hold on it; this reference keeps the sprite
    // alive so its parent can be read afterwards.
    normal->retain();
    b->setBackgroundSpriteForState(other, CCControlStateNormal);
    EXPECT_EQ(normal->getParent(), nullptr);
    normal->release();
}

TEST_F(ControlTest, TouchPriorityDecidesAgainstOtherHandlers)
{
    CCControlButton* b = button();
    Catcher* panel = Catcher::create(0);
    m_scene->addChild(panel);
    m_scene->addChild(b);
    m_host->step();
    EventLog* log = new EventLog();
    log->listenTo(b);
    EXPECT_EQ(b->getTouchPriority(), 1);

    m_host->tap(100, 100);
    EXPECT_TRUE(log->events.empty()) << "the default priority 1 comes after the panel's 0";
    EXPECT_EQ(panel->began, 1);

    // Changed while the button is in the scene and with no frame in between, so the new order must
    // hold for the very next touch.
    b->setTouchPriority(-10);
    m_host->tap(100, 100);
    EXPECT_EQ(log->events, (std::vector<CCControlEvent>{Down, UpIn}));
    EXPECT_EQ(panel->began, 1) << "the button swallows";

    // Hidden, or inside a hidden parent, it takes nothing.
    log->events.clear();
    b->setVisible(false);
    m_host->tap(100, 100);
    b->setVisible(true);
    CCNode* parent = CCNode::create();
    // Removing the button from the scene gives up the scene's reference; this one carries it over
    // until the new parent holds it.
    b->retain();
    b->removeFromParentAndCleanup(false);
    parent->addChild(b);
    b->release();
    m_scene->addChild(parent);
    parent->setVisible(false);
    m_host->step();
    m_host->tap(100, 100);
    EXPECT_TRUE(log->events.empty());
    // One tap at the default priority, one with the button hidden and one with its parent hidden.
    // The tap that the button swallowed is not among them.
    EXPECT_EQ(panel->began, 3);
    log->release();
}

// The sliders stay out of the scene, so the setters alone must update the value, the bounds, the
// thumb and the events.
TEST_F(ControlTest, SliderClampingRangeAdjustmentAndEcho)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(CCControlSlider*)> act;
        // State expected after act. The allowed bounds start at 0 and 0, apart from the 0..1
        // range, and setMinimumValue and setMaximumValue move them; setValue leaves them alone.
        float minimum, maximum, minAllowed, maxAllowed, value;
        size_t events;
    };
    // A bound that meets or passes the other pushes it 1 away: minimum 5 against maximum 1 makes
    // the maximum 6, and maximum -3 against minimum 0 makes the minimum -4. Each accepted call to
    // a setter sends one event, so setting both bounds and a value gives 3. In "raising the
    // minimum lifts the value" the maximum was not touched, so its allowed bound is still 0.
    // Refused numbers, infinity included, change nothing and send nothing.
    const Case cases[] = {
        {"value inside", [](CCControlSlider* s) { s->setValue(0.25f); }, 0, 1, 0, 0, 0.25f, 1},
        {"value below", [](CCControlSlider* s) { s->setValue(-3); }, 0, 1, 0, 0, 0, 1},
        {"value above", [](CCControlSlider* s) { s->setValue(7); }, 0, 1, 0, 0, 1, 1},
        {"same value again still echoes",
         [](CCControlSlider* s) {
             s->setValue(0.5f);
             s->setValue(0.5f);
         },
         0, 1, 0, 0, 0.5f, 2},
        {"minimum over the maximum moves it", [](CCControlSlider* s) { s->setMinimumValue(5); }, 5, 6, 5, 6, 5, 1},
        {"minimum equal to the maximum moves it", [](CCControlSlider* s) { s->setMinimumValue(1); }, 1, 2, 1, 2, 1,
         1},
        {"maximum under the minimum moves it", [](CCControlSlider* s) { s->setMaximumValue(-3); }, -4, -3, -4, -3,
         -3, 1},
        {"range set in order", [](CCControlSlider* s) {
             s->setMinimumValue(-2);
             s->setMaximumValue(5);
             s->setValue(6);
         },
         -2, 5, -2, 5, 5, 3},
        {"raising the minimum lifts the value",
         [](CCControlSlider* s) {
             s->setValue(0.1f);
             s->setMinimumValue(0.25f);
         },
         0.25f, 1, 0.25f, 0, 0.25f, 2},
        {"not a number is refused",
         [nan](CCControlSlider* s) {
             s->setValue(0.5f);
             s->setValue(nan);
             s->setMinimumValue(nan);
             s->setMaximumValue(std::numeric_limits<float>::infinity());
         },
         0, 1, 0, 0, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCControlSlider* s = slider();
        EventLog* log = new EventLog();
        log->listenTo(s, Changed);
        c.act(s);
        EXPECT_FLOAT_EQ(s->getMinimumValue(), c.minimum);
        EXPECT_FLOAT_EQ(s->getMaximumValue(), c.maximum);
        EXPECT_FLOAT_EQ(s->getMinimumAllowedValue(), c.minAllowed);
        EXPECT_FLOAT_EQ(s->getMaximumAllowedValue(), c.maxAllowed);
        EXPECT_FLOAT_EQ(s->getValue(), c.value);
        EXPECT_EQ(log->events.size(), c.events);
        // The thumb stands where the value says along the 100-wide track.
        const float fraction = (s->getValue() - s->getMinimumValue()) / (s->getMaximumValue() - s->getMinimumValue());
        // With range -2..5 and value 5 the fraction is 1 and the thumb stands at 100; with minimum
        // 0.25 and value 0.25 it stands at 0. The division is sound because the setters keep the
        // maximum above the minimum.
        EXPECT_NEAR(s->getThumbSprite()->getPositionX(), 100.f * fraction, 1e-3f);
        log->release();
    }
}

TEST_F(ControlTest, SliderTouchesPickValuesWithinTheAllowedRange)
{
    CCControlSlider* s = slider();
    // Setting both ends of the range also opens the allowed range to -2..5; with its initial 0..0
    // a touch could pick nothing but 0.
    s->setMinimumValue(-2);
    s->setMaximumValue(5);
    m_scene->addChild(s);
    m_host->step();
    EventLog* log = new EventLog();
    log->listenTo(s);

    // The slider spans x 110..210; half a thumb more at either end counts as inside.
    play(*m_host, {{Begin, 111, 120}});
    EXPECT_TRUE(s->isSelected());
    EXPECT_TRUE(ccc3BEqual(s->getThumbSprite()->getColor(), ccGRAY));
    // The press is sent apart from the rest so the selected state and grey thumb can be seen while
    // it is held. Once taken, the drag follows x even far above the slider, as at (400, 300). The
    // middle of the track, x 160, gives -2 + 0.5 * 7 = 1.5.
    play(*m_host, {{Move, 400, 300}, {Move, 0, 120}, {Move, 160, 120}, {End, 160, 120}});
    EXPECT_FALSE(s->isSelected());
    EXPECT_TRUE(ccc3BEqual(s->getThumbSprite()->getColor(), ccWHITE));
    EXPECT_EQ(log->events, std::vector<CCControlEvent>(5, Changed)) << "press, three moves and the release";
    ASSERT_EQ(log->values.size(), 5u);
    EXPECT_NEAR(log->values[0], -2 + 0.01f * 7, 1e-4f);
    EXPECT_FLOAT_EQ(log->values[1], 5) << "dragged past the right end";
    EXPECT_FLOAT_EQ(log->values[2], -2) << "dragged past the left end";
    EXPECT_NEAR(log->values[3], 1.5f, 1e-4f);
    EXPECT_NEAR(log->values[4], 1.5f, 1e-4f) << "the release sets the value from the thumb";

    // A narrower allowed range limits touches but not setValue.
    s->setMinimumAllowedValue(0);
    s->setMaximumAllowedValue(3);
    log->values.clear();
    // x 112 would be -2 + 0.02 * 7 = -1.86 and is raised to 0; x 300 would be 5 and is lowered to
    // 3.
    play(*m_host, {{Begin, 112, 120}, {Move, 300, 120}, {End, 300, 120}});
    ASSERT_EQ(log->values.size(), 3u);
    EXPECT_FLOAT_EQ(log->values[0], 0.f);
    EXPECT_FLOAT_EQ(log->values[1], 3.f);
    EXPECT_NEAR(log->values[2], 3.f, 1e-4f);
    s->setValue(4.5f);
    EXPECT_FLOAT_EQ(s->getValue(), 4.5f);

    // Above and below the slider, or beyond half a thumb at the ends: not taken.
    log->events.clear();
    // The slider is as high as its 20 high thumb, so it takes y 110..130, and x 105..215 with half
    // a thumb added at each end. All four points miss that area, while the tap at x 106 falls in
    // the left margin.
    for (CCPoint p : {CCPoint(160, 150), CCPoint(160, 100), CCPoint(99, 120), CCPoint(221, 120)})
        m_host->tap(p.x, p.y);
    EXPECT_TRUE(log->events.empty());
    m_host->tap(106, 120);
    EXPECT_FALSE(log->events.empty());
    log->release();
}

namespace {

// A slider that also reports where a drag ended, as the bars' sliders do on top of this one.
class EndReportingSlider : public CCControlSlider {
public:
    // The base class runs first, so listeners get the final Changed before they hear that the drag
    // ended, and can read the settled value at that point.
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override
    {
        CCControlSlider::ccTouchEnded(touch, event);
        sendActionsForControlEvents(isTouchInside(touch) ? CCControlEventTouchUpInside : CCControlEventTouchUpOutside);
    }
};

} // namespace

TEST_F(ControlTest, SubclassCanReportTheEndOfADragAfterTheValue)
{
    // Built with new and an init call because create would make the base slider, without the
    // override.
    EndReportingSlider* s = new EndReportingSlider();
    ASSERT_TRUE(s->initWithSprites(sprite("t.png", 100, 10, QColor(80, 80, 80)),
                                   sprite("f.png", 100, 10, QColor(0, 200, 0)),
                                   sprite("h.png", 10, 20, QColor(255, 255, 255))));
    s->autorelease();
    s->setMaximumValue(10);
    s->setPosition(CCPoint(160, 120));
    m_scene->addChild(s);
    m_host->step();
    EventLog* log = new EventLog();
    log->listenTo(s);
    play(*m_host, {{Begin, 150, 120}, {Move, 170, 120}, {End, 170, 120}});
    EXPECT_EQ(log->events, (std::vector<CCControlEvent>{Changed, Changed, Changed, UpIn}));
    log->events.clear();
    play(*m_host, {{Begin, 150, 120}, {Move, 170, 200}, {End, 170, 200}});
    EXPECT_EQ(log->events, (std::vector<CCControlEvent>{Changed, Changed, Changed, UpOut}));
    // x 170 is 60 pixels along the 100-wide track, which is 6 of 0..10. The release at y 200 is
    // outside and gives UpOut, yet the value still follows x.
    EXPECT_NEAR(s->getValue(), 6.f, 1e-4f);
    log->release();
}

TEST_F(ControlTest, SliderWithoutARangeAllowsOnlyZeroAndUsesAScaledTrackWhole)
{
    CCControlSlider* s = slider();
    m_scene->addChild(s);
    m_host->step();
    // x 200 would be 0.9 of the range, but the allowed range is still 0..0 because no bound was
    // set.
    m_host->touchBegin(200, 120);
    m_host->touchEnd(200, 120);
    EXPECT_FLOAT_EQ(s->getValue(), 0.f);

    CCSprite* track = sprite("wide.png", 100, 10, QColor(80, 80, 80));
    // The track is drawn 150 wide from a 100-wide image. With a range of 0..150 one drawn pixel is
    // worth 1, so x 135, 50 pixels in from 85, must give 50; measuring by the unscaled width would
    // give another value.
    track->setScaleX(1.5f);
    CCControlSlider* wide = CCControlSlider::create(track, sprite("wfill.png", 100, 10, QColor(0, 200, 0)),
                                                    sprite("wthumb.png", 10, 20, QColor(255, 255, 255)));
    wide->setMinimumValue(0);
    wide->setMaximumValue(150);
    wide->setPosition(CCPoint(160, 60));  // the drawn track spans 85..235
    m_scene->addChild(wide);
    m_host->step();
    EXPECT_TRUE(wide->getContentSize().equals(CCSize(150, 20)));
    m_host->touchBegin(235, 60);
    EXPECT_FLOAT_EQ(wide->getValue(), 150.f);
    m_host->touchMove(135, 60);
    EXPECT_NEAR(wide->getValue(), 50.f, 1e-3f);
    m_host->touchEnd(135, 60);
    EXPECT_NEAR(wide->getProgressSprite()->boundingBox().size.width, 50.f, 1e-3f) << "the fill reaches the thumb";
}

TEST_F(ControlTest, SwitchSendsValueChangedAndFollowsTapsAndDrags)
{
    CCControlSwitch* sw =
        CCControlSwitch::create(sprite("mask.png", 40, 20, QColor(255, 255, 255)),
                                sprite("on.png", 40, 20, QColor(255, 0, 0)), sprite("off.png", 40, 20, QColor(0, 0, 255)),
                                sprite("knob.png", 20, 20, QColor(255, 255, 255)));
    ASSERT_NE(sw, nullptr);
    sw->setPosition(CCPoint(160, 120));  // x 140..180
    m_scene->addChild(sw);
    m_host->step();
    EventLog* log = new EventLog();
    log->listenTo(sw);
    EXPECT_TRUE(sw->isOn());

    struct Case {
        const char* name;
        std::function<void()> act;
        bool on;
        size_t events;
    };
    // One switch goes through all cases, each starting from the state the last one left, so their
    // order matters. A touch without a move toggles; after a move the place of release counts: 175
    // and 165 lie right of the centre at 160 and give on, 100 lies left and gives off. Setting the
    // same state again, or dragging back to it, still sends the event.
    const Case cases[] = {
        {"setOn(false)", [&] { sw->setOn(false); }, false, 1},
        {"setOn(false) again still sends", [&] { sw->setOn(false); }, false, 1},
        {"tap toggles on", [&] { m_host->tap(160, 120); }, true, 1},
        {"tap toggles off", [&] { m_host->tap(150, 120); }, false, 1},
        {"drag to the right turns on",
         [&] { play(*m_host, {{Begin, 150, 120}, {Move, 165, 120}, {Move, 175, 120}, {End, 175, 120}}); }, true, 1},
        {"short drag back stays on", [&] { play(*m_host, {{Begin, 170, 120}, {Move, 165, 120}, {End, 165, 120}}); },
         true, 1},
        {"drag far left turns off", [&] { play(*m_host, {{Begin, 170, 120}, {Move, 100, 120}, {End, 100, 120}}); },
         false, 1},
        {"cancelled tap changes nothing", [&] { play(*m_host, {{Begin, 160, 120}, {Cancel, 160, 120}}); }, false, 0},
        {"press outside", [&] { m_host->tap(190, 120); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        c.act();
        EXPECT_EQ(sw->isOn(), c.on);
        // Compares the whole list, so a touch event such as Down sent beside Changed would fail
        // too.
        EXPECT_EQ(log->events, std::vector<CCControlEvent>(c.events, Changed));
    }
    log->release();
}

TEST_F(ControlTest, SwitchShowsItsImagesOnlyThroughTheMask)
{
    // The mask is opaque only in the band x 10..29 of its 40 columns; the thumb is fully transparent.
    const std::string mask = writeImage(m_dir, "band.png", 40, 20, [](int x, int) {
        return x >= 10 && x < 30 ? QColor(255, 255, 255, 255) : QColor(0, 0, 0, 0);
    });
    // The band lands on x 150..169 of the screen. The thumb is transparent so that it cannot cover
    // the images at the points read below.
    CCControlSwitch* sw = CCControlSwitch::create(CCSprite::create(mask.c_str()),
                                                  sprite("on.png", 40, 20, QColor(255, 0, 0)),
                                                  sprite("off.png", 40, 20, QColor(0, 0, 255)),
                                                  sprite("knob.png", 10, 20, QColor(0, 0, 0, 0)));
    ASSERT_NE(sw, nullptr);
    sw->setPosition(CCPoint(160, 120));  // x 140..180, y 110..130
    m_scene->addChild(sw);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(160, 120), {255, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(151, 115), {255, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(145, 120), {0, 0, 0})) << "transparent part of the mask";
    EXPECT_TRUE(near(m_host->pixel(175, 120), {0, 0, 0})) << "transparent part of the mask";
    EXPECT_TRUE(near(m_host->pixel(135, 120), {0, 0, 0})) << "outside the switch";

    sw->setOn(false);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(160, 120), {0, 0, 255}));
    EXPECT_TRUE(near(m_host->pixel(175, 120), {0, 0, 0}));
    EXPECT_TRUE(near(m_host->pixel(185, 120), {0, 0, 0})) << "the off image slid right stays cut at the edge";

    // Disabled, the images are drawn at half strength: blue 255 over black comes out as 128.
    sw->setEnabled(false);
    m_host->step();
    EXPECT_TRUE(near(m_host->pixel(160, 120), {0, 0, 128}));
}

TEST(ControlUtilsTest, HSVConversionTable)
{
    struct Row {
        const char* name;
        RGBA rgb;
        // A negative hue only marks rows where the colour has none; the conversion itself returns
        // NaN for them.
        double h, s, v;  // h < 0: no hue
    };
    // Dark orange has maximum 0.5 and minimum 0, so saturation is 1 and the hue is 60 * 0.25 / 0.5
    // = 30. Pale has maximum 0.8 and minimum 0.4, which gives saturation 0.4 / 0.8 = 0.5. Black
    // must give saturation 0 although its maximum is 0.
    const Row rows[] = {
        {"red", {1, 0, 0, 1}, 0, 1, 1},
        {"yellow", {1, 1, 0, 1}, 60, 1, 1},
        {"green", {0, 1, 0, 1}, 120, 1, 1},
        {"cyan", {0, 1, 1, 1}, 180, 1, 1},
        {"blue", {0, 0, 1, 1}, 240, 1, 1},
        {"magenta", {1, 0, 1, 1}, 300, 1, 1},
        {"dark orange", {0.5, 0.25, 0, 1}, 30, 1, 0.5},
        {"pale", {0.8, 0.4, 0.4, 1}, 0, 0.5, 0.8},
        {"grey", {0.5, 0.5, 0.5, 1}, -1, 0, 0.5},
        {"black", {0, 0, 0, 1}, -1, 0, 0},
        {"white", {1, 1, 1, 1}, -1, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HSV hsv = CCControlUtils::HSVfromRGB(r.rgb);
        if (r.h < 0) {
            EXPECT_TRUE(std::isnan(hsv.h));
        } else
            EXPECT_NEAR(hsv.h, r.h, 1e-9);
        EXPECT_NEAR(hsv.s, r.s, 1e-9);
        EXPECT_NEAR(hsv.v, r.v, 1e-9);
        // Converts the result straight back, so the grey rows also check that a NaN hue is
        // accepted as input.
        const RGBA back = CCControlUtils::RGBfromHSV(hsv);
        EXPECT_NEAR(back.r, r.rgb.r, 1e-9);
        EXPECT_NEAR(back.g, r.rgb.g, 1e-9);
        EXPECT_NEAR(back.b, r.rgb.b, 1e-9);
    }

    // Saturation 0 is the grey of the value, whatever the hue: a colour wheel's centre is never black.
    for (double hue : {0.0, 90.0, 200.0, double(NAN)}) {
        const RGBA grey = CCControlUtils::RGBfromHSV(HSV{hue, 0.0, 0.5});
        EXPECT_DOUBLE_EQ(grey.r, 0.5);
        EXPECT_DOUBLE_EQ(grey.g, 0.5);
        EXPECT_DOUBLE_EQ(grey.b, 0.5);
    }
    // Hues wrap; saturation and value beyond their range are held at it.
    const RGBA wrapped = CCControlUtils::RGBfromHSV(HSV{480.0, 1.0, 1.0});
    // 480 - 360 = 120, which is green.
    EXPECT_NEAR(wrapped.g, 1.0, 1e-9);
    EXPECT_NEAR(wrapped.b, 0.0, 1e-9);
    const RGBA negative = CCControlUtils::RGBfromHSV(HSV{-120.0, 2.0, 3.0});
    // -120 + 360 = 240, which is blue; saturation 2 and value 3 are both held at 1.
    EXPECT_NEAR(negative.b, 1.0, 1e-9);
    EXPECT_NEAR(negative.r, 0.0, 1e-9);
}
