// The transform bar: the angle from the slider or typed in the edit box, previewed on the canvas, applied or
// dropped; typed text read strictly in the C locale.
#include "BarsFixture.h"

#include "CommaLocale.h"
#include "TransformBar.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace cocos2d;
using namespace bars_test;

namespace {

// Every test starts with a wide, low stroke on the layer, the transform bar open and the
// controller shown. Previews are judged by the pixels on screen, and applied turns also by the
// layer's bounds.
class TransformBarTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the code below would go on with a main view that may not be there.
        if (HasFatalFailure())
            return;
        m_main->toolBrush();
        // Strokes at 396, 400 and 404 thicken one line. A shape much longer than it is high makes
        // a turn easy to see in its bounding box.
        for (float y = 396.f; y <= 404.f; y += 4.f)
            stroke(300.f, 500.f, y);
        tapNode(m_main->getToolPanel()->getTransformButton());
        ASSERT_EQ(bar()->getParent(), m_main);
        ASSERT_TRUE(drawView()->isControllerShown());
        showFrame();
    }
    TransformBar* bar() const { return m_main->getTransformBar(); }
    std::string text() const { return bar()->getEditBox()->getText(); }
    TRContext* canvas() const { return mainview_test::pluginCanvas(); }
    // The layer's bounds in canvas pixels.
    std::array<int, 4> bounds() const
    {
        // The four numbers are only compared as a whole, so the tests do not depend on what each
        // one means.
        std::array<int, 4> b{};
        XRD_GetBoundRect(canvas(), XRD_Layer_GetActive(canvas()), &b[0], &b[1], &b[2], &b[3]);
        return b;
    }
    // Replaces the whole text, as fieldTextChanged takes the full content and not one key. Editing
    // stays open until endTyping, and meanwhile the slider does not rewrite the text.
    void type(const std::string& typed)
    {
        bar()->getEditBox()->fieldEditingDidBegin();
        bar()->getEditBox()->fieldTextChanged(typed);
    }
    void endTyping() { bar()->getEditBox()->fieldEditingDidEnd(); }
    // The dark pixels of the canvas area, as a picture to compare previews by.
    std::vector<bool> ink()
    {
        // Draws first, since otherwise the pixels read would be those of an earlier frame.
        showFrame();
        const std::vector<uint8_t> pixels = m_host->target().readPixels();
        const int width = m_host->width();
        std::vector<bool> out;
        // Every second pixel each way from 200 to 598 gives 200 by 200, or 40000 samples. The
        // counts from differing are in these samples, not in pixels.
        for (int y = 200; y < 600; y += 2)
            for (int x = 200; x < 600; x += 2)
                out.push_back(pixels[(size_t(y) * size_t(width) + size_t(x)) * 4] < 100);
        return out;
    }
    // Width and height of the dark pixels on screen.
    std::array<int, 2> inkBox()
    {
        showFrame();
        const std::vector<uint8_t> pixels = m_host->target().readPixels();
        const int width = m_host->width();
        // The limits start inside out, so the first dark pixel sets all four. With no dark pixel
        // both sizes come out as -1048576, so the caller needs ink on screen.
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        // Dark pixels outside 60 to 1059 across and 60 to 739 down are not counted, so the shape
        // must stay within that area.
        for (int y = 60; y < 740; ++y)
            for (int x = 60; x < 1060; ++x)
                if (pixels[(size_t(y) * size_t(width) + size_t(x)) * 4] < 100) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        return {x1 - x0 + 1, y1 - y0 + 1};
    }
    static int differing(const std::vector<bool>& a, const std::vector<bool>& b)
    {
        int n = 0;
        // Only the common length is compared; samples beyond the shorter picture do not count.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    }
};

} // namespace

// Slider 45: "45.0" and a preview; Apply bakes the turn into the layer and the bar returns to "0.0".
TEST_F(TransformBarTest, TheSliderPreviewsAndApplyBakesTheTurn)
{
    const auto flat = bounds();
    const std::vector<bool> unturned = ink();
    const auto flatInk = inkBox();
    // The shape must start far from square, or the ratio near 1 after the turn would prove
    // nothing.
    ASSERT_GT(flatInk[0], 4 * flatInk[1]) << "a wide, low stroke";
    bar()->getSlider()->setValue(45.f);
    EXPECT_EQ(text(), "45.0");
    EXPECT_TRUE(drawView()->isTransformPending());
    // More than 100 changed samples count as a turn. The tests that expect the same picture allow
    // fewer than 20, which leaves room for small drawing differences.
    EXPECT_GT(differing(ink(), unturned), 100) << "the preview shows the turn";
    EXPECT_EQ(bounds(), flat) << "a preview leaves the layer as it is";

    tapNode(bar()->getApplyButton());
    m_host->steps(2);
    showFrame();
    const auto turned = inkBox();
    // At 45 degrees length and height add equally to both sides: a 200 by 20 box becomes about 156
    // by 156, so the ratio is near 1.
    EXPECT_NEAR(double(turned[0]) / double(turned[1]), 1.0, 0.15) << "a 45-degree turn of a line is about square";
    EXPECT_NE(bounds(), flat) << "the layer itself turned";
    EXPECT_EQ(text(), "0.0");
    EXPECT_FLOAT_EQ(bar()->getSlider()->getValue(), 0.f);
    EXPECT_FALSE(drawView()->isTransformPending());
    EXPECT_TRUE(drawView()->isControllerShown()) << "the controller is set up again on the turned layer";
}

TEST_F(TransformBarTest, CancelDropsThePreviewAndLeavesTheLayer)
{
    const auto flat = bounds();
    const std::vector<bool> unturned = ink();
    bar()->getSlider()->setValue(90.f);
    ASSERT_TRUE(drawView()->isTransformPending());
    tapNode(bar()->getCancelButton());
    EXPECT_FALSE(drawView()->isTransformPending());
    EXPECT_EQ(bounds(), flat);
    EXPECT_EQ(text(), "0.0");
    // The bounds would be the same during a preview too, so it is this comparison that shows the
    // preview is gone from the screen.
    EXPECT_LT(differing(ink(), unturned), 20);
}

// Typing 400 with the focus in the box: the slider stops at 360, the text stays as typed, the preview is 400.
TEST_F(TransformBarTest, ATypedAngleBeyondTheSliderIsPreviewedAsTyped)
{
    type("40");
    const std::vector<bool> forty = ink();
    endTyping();
    // Puts the bar back before the second angle, so that 400 is not measured against a leftover
    // 40.
    bar()->setUIValue();
    type("400");
    EXPECT_FLOAT_EQ(bar()->getSlider()->getValue(), 360.f);
    EXPECT_EQ(text(), "400") << "typing stays possible";
    EXPECT_LT(differing(ink(), forty), 20) << "400 degrees previews as 40";
    EXPECT_TRUE(drawView()->isTransformPending());
    endTyping();
    // Without the focus the slider writes its value back.
    bar()->getSlider()->setValue(30.f);
    EXPECT_EQ(text(), "30.0");
}

// A negative angle is a turn too: the switch to another tool waits for the apply question.
TEST_F(TransformBarTest, ANegativeTypedAngleIsPendingAndAToolSwitchAsks)
{
    // Earlier calls are dropped so that the one alert counted below comes from this test's tool
    // switch.
    mainview_test::shell().calls.clear();
    type("-30");
    endTyping();
    // The slider cannot go below 0, so the pending state must come from the typed angle. Judged by
    // the slider, -30 would look like no turn at all.
    EXPECT_FLOAT_EQ(bar()->getSlider()->getValue(), 0.f);
    EXPECT_TRUE(drawView()->isTransformPending());
    const auto flat = bounds();
    m_main->toolBrush();
    EXPECT_EQ(mainview_test::callsOf("alertApplyTransform").size(), 1u);
    EXPECT_TRUE(drawView()->isTransformPending()) << "the turn waits for the answer";
    EXPECT_EQ(bounds(), flat);
    // This is the answer to the question, and the delayed switch to the brush goes through only
    // after it, as the state below shows.
    m_main->applyTransform(true);
    m_host->steps(2);
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateDraw);
    EXPECT_FALSE(drawView()->isTransformPending());
    EXPECT_NE(bounds(), flat) << "the answer applied the turn shown";
}

// Text that is not a whole finite number changes nothing: the slider, the preview and the pending state stay.
TEST_F(TransformBarTest, TextThatIsNotAFiniteNumberIsRefused)
{
    type("20");
    const std::vector<bool> twenty = ink();
    // Several of these are traps for the standard conversions: strtod accepts "nan", "inf" and
    // "0x10", and reads "12abc" as 12 and "4 5" as 4. "1e999" has the right form but overflows.
    for (const char* bad : {"abc", "1e999", "-1e999", "12abc", "", " ", "nan", "inf", "4 5", "0x10", "45,5"}) {
        SCOPED_TRACE(bad);
        bar()->getEditBox()->fieldTextChanged(bad);
        EXPECT_FLOAT_EQ(bar()->getSlider()->getValue(), 20.f);
        EXPECT_EQ(text(), bad) << "the text stays as typed";
        EXPECT_TRUE(drawView()->isTransformPending());
        EXPECT_LT(differing(ink(), twenty), 20);
    }
}

TEST_F(TransformBarTest, ACommaDecimalLocaleDoesNotChangeHowAnglesAreRead)
{
    tavrin::test::CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal locale installed";
    // A value no reading here would give, so a refused text can be seen to leave the output
    // untouched.
    float angle = -1.f;
    EXPECT_FALSE(TransformBar::readAngle("45,5", &angle));
    EXPECT_FLOAT_EQ(angle, -1.f);
    ASSERT_TRUE(TransformBar::readAngle("45.5", &angle));
    EXPECT_FLOAT_EQ(angle, 45.5f);
    // A conversion that followed the locale would read this as 45.5 and start a preview.
    type("45,5");
    EXPECT_FLOAT_EQ(bar()->getSlider()->getValue(), 0.f);
    EXPECT_FALSE(drawView()->isTransformPending());
    endTyping();
    bar()->getSlider()->setValue(12.25f);
    // 12.25 is exact in binary, so one decimal is a tie, and rounding to the even digit gives 12.2
    // and not 12.3.
    EXPECT_EQ(text(), "12.2") << "written with a point too";
}

TEST_F(TransformBarTest, ReadAngleTakesWholeFiniteNumbersOnly)
{
    // Blanks around a number, a plus sign and an exponent are allowed. Blanks or leftovers within
    // the text refuse it as a whole, so "12 34" is not read as 12.
    const struct {
        const char* text;
        bool ok;
        float value;
    } rows[] = {{"0", true, 0.f},      {"45", true, 45.f},     {"-30", true, -30.f},    {"+7.5", true, 7.5f},
                {" 12 ", true, 12.f},  {"1e2", true, 100.f},   {"360.0", true, 360.f},  {"abc", false, 0},
                {"1e999", false, 0},   {"45,5", false, 0},     {"", false, 0},          {"--1", false, 0},
                {"1.2.3", false, 0},   {"nan", false, 0},      {"infinity", false, 0},  {"12 34", false, 0}};
    for (const auto& row : rows) {
        // No row has the value -99, so the output shows whether readAngle wrote to it. On a
        // refusal it must not.
        float angle = -99.f;
        EXPECT_EQ(TransformBar::readAngle(row.text, &angle), row.ok) << row.text;
        if (row.ok) {
            EXPECT_FLOAT_EQ(angle, row.value) << row.text;
        } else {
            EXPECT_FLOAT_EQ(angle, -99.f) << row.text;
        }
    }
}

TEST_F(TransformBarTest, TheBarHidesItsEditBoxWithItAndStandsInItsRow)
{
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_TRUE(bar()->getEditBox()->isVisible());
    m_main->toolCanvasZoom();
    EXPECT_EQ(bar()->getParent(), nullptr);
    EXPECT_FALSE(bar()->isVisible());
    // Hiding a parent does not change a child's own flag in cocos2d-x, so this passes only if the
    // bar hides the box itself.
    EXPECT_FALSE(bar()->getEditBox()->isVisible());
    tapNode(m_main->getToolPanel()->getTransformButton());
    EXPECT_TRUE(bar()->getEditBox()->isVisible());
    const float s = bar()->getFirstSeparatorPositionX();
    EXPECT_FLOAT_EQ(bar()->getEditBox()->getPositionX(), s + 100.f);
    EXPECT_FLOAT_EQ(bar()->getSlider()->getPositionX(), s + 240.f);
    EXPECT_FLOAT_EQ(bar()->getApplyButton()->getPositionX(), s + 700.f);
    EXPECT_FLOAT_EQ(bar()->getCancelButton()->getPositionX(), s + 740.f);
    EXPECT_FLOAT_EQ(bar()->getEditBox()->getPositionY(), 26.f);
    EXPECT_FLOAT_EQ(bar()->getEditBox()->getContentSize().width, 115.f);
    EXPECT_FLOAT_EQ(bar()->getEditBox()->getContentSize().height, 30.f);
}
