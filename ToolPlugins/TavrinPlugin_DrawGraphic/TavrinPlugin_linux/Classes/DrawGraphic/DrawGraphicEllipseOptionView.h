#pragma once
#include "DrawGraphicOptionBaseView.h"

// The ellipse tool's options: the base controls alone.
class DrawGraphicEllipseOptionView : public DrawGraphicOptionBaseView {
public:
    using DrawGraphicOptionBaseView::DrawGraphicOptionBaseView;
};
