#pragma once
#include "DrawGraphicRectangleView.h"

// The ellipse tool: the ellipse inscribed in the dragged rectangle.
class DrawGraphicEllipseView : public DrawGraphicRectangleView {
public:
    using DrawGraphicRectangleView::DrawGraphicRectangleView;

protected:
    int toolNumber() const override { return kGraphicEllipse; }
};
