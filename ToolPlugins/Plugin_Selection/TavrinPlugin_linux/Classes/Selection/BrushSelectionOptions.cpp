/*
 * Shows the brush radius on a slider and keeps the stored value and the slider in step. A move of
 * the slider stores a radius through changeRadius, while setRadius stores first and then moves the
 * slider silently.
 */
#include "BrushSelectionOptions.h"

#include <QSlider>

#include <cmath>

namespace {
// The slider moves in hundredths of the logarithmic radius.
constexpr int kRadiusSteps = 100;
} // namespace

BrushSelectionOptions::BrushSelectionOptions(QWidget* parent) : SelectionOptionsBase(parent)
{
    const float H = float(height());
    makeLabel("Radius :", "Set Brush Radius", frameRect(94, H / 2 - 13, 63, 24));
    m_sliderRadius = new QSlider(Qt::Horizontal, this);
    m_sliderRadius->setFocusPolicy(Qt::NoFocus);
    // The limits -2 and 5 become -200 and 500, and the starting radius 2.5 stands at 250.
    m_sliderRadius->setRange(int(kRadiusMin * kRadiusSteps), int(kRadiusMax * kRadiusSteps));
    m_sliderRadius->setToolTip(localized("Set Brush Radius"));
    m_sliderRadius->setGeometry(frameRect(156, H / 2 - 12, 150, 24));
    connect(m_sliderRadius, &QSlider::valueChanged, this,
            [this](int v) { changeRadius(double(v) / kRadiusSteps); });
    setRadiusSliderUI();
}

void BrushSelectionOptions::setRadius(float radius)
{
    m_fRadius = radius;
    setRadiusSliderUI();
}

void BrushSelectionOptions::changeRadius(double sliderValue)
{
    setRadius(float(sliderValue));
}

void BrushSelectionOptions::setRadiusSliderUI()
{
    // Blocked signals keep the slider's rounding and clamping out of the stored radius: 2.3457
    // stays stored while the slider stands at 235, and 6 stays 6 with the slider at 500.
    const QSignalBlocker block(m_sliderRadius);
    if (std::isfinite(m_fRadius))
        m_sliderRadius->setValue(int(std::lround(m_fRadius * kRadiusSteps)));
}
