#pragma once
#include "DrawGraphicOwnSizeOptionView.h"

// The line tool's options: the base controls and the line size.
class DrawGraphicLineOptionView : public DrawGraphicOwnSizeOptionView {
public:
    static constexpr float kStartSize = 5.f;

    explicit DrawGraphicLineOptionView(QSize size, QWidget* parent = nullptr);

    float getLineSize() const;
};
