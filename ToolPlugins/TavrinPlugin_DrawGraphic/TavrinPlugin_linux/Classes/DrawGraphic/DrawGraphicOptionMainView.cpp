/*
 * Gives the options bar its pictures and positions and keeps one option view for each of the five
 * tools. All five share the same rectangle and at most one is shown. When the tool changes,
 * setOptionType swaps the visible one and tells the overlay which tool and options now belong
 * together.
 */
#include "DrawGraphicOptionMainView.h"

#include "DrawGraphicEllipseOptionView.h"
#include "DrawGraphicLineOptionView.h"
#include "DrawGraphicRectangleOptionView.h"
#include "DrawGraphicRegularPolygonOptionView.h"
#include "DrawGraphicRoundRectangleOptionView.h"
#include "DrawGraphicPluginNames.h"
#include "PluginOverlayView.h"

namespace {

// The five positions and the five picture entries run in tool order, the same order as the cases
// in optionView: line, rectangle, ellipse, round rectangle, polygon.
const PluginOptionsBar::Layout kDrawGraphicBar = {
    kDrawGraphicBundleFileName,
    "tool_drawgraphic.png",
    false,
    24.f,
    {80.f, 114.f, 148.f, 182.f, 216.f},
    9.f,
    262.f,
    12.f,
    20.f,
    267.f,
    233.f,
    {{{"line.png", "line2.png", "Draw line"},
      {"rectangle.png", "rectangle2.png", "Draw rectangle"},
      {"ellipse.png", "ellipse2.png", "Draw ellipse"},
      {"roundrectangle.png", "roundrectangle2.png", "Draw round rectangle"},
      {"regularpolygon.png", "regularpolygon2.png", "SDraw regular polygon"}}},
};

} // namespace

DrawGraphicOptionMainView::DrawGraphicOptionMainView(QSize size, QWidget* parent)
    : PluginOptionsBar(kDrawGraphicBar, size, parent)
{
    const QSize optionSize = optionRect().size();
    m_drawGraphicLineOptionView = new DrawGraphicLineOptionView(optionSize, this);
    m_drawGraphicRectangleOptionView = new DrawGraphicRectangleOptionView(optionSize, this);
    m_drawGraphicEllipseOptionView = new DrawGraphicEllipseOptionView(optionSize, this);
    m_drawGraphicRoundRectangleOptionView = new DrawGraphicRoundRectangleOptionView(optionSize, this);
    m_drawGraphicPolygonOptionView = new DrawGraphicRegularPolygonOptionView(optionSize, this);
    for (int tool = 0; tool < kToolCount; ++tool) {
        // The result is used without a null check, here and in setOptionType, so kToolCount must
        // not exceed the cases in optionView. A new tool needs its case there first.
        optionView(tool)->setGeometry(optionRect());
        optionView(tool)->hide();
    }
    // The line options are visible from the start. The overlay calls setView only after this
    // constructor has returned, so the switch that informs it is scheduled instead of being made
    // here.
    m_drawGraphicLineOptionView->show();
    scheduleFirstSwitch();
}

DrawGraphicOptionBaseView* DrawGraphicOptionMainView::optionView(int tool) const
{
    switch (tool) {
    case 0:
        return m_drawGraphicLineOptionView;
    case 1:
        return m_drawGraphicRectangleOptionView;
    case 2:
        return m_drawGraphicEllipseOptionView;
    case 3:
        return m_drawGraphicRoundRectangleOptionView;
    case 4:
        return m_drawGraphicPolygonOptionView;
    default:
        return nullptr;
    }
}

void DrawGraphicOptionMainView::setOptionType()
{
    // Hiding all of them first means the previous tool need not be known. If the selected number
    // has no option view, the function returns with all hidden and the overlay is not told.
    for (int tool = 0; tool < kToolCount; ++tool)
        optionView(tool)->hide();
    DrawGraphicOptionBaseView* current = optionView(selectionTool());
    if (!current)
        return;
    current->setGeometry(optionRect());
    current->show();
    // Without an overlay the bar still switches its own options; only the hand-over is left out.
    if (view())
        view()->setSelectionView(selectionTool(), current);
}
