#pragma once
#include "DrawGraphicShapeToolView.h"
#include "GraphicsToBuffer.h"

// The rectangle tool, and the base of the ellipse and round rectangle tools: the shape fills the axis-aligned
// rectangle the drag spans, and the size box shows its width and height in canvas pixels.
class DrawGraphicRectangleView : public DrawGraphicShapeToolView {
public:
    static constexpr float kMinimumSide = 0.1f;

    using DrawGraphicShapeToolView::DrawGraphicShapeToolView;

    void toolMouseDragged(CGPoint p) override;
    void toolMouseUp(CGPoint p) override;
    void dealPlay(const myeventinfo* event) override;
    GRAPHIC_STRUCT previewParameters() const override;
    GRAPHIC_STRUCT rasterParameters() const override;

    void setSelectionSize();
    void calculateSelectionRect();
    CGRect selectionLogicRect() const { return m_selectionLogicRect; }
    CGRect selectionCanvasViewRect() const { return m_selectionCanvasViewRect; }

protected:
    virtual int toolNumber() const;
    virtual GRAPHIC_STRUCT parameters(float scale) const;
    virtual int plan(ShapeRaster& raster, CGRect rect, const GRAPHIC_STRUCT& shape) const;
    void drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const override;
    QRectF previewOutlineBounds() const override;

private:
    CGRect m_selectionLogicRect;
    CGRect m_selectionCanvasViewRect;
    int m_sizeHeight = 0;
};
