/*
 * Starts the main view at 1280 by 800 before a test and borrows three of its panels, then offers
 * helpers for a touch press, a layer's text format and the frame's pixels. TearDown clears the
 * borrowed pointers before the base teardown runs.
 */
#include "TextPanelsFixture.h"

#include "DrawView.h"

#include <gtest/gtest.h>

using namespace cocos2d;

namespace panels_test {

void TextPanelsTest::SetUp()
{
    MainViewTest::SetUp();
    // A fatal failure in the base merely returns from it, so it is checked here.
    if (HasFatalFailure())
        return;
    start(1280, 800);
    if (HasFatalFailure())
        return;
    m_path = m_main->getPointBezierPathPanel();
    m_effects = m_main->getTextAdvancedFeaturesPanel();
    m_list = m_main->getImageFiltersNamePanel();
    ASSERT_NE(m_path, nullptr);
    ASSERT_NE(m_effects, nullptr);
    ASSERT_NE(m_list, nullptr);
    m_host->steps(2);
}

void TextPanelsTest::TearDown()
{
    m_effects = nullptr;
    m_path = nullptr;
    m_list = nullptr;
    MainViewTest::TearDown();
}

DRAWING_TEXT_FORMAT TextPanelsTest::format(int layer)
{
    return XRD_LayerText_GetDrawingTextFormat(canvas(), layer == -1 ? activeLayer() : layer);
}

void TextPanelsTest::press(CCNode* node)
{
    const CCPoint p = centreOf(node);
    m_host->touchBegin(p.x, p.y);
    m_host->touchEnd(p.x, p.y);
    m_host->step();
}

std::vector<uint8_t> TextPanelsTest::frame()
{
    showFrame();
    return m_host->target().readPixels();
}

} // namespace panels_test
