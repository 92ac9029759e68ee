#include "DrawGraphicLineView.h"

#include "DrawGraphicLineOptionView.h"
#include "GraphicsToBuffer.h"

GRAPHIC_STRUCT DrawGraphicLineView::parameters(float scale) const
{
    GRAPHIC_STRUCT shape = shapeOfOptions(kGraphicLine, scale);
    const auto* o = dynamic_cast<const DrawGraphicLineOptionView*>(options());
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

int DrawGraphicLineView::rasterise(IMAGE_BUFFER& buffer, CGPoint& origin, const CGPoint points[2],
                                   const GRAPHIC_STRUCT& shape) const
{
    return CreateImageBufferFromDrawGraphicLine(buffer, origin, points, 2, shape);
}

void DrawGraphicLineView::drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const
{
    const CGPoint points[2] = {m_prevPoint, m_currentPoint};
    CGDrawGraphicLineToContext(painter, points, 2, shape, CGPoint{});
}
