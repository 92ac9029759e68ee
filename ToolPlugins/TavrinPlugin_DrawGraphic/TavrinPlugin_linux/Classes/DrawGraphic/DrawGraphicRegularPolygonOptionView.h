#pragma once
#include "DrawGraphicOwnSizeOptionView.h"

// The regular polygon tool's options: the base controls and the edge count.
class DrawGraphicRegularPolygonOptionView : public DrawGraphicOwnSizeOptionView {
public:
    static constexpr int kStartCount = 5;

    explicit DrawGraphicRegularPolygonOptionView(QSize size, QWidget* parent = nullptr);

    int getPolygonEdgeCount() const;
};
