#pragma once
#include "PluginOptionsBar.h"

#include <QPointer>

class SelectionOptionsBase;
class RectangleSelectionOptions;
class PolygonSelectionOptions;
class BrushSelectionOptions;

// The selection plug-in's options bar. The rectangle and polygon option views are made afresh at every switch
// (they start from their defaults); the brush and erase tools share one that keeps its settings; the selection
// mode goes from the previous tool's view to the new one.
class SelectionOptionsView : public PluginOptionsBar {
public:
    SelectionOptionsView(QSize size, QWidget* parent = nullptr);

    void setOptionType() override;
    // The option view of the current tool, or null.
    SelectionOptionsBase* currentOptions() const { return m_current; }
    void* optionType() const { return nullptr; }

private:
    SelectionOptionsBase* optionsOfTool(int tool) const;

    QPointer<RectangleSelectionOptions> m_rectangleSelectionOptions;
    QPointer<PolygonSelectionOptions> m_polygonSelectionOptions;
    QPointer<BrushSelectionOptions> m_brushSeltionOptions;
    SelectionOptionsBase* m_current = nullptr;
};
