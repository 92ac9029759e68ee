/*
 * Turns mouse gestures into engine brush strokes on the selection and draws the matching cursor. A
 * press creates the brush, sets its radius and opens the stroke; drags add points with the time
 * since the previous one; the release, a cut-off gesture or destruction closes it through
 * endStroke, which destroys the brush again. m_bStroking guards this order, so drags and releases
 * without an open stroke do nothing.
 */
#include "BrushSelectionView.h"

#include "BrushSelectionOptions.h"
#include "GLCurrentHook.h"
#include "PluginOverlayView.h"

#include <QPainter>
#include <QPixmap>

#include <chrono>
#include <cmath>

namespace {

double monotonicSeconds()
{
    // A steady clock does not follow changes of the wall clock, so the interval between two points
    // cannot turn negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

BrushSelectionView::BrushSelectionView(QWidget* parent) : SelectionBaseView(parent), m_clock(monotonicSeconds) {}

BrushSelectionView::~BrushSelectionView()
{
    // A stroke still open is closed at its last known point, so the engine is not left inside it.
    if (m_bStroking)
        endStroke(m_lastPoint);
    else if (m_hBrush && trContext()) {
        tavrin::makeGLViewCurrent();
        XRD_DestroyBursh(trContext(), m_hBrush);
    }
}

BrushSelectionOptions* BrushSelectionView::brushOptions() const
{
    return dynamic_cast<BrushSelectionOptions*>(options());
}

void BrushSelectionView::makeBrush()
{
    if (m_hBrush || !trContext())
        return;
    tavrin::makeGLViewCurrent();
    m_hBrush = XRD_CreateBrushFromPackage(trContext(), brushEntry());
}

void BrushSelectionView::strokeTo(CGPoint viewPoint, float seconds)
{
    const PluginOverlayView* o = dynamic_cast<PluginOverlayView*>(parentWidget());
    const CGPoint c = o ? o->convertPointNSViewToCavansView(viewPoint) : viewPoint;
    // Checked before the conversion to int, which is undefined for values outside its range.
    // Accepted values are truncated, so 12.9 becomes 12.
    if (!usableCoordinate(c.x) || !usableCoordinate(c.y))
        return;
    XRD_StrokeTo(trContext(), m_hBrush, m_nColor, int(c.x), int(c.y), 1.f, seconds);
}

void BrushSelectionView::toolMouseDown(CGPoint p)
{
    tavrin::makeGLViewCurrent();
    TRContext* canvas = trContext();
    const BrushSelectionOptions* o = brushOptions();
    // Mode 0, or having no options view, starts a fresh selection; in the other modes the stroke
    // works on the mask already there.
    if (!o || o->selectionMode() == 0)
        deleteSelectionMask();
    makeBrush();
    m_bStroking = false;
    // Without a brush (the package lacks the entry) the press starts nothing.
    if (!m_hBrush)
        return;
    const float radius = o ? o->getRadius() : BrushSelectionOptions::kRadiusStart;
    const float current = XRD_GetBrushParam(canvas, m_hBrush, kRadiusSetting);
    if (current != radius || std::isnan(current) || std::isnan(radius))
        XRD_SetBrushParam(canvas, m_hBrush, kRadiusSetting, radius);
    XRD_EnableSeletionLayerOperation(canvas, 1);
    XRD_BeginOneStroke(canvas);
    m_bStroking = true;
    m_lastPoint = p;
    // The first point has no earlier one to measure from, so it goes with a fixed interval; the
    // clock is read afterwards for the first drag.
    strokeTo(p, kFirstInterval);
    m_dPreTime = m_clock();
}

void BrushSelectionView::toolMouseDragged(CGPoint p)
{
    if (!m_bStroking)
        return;
    tavrin::makeGLViewCurrent();
    const double t = m_clock();
    m_lastPoint = p;
    strokeTo(p, float(t - m_dPreTime));
    m_dPreTime = t;
}

void BrushSelectionView::endStroke(CGPoint p)
{
    tavrin::makeGLViewCurrent();
    TRContext* canvas = trContext();
    m_bStroking = false;
    strokeTo(p, kLastInterval);
    // The stroke ends before the selection-layer operation is switched off, the reverse of the
    // press, and the brush goes last because the stroke uses it.
    XRD_EndOneStroke(canvas);
    XRD_EnableSeletionLayerOperation(canvas, 0);
    if (m_hBrush && canvas)
        XRD_DestroyBursh(canvas, m_hBrush);
    // Null makes the next press create a new brush.
    m_hBrush = nullptr;
}

void BrushSelectionView::toolMouseUp(CGPoint p)
{
    if (!m_bStroking)
        return;
    endStroke(p);
}

void BrushSelectionView::gestureCutOff()
{
    if (m_bStroking)
        endStroke(m_lastPoint);
}

float BrushSelectionView::cursorDiameter(float radius, float zoom, bool erase)
{
    // The radius is logarithmic. At 2.5 and zoom 1 the brush circle is 2 * exp(2.5 / 1.01), about
    // 23.8 pixels wide, and the erase circle 2 * exp(2.5 / 0.85), about 37.9.
    return 2.f * zoom * std::exp(radius / (erase ? 0.85f : 1.01f));
}

QPixmap BrushSelectionView::cursorPixmap(float d, bool erase)
{
    // The picture adds a one-pixel margin on each side of the circle. A diameter that is not
    // finite, not positive or too large gives a null pixmap, for which toolCursor shows a plain
    // cross.
    if (!std::isfinite(d) || d <= 0.f || d + 2.f > float(kMaxCursorPixels))
        return QPixmap();
    const int side = int(std::ceil(d + 2.f));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 1.0);
    pen.setDashPattern({4.0, 4.0});
    pen.setDashOffset(0.0);
    p.setPen(pen);
    p.drawEllipse(QRectF(1.0, 1.0, d, d));
    // The dashes repeat every 8 pixels, so the offset depends on what the arm's length, 3/5 of the
    // diameter, leaves over: for d 30 the arm is 18, the remainder 2 and the offset 0.
    const float phase = 1.f - std::fmod(3.f * d / 5.f, 8.f) / 2.f;
    pen.setDashOffset(phase);
    p.setPen(pen);
    const double mid = (d + 2.0) / 2.0;
    p.drawLine(QPointF(d / 5.0, mid), QPointF(4.0 * d / 5.0, mid));
    // The second arm makes a plus for the brush; erasing keeps the single line as a minus.
    if (!erase)
        p.drawLine(QPointF(mid, d / 5.0), QPointF(mid, 4.0 * d / 5.0));
    return pixmap;
}

QCursor BrushSelectionView::toolCursor() const
{
    const BrushSelectionOptions* o = brushOptions();
    const float radius = o ? o->getRadius() : BrushSelectionOptions::kRadiusStart;
    const float d = cursorDiameter(radius, trContext() ? canvasZoom() : 1.f, isErase());
    const QPixmap pixmap = cursorPixmap(d, isErase());
    if (pixmap.isNull())
        return QCursor(Qt::CrossCursor);
    // The hot spot is the circle's centre.
    const int centre = int(std::lround((d + 2.f) / 2.f));
    return QCursor(pixmap, centre, centre);
}
