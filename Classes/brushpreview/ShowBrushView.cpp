#include "ShowBrushView.h"

#include "CanvasDisplay.h"
#include "DocumentPaths.h"
#include "FileHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace cocos2d;

namespace {

// The private canvas: a 1024 x 1024 texture over the logical rectangle (-512, -512, 1024, 1024).
constexpr int kTexture = 1024;
constexpr int kOrigin = -512;
constexpr float kPointInterval = 0.05f;
// The first point's time since the previous one, as the canvas view opens a stroke.
constexpr float kFirstPointSeconds = 5.1f;
constexpr float kPressure = 0.5f;
constexpr int kStepAdvance = 20;
// Entry names live in 64-byte buffers beside the package: the name, ".bru" and the terminator.
constexpr size_t kMaxNameBytes = 59;
constexpr double kPi = 3.14159265358979323846;

} // namespace

ShowBrushView::ShowBrushView()
{
    // No base init: its window-sized content would open the canvas before the strip has its size.
    setTouchEnabled(false);
}

ShowBrushView::~ShowBrushView()
{
    releaseData();
    removeAllChildren();
}

void ShowBrushView::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
    if (!m_canvas)
        initData(size.width, size.height);
}

void ShowBrushView::initData(float, float)
{
    if (m_canvas)
        return;
    // The package is shared by the whole process; opening it again keeps it open for the canvas view too.
    XRD_Init(getPathForResource("brush", "dat").c_str());
    m_documentPath = newTempDocumentPath();
    if (m_documentPath.empty())
        return;
    RemoveFile(m_documentPath.c_str());
    m_canvas = XRD_OpenDatabaseAndTable2(m_documentPath.c_str(), NotifyRefreshCallback1, kOrigin, kOrigin, kTexture,
                                         kTexture, kTexture, kTexture);
    if (!m_canvas) {
        RemoveFile(m_documentPath.c_str());
        return;
    }
    m_brush = XRD_CreateBrushFromPackage(m_canvas, "brush_1.bru");
    m_scale = 2;
}

void ShowBrushView::releaseData()
{
    unschedule(schedule_selector(ShowBrushView::drawTest));
    if (m_canvas) {
        if (m_stroking)
            XRD_EndOneStroke(m_canvas);
        XRD_DestroyBursh(m_canvas, m_brush);
        XRD_CloseDatabase(m_canvas);
    }
    m_stroking = false;
    m_canvas = nullptr;
    m_brush = nullptr;
    if (!m_documentPath.empty()) {
        RemoveFile(m_documentPath.c_str());
        RemoveFile((m_documentPath + "-journal").c_str());
        m_documentPath.clear();
    }
}

void ShowBrushView::strokePoint(int step, int* x, int* y)
{
    int vx = 0, vy = 0, vw = 0, vh = 0;
    XRD_GetPos(m_canvas, &vx, &vy, &vw, &vh);
    const int cx = static_cast<int>(vx + vw / 2.0), cy = static_cast<int>(vy + vh / 2.0);
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    const CCSize content = getContentSize();
    const double VW = visible.width, VH = visible.height, f = m_scale;
    // The stroke keeps as far from the strip's ends as its crests keep from its top and bottom, so the dabs at
    // its ends are shown whole; the steps still run over twice the width, one point a tick.
    const double span = f * content.width;
    const double margin = std::min(f * 0.25 * content.height, span / 4);
    const double px = span > 0 ? (VW - span) / 2 + margin + step * (span - 2 * margin) / span : VW / 2;
    const double py = VH / 2 + (f * 0.25 * content.height) * std::sin(2.0 * step * kPi / 600.0);
    const double flipped = VH - py;
    *x = static_cast<int>(cx + (px - VW / 2) * vw / kTexture);
    *y = static_cast<int>(cy + (flipped - VH / 2) * vh / kTexture);
}

void ShowBrushView::showBrush(const char* name)
{
    if (!m_canvas || !name || std::strlen(name) > kMaxNameBytes)
        return;
    const std::string entry = std::string(name) + ".bru";
    // The stroke of the brush shown before ends before its brush goes.
    if (m_stroking)
        XRD_EndOneStroke(m_canvas);
    m_stroking = false;
    XRD_DestroyBursh(m_canvas, m_brush);
    m_brush = XRD_CreateBrushFromPackage(m_canvas, entry.c_str());

    const int layer = XRD_Layer_GetActive(m_canvas);
    XRD_Layer_Clear(m_canvas, layer);
    if (entry.find("Blur_") != std::string::npos) {
        // An edge for a blur brush to smear: green left of the centre, blue right of it.
        // The blocks go straight into the display; the clear's refresh, still running, would paint over them.
        XRD_WaitRefreshed2(m_canvas);
        XRD_SetCellsColor(m_canvas, layer, -4, -1, 0x00FF00FF, 4, 2);
        XRD_SetCellsColor(m_canvas, layer, 0, -1, 0x0000FFFF, 4, 2);
    }
    m_step = 0;
    if (!m_brush) {
        unschedule(schedule_selector(ShowBrushView::drawTest));
        return;
    }
    XRD_BeginOneStroke(m_canvas);
    m_stroking = true;
    int x = 0, y = 0;
    strokePoint(m_step, &x, &y);
    XRD_StrokeTo(m_canvas, m_brush, 0, x, y, kPressure, kFirstPointSeconds);
    // A schedule still running from the brush before goes on; the points continue from step 0.
    schedule(schedule_selector(ShowBrushView::drawTest), kPointInterval);
}

void ShowBrushView::drawTest(float)
{
    if (!m_canvas || !m_brush || m_step > m_scale * getContentSize().width) {
        if (m_canvas && m_stroking)
            XRD_EndOneStroke(m_canvas);
        m_stroking = false;
        unschedule(schedule_selector(ShowBrushView::drawTest));
        return;
    }
    int x = 0, y = 0;
    strokePoint(m_step, &x, &y);
    XRD_StrokeTo(m_canvas, m_brush, 0, x, y, kPressure, kPointInterval);
    m_step += kStepAdvance;
}

void ShowBrushView::draw()
{
    CCLayer::draw();
    if (!m_canvas)
        return;
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    const CCSize content = getContentSize();
    const float VH = visible.height, f = float(m_scale);
    prepareCanvasDisplay(m_canvas, visible);

    const float left = (kTexture - f * content.width) / 2, top = (kTexture - f * content.height) / 2;
    XRD_CanvasDisplay2(m_canvas, trpoint{left, top}, trpoint{left + f * content.width, top + f * content.height},
                       trpoint{0, VH - content.height}, trpoint{content.width, VH});
}

int ShowBrushView::NotifyRefreshCallback1(int what, int)
{
    // Only the display hears of it: the preview has nothing else to do when its refresh ends.
    if (what == 1)
        noteCanvasRefreshCompleted();
    return 0;
}
