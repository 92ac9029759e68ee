#pragma once
#include "DrawGraphicPointPairView.h"

// The regular polygon tool: the option view's edge count of corners around the drag's start, one of them at
// the drag's end.
class DrawGraphicRegularPolygonView : public DrawGraphicPointPairView {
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
