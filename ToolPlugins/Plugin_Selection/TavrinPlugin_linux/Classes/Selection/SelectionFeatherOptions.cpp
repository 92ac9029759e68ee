/*
 * Keeps one feather value in step between an edit field and a pop-up slider. Both inputs end in
 * setFeather, which clamps the value and then rewrites field and slider from it, so the stored
 * number is what both show. The slider and its two arrow buttons find each other through
 * consecutive tags.
 */
#include "SelectionFeatherOptions.h"

#include "PluginImageButton.h"
#include "PluginNumbers.h"

#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>

SelectionFeatherOptions::SelectionFeatherOptions(QWidget* parent) : SelectionOptionsBase(parent)
{
    const float H = float(height());
    const char* tip = "Obfuscated the Border of Selected Area";
    makeLabel("Feather :", tip, frameRect(94, H / 2 - 13, 63, 24));
    makeEditFrame(frameRect(160, H / 2 - 10, 100, 24));
    m_featherText = makeField(kFeatherFieldTag, localized(tip), frameRect(160, H / 2 - 10, 100, 20),
                              [this](QLineEdit* f) { textShouldEndEditing(f); });
    PluginImageButton* open = makeImageButton(kFeatherSliderButtonTag, "image_combox_btn.png", localized(tip),
                                              frameRect(236, H / 2 - 9, 25, 24));
    PluginImageButton* close = makeImageButton(kFeatherCloseButtonTag, "image_combox_btn2.png", localized(tip),
                                               frameRect(236, H / 2 - 9, 25, 24));
    close->hide();
    QSlider* slider = makeSlider(kFeatherSliderTag, frameRect(91, 0, 170, 20));
    // QSlider holds integers, so tenths are stored: 0 to 100 becomes 0 to 1000, and position 125
    // means 12.5.
    slider->setRange(int(kFeatherMin) * kSliderSteps, int(kFeatherMax) * kSliderSteps);
    connect(open, &QAbstractButton::clicked, this, [this] { showSilder(kFeatherSliderButtonTag); });
    connect(close, &QAbstractButton::clicked, this, [this] { hideSlider(kFeatherCloseButtonTag); });
    connect(slider, &QSlider::valueChanged, this,
            [this](int v) { changeSilderValue(kFeatherSliderTag, double(v) / kSliderSteps); });
    // Comes last because it writes to the field and the slider made above.
    changeSelectionFeatherUI();
}

void SelectionFeatherOptions::setFeather(float feather)
{
    // std::clamp would let NaN through, so non-finite input becomes the minimum; infinity also
    // gives 0, while 150 gives 100.
    m_fFeather = std::isfinite(feather) ? std::clamp(feather, kFeatherMin, kFeatherMax) : kFeatherMin;
    changeSelectionFeatherUI();
}

void SelectionFeatherOptions::changeSelectionFeatherUI()
{
    m_featherText->setText(QStringLiteral(" ") + QString::fromStdString(pluginFixed(m_fFeather, 1)) +
                           QLatin1Char(' ') + pixelsText());
    if (auto* slider = dynamic_cast<QSlider*>(taggedChild(kFeatherSliderTag))) {
        // Without the blocker setValue would emit valueChanged and call setFeather again with the
        // value rounded to tenths: 12.34 would become 123 steps and come back as 12.3.
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround(m_fFeather * kSliderSteps)));
    }
}

void SelectionFeatherOptions::showSilder(int tag)
{
    if (QWidget* button = taggedChild(tag))
        button->hide();
    if (QWidget* close = taggedChild(tag + 2))
        close->show();
    if (QWidget* slider = taggedChild(tag + 1)) {
        slider->show();
        slider->raise();
    }
    if (tag == kFeatherSliderButtonTag)
        changeSelectionFeatherUI();
}

void SelectionFeatherOptions::hideSlider(int tag)
{
    // The tag is the close button's here, so the offsets run backwards: 203 leads to the slider
    // button 201 and the slider 202.
    if (QWidget* button = taggedChild(tag))
        button->hide();
    if (QWidget* open = taggedChild(tag - 2))
        open->show();
    if (QWidget* slider = taggedChild(tag - 1))
        slider->hide();
}

void SelectionFeatherOptions::changeSilderValue(int tag, double value)
{
    if (tag == kFeatherSliderTag)
        setFeather(float(value));
}

void SelectionFeatherOptions::textShouldEndEditing(QLineEdit* field)
{
    // The text normally carries the unit after the number. Storing the result rewrites the field,
    // so an entry out of range is replaced by its clamped value.
    if (field == m_featherText)
        setFeather(float(pluginLeadingNumber(field->text())));
}
