#include "SelectionMainView.h"

#include "SelectionBaseView.h"
#include "SelectionOptionsView.h"

SelectionMainView::SelectionMainView(QSize size) : PluginOverlayView(size)
{
    m_selectionOptionView = new SelectionOptionsView(QSize(size.width(), int(kBarHeight)), this);
    m_selectionOptionView->setView(this);
    m_rectangleSelectionView = new SelectionBaseView(this);
    m_ellipseSelectionView = new SelectionBaseView(this);
    m_polygonSelectionView = new SelectionBaseView(this);
    m_brushSelectionView = new SelectionBaseView(this);
    m_eraseSelectionView = new SelectionBaseView(this);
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
