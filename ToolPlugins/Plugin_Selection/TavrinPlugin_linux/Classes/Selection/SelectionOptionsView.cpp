/*
 * Switches the option view when the tool changes and hands the new view to the overlay. The
 * selection mode is read from the old view, the overlay gets to finish the old tool, the old views
 * are deleted or hidden, and the new view receives the mode before the overlay sees it. That order
 * matters because the old view is the only holder of the mode.
 */
#include "SelectionOptionsView.h"

#include "PluginOverlayView.h"
#include "BrushSelectionOptions.h"
#include "PolygonSelectionOptions.h"
#include "RectangleSelectionOptions.h"
#include "SelectionPluginNames.h"

namespace {

const PluginOptionsBar::Layout kSelectionBar = {
    kSelectionBundleFileName,
    "tool_rectangle.png",
    true,
    30.f,
    {80.f, 113.f, 146.f, 179.f, 212.f},
    12.f,
    257.f,
    12.f,
    20.f,
    262.f,
    229.f,
    {{{"rectangle.png", "rectangle2.png", "Select a Rectangle Area"},
      {"ellipse.png", "ellipse2.png", "Select a Ellicapse Area"},
      {"polygon.png", "polygon2.png", "Select a Polygon Area"},
      {"brush.png", "brush2.png", "Draw a Selection Area"},
      {"eraser.png", "eraser2.png", "Erase a Selection Area"}}},
};

} // namespace

SelectionOptionsView::SelectionOptionsView(QSize size, QWidget* parent) : PluginOptionsBar(kSelectionBar, size, parent)
{
    m_rectangleSelectionOptions = new RectangleSelectionOptions(this);
    m_rectangleSelectionOptions->setGeometry(optionRect());
    m_current = m_rectangleSelectionOptions;
    m_brushSeltionOptions = new BrushSelectionOptions(this);
    m_brushSeltionOptions->setGeometry(optionRect());
    m_brushSeltionOptions->hide();
    scheduleFirstSwitch();
}

// Gives null for an unknown tool, and also for a tool whose view is currently deleted, since the
// QPointers empty themselves.
SelectionOptionsBase* SelectionOptionsView::optionsOfTool(int tool) const
{
    switch (tool) {
    case 0:
    case 1:
        return m_rectangleSelectionOptions;
    case 2:
        return m_polygonSelectionOptions;
    case 3:
    case 4:
        return m_brushSeltionOptions;
    default:
        return nullptr;
    }
}

void SelectionOptionsView::setOptionType()
{
    // Without a previous view the mode falls back to 0. Going from polygon in add mode to brush, 1
    // is read here and set on the brush options below.
    const SelectionOptionsBase* previous = optionsOfTool(oldTool());
    const int mode = previous ? previous->selectionMode() : 0;
    // Before the old tool's options go: a polygon the change finishes takes its feather from them.
    if (view())
        view()->toolChanging();
    delete m_rectangleSelectionOptions.data();
    m_brushSeltionOptions->hide();
    delete m_polygonSelectionOptions.data();
    // Stays null for an unknown tool, so currentOptions never returns a deleted view after the
    // switch.
    m_current = nullptr;
    const int tool = selectionTool();
    switch (tool) {
    case 0:
    case 1:
        m_rectangleSelectionOptions = new RectangleSelectionOptions(this);
        m_current = m_rectangleSelectionOptions;
        break;
    case 2:
        m_polygonSelectionOptions = new PolygonSelectionOptions(this);
        m_current = m_polygonSelectionOptions;
        break;
    case 3:
    case 4:
        m_current = m_brushSeltionOptions;
        break;
    default:
        return;
    }
    m_current->setGeometry(optionRect());
    m_current->show();
    m_current->setSelectionMode(mode);
    if (view())
        view()->setSelectionView(tool, m_current);
}
