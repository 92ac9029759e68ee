// Sliders: the vertical slider's range rules, drags past its ends, the unranged slider, disabling; and the
// horizontal slider that ends every touch with one touch-up event after its value changes.
#include "WidgetTestSupport.h"

#include "CCMyControlSlider.h"
#include "CIControlSlider.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace widgettest;

namespace {

// A vertical slider of the picker's pictures (background 20 x 137, thumb 20 x 8) centred at (100, 100), so the
// background runs from y 31.5 to 168.5.
class SliderTest : public WidgetTest {
protected:
    // Listens only after the range is set, because the range setters send value events themselves;
    // m_log therefore starts empty. Without a range the slider keeps what it was created with: 0
    // to 1, and an allowed maximum of 0.
    CIControlSlider* makeSlider(bool ranged)
    {
        CIControlSlider* slider = CIControlSlider::create("slider.png", "slider.png", "hdt-1.png");
        if (ranged) {
            slider->setMinimumValue(0);
            slider->setMaximumValue(10);
        }
        slider->setPosition(CCPoint(100, 100));
        m_scene->addChild(slider);
        m_log.listenTo(slider);
        draw();
        return slider;
    }
    // A press at kBottom + kTrack * f stands for the fraction f of the range; half the track is y
    // 100, which gives 5 on a range of 0 to 10.
    static constexpr float kBottom = 31.5f;
    static constexpr float kTrack = 137.f;
    EventLog m_log;
};

int count(const std::vector<CCControlEvent>& events, CCControlEvent which)
{
    return int(std::count(events.begin(), events.end(), which));
}

} // namespace

TEST_F(SliderTest, RangeSettersMoveTheOtherEndAndClampTheValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(CIControlSlider*)> apply;
        // The range and the allowed range are separate pairs, and the allowed one may end up
        // crossed: minimum 5 on a new slider gives an allowed minimum of 5 beside an allowed
        // maximum still at 0.
        float min, max, minAllowed, maxAllowed, value;
        // Counts events, not differences: setting the maximum to 10 leaves the value at 0 and
        // still sends one.
        int valueChanges;
    };
    // Every row starts from a new slider: range 0 to 1, allowed limits and value 0. A setter that
    // would cross the other end pushes it one unit away, so minimum 5 makes the maximum 6 and
    // maximum -3 makes the minimum -4. setValue clamps to the range and not to the allowed limits,
    // which is why 0.25 is kept although the allowed maximum is 0. Values that are not finite are
    // dropped without an event.
    const Case cases[] = {
        {"minimum 5 on maximum 1", [](CIControlSlider* s) { s->setMinimumValue(5); }, 5, 6, 5, 0, 5, 1},
        {"maximum 10", [](CIControlSlider* s) { s->setMaximumValue(10); }, 0, 10, 0, 10, 0, 1},
        {"maximum -3 on minimum 0", [](CIControlSlider* s) { s->setMaximumValue(-3); }, -4, -3, 0, -3, -3, 1},
        {"range 2..8, value 9",
         [](CIControlSlider* s) {
             s->setMinimumValue(2);
             s->setMaximumValue(8);
             s->setValue(9);
         },
         2, 8, 2, 8, 8, 3},
        {"value below the minimum", [](CIControlSlider* s) { s->setValue(-1); }, 0, 1, 0, 0, 0, 1},
        {"value inside", [](CIControlSlider* s) { s->setValue(0.25f); }, 0, 1, 0, 0, 0.25f, 1},
        {"values that are not finite",
         [nan, inf](CIControlSlider* s) {
             s->setValue(nan);
             s->setValue(inf);
             s->setMinimumValue(nan);
             s->setMaximumValue(-inf);
             s->setMinimumAllowedValue(nan);
             s->setMaximumAllowedValue(inf);
         },
         0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CIControlSlider* slider = CIControlSlider::create("slider.png", "slider.png", "hdt-1.png");
        // Attached before the setters run, unlike in makeSlider, so their events are counted.
        EventLog log;
        log.listenTo(slider);
        c.apply(slider);
        EXPECT_EQ(slider->getMinimumValue(), c.min);
        EXPECT_EQ(slider->getMaximumValue(), c.max);
        EXPECT_EQ(slider->getMinimumAllowedValue(), c.minAllowed);
        EXPECT_EQ(slider->getMaximumAllowedValue(), c.maxAllowed);
        EXPECT_EQ(slider->getValue(), c.value);
        EXPECT_EQ(count(log.events, CCControlEventValueChanged), c.valueChanges);
        // Together with the count above, this rules out events of any other kind.
        EXPECT_EQ(log.events.size(), size_t(c.valueChanges));
    }
}

TEST_F(SliderTest, DragsPastEitherEndGiveTheAllowedMaximumOrMinimum)
{
    CIControlSlider* slider = makeSlider(true);
    m_host->touchBegin(100, kBottom + kTrack / 2);
    EXPECT_NEAR(slider->getValue(), 5.f, 1e-4);
    EXPECT_TRUE(slider->getThumbSprite()->getColor().r == 166);  // grey while dragged
    EXPECT_NEAR(slider->getThumbSprite()->getPositionY(), kTrack / 2, 1e-3);
    m_host->touchMove(100, 500);
    EXPECT_EQ(slider->getValue(), 10.f);
    EXPECT_NEAR(slider->getThumbSprite()->getPositionY(), kTrack, 1e-3);
    m_host->touchMove(100, -200);
    EXPECT_EQ(slider->getValue(), 0.f);
    m_host->touchEnd(100, -200);
    EXPECT_EQ(slider->getValue(), 0.f);
    EXPECT_TRUE(slider->getThumbSprite()->getColor().r == 255);

    // The range stays 0 to 10 and only the allowed part shrinks. A press one point above the
    // bottom would give about 0.07 and is raised to 2; a drag far past the top is held at 7.
    slider->setMinimumAllowedValue(2);
    slider->setMaximumAllowedValue(7);
    m_host->touchBegin(100, kBottom + 1);
    EXPECT_EQ(slider->getValue(), 2.f);
    m_host->touchMove(100, 590);
    EXPECT_EQ(slider->getValue(), 7.f);
    m_host->touchEnd(100, 590);
    EXPECT_EQ(slider->getValue(), 7.f);
}

// The allowed maximum is still 0, so a touch at the top, which would otherwise give 1, is held at
// 0.
TEST_F(SliderTest, AnUnrangedSliderStaysAtZeroWhateverTheTouch)
{
    CIControlSlider* slider = makeSlider(false);
    for (float y : {kBottom + kTrack, kBottom + kTrack / 2, 590.f}) {
        m_host->touchBegin(100, kBottom + kTrack / 2);
        m_host->touchMove(100, y);
        m_host->touchEnd(100, y);
        EXPECT_EQ(slider->getValue(), 0.f) << y;
    }
    // Shows that the touches did reach the slider; without this, a slider that ignored them would
    // pass as well.
    EXPECT_GT(count(m_log.events, CCControlEventValueChanged), 0);
}

TEST_F(SliderTest, ADisabledSliderDimsItsThumbAndIgnoresTouches)
{
    CIControlSlider* slider = makeSlider(true);
    slider->setValue(3);
    // setValue has just sent an event, which would spoil the check for an empty log below.
    m_log.events.clear();
    slider->setEnabled(false);
    EXPECT_EQ(slider->getThumbSprite()->getOpacity(), 128);
    m_host->touchBegin(100, kBottom + kTrack);
    m_host->touchMove(100, kBottom);
    m_host->touchEnd(100, kBottom);
    EXPECT_EQ(slider->getValue(), 3.f);
    EXPECT_TRUE(m_log.events.empty());

    slider->setEnabled(true);
    EXPECT_EQ(slider->getThumbSprite()->getOpacity(), 255);
    // The same spot as the ignored press, which shows that being disabled, and not a missed hit,
    // kept the value at 3.
    m_host->tap(100, kBottom + kTrack);
    EXPECT_EQ(slider->getValue(), 10.f);
}

TEST_F(SliderTest, EveryTouchOfTheHorizontalSliderEndsWithOneTouchUpAfterItsValueChanges)
{
    const std::string track = m_dir.file("track.png"), knob = m_dir.file("knob.png");
    QImage(100, 10, QImage::Format_RGBA8888).save(QString::fromStdString(track));
    QImage(10, 20, QImage::Format_RGBA8888).save(QString::fromStdString(knob));
    CCMyControlSlider* slider = CCMyControlSlider::create(track.c_str(), track.c_str(), knob.c_str());
    ASSERT_NE(slider, nullptr);
    slider->setMinimumValue(0);
    slider->setMaximumValue(100);
    slider->setPosition(CCPoint(400, 300));  // track from x 350 to 450
    m_scene->addChild(slider);
    draw();

    struct Case {
        const char* what;
        std::vector<CCPoint> moves;
        bool cancelled;
        CCControlEvent end;
    };
    // The release point alone decides between inside and outside: leaving the slider and coming
    // back to (380, 302) counts as inside. A cancelled touch ends as outside even though (430,
    // 300) lies on the track.
    const Case cases[] = {
        {"released inside", {{420, 300}}, false, CCControlEventTouchUpInside},
        {"released far outside", {{420, 300}, {700, 500}}, false, CCControlEventTouchUpOutside},
        {"out and back in", {{700, 500}, {380, 302}}, false, CCControlEventTouchUpInside},
        {"no move", {}, false, CCControlEventTouchUpInside},
        {"cancelled", {{430, 300}}, true, CCControlEventTouchUpOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventLog log;
        log.listenTo(slider);
        m_host->touchBegin(400, 300);
        // Starts at the press, so the row without moves is released where it began.
        CCPoint last(400, 300);
        for (const CCPoint& p : c.moves) {
            m_host->touchMove(p.x, p.y);
            last = p;
        }
        if (c.cancelled)
            m_host->touchCancel(last.x, last.y);
        else
            m_host->touchEnd(last.x, last.y);
        const int ups = count(log.events, CCControlEventTouchUpInside) + count(log.events, CCControlEventTouchUpOutside);
        EXPECT_EQ(ups, 1);
        // Stops the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.back(), c.end);
        EXPECT_GE(count(log.events, CCControlEventValueChanged), 2);  // the press and the release
        // The slider outlives this pass but the log does not, so it must be detached before the
        // next row's touches. A null action matches whatever action the log registered, and 0x1ff
        // sets the nine low bits, which cover CCControl's event flags.
        slider->removeTargetWithActionForControlEvents(&log, nullptr, 0x1ff);
    }
}
