// The layer-position bar: the active layer's opacity on its slider, live while dragged and recorded once on
// release, and the auto-selection toggle.
#include "BarsFixture.h"

#include "CCMyControlSlider.h"
#include "LayerPosBar.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using namespace bars_test;

namespace {

class LayerPosBarTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        if (HasFatalFailure())
            return;
        m_main->toolBrush();
        stroke(300.f, 500.f, 400.f);
        tapNode(m_main->getToolPanel()->getLayerPosButton());
        ASSERT_EQ(bar()->getParent(), m_main);
    }
    LayerPosBar* bar() const { return m_main->getLayerPosBar(); }
    TRContext* canvas() const { return mainview_test::pluginCanvas(); }
    int layer() const { return XRD_Layer_GetActive(canvas()); }
    int events() const { return XRD_GetEventIndex(canvas()); }
    // The slider's thumb for a value, in scene coordinates.
    CCPoint thumbAt(float value) const
    {
        CCMyControlSlider* slider = bar()->getSlider();
        const CCSize size = slider->getContentSize();
        const CCPoint local(size.width * (value - slider->getMinimumValue()) /
                                (slider->getMaximumValue() - slider->getMinimumValue()),
                            size.height / 2.f);
        return slider->convertToWorldSpace(local);
    }
    void drag(float from, const std::vector<float>& through)
    {
        const CCPoint start = thumbAt(from);
        m_host->touchBegin(start.x, start.y);
        for (float v : through) {
            const CCPoint at = thumbAt(v);
            m_host->touchMove(at.x, at.y);
        }
        const CCPoint end = thumbAt(through.back());
        m_host->touchEnd(end.x, end.y);
        m_host->steps(2);
    }
};

} // namespace

TEST_F(LayerPosBarTest, EveryOpacityRoundTripsThroughTheSlider)
{
    for (int alpha = 0; alpha <= 255; ++alpha)
        ASSERT_EQ(LayerPosBar::alphaForValue(LayerPosBar::valueForAlpha(alpha)), alpha);
    // Through the canvas view: each opacity recorded, shown by the bar, and reported back unchanged.
    for (int alpha = 0; alpha <= 255; alpha += 1) {
        drawView()->LayerPos_SetAlpha(alpha, true);
        ASSERT_EQ(drawView()->LayerPos_GetAlpha(), alpha);
        bar()->refreshLayerAlpha();
        ASSERT_EQ(drawView()->LayerPos_GetAlpha(), alpha) << "value " << bar()->getSlider()->getValue();
        ASSERT_FLOAT_EQ(bar()->getSlider()->getValue(), float(alpha) / 255.f);
    }
    bar()->getSlider()->setValue(0.5f);
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), layer()), 127);
}

// A drag previews live and records once on release; a drag that comes back to its start records nothing.
TEST_F(LayerPosBarTest, ADragRecordsOnceAndADragBackToItsStartNothing)
{
    bar()->refreshLayerAlpha();
    ASSERT_FLOAT_EQ(bar()->getSlider()->getValue(), 1.f);
    const int start = events();
    const CCPoint a = thumbAt(1.f);
    m_host->touchBegin(a.x, a.y);
    for (float v : {0.9f, 0.7f, 0.5f}) {
        const CCPoint at = thumbAt(v);
        m_host->touchMove(at.x, at.y);
        EXPECT_NEAR(XRD_Layer_GetAlpha(canvas(), layer()), int(v * 255.f), 3) << "previewed live";
        EXPECT_EQ(events(), start) << "nothing recorded while it moves";
    }
    const CCPoint end = thumbAt(0.5f);
    m_host->touchEnd(end.x, end.y);
    m_host->steps(2);
    EXPECT_EQ(events(), start + 1) << "one record on release";
    const int recorded = XRD_Layer_GetAlpha(canvas(), layer());
    EXPECT_NEAR(recorded, 127, 3);

    drag(0.5f, {0.3f, 0.8f, 0.5f});
    EXPECT_EQ(events(), start + 1) << "a drag ending on its start value records nothing";
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), layer()), recorded);

    // Undo takes the one record back to full opacity.
    m_main->onUndo();
    m_host->steps(2);
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), layer()), 255);
}

// The toggle's state reaches the canvas view: while it is on, a press on the stroke makes the stroke's layer
// active; while it is off, the active layer stays.
TEST_F(LayerPosBarTest, TheToggleFlipsAutoSelectionAndItsLook)
{
    const int painted = layer();
    drawView()->addLayer();
    const int empty = layer();
    ASSERT_NE(empty, painted);
    auto pressOnTheStroke = [this] {
        m_host->tap(400.f, 400.f);
        m_host->steps(2);
    };
    EXPECT_FALSE(bar()->isAutoSelect());
    pressOnTheStroke();
    EXPECT_EQ(layer(), empty) << "off at start";
    tapNode(bar()->getAutoSelectButton());
    EXPECT_TRUE(bar()->isAutoSelect());
    EXPECT_TRUE(bar()->getAutoSelectButton()->isHighlighted());
    pressOnTheStroke();
    EXPECT_EQ(layer(), painted) << "on: the layer under the press";
    tapNode(bar()->getAutoSelectButton());
    EXPECT_FALSE(bar()->isAutoSelect());
    EXPECT_FALSE(bar()->getAutoSelectButton()->isHighlighted());
    ASSERT_EQ(XRD_Layer_SetActive(canvas(), empty), 0);
    pressOnTheStroke();
    EXPECT_EQ(layer(), empty) << "off again";
}

// The canvas view announces the active layer's opacity; the bar reads it from the canvas view, not the payload.
TEST_F(LayerPosBarTest, TheAnnouncedOpacityIsReadFromTheCanvasView)
{
    drawView()->LayerPos_SetAlpha(51, true);
    CCDictionary* wrong = CCDictionary::create();
    wrong->setObject(CCInteger::create(200), "Alpha");
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationLayerPosSetLayerAlpha", wrong);
    EXPECT_FLOAT_EQ(bar()->getSlider()->getValue(), 0.2f);
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationLayerPosSetLayerAlpha");
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationLayerPosSetLayerAlpha",
                                                                       CCString::create("x"));
    EXPECT_FLOAT_EQ(bar()->getSlider()->getValue(), 0.2f);
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), layer()), 51);
}
