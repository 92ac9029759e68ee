#pragma once
#include "DrawGraphicShapeToolView.h"

// The shape tools defined by the point where the drag began and the current point (the line, the regular
// polygon): the preview follows the drag; the release, unless it is a click, rasterises the shape in layer
// pixels, pastes and records it; replay draws it again from the event.
class DrawGraphicPointPairView : public DrawGraphicShapeToolView {
public:
    static constexpr float kClickDistance = 0.1f;

    using DrawGraphicShapeToolView::DrawGraphicShapeToolView;

    void toolMouseDragged(CGPoint p) override;
    void toolMouseUp(CGPoint p) override;
    void dealPlay(const myeventinfo* event) override;
    // Kept as the tool answers it; nothing calls it.
    CGPoint CanvasCGPointFromViewPoint(CGPoint) const { return CGPoint{}; }

protected:
    virtual int toolNumber() const = 0;
    virtual int plan(ShapeRaster& raster, const CGPoint points[2], const GRAPHIC_STRUCT& shape) const = 0;
};
