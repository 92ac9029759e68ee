/*
 * Turns the drag's two points and the chosen options into a line, once for the live preview and
 * once for the layer. Both go through parameters(), which differ only in scale: the preview
 * multiplies sizes by the canvas scale, the raster uses 1.
 */
#include "DrawGraphicLineView.h"

#include "DrawGraphicLineOptionView.h"
#include "GraphicsToBuffer.h"

#include <algorithm>

namespace {

QRectF cornerBounds(const CGPoint* corners, int count)
{
    // Starts from the first corner, so count must be at least 1. Corners (2,1), (6,1), (6,3),
    // (2,3) give QRectF(2, 1, 4, 2), whose y is the lowest y.
    float left = corners[0].x, right = left, bottom = corners[0].y, top = bottom;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, corners[i].x);
        right = std::max(right, corners[i].x);
        bottom = std::min(bottom, corners[i].y);
        top = std::max(top, corners[i].y);
    }
    return QRectF(left, bottom, right - left, top - bottom);
}

} // namespace

GRAPHIC_STRUCT DrawGraphicLineView::parameters(float scale) const
{
    GRAPHIC_STRUCT shape = shapeOfOptions(kGraphicLine, scale);
    const auto* o = dynamic_cast<const DrawGraphicLineOptionView*>(options());
    // A line size of 5 at scale 2 becomes 10; without line options the size falls back to 1 before
    // scaling.
    shape.fLineSize = scale * (o ? o->getLineSize() : 1.f);
    return shape;
}

GRAPHIC_STRUCT DrawGraphicLineView::previewParameters() const
{
    return parameters(getCanvasScale());
}

GRAPHIC_STRUCT DrawGraphicLineView::rasterParameters() const
{
    return parameters(1.f);
}

int DrawGraphicLineView::toolNumber() const
{
    return kGraphicLine;
}

int DrawGraphicLineView::plan(ShapeRaster& raster, const CGPoint points[2], const GRAPHIC_STRUCT& shape) const
{
    return PlanShapeFromLine(raster, points, 2, shape);
}

void DrawGraphicLineView::drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const
{
    const CGPoint points[2] = {m_prevPoint, m_currentPoint};
    CGDrawGraphicLineToContext(painter, points, 2, shape, CGPoint{});
}

QRectF DrawGraphicLineView::previewOutlineBounds() const
{
    const CGPoint points[2] = {m_prevPoint, m_currentPoint};
    CGPoint corners[4];
    // When no corners can be made, an empty rectangle is returned and the unset corners are not
    // read.
    if (!lineCorners(points, 2, previewParameters().fLineSize, corners))
        return QRectF();
    return cornerBounds(corners, 4);
}
