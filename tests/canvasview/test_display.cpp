// The frame and the view geometry: where the canvas lands, conversions, zoom, its debounced refresh and pans.
#include "CanvasViewFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace canvasview_test;

namespace {

const uint32_t kRed = tavrin::test::rgba(255, 0, 0, 255);

class DisplaySizes : public CanvasViewTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // Gives the host the size of the current parameter, so the one test body runs once for every
    // size in the list below.
    std::pair<int, int> hostSize() const override { return GetParam(); }
};

TEST_P(DisplaySizes, ACellAtTheLogicalOriginLandsRightOfAndBelowTheViewCentre)
{
    const auto [vw, vh] = GetParam();
    ASSERT_EQ(XRD_SetCellsColor(canvas(), XRD_Layer_GetActive(canvas()), 0, 0, 0xFF0000FFu, 1, 1), 0);
    showFrame();
    const int left = vw / 2, top = vh / 2;  // the cell spans columns [left, left + 64), rows [top - 64, top)
    const bool even = vw % 2 == 0 && vh % 2 == 0;
    // An odd size puts the true centre on a half pixel: 801 wide centres at 400.5 while left is
    // 400. The edges may then fall one pixel to either side, so the inner checks shrink and the
    // outer ones move away by one.
    const int slack = even ? 0 : 1;
    for (int x = left + slack; x < left + 64 - slack; x += 3)
        for (int y = top - 64 + slack; y < top - slack; y += 3)
            ASSERT_EQ(m_host->pixel(x, y), kRed) << x << "," << y;
    // The pixels just outside the cell must not be red, which catches a cell drawn too large or
    // shifted; steps of 7 sample each edge at ten places.
    for (int i = 0; i < 64; i += 7) {
        EXPECT_NE(m_host->pixel(left - 1 - slack, top - 1 - i), kRed) << "left of the cell, " << i;
        EXPECT_NE(m_host->pixel(left + 64 + slack, top - 1 - i), kRed) << "right of the cell, " << i;
        EXPECT_NE(m_host->pixel(left + i, top + slack), kRed) << "above the cell, " << i;
        EXPECT_NE(m_host->pixel(left + i, top - 65 - slack), kRed) << "below the cell, " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(HostSizes, DisplaySizes,
                         ::testing::Values(std::pair{800, 600}, std::pair{1024, 768}, std::pair{801, 601},
                                           std::pair{967, 703}));

class Geometry : public CanvasViewTest {
protected:
    void zoomTo(int percent)
    {
        cocos2d::CCNotificationCenter::sharedNotificationCenter()->postNotification(
            "notificationZoomValue", cocos2d::CCInteger::create(percent));
    }
    // The rectangle is in canvas pixels, so it shrinks as the zoom grows: w is 2048 at 100 %, 1024
    // at 200 % and 4096 at 50 %.
    std::vector<int> pos()
    {
        int x = 0, y = 0, w = 0, h = 0;
        m_view->getPos(&x, &y, &w, &h);
        return {x, y, w, h};
    }
    // Centre of the engine's view rectangle.
    std::pair<double, double> centre()
    {
        const auto p = pos();
        return {p[0] + p[2] / 2.0, p[1] + p[3] / 2.0};
    }
    int reloads() { return static_cast<int>(posts("notificationTableViewReload").size()); }
    int strokeBegins()
    {
        return std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 10")[0]);
    }
};

TEST_F(Geometry, ConversionsRoundTripAtEveryZoomAndAfterPans)
{
    struct Step {
        int zoom;
        float panX, panY;  // a right-button pan by this many points first
    };
    for (const Step& step : {Step{100, 0, 0}, Step{50, 0, 0}, Step{200, 0, 0}, Step{100, 37, -21},
                             Step{200, -55, 80}, Step{50, 13, 9}}) {
        SCOPED_TRACE(testing::Message() << step.zoom << " % after a pan of " << step.panX << "," << step.panY);
        // Each step starts from the view the step before left, so the pans add up and the later
        // rows test a centre away from the origin.
        if (step.panX != 0 || step.panY != 0) {
            rightMouse("notificationRightMouseDown", 400, 300);
            rightMouse("notificationRightMouseUp", 400 + step.panX, 300 + step.panY);
        }
        zoomTo(step.zoom);
        const auto p = pos();
        EXPECT_NEAR(p[2], 2048 * 100 / step.zoom, 1);
        // One logical pixel in view points, the truncation the centre may carry.
        const float unit = 2048.0f / float(p[2]);
        const cocos2d::CCPoint middle = m_view->ConvertCocos2dxToCanvas(cocos2d::CCPoint(400, 300));
        EXPECT_NEAR(middle.x, centre().first, 0.01);
        EXPECT_NEAR(middle.y, centre().second, 0.01);
        for (auto [x, y] : {std::pair{400.f, 300.f}, {0.f, 0.f}, {799.f, 599.f}, {123.5f, 456.25f}, {650.f, 20.f}}) {
            const cocos2d::CCPoint logical = m_view->ConvertCocos2dxToCanvas(cocos2d::CCPoint(x, y));
            const cocos2d::CCPoint back = m_view->ConvertCanvasToCocos2dx(logical);
            // unit is 0.5 at 50 % and 2 at 200 %, so the error allowed grows with the size of a
            // canvas pixel on screen.
            EXPECT_NEAR(back.x, x, unit + 0.01) << x << "," << y;
            EXPECT_NEAR(back.y, y, unit + 0.01) << x << "," << y;
        }
    }
}

TEST_F(Geometry, ZoomKeepsTheCanvasPointAtTheCentre)
{
    zoomTo(100);
    EXPECT_EQ(pos(), (std::vector<int>{-1024, -1024, 2048, 2048}));
    const cocos2d::CCPoint origin = m_view->ConvertCocos2dxToCanvas(cocos2d::CCPoint(400, 300));
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // The pan moves the centre away from the origin; without it a zoom about the origin would pass
    // as well.
    rightMouse("notificationRightMouseDown", 400, 300);
    rightMouse("notificationRightMouseUp", 301, 377);
    const auto before = centre();
    for (int percent : {200, 50, 300, 25, 100}) {
        zoomTo(percent);
        EXPECT_NEAR(centre().first, before.first, 1.0) << percent;
        EXPECT_NEAR(centre().second, before.second, 1.0) << percent;
    }
}

TEST_F(Geometry, ZoomStepsRefreshOnceHalfASecondAfterTheLast)
{
    m_host->steps(3);
    clearPosts();
    // The second zoom comes 0.3 s after the first and restarts the wait. At the first check 0.75 s
    // have passed since the first zoom but only 0.45 s since the second, so nothing is reloaded;
    // 0.1 s more makes 0.55 s and brings the one reload.
    zoomTo(200);
    m_host->step(0.3);
    zoomTo(50);
    m_host->step(0.3);
    m_host->step(0.15);
    EXPECT_EQ(reloads(), 0);
    m_host->step(0.1);
    showFrame();
    m_host->steps(5);
    EXPECT_EQ(reloads(), 1);
    EXPECT_EQ(pos()[2], 4096);
}

TEST_F(Geometry, MenuPansMoveByTenAndRefreshLater)
{
    m_host->steps(3);
    clearPosts();
    m_view->canvasZoomLeft();
    EXPECT_EQ(pos(), (std::vector<int>{-1014, -1024, 2048, 2048}));
    m_view->canvasZoomUp();
    EXPECT_EQ(pos(), (std::vector<int>{-1014, -1014, 2048, 2048}));
    m_view->canvasZoomRight();
    m_view->canvasZoomDown();
    m_view->canvasZoomDown();
    // Right undoes the left step and two downs outweigh one up: x is -1014 - 10 = -1024, y is
    // -1014 - 20 = -1034.
    EXPECT_EQ(pos(), (std::vector<int>{-1024, -1034, 2048, 2048}));
    m_host->step(0.3);
    EXPECT_EQ(reloads(), 0);
    m_host->step(0.3);
    showFrame();
    EXPECT_EQ(reloads(), 1);
}

TEST_F(Geometry, StepZoomsMoveAtOnceAndAResizeRefreshesLater)
{
    m_host->steps(3);
    clearPosts();
    m_view->onZoomIn();
    // Zooming in takes a tenth off the width, 2048 * 0.9 = 1843, and half of that, truncated, is
    // 921. Zooming out adds a tenth of the new width, 1843 * 1.1 = 2027, so the pair does not
    // return to 2048.
    EXPECT_EQ(pos(), (std::vector<int>{-921, -921, 1843, 1843}));
    showFrame();
    EXPECT_EQ(reloads(), 1);
    m_view->onZoomOut();
    EXPECT_EQ(pos(), (std::vector<int>{-1013, -1013, 2027, 2027}));
    showFrame();
    EXPECT_EQ(reloads(), 2);
    clearPosts();
    m_view->resizeWindow();
    m_host->step(0.2);
    // The second call restarts the wait, so 0.4 s later, 0.6 s after the first, there is still no
    // reload; it has come by 0.55 s after the second.
    m_view->resizeWindow();
    m_host->step(0.4);
    EXPECT_EQ(reloads(), 0);
    m_host->step(0.15);
    showFrame();
    EXPECT_EQ(reloads(), 1);
}

TEST_F(Geometry, ARightButtonPanKeepsTheGrabbedPointUnderThePointerAndPaintsNothing)
{
    ASSERT_EQ(m_view->getTavrinState(), kTavrinStateDraw);
    zoomTo(200);
    // Lets the zoom's delayed refresh run out before the posts are cleared; otherwise its reload
    // would be counted as the pan's.
    m_host->step(0.6);
    showFrame();
    m_host->steps(2);
    clearPosts();
    const cocos2d::CCPoint grabbed = m_view->ConvertCocos2dxToCanvas(cocos2d::CCPoint(400, 300));
    rightMouse("notificationRightMouseDown", 400, 300);
    for (auto [x, y] : {std::pair{420.f, 310.f}, {450.f, 330.f}, {470.f, 350.f}}) {
        rightMouse("notificationRightMouseMove", x, y);
        m_host->step();
        const cocos2d::CCPoint under = m_view->ConvertCocos2dxToCanvas(cocos2d::CCPoint(x, y));
        EXPECT_NEAR(under.x, grabbed.x, 1.0) << x;
        EXPECT_NEAR(under.y, grabbed.y, 1.0) << y;
    }
    showFrame();
    // Moves only shift the view; the reload waits for the button's release.
    EXPECT_EQ(reloads(), 0);
    rightMouse("notificationRightMouseUp", 480, 360);
    showFrame();
    m_host->steps(3);
    EXPECT_EQ(reloads(), 1);
    const cocos2d::CCPoint under = m_view->ConvertCocos2dxToCanvas(cocos2d::CCPoint(480, 360));
    EXPECT_NEAR(under.x, grabbed.x, 1.0);
    EXPECT_NEAR(under.y, grabbed.y, 1.0);
    // A pan in the draw state must not reach the brush: no stroke begin is logged and the document
    // needs no saving.
    EXPECT_EQ(strokeBegins(), 0);
    EXPECT_FALSE(m_view->doesNeedSave());
}

TEST_F(Geometry, OnlyTheRefreshCompletionReloadsTheLayerList)
{
    m_host->steps(3);
    clearPosts();
    m_view->startRefreshing();
    showFrame();
    EXPECT_EQ(reloads(), 1);
}

} // namespace
