#pragma once
#include "DrawGraphicRectangleView.h"

// The round rectangle tool: the dragged rectangle with corners of the option view's radius.
class DrawGraphicRoundRectangleView : public DrawGraphicRectangleView {
public:
    using DrawGraphicRectangleView::DrawGraphicRectangleView;

protected:
    int toolNumber() const override { return kGraphicRoundRectangle; }
    GRAPHIC_STRUCT parameters(float scale) const override;
    int plan(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape) const override;
    void drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const override;
};
