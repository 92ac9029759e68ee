#pragma once
#include "SelectionOptionsBase.h"

// The brush and erase tools' options, one view for both that keeps its settings: the mode and the brush
// radius as the engine's logarithmic radius (the natural logarithm of the radius in canvas pixels).
class BrushSelectionOptions : public SelectionOptionsBase {
public:
    static constexpr float kRadiusMin = -2.f;
    static constexpr float kRadiusMax = 5.f;
    static constexpr float kRadiusStart = 2.5f;

    explicit BrushSelectionOptions(QWidget* parent = nullptr);

    float getRadius() const { return m_fRadius; }
    // Stored unchanged; the slider shows it.
    void setRadius(float radius);
    void changeRadius(double sliderValue);
    QSlider* radiusSlider() const { return m_sliderRadius; }

private:
    void setRadiusSliderUI();

    float m_fRadius = kRadiusStart;
    QSlider* m_sliderRadius = nullptr;
};
