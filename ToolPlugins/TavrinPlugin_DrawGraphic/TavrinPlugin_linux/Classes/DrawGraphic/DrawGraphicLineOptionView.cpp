/*
 * Sets up the shared own-size controls for a line size from 0 to 100 that starts at 5 and moves in
 * tenths.
 */
#include "DrawGraphicLineOptionView.h"

namespace {
const DrawGraphicOwnSizeOptionView::Setup kSetup = {"Line Size:", "set line size for shape", 0.0, 100.0, 5.0, false, 100.f, 565.f, 120.f};
} // namespace

DrawGraphicLineOptionView::DrawGraphicLineOptionView(QSize size, QWidget* parent)
    : DrawGraphicOwnSizeOptionView(kSetup, size, parent)
{
}

float DrawGraphicLineOptionView::getLineSize() const
{
    return float(ownValue());
}
