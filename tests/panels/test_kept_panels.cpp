// The docked panels drawn from their kept pictures in the real main view: while the canvas under them changes
// whole (zoom) and while a painter works with them, the window shows exactly what drawing everything as usual
// gives, and the still panels are drawn from their pictures.
#include "ColorPanel.h"
#include "LayerPanel.h"
#include "MainViewFixture.h"

#include "CCRetainedDrawing.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cocos2d;
using namespace mainview_test;

namespace {

class KeptPanels : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        if (HasFatalFailure())
            return;
        start(1280, 800);
        m_main->toolCanvasZoom();
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelOpen");
        showFrame();
    }

    CCRetainedDrawings* kept() const { return CCDirector::sharedDirector()->retainedDrawings(); }

    // One notch of the wheel over the canvas, in or out: the canvas is drawn whole again.
    unsigned int zoomFrame()
    {
        m_in = !m_in;
        wheel(400.f, 650.f, 0.f, m_in ? 1.f : -1.f);
        showFrame();
        return kept()->keptDrawnInLastFrame();
    }

    bool m_in = false;
};

} // namespace

TEST_F(KeptPanels, ZoomingAndWorkingWithThePanelsShowTheUsualPixels)
{
    // The tool, colour, layer and background panels; the zoom bar shows the new zoom at every notch.
    constexpr unsigned int kPanels = 4;
    unsigned int drawn = 0;
    for (int i = 0; i < 5 && drawn < kPanels; ++i) {
        drawn = zoomFrame();
        EXPECT_EQ(m_host->differingFromUsual(), 0) << "zoom " << i;
    }
    EXPECT_EQ(drawn, kPanels);

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"a layer added", [&] {
             drawView()->addLayer();
             showFrame();
         }},
        {"a stroke", [&] { stroke(350.f, 520.f, 620.f); }},
        {"a colour slot", [&] {
             const CCPoint at = centreOf(m_main->getColorPanel()->getColorItems().at(3));
             m_host->tap(at.x, at.y);
             m_host->steps(2);
         }},
        {"the layer list scrolled", [&] {
             const CCPoint at = centreOf(m_main->getLayerPanel());
             wheel(at.x, at.y, 0.f, -3.f);
             m_host->steps(2);
         }},
        {"the window made smaller", [&] {
             resize(1100, 700);
             showFrame();
         }},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(m_host->differingFromUsual(), 0) << step.what;
        // The layer panel's pictures of the layers may follow the engine's refreshes for a while.
        drawn = 0;
        for (int i = 0; i < 5 && drawn < kPanels; ++i) {
            drawn = zoomFrame();
            EXPECT_EQ(m_host->differingFromUsual(), 0) << step.what << ", zoom " << i;
        }
        EXPECT_GE(drawn, kPanels - 1) << step.what;
    }
}
