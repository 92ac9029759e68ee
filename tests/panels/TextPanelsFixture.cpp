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
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    const float w = visible.width, h = visible.height;
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();

    m_effects = new TextAdvancedFeaturesPanel();
    m_effects->setTag(kTagTextEffectsPanel);
    m_effects->setPosition(w / 2.f - 123.f, h - 260.f);
    m_effects->setContentSize(CCSize(246.f, 210.f));
    m_effects->SetView(drawView());
    m_effects->setPanelDelegate(m_main);
    m_effects->setParentLayer(m_main);
    m_effects->enable(false);
    centre->addObserver(m_effects, callfuncO_selector(TextAdvancedFeaturesPanel::setAdvancedDrawingFormat),
                        "notificationSetEdgePanelAdvanceDrawingFormat", nullptr);

    m_path = new PointBezierPathPanel();
    m_path->setTag(kTagTextPathPanel);
    m_path->setPosition(w / 2.f - 225.f, h - 340.f);
    m_path->setContentSize(CCSize(450.f, 290.f));
    m_path->SetView(drawView());
    m_path->setPanelDelegate(m_main);
    m_path->setParentLayer(m_main);
    m_path->enable(false);
    centre->addObserver(m_path, callfuncO_selector(PointBezierPathPanel::setPathType),
                        "notificationSetPointBezierPathPanel", nullptr);

    m_list = new ImageFiltersNamePanel();
    m_list->setTag(kTagFilterListPanel);
    m_list->setPosition(75.f, h - 600.f);
    m_list->setContentSize(CCSize(164.f, 550.f));
    m_list->SetView(drawView());
    m_list->setPanelDelegate(m_main);
    m_list->setTitle("Filters");
    m_list->setParentLayer(m_main);
    m_list->enable(false);
    m_host->steps(2);
}

void TextPanelsTest::TearDown()
{
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    for (CIPanel* panel : {static_cast<CIPanel*>(m_effects), static_cast<CIPanel*>(m_path),
                           static_cast<CIPanel*>(m_list)}) {
        if (!panel)
            continue;
        centre->removeAllObservers(panel);
        panel->enable(false);
        panel->release();
    }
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
