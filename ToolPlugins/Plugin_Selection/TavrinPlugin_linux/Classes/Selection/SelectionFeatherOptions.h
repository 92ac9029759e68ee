#pragma once
#include "SelectionOptionsBase.h"

// The mode and the feather row the rectangle, ellipse and polygon tools share: the feather (blur radius in
// canvas pixels, 0 to 100) in an edit field (tag 200) with a slider button (201), its close button (203) and
// a slider (202).
class SelectionFeatherOptions : public SelectionOptionsBase {
public:
    static constexpr float kFeatherMin = 0.f;
    static constexpr float kFeatherMax = 100.f;
    static constexpr int kFeatherFieldTag = 200;
    static constexpr int kFeatherSliderButtonTag = 201;
    static constexpr int kFeatherSliderTag = 202;
    static constexpr int kFeatherCloseButtonTag = 203;

    explicit SelectionFeatherOptions(QWidget* parent = nullptr);

    float feather() const { return m_fFeather; }
    void setFeather(float feather);
    QLineEdit* featherText() const { return m_featherText; }

    // A slider button (tag t) shows its close button (t + 2) and slider (t + 1); the close button the reverse.
    virtual void showSilder(int tag);
    void hideSlider(int tag);
    virtual void changeSilderValue(int tag, double value);
    // The end of editing of a field: its text read as a number and stored through the clamping setters.
    virtual void textShouldEndEditing(QLineEdit* field);

protected:
    void changeSelectionFeatherUI();
    // The slider's positions per unit of its value.
    static constexpr int kSliderSteps = 10;

private:
    float m_fFeather = 0.f;
    QLineEdit* m_featherText = nullptr;
};
