/*
 * Holds a sizing type, a pair of ratio parts and a fixed size for an options panel, with setters
 * that check or clamp their input and refresh the controls. The getters return the stored values
 * whatever the type is, so a caller has to look at the type first to know which pair applies.
 */
#pragma once
#include "SelectionFeatherOptions.h"

class QComboBox;

// The rectangle and ellipse tools' options: mode, feather, and the sizing type (0 Normal, 1 Fixed Ratio,
// 2 Fixed Size) with the ratio or the fixed size in two fields (tags 300, 400) with their sliders.
class RectangleSelectionOptions : public SelectionFeatherOptions {
public:
    enum SelectionType { kNormal = 0, kFixedRatio = 1, kFixedSize = 2 };
    static constexpr double kRatioMin = 0.001;
    static constexpr double kRatioMax = 999.999;
    static constexpr int kSizeMin = 1;
    static constexpr int kSizeMax = 3000;
    // A row's opening button, slider and closing button use its base tag plus 1, 2 and 3, so those
    // numbers must stay free.
    static constexpr int kWidthFieldTag = 300;
    static constexpr int kHeightFieldTag = 400;

    explicit RectangleSelectionOptions(QWidget* parent = nullptr);

    // Hides the enum of the same name, which must therefore be written as enum SelectionType.
    int SelectionType() const { return m_nSelectionType; }
    void setSelectionType(int type);
    void getSelectionRatio(float* widthRatio, float* heightRatio) const;
    void setSelectionRatio(double widthRatio, double heightRatio);
    QSizeF getSelectionFixedSize() const { return QSizeF(m_nFixedWidth, m_nFixedHeight); }
    void setSelectionFixedSize(QSizeF size);

    QLineEdit* widthText() const { return m_widthText; }
    QLineEdit* heightText() const { return m_heightText; }
    QComboBox* typePopup() const { return m_typePopup; }

    void showSilder(int tag) override;
    void changeSilderValue(int tag, double value) override;
    void textShouldEndEditing(QLineEdit* field) override;

private:
    void changeSelectionSizeUI();
    void loadSizeSlider(int sliderTag, double ratio, int size);

    int m_nSelectionType = kNormal;
    float m_fWidthRatio = 1.f;
    float m_fHeightRatio = 2.f;
    int m_nFixedWidth = 200;
    int m_nFixedHeight = 200;
    QLineEdit* m_widthText = nullptr;
    QLineEdit* m_heightText = nullptr;
    QComboBox* m_typePopup = nullptr;
};
