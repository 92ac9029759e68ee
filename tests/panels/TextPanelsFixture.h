#pragma once
// The main view's text path, text effects and filter list panels on the real canvas view and engine in the
// headless host.
#include "ImageFiltersNamePanel.h"
#include "MainViewFixture.h"
#include "PointBezierPathPanel.h"
#include "TextAdvancedFeaturesPanel.h"

#include <string>

namespace panels_test {

class TextPanelsTest : public mainview_test::MainViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    PointBezierPathPanel* pathPanel() const { return m_path; }
    TextAdvancedFeaturesPanel* effectsPanel() const { return m_effects; }
    ImageFiltersNamePanel* filterList() const { return m_list; }
    TRContext* canvas() const { return mainview_test::pluginCanvas(); }
    int eventIndex() { return XRD_GetEventIndex(canvas()); }
    int activeLayer() { return XRD_Layer_GetActive(canvas()); }
    DRAWING_TEXT_FORMAT format(int layer = -1);
    void fillFrom(int layer) { drawView()->getAndSetTextUIInfo(layer); }
    void press(cocos2d::CCNode* node);
    void letFillSettle() { m_host->steps(18); }
    std::vector<uint8_t> frame();

    PointBezierPathPanel* m_path = nullptr;
    TextAdvancedFeaturesPanel* m_effects = nullptr;
    ImageFiltersNamePanel* m_list = nullptr;
};

} // namespace panels_test
