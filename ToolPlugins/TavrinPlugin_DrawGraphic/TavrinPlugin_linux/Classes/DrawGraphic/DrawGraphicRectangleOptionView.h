#pragma once
#include "DrawGraphicOptionBaseView.h"

// The rectangle tool's options: the base controls alone.
class DrawGraphicRectangleOptionView : public DrawGraphicOptionBaseView {
public:
    using DrawGraphicOptionBaseView::DrawGraphicOptionBaseView;
};
