#pragma once
#include "DrawGraphicPointPairView.h"

// The line tool: a line of the option view's line size from the drag's start to its end.
class DrawGraphicLineView : public DrawGraphicPointPairView {
public:
    using DrawGraphicPointPairView::DrawGraphicPointPairView;

    GRAPHIC_STRUCT previewParameters() const override;
    GRAPHIC_STRUCT rasterParameters() const override;

protected:
    int toolNumber() const override;
    int plan(ShapeRaster& raster, const CGPoint points[2], const GRAPHIC_STRUCT& shape) const override;
    void drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const override;
    QRectF previewOutlineBounds() const override;

private:
    GRAPHIC_STRUCT parameters(float scale) const;
};
