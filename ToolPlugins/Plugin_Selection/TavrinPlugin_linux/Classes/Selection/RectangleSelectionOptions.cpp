/*
 * Builds the controls for the sizing type and its two values, and keeps fields, sliders and stored
 * values in step. Input from the popup, a slider or a field goes through a setter, which checks or
 * clamps it, stores it and calls changeSelectionSizeUI to rewrite the controls from the stored
 * state. Updates made by the code block the signals of popup and sliders, so they don't come back
 * as user input. Ratio and fixed size are stored apart, so switching the type loses neither.
 */
#include "RectangleSelectionOptions.h"

#include "PluginImageButton.h"
#include "PluginNumbers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// The ratio sliders move in thousandths.
constexpr int kRatioSteps = 1000;

// NaN and both infinities give the minimum, so a stored ratio stays above zero and can be divided
// by.
double clampedRatio(double v)
{
    return std::isfinite(v) ? std::clamp(v, RectangleSelectionOptions::kRatioMin, RectangleSelectionOptions::kRatioMax)
                            : RectangleSelectionOptions::kRatioMin;
}

// Clamps while the value is still a double, since casting one outside the int range is undefined.
// 5000.7 gives 3000, 0.2 gives 1, and a non-finite value gives 1.
int clampedSize(double v)
{
    if (!std::isfinite(v))
        return RectangleSelectionOptions::kSizeMin;
    return int(std::clamp(v, double(RectangleSelectionOptions::kSizeMin), double(RectangleSelectionOptions::kSizeMax)));
}

} // namespace

RectangleSelectionOptions::RectangleSelectionOptions(QWidget* parent) : SelectionFeatherOptions(parent)
{
    const float H = float(height());
    const char* typeTip = "Set the Drawing Style of Marquee Tool";
    makeLabel("Type :", typeTip, frameRect(271, H / 2 - 13, 60, 24));
    m_typePopup = new QComboBox(this);
    m_typePopup->addItems({localized("Normal"), localized("Fixed Ratio"), localized("Fixed Size")});
    m_typePopup->setToolTip(localized(typeTip));
    m_typePopup->setFocusPolicy(Qt::NoFocus);
    m_typePopup->setGeometry(frameRect(339, H / 2 - 11, 110, 24));
    connect(m_typePopup, &QComboBox::activated, this, [this](int index) { setSelectionType(index); });

    struct Row {
        int tag;
        const char* label;
        const char* tip;
        float labelX, fieldX, fieldWidth, buttonX, sliderX;
        QLineEdit** field;
    };
    // The tag is the base for a row's controls: for width, 300 is the field, 301 the opening
    // button, 302 the slider and 303 the closing button. The handlers rely on these offsets.
    const Row rows[] = {
        {kWidthFieldTag, "Width :", "Set the Width of Selected Area", 451, 516, 68, 581, 411, &m_widthText},
        {kHeightFieldTag, "Height :", "Set the Height of Selected Area", 611, 676, 62, 731, 651, &m_heightText},
    };
    for (const Row& r : rows) {
        makeLabel(r.label, r.tip, frameRect(r.labelX, H / 2 - 13, 60, 24));
        makeEditFrame(frameRect(r.fieldX, H / 2 - 10, r.fieldWidth, 24));
        *r.field = makeField(r.tag, localized(r.tip), frameRect(r.fieldX, H / 2 - 10, r.fieldWidth, 20),
                             [this](QLineEdit* f) { textShouldEndEditing(f); });
        PluginImageButton* open = makeImageButton(r.tag + 1, "image_combox_btn.png", localized(r.tip),
                                                  frameRect(r.buttonX, H / 2 - 9, 25, 24));
        PluginImageButton* close = makeImageButton(r.tag + 3, "image_combox_btn2.png", localized(r.tip),
                                                   frameRect(r.buttonX, H / 2 - 9, 25, 24));
        // It shares the opening button's frame, so it starts hidden.
        close->hide();
        QSlider* slider = makeSlider(r.tag + 2, frameRect(r.sliderX, 0, 200, 20));
        // Copied because the lambdas outlive the local rows array.
        const int tag = r.tag;
        connect(open, &QAbstractButton::clicked, this, [this, tag] { showSilder(tag + 1); });
        connect(close, &QAbstractButton::clicked, this, [this, tag] { hideSlider(tag + 3); });
        connect(slider, &QSlider::valueChanged, this, [this, tag](int v) {
            // Slider positions are whole numbers: with Fixed Ratio 1500 means 1.5, otherwise 1500
            // is passed on as it is.
            const double value = m_nSelectionType == kFixedRatio ? double(v) / kRatioSteps : double(v);
            changeSilderValue(tag + 2, value);
        });
    }
    // Runs last because it uses both field pointers, which the loop has just filled in.
    changeSelectionSizeUI();
}

void RectangleSelectionOptions::setSelectionType(int type)
{
    // A value outside the three types is ignored and the current type stays.
    if (type < kNormal || type > kFixedSize)
        return;
    m_nSelectionType = type;
    {
        const QSignalBlocker block(m_typePopup);
        m_typePopup->setCurrentIndex(type);
    }
    changeSelectionSizeUI();
}

void RectangleSelectionOptions::getSelectionRatio(float* widthRatio, float* heightRatio) const
{
    // Either pointer may be null when the caller needs one value.
    if (widthRatio)
        *widthRatio = m_fWidthRatio;
    if (heightRatio)
        *heightRatio = m_fHeightRatio;
}

void RectangleSelectionOptions::setSelectionRatio(double widthRatio, double heightRatio)
{
    m_fWidthRatio = float(clampedRatio(widthRatio));
    m_fHeightRatio = float(clampedRatio(heightRatio));
    changeSelectionSizeUI();
}

void RectangleSelectionOptions::setSelectionFixedSize(QSizeF size)
{
    m_nFixedWidth = clampedSize(size.width());
    m_nFixedHeight = clampedSize(size.height());
    changeSelectionSizeUI();
}

void RectangleSelectionOptions::loadSizeSlider(int sliderTag, double ratio, int size)
{
    auto* slider = dynamic_cast<QSlider*>(taggedChild(sliderTag));
    if (!slider)
        return;
    // Without the block, a new range could feed a wrong value back: a slider at 5000 for ratio 5
    // is cut to 3000 when Fixed Size sets its range, and 3000 would be stored as the size.
    const QSignalBlocker block(slider);
    if (m_nSelectionType == kFixedSize) {
        // The range comes before the value, because QSlider limits a value to the range in force.
        slider->setRange(kSizeMin, kSizeMax);
        slider->setValue(size);
    } else if (m_nSelectionType == kFixedRatio) {
        slider->setRange(int(kRatioMin * kRatioSteps), int(kRatioMax * kRatioSteps));
        // Rounded because a float can lie just under its decimal: 0.7 times 1000 is about
        // 699.99999 and must land on 700.
        slider->setValue(int(std::lround(ratio * kRatioSteps)));
    }
}

void RectangleSelectionOptions::changeSelectionSizeUI()
{
    // With Normal the fields are disabled and emptied, while the stored ratio and size wait for
    // the next switch.
    const bool enabled = m_nSelectionType != kNormal;
    m_widthText->setEnabled(enabled);
    m_heightText->setEnabled(enabled);
    if (m_nSelectionType == kFixedSize) {
        m_widthText->setText(QStringLiteral(" %1 %2").arg(m_nFixedWidth).arg(pixelsText()));
        m_heightText->setText(QStringLiteral(" %1 %2").arg(m_nFixedHeight).arg(pixelsText()));
    } else if (m_nSelectionType == kFixedRatio) {
        m_widthText->setText(QStringLiteral(" ") + QString::fromStdString(pluginFixed(m_fWidthRatio, 3)));
        m_heightText->setText(QStringLiteral(" ") + QString::fromStdString(pluginFixed(m_fHeightRatio, 3)));
    } else {
        m_widthText->clear();
        m_heightText->clear();
        return;
    }
    loadSizeSlider(kWidthFieldTag + 2, m_fWidthRatio, m_nFixedWidth);
    loadSizeSlider(kHeightFieldTag + 2, m_fHeightRatio, m_nFixedHeight);
}

void RectangleSelectionOptions::showSilder(int tag)
{
    // After the base call, the slider of an opened size row is reloaded to match the stored value
    // and the current type's range.
    SelectionFeatherOptions::showSilder(tag);
    if (tag == kWidthFieldTag + 1)
        loadSizeSlider(kWidthFieldTag + 2, m_fWidthRatio, m_nFixedWidth);
    else if (tag == kHeightFieldTag + 1)
        loadSizeSlider(kHeightFieldTag + 2, m_fHeightRatio, m_nFixedHeight);
}

void RectangleSelectionOptions::changeSilderValue(int tag, double value)
{
    const bool width = tag == kWidthFieldTag + 2, height = tag == kHeightFieldTag + 2;
    // Tags other than 302 and 402 are left to the base class.
    if (!width && !height) {
        SelectionFeatherOptions::changeSilderValue(tag, value);
        return;
    }
    // One dimension changes at a time, so the setter gets the stored value for the other. With
    // Normal nothing is stored.
    if (m_nSelectionType == kFixedSize)
        setSelectionFixedSize(width ? QSizeF(std::trunc(value), m_nFixedHeight)
                                    : QSizeF(m_nFixedWidth, std::trunc(value)));
    else if (m_nSelectionType == kFixedRatio)
        setSelectionRatio(width ? value : m_fWidthRatio, height ? value : m_fHeightRatio);
}

void RectangleSelectionOptions::textShouldEndEditing(QLineEdit* field)
{
    const bool width = field == m_widthText, height = field == m_heightText;
    if (!width && !height) {
        SelectionFeatherOptions::textShouldEndEditing(field);
        return;
    }
    // The text may still hold the space and unit written by changeSelectionSizeUI, so the number
    // at its start is read. The setter then rewrites the field: 5000 typed as a fixed width turns
    // into 3000.
    const double v = pluginLeadingNumber(field->text());
    if (m_nSelectionType == kFixedSize)
        setSelectionFixedSize(width ? QSizeF(v, m_nFixedHeight) : QSizeF(m_nFixedWidth, v));
    else if (m_nSelectionType == kFixedRatio)
        setSelectionRatio(width ? v : m_fWidthRatio, height ? v : m_fHeightRatio);
}
