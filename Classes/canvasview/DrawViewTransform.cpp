// Moving the active layer by a drag, and the transform controller: its points, handles, drags, rotation, the
// preview in the engine and applying the transform as one edit.
#include "DrawView.h"

#include "ShellBridge.h"

#include <cmath>
#include <cstdint>
#include <vector>

using namespace cocos2d;

namespace {

// Divisor from view points to canvas pixels, applied with the view rectangle's width and height.
constexpr int kDisplayTexture = 2048;
// In view points to each side of a handle's centre, so the area that takes a touch is 16 by 16 and
// does not change with the zoom.
constexpr float kHandleReach = 8;
// In degrees; a preview angle no larger than this counts as no rotation.
constexpr float kAngleEpsilon = 0.00001f;

CCTouch* anyTouch(CCSet* touches)
{
    return touches ? dynamic_cast<CCTouch*>(touches->anyObject()) : nullptr;
}

// Compares exactly, the centre included, so any change of a coordinate counts as a move.
bool samePoints(const CCPoint* a, const CCPoint* b)
{
    for (int i = 0; i < 5; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

CCPoint midpoint(const CCPoint& a, const CCPoint& b)
{
    return CCPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}

// One NaN or infinity, such as a degenerate drag produces, is enough to reject the transform.
bool finite(const DrawViewAffine& t)
{
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// Where the line through p2 and p3 meets the line through q parallel to p3p0 (the corner drag's formula, also
// the edge drag's with the midpoint in place of p0).
CCPoint meet(const CCPoint& p0, const CCPoint& p3, const CCPoint& p2, const CCPoint& q, double dy, double epsilon)
{
    // For p0 (0,0), p3 (100,0), p2 (100,50), q (10,5) and dy 5, the denominator is 5000 and x =
    // 500000 / 5000 = 100. The line p3p2 is vertical, so y is y3 + dy = 5.
    const double x0 = p0.x, y0 = p0.y, x3 = p3.x, y3 = p3.y, x2 = p2.x, y2 = p2.y, qx = q.x, qy = q.y;
    // Zero when the two lines are parallel. The point is then not finite, and GetTransformPoints3
    // answers such points with consistent false.
    const double denominator = (x0 - x3) * (y3 - y2) - (y0 - y3) * (x3 - x2);
    const double x = (x3 * (x0 - x3) * (y3 - y2) + (qy - y3) * (x3 - x2) * (x0 - x3) - qx * (y0 - y3) * (x3 - x2)) /
                     denominator;
    // A vertical side has no slope to divide by, so y follows the drag directly.
    const double y = std::fabs(x3 - x2) < epsilon ? y3 + dy : y3 + (y3 - y2) * (x - x3) / (x3 - x2);
    return CCPoint(float(x), float(y));
}

} // namespace

// Drags one corner while the opposite one stays; the two neighbours slide along their sides so
// that the figure remains a parallelogram. For (0,0), (0,50), (100,50), (100,0) with corner 0
// moved by (10,5), next becomes (10,50) and previous (100,5).
void DrawView::GetNewPoint(const CCPoint* points, int corner, float dx, float dy, CCPoint& next, CCPoint& previous)
{
    const CCPoint& p0 = points[corner % 4];
    const CCPoint& p1 = points[(corner + 1) % 4];
    const CCPoint& p2 = points[(corner + 2) % 4];
    const CCPoint& p3 = points[(corner + 3) % 4];
    const CCPoint q(float(double(p0.x) + dx), float(double(p0.y) + dy));
    previous = meet(p0, p3, p2, q, dy, 0.0001);
    next = meet(p0, p1, p2, q, dy, 0.0001);
}

// Moves the edge between points edge and edge + 1 parallel to itself, each end sliding along its
// adjoining side. In the same rectangle, edge 0 dragged by (10,5) gives (10,0) and (10,50): the
// part of the drag along the edge has no effect.
void DrawView::GetNewPoint2(const CCPoint* points, int edge, float dx, float dy, CCPoint& first, CCPoint& second)
{
    const CCPoint& p0 = points[edge % 4];
    const CCPoint& p1 = points[(edge + 1) % 4];
    const CCPoint& p2 = points[(edge + 2) % 4];
    const CCPoint& p3 = points[(edge + 3) % 4];
    const CCPoint m((p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
    const CCPoint q(float(double(m.x) + dx), float(double(m.y) + dy));
    second = meet(m, p1, p2, q, dy, 0.000001);
    first = meet(m, p0, p3, q, dy, 0.000001);
}

// Solves x' = a*x + c*y + tx and y' = b*x + d*y + ty from the first three point pairs; the fourth
// pair only checks the result.
DrawViewAffine DrawView::GetTransformPoints3(const CCPoint* from, const CCPoint* to)
{
    const float x0 = from[0].x, y0 = from[0].y, x1 = from[1].x, y1 = from[1].y, x2 = from[2].x, y2 = from[2].y;
    const float X0 = to[0].x, Y0 = to[0].y, X1 = to[1].x, Y1 = to[1].y, X2 = to[2].x, Y2 = to[2].y;
    DrawViewAffine t;
    // Twice the signed area of the triangle of the first three points. It is zero when they lie on
    // one line, and no unique transform exists then.
    const float D = (y0 - y2) * (x0 - x1) - (y0 - y1) * (x0 - x2);
    if (D == 0 || !std::isfinite(D)) {
        t.consistent = false;
        return t;
    }
    // From (0,0), (0,50), (100,50) to (0,0), (0,50), (200,50), D is -5000 and a = -10000 / -5000 =
    // 2, a doubled width.
    t.a = ((X0 - X1) * (y0 - y2) - (X0 - X2) * (y0 - y1)) / D;
    t.c = ((X0 - X2) * (x0 - x1) - (X0 - X1) * (x0 - x2)) / D;
    t.tx = X0 - t.a * x0 - t.c * y0;
    t.b = ((Y0 - Y1) * (y0 - y2) - (Y0 - Y2) * (y0 - y1)) / D;
    t.d = ((Y0 - Y2) * (x0 - x1) - (Y0 - Y1) * (x0 - x2)) / D;
    t.ty = Y0 - t.b * x0 - t.d * y0;
    // Three pairs always fit, so only the fourth corner shows whether the target is still a
    // parallelogram. Callers must not use the coefficients when consistent is false.
    t.consistent = finite(t) && std::fabs(t.a * from[3].x + t.c * from[3].y + t.tx - to[3].x) < 0.001f &&
                   std::fabs(t.b * from[3].x + t.d * from[3].y + t.ty - to[3].y) < 0.001f;
    return t;
}

bool DrawView::controllerUsable() const
{
    return m_canvas && m_controllerShown && m_controllerValid;
}

bool DrawView::activeLayerHidden()
{
    const int active = XRD_Layer_GetActive(m_canvas);
    // A negative id means no active layer, which does not count as hidden.
    return active >= 0 && !XRD_Layer_IsVisible(m_canvas, active);
}

bool DrawView::activeLayerEmpty()
{
    // A layer without cells reports the one cell at its offset as its bounds; only then is that cell looked at.
    // The look is read-only: a copy-out would commit the history and cut the redo steps of a cancelled drag.
    constexpr int kCell = 64;
    const int active = XRD_Layer_GetActive(m_canvas);
    int x = 0, y = 0, w = 0, h = 0;
    if (XRD_Layer_GetType(m_canvas, active) == TEXT_LAYER)
        return false;
    // A failed call or bounds of another size answer "not empty", so in doubt the transform is
    // still applied.
    if (XRD_GetBoundRect(m_canvas, active, &x, &y, &w, &h) != 0 || w != kCell || h != kCell)
        return false;
    int ox = 0, oy = 0;
    if (XRD_Layer_GetOffset(m_canvas, active, &ox, &oy) != 0)
        return false;
    // Cells are counted from the layer's offset: bounds at 74 with an offset of 10 give (74 - 10)
    // / 64 = 1. The 64-bit difference cannot overflow.
    const int64_t cellX = (int64_t(x) - ox) / kCell, cellY = (int64_t(y) - oy) / kCell;
    return XRD_Layer_GetCellBuffer(m_canvas, active, int(cellX), int(cellY), 1) == nullptr;
}

void DrawView::Transform_PointsInit()
{
    redraw();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    int x = 0, y = 0, w = 0, h = 0;
    // Without a layer or bounds the old points stay in place but are marked invalid, which keeps
    // them from being shown or applied.
    if (active < 0 || XRD_GetBoundRect(m_canvas, active, &x, &y, &w, &h) != 0 || w == 0 || h == 0) {
        m_controllerValid = false;
        return;
    }
    // Corners go round the rectangle, so i and i + 2 are opposite and i and i + 1 share an edge;
    // the drag formulas rely on this. The fifth point is the centre, halved in integers: a width
    // of 101 puts it at x + 50.
    const CCPoint points[5] = {CCPoint(float(x), float(y)), CCPoint(float(x), float(y + h)),
                               CCPoint(float(x + w), float(y + h)), CCPoint(float(x + w), float(y)),
                               CCPoint(float(x + w / 2), float(y + h / 2))};
    // Three sets with separate roles: the initial points are the source of every transform, the
    // transform points hold the settled state, and the live points hold the gesture or rotation in
    // progress.
    for (int i = 0; i < 5; ++i)
        m_transformPoints[i] = m_initialPoints[i] = m_livePoints[i] = points[i];
    m_controllerValid = true;
    m_controllerShown = true;
    m_previewAngle = 0;
}

void DrawView::Transform_EnableShowController(bool show)
{
    redraw();
    if (show) {
        // Must come before Transform_ShowController, which draws from these points and returns
        // early while the controller is not marked as shown.
        Transform_PointsInit();
        m_livePointsShown = false;
        m_selectedHandle = -1;
        Transform_ShowController(true);
        m_controllerShown = true;
        m_previewAngle = 0;
    } else {
        m_controllerShown = false;
        m_previewAngle = 0;
        Transform_ShowController(false);
    }
    // Cleared in both cases, before observers are told: a controller just opened or closed has
    // nothing to apply.
    m_transformPending = false;
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationSetTransformBar");
}

void DrawView::Transform_ShowController(bool show)
{
    redraw();
    if (!m_canvas)
        return;
    if (!show) {
        XRD_SetTransformContorllerPoints(m_canvas, 0, nullptr, nullptr, -1);
        m_controllerShown = false;
        m_previewAngle = 0;
        // Hiding also drops the preview, so the layer is shown untransformed again unless the
        // transform was applied before.
        XRD_Layer_CancelPreviewTransform(m_canvas, XRD_Layer_GetActive(m_canvas));
        return;
    }
    if (!m_controllerShown)
        return;
    // A controller without a layer under it shows no handles and previews nothing.
    if (!m_controllerValid) {
        XRD_SetTransformContorllerPoints(m_canvas, 0, nullptr, nullptr, -1);
        return;
    }
    const CCPoint* shown = m_livePointsShown ? m_livePoints : m_transformPoints;
    trpoint corners[4];
    for (int i = 0; i < 4; ++i) {
        // Handles are drawn in node space, while the transform below is computed from the canvas
        // points.
        const CCPoint v = ConvertCanvasToCocos2dx(shown[i]);
        corners[i] = trpoint{v.x, v.y};
    }
    const CCPoint c = ConvertCanvasToCocos2dx(shown[4]);
    trpoint centre{c.x, c.y};
    XRD_SetTransformContorllerPoints(m_canvas, 1, corners, &centre, m_selectedHandle);
    // Taken from the initial points each time, not from the last preview, so repeated previews do
    // not add up.
    const DrawViewAffine t = GetTransformPoints3(m_initialPoints, shown);
    // When the points form no parallelogram the handles still move, but no new preview is sent.
    if (t.consistent)
        XRD_Layer_PreviewMovingTransform(m_canvas, XRD_Layer_GetActive(m_canvas), t.a, t.b, t.c, t.d, t.tx, t.ty);
}

// Even results are corners and odd ones edge midpoints: 2 * k is corner k, 2 * k + 1 the edge from
// k to k + 1, and -1 means no handle. Where areas overlap on a small controller, the first match
// in that order wins.
int DrawView::Transform_WhichControlPointSelected(CCPoint p)
{
    CCPoint q[4];
    for (int k = 0; k < 4; ++k)
        q[k] = ConvertCanvasToCocos2dx(m_transformPoints[k]);
    const auto near = [&p](const CCPoint& r) {
        return std::fabs(p.x - r.x) < kHandleReach && std::fabs(p.y - r.y) < kHandleReach;
    };
    for (int k = 0; k < 4; ++k) {
        if (near(q[k]))
            return 2 * k;
        if (near(midpoint(q[k], q[(k + 1) % 4])))
            return 2 * k + 1;
    }
    return -1;
}

// The angle counts from the settled points, not from the last preview: previews of 10 and then 20
// degrees show 20, not 30. Without apply the result stays in the live points until the next
// gesture or Transform_Apply settles it.
void DrawView::Transform_Rotate(float degrees, bool apply)
{
    redraw();
    if (!m_controllerShown)
        return;
    const CCPoint c = m_transformPoints[4];
    const double theta = double(degrees) * 3.1415926 / 180.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    CCPoint turned[5];
    for (int i = 0; i < 4; ++i) {
        const double x = m_transformPoints[i].x - c.x, y = m_transformPoints[i].y - c.y;
        // At 90 degrees a point (10,0) from the centre goes to (0,10), which is clockwise because
        // canvas y runs down.
        turned[i] = CCPoint(float(c.x + x * cs - y * sn), float(c.y + x * sn + y * cs));
    }
    turned[4] = c;
    if (apply) {
        for (int i = 0; i < 5; ++i)
            m_transformPoints[i] = turned[i];
        m_livePointsShown = false;
        m_previewAngle = 0;
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationSetTransformBar");
    } else {
        for (int i = 0; i < 5; ++i)
            m_livePoints[i] = turned[i];
        m_livePointsShown = true;
        m_previewAngle = degrees;
    }
    Transform_ShowController(true);
    // Settling has just set the angle to zero, so this marks only previews; the flag they set
    // stays in force after settling.
    if (std::fabs(m_previewAngle) > kAngleEpsilon)
        m_transformPending = true;
}

void DrawView::Transform_Translate(float dx, float dy, bool apply)
{
    redraw();
    CCPoint* target = apply ? m_transformPoints : m_livePoints;
    // Both cases start from the settled points, so a preview's distance is the whole way and not a
    // step.
    for (int i = 0; i < 5; ++i)
        target[i] = CCPoint(m_transformPoints[i].x + dx, m_transformPoints[i].y + dy);
    m_livePointsShown = !apply;
    Transform_ShowController(true);
}

void DrawView::Transform_Apply()
{
    redraw();
    if (!m_canvas || !m_transformPending)
        return;
    // The transform is computed from the settled points, so a rotation that is only previewed has
    // to be settled first or it would be left out.
    if (std::fabs(m_previewAngle) > kAngleEpsilon)
        Transform_Rotate(m_previewAngle, true);
    if (!m_controllerValid)
        return;
    const DrawViewAffine t = GetTransformPoints3(m_initialPoints, m_transformPoints);
    // A controller that no longer is a parallelogram has no transform to apply, nor has a layer without pixels.
    if (!t.consistent || activeLayerEmpty())
        return;
    XRD_Layer_ApplyTransform(m_canvas, XRD_Layer_GetActive(m_canvas), t.a, t.b, t.c, t.d, t.tx, t.ty);
    refreshActiveLayer();
    // Rows run from the top layer down, against the layer order: of 5 layers, order 1 is in row 3.
    postReloadCell(m_layerCount - 1 - m_activeOrder);
}

// The way from where the touch began, in canvas pixels with fractions. Node y runs up and canvas y
// down, hence the sign: with a view rectangle of 1024 by 1024, a move of (20,10) gives (10,-5).
CCPoint DrawView::dragVector(CCPoint p) const
{
    return CCPoint((p.x - m_downPoint.x) * m_viewRect.size.width / kDisplayTexture,
                   -(p.y - m_downPoint.y) * m_viewRect.size.height / kDisplayTexture);
}

// The controller's points after a drag by d of the selected handle, from the points in from.
void DrawView::pointsWithDrag(const CCPoint* from, CCPoint* to, CCPoint d) const
{
    // The two arrays must not overlap, because the corner and edge formulas read from after parts
    // of to have been written.
    for (int i = 0; i < 5; ++i)
        to[i] = from[i];
    // No handle was hit, so the whole controller moves, its centre included.
    if (m_selectedHandle < 0) {
        for (int i = 0; i < 5; ++i)
            to[i] = CCPoint(from[i].x + d.x, from[i].y + d.y);
        return;
    }
    if (m_selectedHandle % 2 == 0) {
        const int k = m_selectedHandle / 2;
        to[k] = CCPoint(from[k].x + d.x, from[k].y + d.y);
        GetNewPoint(from, k, d.x, d.y, to[(k + 1) % 4], to[(k + 3) % 4]);
    } else {
        // Handle 3 is edge 1, whose ends are points 1 and 2.
        const int m = m_selectedHandle / 2;
        GetNewPoint2(from, m, d.x, d.y, to[m], to[(m + 1) % 4]);
    }
    // The diagonals of a parallelogram halve each other, so one is enough; rotation turns about
    // this point.
    to[4] = midpoint(to[0], to[2]);
}

void DrawView::movingWithTouchBegan(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    // Cleared first, so that after a refused start, as on a hidden layer, the later events of the
    // same touch do nothing.
    m_moving = false;
    if (!touch || !m_canvas)
        return;
    if (activeLayerHidden()) {
        CCMessageBox("The curent Layer is hidden", "Please set the layer visible!");
        return;
    }
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    // Kept for the whole gesture: all its distances are scaled with this rectangle.
    m_viewRect.setRect(float(x), float(y), float(w), float(h));
    const CCPoint p = convertToNodeSpace(touch->getLocation());
    m_moving = true;
    if (m_controllerShown) {
        // Drags start from the settled points, so a previewed rotation is settled here; otherwise
        // the controller would jump back to the unrotated state.
        if (std::fabs(m_previewAngle) > kAngleEpsilon)
            Transform_Rotate(m_previewAngle, true);
        // Remembered so that a gesture that changes nothing can restore it at the end without
        // losing an earlier change.
        m_pendingBeforeGesture = m_transformPending;
        m_livePointsShown = true;
        for (int i = 0; i < 5; ++i)
            m_livePoints[i] = m_transformPoints[i];
        m_selectedHandle = Transform_WhichControlPointSelected(p);
        m_downPoint = p;
        return;
    }
    m_layerDragArmed = true;
    m_downPoint = p;
    if (!m_autoSelectLayer)
        return;
    const CCPoint at = ConvertCocos2dxToCanvas(p);
    const int count = XRD_Layer_GetCount(m_canvas);
    // Goes from the lowest order up without stopping at a hit, so of several layers hit the last
    // one reached stays active. Reaching the layer that is already active ends the search.
    for (int order = 0; order < count; ++order) {
        const int id = XRD_Layer_GetIDWithOrder(m_canvas, order);
        int bx = 0, by = 0, bw = 0, bh = 0;
        if (XRD_GetBoundRect(m_canvas, id, &bx, &by, &bw, &bh) != 0)
            continue;
        if (!(float(bx) < at.x && at.x < float(bx + bw) && float(by) < at.y && at.y < float(by + bh)))
            continue;
        if (id == XRD_Layer_GetActive(m_canvas))
            break;
        XRD_Layer_SetActive(m_canvas, id);
        cbLayerswitched();
    }
}

void DrawView::movingWithTouchMoved(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    if (!touch || !m_canvas || !m_moving)
        return;
    const CCPoint p = convertToNodeSpace(touch->getLocation());
    if (m_controllerShown) {
        // Computed from the settled points and the whole way since the touch began, so rounding
        // does not build up over the events.
        pointsWithDrag(m_transformPoints, m_livePoints, dragVector(p));
        Transform_ShowController(true);
        if (m_selectedHandle >= 0 && m_controllerValid && !samePoints(m_livePoints, m_transformPoints))
            m_transformPending = true;
        return;
    }
    if (!m_layerDragArmed)
        return;
    const float ex = (p.x - m_downPoint.x) * m_viewRect.size.width / kDisplayTexture;
    const float ey = (p.y - m_downPoint.y) * m_viewRect.size.height / kDisplayTexture;
    m_previewedLayer = XRD_Layer_GetActive(m_canvas);
    // Whole pixels, with y turned over as canvas y runs down. The end of the drag truncates in the
    // same way, so the layer lands where the preview showed it.
    XRD_Layer_PreviewMovingOffset(m_canvas, m_previewedLayer, truncated(ex), -truncated(ey));
}

void DrawView::movingWithTouchEnded(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    if (!touch || !m_canvas || !m_moving)
        return;
    m_moving = false;
    const CCPoint p = convertToNodeSpace(touch->getLocation());
    if (m_controllerShown) {
        m_livePointsShown = false;
        CCPoint moved[5];
        // Needs m_selectedHandle, which is therefore reset only after the points are settled and
        // shown.
        pointsWithDrag(m_transformPoints, moved, dragVector(p));
        const bool changed = !samePoints(moved, m_transformPoints);
        for (int i = 0; i < 5; ++i)
            m_transformPoints[i] = moved[i];
        Transform_ShowController(true);
        m_selectedHandle = -1;
        // A click, a drag back to where it began, or a controller over nothing leaves nothing new to apply.
        m_transformPending = m_pendingBeforeGesture || (changed && m_controllerValid && !activeLayerEmpty());
        return;
    }
    if (!m_layerDragArmed)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    const int ex = truncated((p.x - m_downPoint.x) * m_viewRect.size.width / kDisplayTexture);
    const int ey = truncated((p.y - m_downPoint.y) * m_viewRect.size.height / kDisplayTexture);
    XRD_Layer_PreviewMovingOffset(m_canvas, active, ex, -ey);
    int ox = 0, oy = 0;
    XRD_Layer_GetOffset(m_canvas, active, &ox, &oy);
    // The drag adds to the offset the layer already had: from (64,0), with ex = 10 and ey = 5, it
    // goes to (74,-5).
    XRD_Layer_SetOffset(m_canvas, active, ox + ex, oy - ey);
    // The layer's offset now holds the move, so it no longer counts as the previewed one.
    if (active == m_previewedLayer)
        m_previewedLayer = -1;
    m_layerDragArmed = false;
    XRD_StartRefreshingActiveLayer(m_canvas);
    XRD_WaitRefreshed2(m_canvas);
}
