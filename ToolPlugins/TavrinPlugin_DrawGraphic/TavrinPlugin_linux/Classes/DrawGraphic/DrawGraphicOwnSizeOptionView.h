#pragma once
#include "DrawGraphicOptionBaseView.h"

// The pattern of the option views with a size of their own (line size, edge count, corner radius): a label,
// an editable value text over its edit box, a button that shows or hides a slider, and the slider. The value
// is kept exactly as typed (clamped); the slider shows it in its own steps.
class DrawGraphicOwnSizeOptionView : public DrawGraphicOptionBaseView {
public:
    struct Setup {
        const char* label;
        const char* tip;
        double minimum, maximum, start;
        bool whole;             // a whole count written "%d", else "%.1f <unit>"
        float fieldWidth;       // of the edit box and the value text
        float buttonX;
        float sliderWidth;
    };

    DrawGraphicOwnSizeOptionView(const Setup& setup, QSize size, QWidget* parent = nullptr);

    double ownValue() const { return m_value; }
    QLineEdit* ownTextField() const { return m_pTextField; }
    QSlider* ownSlider() const { return m_pSlider; }
    QLabel* ownLabel() const { return m_pLabel; }
    bool isShowOwnSlider() const { return m_isShowSlider; }
    void showHideOwnSilder();
    void changeOwnSilderValue(int sliderPosition);
    // The value text's end of editing: its leading number clamped to the range, written back.
    bool ownTextShouldEndEditing();

private:
    QString valueText(double v) const;
    int sliderSteps() const;

    Setup m_setup;
    QLabel* m_pLabel = nullptr;
    QLineEdit* m_pTextField = nullptr;
    QPushButton* m_pShowSliderButton = nullptr;
    QSlider* m_pSlider = nullptr;
    bool m_isShowSlider = false;
    double m_value = 0;
};
