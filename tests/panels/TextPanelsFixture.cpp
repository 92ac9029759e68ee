#include "TextPanelsFixture.h"

#include "DrawView.h"

#include <gtest/gtest.h>

using namespace cocos2d;

namespace panels_test {

void TextPanelsTest::SetUp()
{
    MainViewTest::SetUp();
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

int TextPanelsTest::engineText(const char* text, float canvasX, float canvasY)
{
    const int layer = XRD_Layer_Add2(canvas(), XRD_Layer_GetCount(canvas()), 1);
    EXPECT_GE(layer, 0);
    DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(canvas(), layer);
    const float dx = canvasX - f.BPx0, dy = canvasY - f.BPy0;
    f.BPx0 += dx, f.BPx1 += dx, f.BPx2 += dx, f.BPx3 += dx;
    f.BPy0 += dy, f.BPy1 += dy, f.BPy2 += dy, f.BPy3 += dy;
    EXPECT_EQ(XRD_LayerText_SetDrawingTextFormat(canvas(), layer, &f, 1), 0);
    EXPECT_EQ(XRD_LayerText_SetText(canvas(), layer, text), 0);
    XRD_Layer_SetActive(canvas(), layer);
    XRD_StartRefreshing(canvas());
    XRD_WaitRefreshed2(canvas());
    return layer;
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
