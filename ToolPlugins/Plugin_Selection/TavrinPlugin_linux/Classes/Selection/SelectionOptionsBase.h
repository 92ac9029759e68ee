#pragma once
#include <QWidget>

// What the selection tools' option views share: the selection mode (0 new, 1 add), carried from tool to tool
// by the options bar.
class SelectionOptionsBase : public QWidget {
public:
    explicit SelectionOptionsBase(QWidget* parent = nullptr);

    int selectionMode() const { return m_nSelectionMode; }
    void setSelectionMode(int mode) { m_nSelectionMode = mode; }

private:
    int m_nSelectionMode = 0;
};

// The rectangle and ellipse tools' options.
class RectangleSelectionOptions : public SelectionOptionsBase {
public:
    using SelectionOptionsBase::SelectionOptionsBase;
};

// The polygon tool's options.
class PolygonSelectionOptions : public SelectionOptionsBase {
public:
    using SelectionOptionsBase::SelectionOptionsBase;
};

// The brush and erase tools' options, one view for both that keeps its settings.
class BrushSelectionOptions : public SelectionOptionsBase {
public:
    using SelectionOptionsBase::SelectionOptionsBase;
};
