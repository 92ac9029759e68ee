// The text path panel on the real main view and canvas view: presets from the first control point, one
// coordinate per slider in view points, the quiet half second after a fill, ranges that follow the window, and
// no writes on a layer that is not a text layer.
#include "TextPanelsFixture.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "TextPathPresets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace panels_test;
using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Gives access to coordinate k, from 1 to 8, in the panel's order: odd k is x, even k is y, and
// the point is (k - 1) / 2. For k = 6 that is points[5], BPy2. The pointer leads into f, so f must
// outlive it.
float* coordinate(DRAWING_TEXT_FORMAT& f, int k)
{
    float* points[8] = {&f.BPx0, &f.BPy0, &f.BPx1, &f.BPy1, &f.BPx2, &f.BPy2, &f.BPx3, &f.BPy3};
    return points[k - 1];
}

class PathPanelTest : public TextPanelsTest {
protected:
    void SetUp() override
    {
        TextPanelsTest::SetUp();
        if (HasFatalFailure())
            return;
        pathPanel()->enable(true);
        m_host->step();
    }
    // Preset buttons are tagged from 1, while kTextPathPresets is indexed from 0, so button n
    // belongs to entry n - 1.
    CCControlButton* preset(int n) { return dynamic_cast<CCControlButton*>(pathPanel()->getChildByTag(n)); }
    CCMyControlSlider* slider(int k) { return pathPanel()->sliderFor(k); }
    std::string label(int k) { return pathPanel()->labelFor(k)->getString(); }
    // The canvas pixel of a view value, worked out here from the view rectangle, not through the panel.
    int canvasOf(int k, float view)
    {
        int x = 0, y = 0, w = 0, h = 0;
        XRD_GetPos(canvas(), &x, &y, &w, &h);
        const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
        // Measures the distance from the middle of the window, scales it by w / 2048 and adds it
        // to the canvas centre. With the centre at 0 and w at 4096, 100 points right of the middle
        // is pixel 200. The centre is truncated before the sum and the sum again, and the order
        // matters: centre 10.5 plus 0.5 gives 10, where a single truncation would give 11.
        if (k % 2)
            return int(std::trunc(std::trunc(x + w * 0.5f) + (view - visible.width * 0.5f) * float(w) / 2048.f));
        return int(std::trunc(std::trunc(y + h * 0.5f) + (view - visible.height * 0.5f) * float(h) / 2048.f));
    }
};

TEST_F(PathPanelTest, EveryPresetReshapesTheCurveFromTheFirstPointRoundedTowardZero)
{
    // The start point separates the ways of rounding: 10.7 becomes 10, not 11, and -3.2 becomes
    // -3, where rounding down would give -4. After the first press the point is already whole, so
    // later presets start from the same place.
    const int layer = engineText("Path", 10.7f, -3.2f);
    fillFrom(layer);  // presets are written also in the quiet half second after a fill
    for (int n = 1; n <= kTextPathPresetCount; ++n) {
        SCOPED_TRACE(n);
        const int before = eventIndex();
        press(preset(n));
        const DRAWING_TEXT_FORMAT f = format(layer);
        const TextPathPreset& p = kTextPathPresets[n - 1];
        EXPECT_FLOAT_EQ(f.BPx0, 10.f);
        EXPECT_FLOAT_EQ(f.BPy0, -3.f);
        EXPECT_FLOAT_EQ(f.BPx1, 10.f + p.p1.x);
        EXPECT_FLOAT_EQ(f.BPy1, -3.f + p.p1.y);
        EXPECT_FLOAT_EQ(f.BPx2, 10.f + p.p2.x);
        EXPECT_FLOAT_EQ(f.BPy2, -3.f + p.p2.y);
        EXPECT_FLOAT_EQ(f.BPx3, 10.f + p.p3.x);
        EXPECT_FLOAT_EQ(f.BPy3, -3.f + p.p3.y);
        EXPECT_EQ(eventIndex(), before + 1);
    }
    // Preset 1 is pressed again to get a known end point, 10 + 800 = 810. That may lie beyond the
    // range of slider 7, so the value expected of it is capped at its maximum.
    press(preset(1));
    const DRAWING_TEXT_FORMAT f = format(layer);
    EXPECT_FLOAT_EQ(f.BPx3, 810.f) << "preset 1 is the new text layer's line, 800 long";
    EXPECT_FLOAT_EQ(f.BPy3, -3.f);
    // The sliders show the curve just written, in view points.
    EXPECT_FLOAT_EQ(slider(7)->getValue(),
                    std::fmin(slider(7)->getMaximumValue(), float(drawView()->textPathGeometry().viewX(810.f))));
}

TEST_F(PathPanelTest, ASliderStepMovesOnlyItsCoordinateByOneViewPointsWorth)
{
    // The start keeps all four points inside the view at both zooms. A point outside would leave
    // its slider at a limit, where its value no longer stands for the coordinate; the two ASSERTs
    // on value check this.
    const int layer = engineText("Step", -400.f, 40.f);
    // At 100 percent a view point is one canvas pixel; at 50 percent two.
    for (const int percent : {100, 50}) {
        drawView()->zoom(CCInteger::create(percent));
        int x = 0, y = 0, w = 0, h = 0;
        XRD_GetPos(canvas(), &x, &y, &w, &h);
        // The view rectangle grows as the zoom shrinks: 50 percent gives 4096 canvas pixels
        // across.
        ASSERT_EQ(w, 2048 * 100 / percent);
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(testing::Message() << percent << "% coordinate " << k);
            // The previous round changed the layer, so each coordinate starts from a new fill that
            // sets the sliders from it. Without the wait the step below would move only the label.
            fillFrom(layer);
            letFillSettle();
            DRAWING_TEXT_FORMAT before = format(layer);
            const float value = slider(k)->getValue();
            ASSERT_GT(value, 0.f);
            ASSERT_LT(value, slider(k)->getMaximumValue()) << "the point lies inside the view";
            // Truncation to whole pixels can lose part of a step, so the tolerance is the width of
            // one view point: 1 pixel at 100 percent, 2 at 50.
            EXPECT_NEAR(float(canvasOf(k, value)), *coordinate(before, k), float(w) / 2048.f)
                << "the canvas view's view points convert back to the pixel";
            const int events = eventIndex();
            slider(k)->setValue(value + 1.f);
            DRAWING_TEXT_FORMAT after = format(layer);
            for (int other = 1; other <= 8; ++other) {
                if (other != k) {
                    EXPECT_FLOAT_EQ(*coordinate(after, other), *coordinate(before, other)) << other;
                }
            }
            EXPECT_FLOAT_EQ(*coordinate(after, k), float(canvasOf(k, value + 1.f)));
            // Checks the expectation itself: one view point must move canvasOf by exactly w / 2048
            // pixels, otherwise the comparison above could pass without any movement.
            EXPECT_FLOAT_EQ(float(canvasOf(k, value + 1.f)) - float(canvasOf(k, value)), float(w) / 2048.f);
            EXPECT_EQ(eventIndex(), events) << "a value change previews only";
            char text[32];
            // The label shows the view value, not the canvas pixel. For k = 6 it starts with
            // "p[2].y: ".
            std::snprintf(text, sizeof text, "p[%d].%c: %0.2f", (k - 1) / 2, (k % 2) ? 'x' : 'y', value + 1.f);
            EXPECT_EQ(label(k), text);
        }
    }
}

TEST_F(PathPanelTest, ASliderDragRecordsOnceWhenReleased)
{
    const int layer = engineText("Drag", -100.f, 40.f);
    fillFrom(layer);
    letFillSettle();
    const int events = eventIndex();
    CCMyControlSlider* s = slider(3);
    const CCRect box = s->boundingBox();
    // Turns a fraction of the slider's width into a touch position. boundingBox is in the parent's
    // space and touches are in world space, hence the conversion.
    auto at = [&](float fraction) {
        return pathPanel()->convertToWorldSpace(CCPoint(box.getMinX() + fraction * box.size.width, box.getMidY()));
    };
    CCPoint p = at(0.3f);
    m_host->touchBegin(p.x, p.y);
    for (float fraction : {0.4f, 0.5f, 0.6f}) {
        p = at(fraction);
        m_host->touchMove(p.x, p.y);
        // Compares with the value the slider took, not with the fraction, so the test does not
        // depend on how the slider maps its box to its range.
        EXPECT_FLOAT_EQ(format(layer).BPx1, float(canvasOf(3, s->getValue())));
    }
    m_host->touchEnd(p.x, p.y);
    m_host->step();
    // One begin, three moves and one release make a single event, so one undo takes back the whole
    // drag.
    EXPECT_EQ(eventIndex(), events + 1);
}

TEST_F(PathPanelTest, DuringTheHalfSecondAfterAFillSlidersMoveTheirLabelsOnly)
{
    const int layer = engineText("Quiet", -100.f, 40.f);
    fillFrom(layer);
    // Six steps are still inside the quiet time; the ten further steps below carry the panel past
    // its end.
    m_host->steps(6);
    const DRAWING_TEXT_FORMAT before = format(layer);
    slider(1)->setValue(slider(1)->getValue() + 30.f);
    EXPECT_FLOAT_EQ(format(layer).BPx0, before.BPx0);
    EXPECT_NE(label(1).find("p[0].x: "), std::string::npos);
    EXPECT_FALSE(pathPanel()->canBePostNotification());
    m_host->steps(10);
    EXPECT_TRUE(pathPanel()->canBePostNotification());
}

TEST_F(PathPanelTest, PresetFiveArchesTheGlyphs)
{
    const int layer = engineText("Arching text along", -300.f, 0.f);
    fillFrom(layer);
    // The straight line of preset 1 is the reference. Bounds and pixels belong to what was last
    // drawn, so each preset needs its own refresh and wait before they are read; otherwise the
    // arch could be measured with the old shape.
    press(preset(1));
    XRD_StartRefreshing(canvas());
    XRD_WaitRefreshed2(canvas());
    int x = 0, y = 0, w = 0, flatHeight = 0;
    XRD_GetBoundRect(canvas(), layer, &x, &y, &w, &flatHeight);
    const std::vector<uint8_t> flat = frame();
    press(preset(5));
    XRD_StartRefreshing(canvas());
    XRD_WaitRefreshed2(canvas());
    int archedHeight = 0;
    // Overwrites x, y and w from the first query; only the two heights are compared.
    XRD_GetBoundRect(canvas(), layer, &x, &y, &w, &archedHeight);
    EXPECT_GT(archedHeight, flatHeight + 50) << "the glyphs rise along the arch";
    EXPECT_NE(frame(), flat);
}

TEST_F(PathPanelTest, AfterAResizeAFillGivesSliderRangesOfTheNewWindow)
{
    const int layer = engineText("Resize", 0.f, 0.f);
    // The resize has to come before the fill, since it is the fill that gives the sliders their
    // ranges. Odd sliders are x and take the width, even ones are y and take the height.
    resize(1920, 1080);
    fillFrom(layer);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_FLOAT_EQ(slider(k)->getMinimumValue(), 0.f);
        EXPECT_FLOAT_EQ(slider(k)->getMaximumValue(), (k % 2) ? 1920.f : 1080.f) << k;
    }
}

TEST_F(PathPanelTest, APresetOrSliderOnAPaintLayerWritesNothing)
{
    // The test means nothing unless a paint layer is active, so this is a precondition. The same
    // check at the end shows that the layer was not turned into a text layer.
    ASSERT_EQ(XRD_Layer_GetType(canvas(), activeLayer()), 0);
    const int events = eventIndex();
    press(preset(5));
    // Rules out the quiet time as the reason why the slider writes nothing, leaving only the
    // layer's type.
    letFillSettle();
    slider(2)->setValue(300.f);
    EXPECT_EQ(eventIndex(), events);
    EXPECT_EQ(XRD_Layer_GetType(canvas(), activeLayer()), 0);
}

TEST_F(PathPanelTest, TheLabelsStartAsTheLayoutSays)
{
    // The layout's own texts, for a flat line from 0 to 800. They have no decimals, unlike the two
    // that a slider change writes.
    const char* texts[] = {"p[0].x: 0",   "p[0].y: 0", "p[1].x: 0",   "p[1].y: 0",
                           "p[2].x: 800", "p[2].y: 0", "p[3].x: 800", "p[3].y: 0"};
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(label(k), texts[k - 1]);
    EXPECT_EQ(pathPanel()->getPanelBar()->getDoneButton(), nullptr);
    EXPECT_EQ(pathPanel()->getClassName(), "PointBezierPathPanel");
}

TEST_F(PathPanelTest, PayloadsMissingOrMistypedLeaveTheSlidersAsTheyAre)
{
    const float before = slider(1)->getValue();
    CCDictionary* mistyped = CCDictionary::create();
    mistyped->setObject(CCInteger::create(12), "pointBezierPath_0_x");
    CCDictionary* notFinite = CCDictionary::create();
    // A float of the right class whose value cannot be used, so it gets past a check of the type
    // and needs one of the value.
    notFinite->setObject(CCFloat::create(NAN), "pointBezierPath_0_x");
    for (CCObject* payload : {static_cast<CCObject*>(mistyped), static_cast<CCObject*>(notFinite),
                              static_cast<CCObject*>(CCString::create("x")), static_cast<CCObject*>(nullptr)}) {
        // The notification centre calls its observers before returning, so the slider can be
        // checked at once.
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationSetPointBezierPathPanel",
                                                                           payload);
        EXPECT_FLOAT_EQ(slider(1)->getValue(), before);
    }
}

} // namespace
