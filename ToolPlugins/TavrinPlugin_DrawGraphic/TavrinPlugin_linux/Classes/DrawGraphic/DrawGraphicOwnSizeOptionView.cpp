/*
 * Adds one more value to the base row, described by a Setup: its texts, range, start and widths.
 * The value lives in m_value. The slider writes it as position divided by steps, and the text
 * field writes it after clamping and then moves the slider silently, so a typed value is not
 * rounded to the slider's steps.
 */
#include "DrawGraphicOwnSizeOptionView.h"

#include "DrawGraphicPluginNames.h"
#include "Localization.h"
#include "PluginNumbers.h"
#include "PluginResources.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {
// Sizes move in tenths on their slider; counts in whole steps.
constexpr int kTenths = 10;

QString localized(const char* key)
{
    return QString::fromStdString(tavrin::localizedString(key));
}
} // namespace

DrawGraphicOwnSizeOptionView::DrawGraphicOwnSizeOptionView(const Setup& setup, QSize size, QWidget* parent)
    : DrawGraphicOptionBaseView(size, parent), m_setup(setup), m_value(setup.start)
{
    const float H = float(size.height());
    m_pLabel = new QLabel(localized(setup.label), this);
    m_pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_pLabel->setToolTip(localized(setup.tip));
    m_pLabel->setGeometry(frameRect(390, H / 2 - 12, 80, 24));

    auto* editBox = new QLabel(this);
    // This picture is made before the text field and has the same width, so it serves as the box
    // behind the field's transparent background.
    editBox->setPixmap(QPixmap::fromImage(myLibraryImageNamed(kDrawGraphicBundleFileName, "text_editbox.png")));
    editBox->setScaledContents(true);
    editBox->setGeometry(frameRect(490, H / 2 - 9, setup.fieldWidth, 24));

    m_pTextField = new QLineEdit(valueText(setup.start), this);
    m_pTextField->setFrame(false);
    m_pTextField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pTextField->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    m_pTextField->setToolTip(localized(setup.tip));
    m_pTextField->setGeometry(frameRect(490, H / 2 - 12, setup.fieldWidth, 24));
    connect(m_pTextField, &QLineEdit::editingFinished, this, [this] { ownTextShouldEndEditing(); });

    m_pShowSliderButton = new QPushButton(this);
    m_pShowSliderButton->setFlat(true);
    m_pShowSliderButton->setFocusPolicy(Qt::NoFocus);
    m_pShowSliderButton->setIcon(
        QIcon(QPixmap::fromImage(myLibraryImageNamed(kDrawGraphicBundleFileName, "image_combox_btn.png"))));
    m_pShowSliderButton->setIconSize(QSize(30, 24));
    m_pShowSliderButton->setToolTip(localized(setup.tip));
    m_pShowSliderButton->setGeometry(frameRect(setup.buttonX, H / 2 - 9, 30, 24));
    connect(m_pShowSliderButton, &QAbstractButton::clicked, this, [this] { showHideOwnSilder(); });

    m_pSlider = new QSlider(Qt::Horizontal, this);
    // A size from 0 to 100 gives positions 0 to 1000, and a start of 5 gives position 50. A whole
    // count uses its own numbers unchanged. The signal is connected further down, so setting the
    // start does not run changeOwnSilderValue.
    m_pSlider->setRange(int(setup.minimum * sliderSteps()), int(setup.maximum * sliderSteps()));
    m_pSlider->setValue(int(std::lround(setup.start * sliderSteps())));
    m_pSlider->setSingleStep(1);
    m_pSlider->setPageStep(1);
    m_pSlider->setFocusPolicy(Qt::NoFocus);
    m_pSlider->setGeometry(frameRect(490, H / 2 - 27, setup.sliderWidth, 24));
    m_pSlider->hide();
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) { changeOwnSilderValue(v); });
}

int DrawGraphicOwnSizeOptionView::sliderSteps() const
{
    // Both directions of the conversion use this one factor: value times steps is the position,
    // position divided by steps is the value.
    return m_setup.whole ? 1 : kTenths;
}

QString DrawGraphicOwnSizeOptionView::valueText(double v) const
{
    // The cast drops any fraction, which is harmless for counts, as they come from whole slider
    // positions or from an integer read from the text.
    if (m_setup.whole)
        return QString::number(int(v));
    return sizeText(v);
}

void DrawGraphicOwnSizeOptionView::showHideOwnSilder()
{
    m_isShowSlider = !m_isShowSlider;
    m_pSlider->setVisible(m_isShowSlider);
    // The slider overlaps the lower-created text field, so it is brought to the front each time it
    // is shown.
    if (m_isShowSlider)
        m_pSlider->raise();
}

void DrawGraphicOwnSizeOptionView::changeOwnSilderValue(int position)
{
    // The cast to double keeps the tenths: position 73 gives 7.3, where integer division would
    // give 7.
    m_value = double(position) / sliderSteps();
    m_pTextField->setText(valueText(m_value));
}

bool DrawGraphicOwnSizeOptionView::ownTextShouldEndEditing()
{
    double v = m_setup.whole ? double(pluginLeadingInteger(m_pTextField->text()))
                             : pluginLeadingNumber(m_pTextField->text());
    // Text that yields a number below the range ends at the minimum, which for a Setup that starts
    // above 0 is not 0.
    v = std::clamp(v, m_setup.minimum, m_setup.maximum);
    m_value = v;
    m_pTextField->setText(valueText(v));
    // For a line size of 7.26 the slider goes to position 73. Unblocked, it would call
    // changeOwnSilderValue and turn the stored 7.26 into 7.3.
    const QSignalBlocker block(m_pSlider);
    m_pSlider->setValue(int(std::lround(v * sliderSteps())));
    return true;
}
