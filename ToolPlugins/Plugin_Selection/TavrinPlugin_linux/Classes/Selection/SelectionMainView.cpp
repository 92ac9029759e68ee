/*
 * Builds the options bar and the five tool views as children of one overlay and registers them
 * with the base class. From then on the bar's tool number selects the view, here for the cursor.
 */
#include "SelectionMainView.h"

#include "BrushSelectionView.h"
#include "EllipseSelectionView.h"
#include "EraseSelectionView.h"
#include "PolygonSelectionView.h"
#include "RectangleSelectionView.h"
#include "SelectionOptionsView.h"

SelectionMainView::SelectionMainView(QSize size) : PluginOverlayView(size)
{
    m_selectionOptionView = new SelectionOptionsView(QSize(size.width(), int(kBarHeight)), this);
    m_selectionOptionView->setView(this);
    m_rectangleSelectionView = new RectangleSelectionView(this);
    m_ellipseSelectionView = new EllipseSelectionView(this);
    m_polygonSelectionView = new PolygonSelectionView(this);
    m_brushSelectionView = new BrushSelectionView(this);
    m_eraseSelectionView = new EraseSelectionView(this);
    // The list order is the tool number: 0 rectangle, 1 ellipse, 2 polygon, 3 brush, 4 erase. The
    // options bar's switches use the same numbers.
    setViews(m_selectionOptionView, {m_rectangleSelectionView, m_ellipseSelectionView, m_polygonSelectionView,
                                     m_brushSelectionView, m_eraseSelectionView});
}

bool SelectionMainView::toolCursor(QCursor* cursor) const
{
    const PluginToolView* view = toolView(m_selectionOptionView->selectionTool());
    if (!view)
        return false;
    *cursor = view->toolCursor();
    return true;
}
