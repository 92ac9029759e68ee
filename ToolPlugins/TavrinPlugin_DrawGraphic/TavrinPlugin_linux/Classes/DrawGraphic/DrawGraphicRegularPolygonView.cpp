/*
 * Draws a regular polygon whose centre is the press and whose first corner is the current point.
 * The base view runs the drag and replay; the code here supplies the parameters, the raster plan,
 * the preview and its bounds. Both drawings go through the same corner calculation, at the zoom's
 * scale on screen and at scale 1 in the layer.
 */
#include "DrawGraphicRegularPolygonView.h"

#include "DrawGraphicRegularPolygonOptionView.h"
#include "GraphicsToBuffer.h"

#include <cmath>

GRAPHIC_STRUCT DrawGraphicRegularPolygonView::parameters(float scale) const
{
    GRAPHIC_STRUCT shape = shapeOfOptions(kGraphicRegularPolygon, scale);
    const auto* o = dynamic_cast<const DrawGraphicRegularPolygonOptionView*>(options());
    // The count is not scaled, unlike the edge size; without this tool's option view it falls back
    // to 5.
    shape.nEdgeCount = o ? o->getPolygonEdgeCount() : DrawGraphicRegularPolygonOptionView::kStartCount;
    return shape;
}

GRAPHIC_STRUCT DrawGraphicRegularPolygonView::previewParameters() const
{
    return parameters(getCanvasScale());
}

GRAPHIC_STRUCT DrawGraphicRegularPolygonView::rasterParameters() const
{
    return parameters(1.f);
}

int DrawGraphicRegularPolygonView::toolNumber() const
{
    return kGraphicRegularPolygon;
}

int DrawGraphicRegularPolygonView::plan(ShapeRaster& raster, const CGPoint points[2],
                                        const GRAPHIC_STRUCT& shape) const
{
    return PlanShapeFromRegularPolygon(raster, points, 2, shape);
}

void DrawGraphicRegularPolygonView::drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const
{
    const CGPoint points[2] = {m_prevPoint, m_currentPoint};
    CGDrawGraphicRegularPolygonToContext(painter, points, 2, shape, CGPoint{});
}

QRectF DrawGraphicRegularPolygonView::previewOutlineBounds() const
{
    // Every corner lies on the circle about the centre through the dragged corner.
    const float r = std::hypot(m_currentPoint.x - m_prevPoint.x, m_currentPoint.y - m_prevPoint.y);
    // A drag from (10, 10) to (13, 14) has radius 5 and gives the box from (5, 5) with sides of
    // 10.
    return QRectF(m_prevPoint.x - r, m_prevPoint.y - r, 2.f * r, 2.f * r);
}
