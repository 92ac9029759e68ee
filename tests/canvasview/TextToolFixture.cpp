/*
 * Converts between canvas pixels and host points, types text through the view or straight into the
 * engine, and reads back what came of it, so text tests can compare the two routes. The
 * conversions read the engine's view rectangle at each call, so a point computed before a zoom or
 * pan no longer fits after it. Set-up hooks the notifications before a test runs, and the text and
 * rectangle helpers that go to the engine wait for its refresh.
 */
#include "TextToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cocos2d;

namespace canvasview_test {

void TextToolTest::SetUp()
{
    CanvasViewTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so this check keeps the
    // lines below from using a view that may not exist.
    if (HasFatalFailure())
        return;
    for (const char* name : {kEditbox, kGeneral, kAdvanced, kPath, "notificationSetImageFilterBar"})
        listenForDictionaries(name);
    CCNotificationCenter::sharedNotificationCenter()->addObserver(
        m_view, callfuncO_selector(DrawView::setLayerTextFont), "notificationTextFontChanged", nullptr);
}

void TextToolTest::TearDown()
{
    if (m_parent)
        m_parent->removeFocusOnCanvas();
    CanvasViewTest::TearDown();
}

CCPoint TextToolTest::hostPoint(float canvasX, float canvasY)
{
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(canvas(), &x, &y, &w, &h);
    const float cx = std::trunc(float(x) + float(w) * 0.5f), cy = std::trunc(float(y) + float(h) * 0.5f);
    // 2048 / w is the number of points per canvas pixel: 1 at w 2048, 2 at w 1024. With the
    // rectangle at -1024, -1024, 2048, 2048 on an 800 by 600 host, canvas (10, 20) gives vx 410
    // and vy 320, returned as (410, 280).
    const float vx = (canvasX - cx) * 2048 / float(w) + float(m_host->width()) * 0.5f;
    const float vy = (canvasY - cy) * 2048 / float(h) + float(m_host->height()) * 0.5f;
    return CCPoint(vx, float(m_host->height()) - vy);
}

CCPoint TextToolTest::canvasPoint(float hostX, float hostY)
{
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(canvas(), &x, &y, &w, &h);
    const float cx = std::trunc(float(x) + float(w) * 0.5f), cy = std::trunc(float(y) + float(h) * 0.5f);
    const float vy = float(m_host->height()) - hostY;
    return CCPoint(std::trunc(cx + float(w) * (hostX - float(m_host->width()) * 0.5f) / 2048),
                   std::trunc(cy + float(h) * (vy - float(m_host->height()) * 0.5f) / 2048));
}

std::string TextToolTest::textOf(int layer)
{
    const int length = XRD_LayerText_GetText(canvas(), layer, nullptr, 0);
    // The first call only asks for the length; the extra byte leaves room for a terminator and the
    // resize drops it. A negative length counts as 0 and yields an empty string.
    std::string text(size_t(std::max(length, 0)) + 1, '\0');
    XRD_LayerText_GetText(canvas(), layer, text.data(), std::max(length, 0));
    text.resize(size_t(std::max(length, 0)));
    return text;
}

int TextToolTest::typeText(float hostX, float hostY, const char* text)
{
    m_view->setTavrinState(kTavrinStateText);
    m_host->tap(hostX, hostY);
    m_view->setLayerText(CCString::create(text));
    return XRD_Layer_GetActive(canvas());
}

int TextToolTest::engineText(const char* text, float canvasX, float canvasY)
{
    const int order = XRD_Layer_GetCount(canvas());
    const int layer = XRD_Layer_Add2(canvas(), order, 1);
    EXPECT_GE(layer, 0);
    DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(canvas(), layer);
    // Shifts all four points together, so point 0 lands on the canvas point and the box keeps its
    // shape.
    f = moved(f, canvasX - f.BPx0, canvasY - f.BPy0);
    EXPECT_EQ(XRD_LayerText_SetDrawingTextFormat(canvas(), layer, &f, 1), 0);
    EXPECT_EQ(XRD_LayerText_SetText(canvas(), layer, text), 0);
    XRD_StartRefreshing(canvas());
    XRD_WaitRefreshed2(canvas());
    return layer;
}

void TextToolTest::bounds(int layer, int& x, int& y, int& w, int& h)
{
    XRD_WaitRefreshed2(canvas());
    XRD_GetBoundRect(canvas(), layer, &x, &y, &w, &h);
}

std::vector<uint8_t> TextToolTest::frame()
{
    showFrame();
    return m_host->target().readPixels();
}

DRAWING_TEXT_FORMAT TextToolTest::moved(DRAWING_TEXT_FORMAT f, float dx, float dy)
{
    f.BPx0 += dx, f.BPx1 += dx, f.BPx2 += dx, f.BPx3 += dx;
    f.BPy0 += dy, f.BPy1 += dy, f.BPy2 += dy, f.BPy3 += dy;
    return f;
}

void TextToolTest::expectSamePoints(const DRAWING_TEXT_FORMAT& a, const DRAWING_TEXT_FORMAT& b)
{
    const float pa[8] = {a.BPx0, a.BPy0, a.BPx1, a.BPy1, a.BPx2, a.BPy2, a.BPx3, a.BPy3};
    const float pb[8] = {b.BPx0, b.BPy0, b.BPx1, b.BPy1, b.BPx2, b.BPy2, b.BPx3, b.BPy3};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(pa[i], pb[i]) << "coordinate " << i;
}

} // namespace canvasview_test
