/*
 * Gives the rectangle tool rounded corners by replacing its parameters, raster plan and preview
 * drawing, while the drag and replay stay the base's.
 */
#include "DrawGraphicRoundRectangleView.h"

#include "DrawGraphicRoundRectangleOptionView.h"

GRAPHIC_STRUCT DrawGraphicRoundRectangleView::parameters(float scale) const
{
    GRAPHIC_STRUCT shape = shapeOfOptions(kGraphicRoundRectangle, scale);
    const auto* o = dynamic_cast<const DrawGraphicRoundRectangleOptionView*>(options());
    // The radius follows the zoom like the edge size: 5 at zoom 2 is 10 in the preview and 5 in
    // the raster.
    shape.fCornerRadius = scale * (o ? o->getRoundCornerRadius() : 1.f);
    return shape;
}

int DrawGraphicRoundRectangleView::plan(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape) const
{
    return PlanShapeFromRoundRectangle(raster, rect, shape);
}

void DrawGraphicRoundRectangleView::drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const
{
    CGDrawGraphicRoundRectangleToContext(painter, selectionLogicRect(), shape, CGPoint{});
}
