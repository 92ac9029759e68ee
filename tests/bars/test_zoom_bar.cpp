// The zoom bar: its levels, its slider, its reset when a document opens, and what the canvas view makes of it.
#include "BarsFixture.h"

#include "ZoomBar.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cocos2d;
using namespace bars_test;

namespace {

class ZoomBarTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        // Stops after a fatal failure in the base SetUp, which otherwise would not keep the lines
        // below from running.
        if (HasFatalFailure())
            return;
        // Listening starts before the tool is chosen, so whatever is posted from then on is in the
        // record. Tests must compare counts, not expect an empty list.
        listen("notificationZoomValue");
        m_main->toolCanvasZoom();
        ASSERT_EQ(bar()->getParent(), m_main);
    }
    ZoomBar* bar() const { return m_main->getZoomBar(); }
    std::string label() const { return bar()->getLabel()->getString(); }
};

// One action on the bar. The value is read only for Slider; the button steps carry 0 to fill the
// field.
struct ZoomStep {
    enum Kind { In, Out, Slider } kind;
    float value;  // for Slider
};

} // namespace

TEST_F(ZoomBarTest, ButtonsStepThroughTheLevelsAndTheSliderSetsAnyZoom)
{
    // From a value between levels a button goes to the nearest level on its side: 90 goes in to
    // 100 and out to 80. The slider's 0.555 is 55.5 percent and is cut to 55, not rounded. At an
    // end the zoom does not change and nothing is posted, so the fourth press out finds 20 already
    // reached.
    const struct {
        const char* name;
        std::vector<ZoomStep> steps;
        int zoom;
        const char* text;
        bool posted;  // the last step posted the zoom
    } rows[] = {
        {"in from 100", {{ZoomStep::In, 0}}, 150, "150%", true},
        {"in twice", {{ZoomStep::In, 0}, {ZoomStep::In, 0}}, 200, "200%", true},
        {"out from 100", {{ZoomStep::Out, 0}}, 80, "80%", true},
        {"in from 90", {{ZoomStep::Slider, 0.9f}, {ZoomStep::In, 0}}, 100, "100%", true},
        {"out from 90", {{ZoomStep::Slider, 0.9f}, {ZoomStep::Out, 0}}, 80, "80%", true},
        {"in at 800", {{ZoomStep::Slider, 8.f}, {ZoomStep::In, 0}}, 800, "800%", false},
        {"out at 20", {{ZoomStep::Slider, 0.2f}, {ZoomStep::Out, 0}}, 20, "20%", false},
        {"out to the bottom",
         {{ZoomStep::Out, 0}, {ZoomStep::Out, 0}, {ZoomStep::Out, 0}, {ZoomStep::Out, 0}},
         20, "20%", false},
        {"slider at 0.555", {{ZoomStep::Slider, 0.555f}}, 55, "55%", true},
        {"slider past its ends", {{ZoomStep::Slider, 12.f}}, 800, "800%", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts again at 100 percent, so the rows do not depend on their order.
        bar()->setUIValue();
        ASSERT_EQ(bar()->getZoom(), 100);
        size_t before = 0;
        for (const ZoomStep& step : row.steps) {
            // Overwritten before each step, so after the loop it tells what the last step alone
            // posted. The reset and the earlier steps do not count.
            before = heard("notificationZoomValue").size();
            if (step.kind == ZoomStep::In)
                tapNode(bar()->getZoomInButton());
            else if (step.kind == ZoomStep::Out)
                tapNode(bar()->getZoomOutButton());
            else
                bar()->getSlider()->setValue(step.value);
        }
        EXPECT_EQ(bar()->getZoom(), row.zoom);
        EXPECT_EQ(label(), row.text);
        EXPECT_EQ(heard("notificationZoomValue").size() > before, row.posted);
        if (row.posted) {
            EXPECT_EQ(lastHeard("notificationZoomValue"), std::to_string(row.zoom));
        }
        // The tolerance lets the ratio keep a fraction that the whole percentage loses, such as
        // 0.555 beside 55.
        EXPECT_NEAR(bar()->getZoomRatio(), float(row.zoom) / 100.f, 0.01f);
    }
}

TEST_F(ZoomBarTest, TheLevelListAnswersTheNextLevelEitherWay)
{
    // The answer is the first level strictly beyond the given percentage, so 100 up gives 150 and
    // 799 up gives 800. Values outside the list come back to its nearest end when asked that way:
    // 10 up gives 20 and 900 down gives 800.
    const struct {
        int percent;
        bool up;
        int next;
    } rows[] = {{100, true, 150}, {100, false, 80}, {90, true, 100}, {90, false, 80}, {800, true, 800},
                {20, false, 20},  {10, true, 20},   {900, false, 800}, {799, true, 800}, {21, false, 20}};
    for (const auto& row : rows)
        EXPECT_EQ(ZoomBar::getNextRatio(row.percent, row.up), row.next) << row.percent << (row.up ? " up" : " down");
}

// Opening a document resets the bar to 100 %, and the canvas to the size 100 % stands for.
TEST_F(ZoomBarTest, AnOpenResetsTheBarAndTheCanvasToItsBaseSize)
{
    // Measured at 100 percent before any zoom, as the reference for both later sizes.
    int x = 0, y = 0, w = 0, h = 0;
    drawView()->getPos(&x, &y, &w, &h);
    const std::string document = m_home.file("plain.trdb");
    ASSERT_EQ(m_main->saveDocumentCopy(document.c_str()), 0);
    tapNode(bar()->getZoomInButton());
    tapNode(bar()->getZoomInButton());
    ASSERT_EQ(label(), "200%");
    int zx = 0, zy = 0, zw = 0, zh = 0;
    drawView()->getPos(&zx, &zy, &zw, &zh);
    // Two pixels of slack allow for rounding to whole canvas pixels. After the open the sizes must
    // match exactly.
    EXPECT_NEAR(double(zw), double(w) / 2.0, 2.0) << "at 200 % the view covers half as many canvas pixels";

    ASSERT_EQ(m_main->openImage(document.c_str()), 0);
    m_host->steps(2);
    EXPECT_EQ(label(), "100%");
    EXPECT_EQ(bar()->getZoom(), 100);
    EXPECT_FLOAT_EQ(bar()->getZoomRatio(), 1.f);
    int ox = 0, oy = 0, ow = 0, oh = 0;
    drawView()->getPos(&ox, &oy, &ow, &oh);
    EXPECT_EQ(ow, w);
    EXPECT_EQ(oh, h);
    EXPECT_EQ(lastHeard("notificationZoomValue"), "100");
}

TEST_F(ZoomBarTest, ControlsStandInOneRowRightOfTheSeparator)
{
    const float y = 26.f;
    CCNode* row[] = {bar()->getZoomOutButton(), bar()->getZoomInButton(), bar()->getSlider()};
    // The right edge of whatever stands before the next control: first the separator, then each
    // control in turn, so the row array must be listed from left to right.
    float right = bar()->getFirstSeparatorPositionX();
    for (CCNode* node : row) {
        EXPECT_FLOAT_EQ(node->getPositionY(), y);
        // The position is taken as the middle of the control, so half its scaled width leads to
        // either edge.
        const float left = node->getPositionX() - node->getContentSize().width * node->getScaleX() / 2.f;
        EXPECT_GE(left, right + 9.f) << "at least 10 points from the one before";
        right = node->getPositionX() + node->getContentSize().width * node->getScaleX() / 2.f;
    }
    EXPECT_FLOAT_EQ(bar()->getZoomInButton()->getContentSize().height,
                    bar()->getZoomOutButton()->getContentSize().height);
    EXPECT_GT(bar()->getLabel()->getPositionX(), right);
    EXPECT_FLOAT_EQ(bar()->getContentSize().width, 2048.f);
}
