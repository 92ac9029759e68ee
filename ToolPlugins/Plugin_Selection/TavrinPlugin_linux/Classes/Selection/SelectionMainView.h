/*
 * Declares an overlay that ties an options bar to five tool views and asks the view of the bar's
 * current tool for its cursor.
 */
#pragma once
#include "PluginOverlayView.h"

class SelectionOptionsView;
class SelectionBaseView;

// The selection plug-in's overlay; over the canvas the current tool's view sets the cursor.
class SelectionMainView : public PluginOverlayView {
public:
    explicit SelectionMainView(QSize size);

    SelectionOptionsView* selectionOptionView() const { return m_selectionOptionView; }

protected:
    // Returns false and leaves the cursor untouched when the current tool has no view.
    bool toolCursor(QCursor* cursor) const override;

private:
    // This overlay is the Qt parent of these views and deletes them.
    SelectionOptionsView* m_selectionOptionView = nullptr;
    SelectionBaseView* m_rectangleSelectionView = nullptr;
    SelectionBaseView* m_polygonSelectionView = nullptr;
    SelectionBaseView* m_ellipseSelectionView = nullptr;
    SelectionBaseView* m_brushSelectionView = nullptr;
    SelectionBaseView* m_eraseSelectionView = nullptr;
};
