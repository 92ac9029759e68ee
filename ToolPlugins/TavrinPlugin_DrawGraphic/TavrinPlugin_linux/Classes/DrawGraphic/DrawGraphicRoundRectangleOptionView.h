#pragma once
#include "DrawGraphicOwnSizeOptionView.h"

// The round rectangle tool's options: the base controls and the corner radius.
class DrawGraphicRoundRectangleOptionView : public DrawGraphicOwnSizeOptionView {
public:
    static constexpr float kStartSize = 5.f;

    explicit DrawGraphicRoundRectangleOptionView(QSize size, QWidget* parent = nullptr);

    float getRoundCornerRadius() const;
};
