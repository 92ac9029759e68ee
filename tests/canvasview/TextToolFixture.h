#pragma once
// The canvas view with the text tool's notifications kept whole, the font panel's observer registered as the
// main view registers it, and helpers that convert between canvas pixels and host points at the current view.
#include "CanvasViewFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace canvasview_test {

inline constexpr const char* kEditbox = "notificationSetTextBarEditbox";
inline constexpr const char* kGeneral = "notificationSetTextBarGeneralDrawingFormat";
inline constexpr const char* kAdvanced = "notificationSetEdgePanelAdvanceDrawingFormat";
inline constexpr const char* kPath = "notificationSetPointBezierPathPanel";

class TextToolTest : public CanvasViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host point (GL, y up) of a canvas pixel at the current view, and the text tool's canvas pixel of a point.
    cocos2d::CCPoint hostPoint(float canvasX, float canvasY);
    cocos2d::CCPoint canvasPoint(float hostX, float hostY);
    int eventCount() { return static_cast<int>(documentEvents().size()); }
    std::string textOf(int layer);
    // A text layer the view makes: the text tool, a tap at the host point, then the text typed.
    int typeText(float hostX, float hostY, const char* text);
    // A text layer made by the engine alone, its base line starting at the canvas point.
    int engineText(const char* text, float canvasX, float canvasY);
    void bounds(int layer, int& x, int& y, int& w, int& h);
    bool caretShown() { return m_parent->getFocusOnCanvas(nullptr); }
    // The frame after the engine's refresh, rows bottom first.
    std::vector<uint8_t> frame();
    static DRAWING_TEXT_FORMAT moved(DRAWING_TEXT_FORMAT f, float dx, float dy);
    static void expectSamePoints(const DRAWING_TEXT_FORMAT& a, const DRAWING_TEXT_FORMAT& b);
};

} // namespace canvasview_test
