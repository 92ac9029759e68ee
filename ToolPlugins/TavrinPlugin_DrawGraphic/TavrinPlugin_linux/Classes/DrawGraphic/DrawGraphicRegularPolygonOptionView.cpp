/*
 * Adds the edge count control to the base options and hands its value out as a whole number.
 */
#include "DrawGraphicRegularPolygonOptionView.h"

namespace {
const DrawGraphicOwnSizeOptionView::Setup kSetup = {"Edge Count:", "set edge count for shape", 3.0, 12.0, 5.0, true, 50.f, 515.f, 70.f};
} // namespace

DrawGraphicRegularPolygonOptionView::DrawGraphicRegularPolygonOptionView(QSize size, QWidget* parent)
    : DrawGraphicOwnSizeOptionView(kSetup, size, parent)
{
}

int DrawGraphicRegularPolygonOptionView::getPolygonEdgeCount() const
{
    // The cast drops a fraction, so 5.9 would count as 5.
    return int(ownValue());
}
