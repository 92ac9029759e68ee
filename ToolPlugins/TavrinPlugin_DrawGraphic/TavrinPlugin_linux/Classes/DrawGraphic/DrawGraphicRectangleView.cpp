/*
 * Draws the shape that fills the rectangle between the press and the current point. Each drag step
 * stores the point, works out the size, then the rectangles, and only then repaints, since each
 * step reads what the one before it stored. One rectangle is kept in view points for the preview
 * and one in layer pixels for the raster. The release pastes and records the second; replay
 * rebuilds it from the event's four numbers.
 */
#include "DrawGraphicRectangleView.h"

#include "DrawGraphicShapeEvent.h"
#include "GLCurrentHook.h"
#include "GraphicsToBuffer.h"

#include <algorithm>
#include <cmath>

namespace {
int truncatedOrZero(float v)
{
    // The check comes before the cast because converting an infinite or out-of-range float to int
    // is undefined.
    return usableCoordinate(v) ? int(v) : 0;
}
} // namespace

int DrawGraphicRectangleView::toolNumber() const
{
    return kGraphicRectangle;
}

GRAPHIC_STRUCT DrawGraphicRectangleView::parameters(float scale) const
{
    return shapeOfOptions(toolNumber(), scale);
}

GRAPHIC_STRUCT DrawGraphicRectangleView::previewParameters() const
{
    return parameters(getCanvasScale());
}

GRAPHIC_STRUCT DrawGraphicRectangleView::rasterParameters() const
{
    return parameters(1.f);
}

int DrawGraphicRectangleView::plan(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape) const
{
    return PlanShapeFromEllipse(raster, rect, shape);
}

void DrawGraphicRectangleView::drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const
{
    // The drawing picks rectangle or ellipse by shape.nType, which parameters fills from
    // toolNumber. The origin is zero because the preview stays in view points.
    CGDrawGraphicEllipseToContext(painter, m_selectionLogicRect, shape, CGPoint{});
}

QRectF DrawGraphicRectangleView::previewOutlineBounds() const
{
    const CGRect& r = m_selectionLogicRect;
    return QRectF(r.x, r.y, r.width, r.height);
}

void DrawGraphicRectangleView::setSelectionSize()
{
    const float z = getCanvasScale();
    // Truncated twice, before and after the zoom is divided out: a drag of 101.7 at zoom 2 gives
    // 101, then 50.5, then 50.
    const int w = truncatedOrZero(float(truncatedOrZero(std::fabs(m_currentPoint.x - m_prevPoint.x))) / z);
    const int h = truncatedOrZero(float(truncatedOrZero(std::fabs(m_currentPoint.y - m_prevPoint.y))) / z);
    DrawGraphicContentBaseView::setSelectionSize(w, h);
    m_sizeHeight = h;
}

void DrawGraphicRectangleView::calculateSelectionRect()
{
    const float z = getCanvasScale();
    const float minX = std::min(m_prevPoint.x, m_currentPoint.x), minY = std::min(m_prevPoint.y, m_currentPoint.y);
    const float w = std::fabs(m_currentPoint.x - m_prevPoint.x), h = std::fabs(m_currentPoint.y - m_prevPoint.y);
    // Empty outside a drag, so the release must call this before endDrag for the lingering preview
    // to keep its outline.
    m_selectionLogicRect = intermediate() ? CGRect{minX, minY, w, h} : CGRect{};
    // View points run upwards, so the rectangle's top edge becomes the layer rectangle's y. The
    // top is taken from the truncated height, so setSelectionSize must run first: with minY 10, a
    // height of 101.7 and zoom 2, the corner is at 10 + 50 * 2 = 110. The width and height below
    // keep their fractions.
    const CGPoint corner = layerPointFromViewPoint(CGPoint{minX, minY + float(m_sizeHeight) * z});
    m_selectionCanvasViewRect = CGRect{corner.x, corner.y, w / z, h / z};
}

void DrawGraphicRectangleView::toolMouseDragged(CGPoint p)
{
    if (!intermediate())
        return;
    tavrin::makeGLViewCurrent();
    m_currentPoint = p;
    setDragPoints(m_prevPoint, p);
    setSelectionSize();
    calculateSelectionRect();
    repaintPreview();
    setShowSizeViewUI();
}

void DrawGraphicRectangleView::toolMouseUp(CGPoint p)
{
    if (!intermediate())
        return;
    tavrin::makeGLViewCurrent();
    m_currentPoint = p;
    setDragPoints(m_prevPoint, p);
    setSelectionSize();
    calculateSelectionRect();
    setShowSizeViewUI();
    const CGRect rect = m_selectionCanvasViewRect;
    // Written as a negated comparison so that a NaN side also cancels. The sides are in canvas
    // pixels, not view points.
    if (!(rect.width >= kMinimumSide) || !(rect.height >= kMinimumSide)) {
        endDrag(kPreviewAfterCancelMs);
        setShowSizeViewUI();
        return;
    }
    const GRAPHIC_STRUCT shape = rasterParameters();
    ShapeRaster raster;
    const int result = plan(raster, rect, shape);
    pasteAndRecord(result, raster, toolNumber(), rect.x, rect.y, rect.width, rect.height, shape);
    endDrag(kPreviewAfterPasteMs);
    setShowSizeViewUI();
}

void DrawGraphicRectangleView::dealPlay(const myeventinfo* event)
{
    if (!event)
        return;
    GRAPHIC_STRUCT shape{};
    if (!shapeFromParameterText(toolNumber(), event->FileName ? event->FileName : "", &shape))
        return;
    const CGRect rect{event->Para4, event->Para5, event->Para6, event->Para7};
    if (!usableCoordinate(rect.x) || !usableCoordinate(rect.y) || !usableCoordinate(rect.width) ||
        !usableCoordinate(rect.height) || !(rect.width > 0.f) || !(rect.height > 0.f))
        return;
    if (!replayLayerUsable(event))
        return;
    tavrin::makeGLViewCurrent();
    ShapeRaster raster;
    const int result = plan(raster, rect, shape);
    pasteReplayed(event, result, raster);
}
