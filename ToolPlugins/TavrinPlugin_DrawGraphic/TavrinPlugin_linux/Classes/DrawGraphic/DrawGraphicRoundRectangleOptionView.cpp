/*
 * Adds the corner radius control to the base options and hands its value out as a float.
 */
#include "DrawGraphicRoundRectangleOptionView.h"

namespace {
const DrawGraphicOwnSizeOptionView::Setup kSetup = {"Radius:", "set corner radius for shape", 0.0, 100.0, 5.0, false, 100.f, 565.f, 120.f};
} // namespace

DrawGraphicRoundRectangleOptionView::DrawGraphicRoundRectangleOptionView(QSize size, QWidget* parent)
    : DrawGraphicOwnSizeOptionView(kSetup, size, parent)
{
}

float DrawGraphicRoundRectangleOptionView::getRoundCornerRadius() const
{
    return float(ownValue());
}
