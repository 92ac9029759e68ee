// Strokes of the brush, eraser and image tools, the brush settings, the stroke colour and the colour pick.
#include "DrawView.h"

#include "BrushConfig.h"
#include "DrawViewParent.h"
#include "FileHelpers.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace cocos2d;

namespace {

CCTouch* firstTouch(CCSet* touches)
{
    return touches ? dynamic_cast<CCTouch*>(touches->anyObject()) : nullptr;
}

constexpr int kTextLayer = 1;
constexpr int kPressureSetting = 5;
constexpr int kRadiusSetting = 3;
constexpr int kOpacitySetting = 0;
constexpr int kHardnessSetting = 4;
// The engine's stroke times: above 5 s a new start, negative the last sample.
constexpr float kFirstPointSeconds = 5.1f;
constexpr float kLastPointSeconds = -1.0f;
constexpr float kMousePressure = 0.5f;
constexpr size_t kLongestBrushName = 59;

// The brush settings that bound where a dab can land: its logarithmic radius, and what moves dabs off the
// pointer's path or sizes them at random.
constexpr int kRadiusByRandomSetting = 8;
constexpr int kOffsetByRandomSetting = 13;
constexpr int kOffsetBySpeedSetting = 14;
constexpr int kSlowTrackingSetting = 16;
constexpr int kSlowTrackingPerDabSetting = 17;
constexpr int kTrackingNoiseSetting = 18;
// What the inputs (pressure, speed) may add to the logarithmic radius, and the reach of the brush's random
// offsets in radii.
constexpr float kRadiusHeadroom = 1.5f;
constexpr float kGaussReach = 3.5f;
// Points around a dab's reach for its soft edge and filtering.
constexpr float kDabMargin = 3.0f;
// The brush holds back a sample farther than this from the one before (the sum of the coordinate distances, in
// layer pixels), and reaches from a curve's end point this part of its neighbours' chord for a control point.
constexpr int kNearSample = 10;
constexpr float kControlReach = 0.4f;
// How long a pen held still waits before its position is sent again, so the held-back sample is drawn.
constexpr float kHeldPenSeconds = 0.05f;
// The samples whose surroundings the brush can paint in for the newest one.
constexpr size_t kSamplesKept = 5;

} // namespace

void DrawView::pushPressure(CCObject* pressure)
{
    if (CCFloat* value = dynamic_cast<CCFloat*>(pressure))
        m_pressures.push_back(value->getValue());
}

void DrawView::takePressure()
{
    m_pressure = m_pressures.empty() ? kMousePressure : m_pressures.back();
}

// The sample at m_touchPoint (y already down), converted with the stroke's view rectangle and its centre truncated.
void DrawView::strokeTo(float seconds)
{
    const CCSize visible = visibleSize();
    const float x = m_viewRect.origin.x, y = m_viewRect.origin.y;
    const float w = m_viewRect.size.width, h = m_viewRect.size.height;
    const float cx = std::trunc(x + w * 0.5f), cy = std::trunc(y + h * 0.5f);
    const float perPoint = 1.0f / kDisplayTexture;
    const int X = truncated(cx + (m_touchPoint.x - visible.width * 0.5f) * w * perPoint);
    const int Y = truncated(cy + (m_touchPoint.y - visible.height * 0.5f) * h * perPoint);
    XRD_StrokeTo(m_canvas, m_brush, m_color, X, Y, m_pressure, seconds);
    m_heldPenWait = -1;
    const bool sample = seconds >= 0;
    if (sample) {
        m_strokeSamples.push_back({m_touchPoint, X, Y});
        if (m_strokeSamples.size() > kSamplesKept)
            m_strokeSamples.erase(m_strokeSamples.begin());
    }
    redrawStrokeSegment();
    // The sample's own event is marked already, by its reach.
    noteShownState();
    // The brush draws a far sample only when the next one comes, and a pen held still sends none.
    const size_t n = m_strokeSamples.size();
    if (sample && n >= 2) {
        const StrokeSample& last = m_strokeSamples[n - 1];
        const StrokeSample& before = m_strokeSamples[n - 2];
        if (std::abs(last.x - before.x) + std::abs(last.y - before.y) > kNearSample)
            m_heldPenWait = 0;
    }
}

void DrawView::resendHeldPen(float dt)
{
    if (m_heldPenWait < 0 || !m_stroking || !m_canvas)
        return;
    m_heldPenWait += dt;
    if (m_heldPenWait < kHeldPenSeconds || m_strokeSamples.empty())
        return;
    // The pen's last sample exactly, whatever else has used the touch point since.
    m_touchPoint = m_strokeSamples.back().view;
    m_anchorPoint = m_touchPoint;
    const double now = getTimeSince1970();
    strokeTo(static_cast<float>(now - m_lastPointTime));
    m_lastPointTime = now;
}

// The part of the view the last sample can have painted, widened by the largest dab the brush can make there;
// all of it when the brush can paint away from the pointer's path. The brush smooths the path: a far sample is
// drawn when the next one arrives, along a curve from the sample before it that stays inside the curve's end
// points and control points, and the dabs of the next motion start where that curve stopped. Each control
// point lies between its end point and that point moved by 0.4 of the chord of the end point's neighbours.
void DrawView::redrawStrokeSegment()
{
    const float w = m_viewRect.size.width;
    auto setting = [this](int id) { return XRD_GetBrushParam(m_canvas, m_brush, id); };
    if (!(w > 0) || m_strokeSamples.empty() || setting(kRadiusByRandomSetting) > 0 ||
        setting(kOffsetBySpeedSetting) != 0 || setting(kSlowTrackingSetting) > 0 ||
        setting(kSlowTrackingPerDabSetting) > 0 || setting(kTrackingNoiseSetting) > 0) {
        redraw();
        return;
    }
    const float radius = std::exp(setting(kRadiusSetting) + kRadiusHeadroom) *
                         (1.0f + kGaussReach * std::max(0.0f, setting(kOffsetByRandomSetting)));
    // One layer pixel more for the truncation of the sample's point.
    const float reach = (radius + 1.0f) * float(kDisplayTexture) / w + kDabMargin;
    if (!std::isfinite(reach)) {
        redraw();
        return;
    }
    float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    auto cover = [&](const CCPoint& p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    };
    const std::vector<StrokeSample>& s = m_strokeSamples;
    for (const StrokeSample& sample : s)
        cover(sample.view);
    // The curves ending at the second and the third newest sample, each between its neighbours.
    for (size_t k = 2; k + 1 < s.size(); ++k) {
        cover(s[k - 1].view + (s[k].view - s[k - 2].view) * kControlReach);
        cover(s[k].view - (s[k + 1].view - s[k - 1].view) * kControlReach);
    }
    // View points run down from the top; node space runs up.
    const float height = visibleSize().height;
    const float x0 = left - reach, x1 = right + reach;
    const float y0 = height - bottom - reach, y1 = height - top + reach;
    redrawRect(CCRect(x0, y0, x1 - x0, y1 - y0));
}

void DrawView::drawingWithTouchBegan(CCSet* touches)
{
    CCTouch* touch = firstTouch(touches);
    if (!touch || !m_canvas)
        return;
    const int layer = XRD_Layer_GetActive(m_canvas);
    if (!XRD_Layer_IsVisible(m_canvas, layer)) {
        CCMessageBox("The current layer is hidden", "Please set the layer visible!");
        return;
    }
    if (XRD_Layer_GetType(m_canvas, layer) == kTextLayer) {
        CCMessageBox("The current layer is Text Layer", "Plese choose the painting layer!");
        return;
    }
    XRD_BeginOneStroke(m_canvas);
    m_stroking = true;
    m_strokeSamples.clear();
    m_touchPoint = flippedViewPoint(touch);
    m_anchorPoint = m_touchPoint;
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    m_viewRect.setRect(float(x), float(y), float(w), float(h));
    takePressure();
    strokeTo(kFirstPointSeconds);
    m_lastPointTime = getTimeSince1970();
}

void DrawView::drawingWithTouchMoved(CCSet* touches)
{
    CCTouch* touch = firstTouch(touches);
    if (!touch || !m_stroking)
        return;
    m_anchorPoint = m_touchPoint;
    m_touchPoint = flippedViewPoint(touch);
    const double now = getTimeSince1970();
    takePressure();
    strokeTo(static_cast<float>(now - m_lastPointTime));
    m_lastPointTime = now;
}

void DrawView::drawingWithTouchEnd(CCSet* touches)
{
    CCTouch* touch = firstTouch(touches);
    if (!m_stroking) {
        m_pressures.clear();
        return;
    }
    if (touch)
        m_touchPoint = flippedViewPoint(touch);
    strokeTo(kLastPointSeconds);
    const int layer = XRD_Layer_GetActive(m_canvas);
    XRD_EndOneStroke(m_canvas);
    m_stroking = false;
    takePendingBrush();
    // A paint layer's last dabs lie in the box the last sample redrew, and a refresh the end starts shows itself;
    // the end of a stroke on another kind of layer may change its picture outside the stroke (an image layer
    // grows to hold it). Drawn whole, the window would be read back whole after every stroke.
    if (XRD_Layer_GetType(m_canvas, layer) == PAINT_LAYER)
        noteShownState();
    else
        redraw();
    m_pressures.clear();
    m_needSave = true;
    m_activeLayerId = XRD_Layer_GetActive(m_canvas);
    m_activeOrder = XRD_Layer_GetOrder(m_canvas, m_activeLayerId);
    m_layerCount = XRD_Layer_GetCount(m_canvas);
    m_rowToReload = m_layerCount - 1 - m_activeOrder;
}

void DrawView::reloadStrokeRow()
{
    if (m_rowToReload < 0 || m_stroking)
        return;
    const int row = std::exchange(m_rowToReload, -1);
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTableViewReloadCell",
                                                                       CCInteger::create(row));
}

bool DrawView::setBrush(const char* name)
{
    if (!name || ::strnlen(name, kLongestBrushName + 1) > kLongestBrushName || !m_canvas)
        return false;
    if (m_stroking) {
        // The stroke keeps its brush to its end (a choice at start-up can land in the user's first stroke).
        m_pendingBrush = name;
        m_pendingBrushSettings.clear();
        return true;
    }
    const std::string entry = std::string(name) + ".bru";
    XRD_DestroyBursh(m_canvas, m_brush);
    m_brush = XRD_CreateBrushFromPackage(m_canvas, entry.c_str());
    if (!m_brush) {
        // An entry the package lacks leaves the brush that was in use.
        m_brush = XRD_CreateBrushFromPackage(m_canvas, m_brushEntry.c_str());
        return false;
    }
    m_brushEntry = entry;
    BrushConfig* config = BrushConfig::sharedBrushConfig();
    if (!config->doesHaveRecord(name))
        config->recordBrushParam(name, XRD_GetBrushParam(m_canvas, m_brush, kRadiusSetting),
                                 XRD_GetBrushParam(m_canvas, m_brush, kOpacitySetting), m_pressure,
                                 XRD_GetBrushParam(m_canvas, m_brush, kHardnessSetting));
    return true;
}

void DrawView::takePendingBrush()
{
    if (!m_pendingBrush)
        return;
    const std::string name = *m_pendingBrush;
    const std::vector<std::pair<int, float>> settings = std::move(m_pendingBrushSettings);
    m_pendingBrush.reset();
    m_pendingBrushSettings.clear();
    // A brush the package lacks leaves the one in use, which keeps its own settings.
    if (!setBrush(name.c_str()))
        return;
    for (const auto& [id, value] : settings)
        setBrushProperty(id, value);
}

void DrawView::setBrushProperty(int id, float value)
{
    // Settings given with a brush still to be taken are that brush's.
    if (m_pendingBrush) {
        m_pendingBrushSettings.emplace_back(id, value);
        return;
    }
    if (id == kPressureSetting) {
        m_pressure = value;
        return;
    }
    if (!m_canvas || !m_brush)
        return;
    // A value the brush already has changes nothing: no call, and no setting event of it in the document (the
    // sliders set all four values from the brush's record at every choice of a brush).
    if (XRD_GetBrushParam(m_canvas, m_brush, id) == value)
        return;
    XRD_SetBrushParam(m_canvas, m_brush, id, value);
}

void DrawView::setCurrentColor(int r, int g, int b)
{
    auto inRange = [](int c) { return c >= 0 && c <= 255; };
    if (!inRange(r) || !inRange(g) || !inRange(b))
        return;
    m_color = unsigned(b) << 16 | unsigned(g) << 8 | unsigned(r);
}

void DrawView::pickColorAt(CCTouch* touch)
{
    if (!touch)
        return;
    const CCPoint p = touch->getLocation();
    const int left = truncated(p.x - 1), bottom = truncated(p.y - 1);
    // Only the pixels inside the frame count.
    GLint frame[4] = {};
    glGetIntegerv(GL_VIEWPORT, frame);
    const int x0 = std::max(left, frame[0]), y0 = std::max(bottom, frame[1]);
    const int x1 = std::min(left + 3, frame[0] + frame[2]), y1 = std::min(bottom + 3, frame[1] + frame[3]);
    if (x0 >= x1 || y0 >= y1)
        return;
    unsigned char pixels[36] = {};
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const int count = (x1 - x0) * (y1 - y0);
    int sum[3] = {};
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += pixels[i * 4 + c];
    if (DrawViewParent* parent = parentView())
        parent->setColor(sum[0] / count, sum[1] / count, sum[2] / count);
}

void DrawView::pickColorWithTouchBegan(CCSet* touches) { pickColorAt(firstTouch(touches)); }
void DrawView::pickColorWithTouchMoved(CCSet* touches) { pickColorAt(firstTouch(touches)); }
void DrawView::pickColorWithTouchEnded(CCSet* touches) { pickColorAt(firstTouch(touches)); }

void DrawView::onPickColor()
{
    CCLog("pick color");
}
