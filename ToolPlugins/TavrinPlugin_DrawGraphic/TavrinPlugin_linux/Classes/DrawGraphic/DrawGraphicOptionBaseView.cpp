/*
 * Builds the row of controls for fill, edge colour and edge size, and holds the values that the
 * getters return. The edge size arrives by two routes: the slider writes the value and the text,
 * while the text field writes the value and moves the slider with its signals blocked, so neither
 * route sets off the other. Colours come from one dialog shared between the option views: a button
 * click records whether fill or edge is meant and binds the dialog to this view, and changeColor
 * then stores each change as it is made.
 */
#include "DrawGraphicOptionBaseView.h"

#include "DrawGraphicColorButton.h"
#include "DrawGraphicPluginNames.h"
#include "Localization.h"
#include "PluginResources.h"
#include "TrackingAreaRegistry.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The slider moves in tenths; the option keeps the exact value.
constexpr int kSliderSteps = 10;

// Counts the living option views, up in the constructor and down in the destructor, so that the
// last one can delete the shared dialog. It is a plain int, which fits widgets that live on the
// GUI thread alone.
int s_optionViews = 0;
QPointer<QColorDialog>& sharedDialog()
{
    // The QPointer turns null by itself when the dialog is deleted, so a view created later finds
    // null here and openColorPanel makes a new dialog.
    static QPointer<QColorDialog> dialog;
    return dialog;
}

QString unit()
{
    return QString::fromStdString(tavrin::localizedString("Pixels"));
}

QString localized(const char* key)
{
    return QString::fromStdString(tavrin::localizedString(key));
}

QLabel* makeLabel(QWidget* parent, const char* text, const char* tip)
{
    auto* label = new QLabel(localized(text), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    label->setToolTip(localized(tip));
    return label;
}

} // namespace

DrawGraphicOptionBaseView::DrawGraphicOptionBaseView(QSize size, QWidget* parent) : QWidget(parent)
{
    ++s_optionViews;
    // Must come before the first frameRect call, which flips with the widget's current height();
    // the frames below are worked out from the same height as H.
    resize(size);
    setFocusPolicy(Qt::NoFocus);
    setProperty("pluginOptionView", true);
    const float H = float(size.height());

    m_pFillColorCheckButton = new QCheckBox(this);
    m_pFillColorCheckButton->setChecked(true);
    m_pFillColorCheckButton->setFocusPolicy(Qt::NoFocus);
    m_pFillColorCheckButton->setGeometry(frameRect(10, H / 2 - 7, 20, 20));

    m_pFillColorLabel = makeLabel(this, "Fill:", "set fill color for shape");
    m_pFillColorLabel->setGeometry(frameRect(30, H / 2 - 12, 40, 24));
    m_pFillColorButton = new DrawGraphicColorButton(this);
    m_pFillColorButton->setGeometry(frameRect(90, H / 2 - 9.5f, 40, 25));
    // The two button colours set here repeat the start values of m_fillColor and m_edgeColor;
    // change them together, or the buttons show a colour that the getters do not return.
    m_pFillColorButton->setBackgroundColour(QColor(255, 0, 0, 255));
    connect(m_pFillColorButton, &QAbstractButton::clicked, this, [this] { fillColorButtonClicked(); });

    m_pEdgeColorLabel = makeLabel(this, "Edge:", "set edge color for shape");
    m_pEdgeColorLabel->setGeometry(frameRect(150, H / 2 - 12, 40, 24));
    m_pEdgeColorButton = new DrawGraphicColorButton(this);
    m_pEdgeColorButton->setGeometry(frameRect(210, H / 2 - 9.5f, 40, 25));
    m_pEdgeColorButton->setBackgroundColour(QColor(0, 255, 0, 255));
    connect(m_pEdgeColorButton, &QAbstractButton::clicked, this, [this] { edgeColorButtonClicked(); });

    // Created before the text field, so it lies below it; the field has no frame and a transparent
    // background, which lets this picture show through as its box.
    auto* editBox = new QLabel(this);
    editBox->setPixmap(QPixmap::fromImage(myLibraryImageNamed(kDrawGraphicBundleFileName, "text_editbox.png")));
    editBox->setScaledContents(true);
    editBox->setGeometry(frameRect(270, H / 2 - 9, 100, 24));

    m_pEdgeSizeTextField = new QLineEdit(sizeText(kEdgeSizeStart), this);
    m_pEdgeSizeTextField->setFrame(false);
    m_pEdgeSizeTextField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pEdgeSizeTextField->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    m_pEdgeSizeTextField->setToolTip(localized("set edge size for shape"));
    m_pEdgeSizeTextField->setGeometry(frameRect(270, H / 2 - 12, 100, 24));
    connect(m_pEdgeSizeTextField, &QLineEdit::editingFinished, this, [this] { textShouldEndEditing(); });

    m_pShowEdgeSizeSliderButton = new QPushButton(this);
    m_pShowEdgeSizeSliderButton->setFlat(true);
    m_pShowEdgeSizeSliderButton->setFocusPolicy(Qt::NoFocus);
    m_pShowEdgeSizeSliderButton->setIcon(
        QIcon(QPixmap::fromImage(myLibraryImageNamed(kDrawGraphicBundleFileName, "image_combox_btn.png"))));
    m_pShowEdgeSizeSliderButton->setIconSize(QSize(30, 24));
    m_pShowEdgeSizeSliderButton->setToolTip(localized("set edge size for shape"));
    m_pShowEdgeSizeSliderButton->setGeometry(frameRect(345, H / 2 - 9, 30, 24));
    connect(m_pShowEdgeSizeSliderButton, &QAbstractButton::clicked, this, [this] { showHideEdgeSizeSilder(); });

    m_pEdgeSizeSlider = new QSlider(Qt::Horizontal, this);
    // The slider counts tenths: the range 0.0 to 100.0 becomes 0 to 1000 and the start value 2.0
    // becomes 20. The value is set before valueChanged is connected, so construction does not run
    // the change handler.
    m_pEdgeSizeSlider->setRange(int(kEdgeSizeMin * kSliderSteps), int(kEdgeSizeMax * kSliderSteps));
    m_pEdgeSizeSlider->setValue(int(kEdgeSizeStart * kSliderSteps));
    m_pEdgeSizeSlider->setFocusPolicy(Qt::NoFocus);
    m_pEdgeSizeSlider->setGeometry(frameRect(260, H / 2 - 27, 120, 24));
    m_pEdgeSizeSlider->hide();
    connect(m_pEdgeSizeSlider, &QSlider::valueChanged, this,
            [this](int v) { changeEdgeSizeSilderValue(double(v) / kSliderSteps); });
}

DrawGraphicOptionBaseView::~DrawGraphicOptionBaseView()
{
    // The dialog belongs to the plug-in's code: it goes with the last view that can use it.
    if (--s_optionViews == 0)
        delete sharedDialog().data();
}

QRect DrawGraphicOptionBaseView::frameRect(float x, float y, float w, float h) const
{
    // The y given is the bottom edge measured upwards. With a height of 40, a frame at y 13 and 20
    // high gets its top at 40 - 13 - 20 = 7.
    const tavrin::ShellRect r = tavrin::flipRectToTopLeft(tavrin::ShellRect{x, y, w, h}, float(height()));
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

bool DrawGraphicOptionBaseView::getIfFill() const
{
    // The check box itself holds the flag; there is no second copy to keep in step.
    return m_pFillColorCheckButton->isChecked();
}

QString DrawGraphicOptionBaseView::sizeText(double value)
{
    char text[64];
    // One decimal and a point whatever the locale: 2 becomes "2.0" followed by a space and the
    // localized unit. leadingNumber can read this text back, since it stops at the space.
    std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(text, int(r.ptr - text)) + QLatin1Char(' ') + unit();
}

double DrawGraphicOptionBaseView::leadingNumber(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    const char* first = s.c_str();
    const char* last = first + s.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over
    // first.
    if (first != last && *first == '+')
        ++first;
    double value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    // Text without a number, a number out of double's range, and "inf" or "nan" all give 0.
    // Trailing text is no error: "12.5 px" gives 12.5.
    if (r.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

void DrawGraphicOptionBaseView::setEdgeSize(double value)
{
    m_edgeSize = value;
    // The slider can only show tenths. For 2.34 it goes to 23, and without the blocker its signal
    // would come back through changeEdgeSizeSilderValue and replace the stored 2.34 with 2.3.
    const QSignalBlocker block(m_pEdgeSizeSlider);
    m_pEdgeSizeSlider->setValue(int(std::lround(value * kSliderSteps)));
}

void DrawGraphicOptionBaseView::showHideEdgeSizeSilder()
{
    m_isShowEdgeSizeSlider = !m_isShowEdgeSizeSlider;
    m_pEdgeSizeSlider->setVisible(m_isShowEdgeSizeSlider);
    // The slider's frame overlaps the text field's, and derived views add their widgets later, so
    // it has to be raised to be seen and dragged in full.
    if (m_isShowEdgeSizeSlider)
        m_pEdgeSizeSlider->raise();
}

void DrawGraphicOptionBaseView::changeEdgeSizeSilderValue(double value)
{
    // Called from the slider, which already stands at the value, so only the number and the text
    // are updated. Setting the text from code does not emit editingFinished, so the text route is
    // not entered.
    m_edgeSize = value;
    m_pEdgeSizeTextField->setText(sizeText(value));
}

bool DrawGraphicOptionBaseView::textShouldEndEditing()
{
    // Clamping comes before both the write-back and the store, so text, value and slider agree on
    // the limits: "250" becomes 100.0, and "-3" or an empty field becomes 0.0.
    const double v = std::clamp(leadingNumber(m_pEdgeSizeTextField->text()), kEdgeSizeMin, kEdgeSizeMax);
    m_pEdgeSizeTextField->setText(sizeText(v));
    setEdgeSize(v);
    return true;
}

QColorDialog* DrawGraphicOptionBaseView::sharedColorPanel()
{
    return sharedDialog();
}

void DrawGraphicOptionBaseView::openColorPanel(int index, COLOR_STRUCT colour)
{
    // changeColor reads this index on each change to choose between fill (0) and edge (1), so it
    // must be set before the dialog is connected.
    m_colorPanelIndex = index;
    QPointer<QColorDialog>& dialog = sharedDialog();
    if (!dialog) {
        // Made without a parent, so no widget deletes it; the destructor of the last option view
        // does. With no buttons there is no accept step, and each change is applied at once.
        dialog = new QColorDialog;
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        dialog->setOption(QColorDialog::NoButtons);
        dialog->setModal(false);
    }
    // The last opener is the dialog's one target; its connection goes when it does.
    QObject::disconnect(dialog, &QColorDialog::currentColorChanged, nullptr, nullptr);
    {
        // The stored colour is loaded with signals blocked and before the new connection exists,
        // so opening the dialog does not count as a change of colour.
        const QSignalBlocker block(dialog.data());
        dialog->setCurrentColor(QColor(colour.byteRed, colour.byteGreen, colour.byteBlue, colour.byteAlpha));
    }
    // Passing this as the context object makes Qt drop the connection when the view is destroyed,
    // so the lambda cannot run on a dead view.
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        float r = 0, g = 0, b = 0, a = 0;
        c.getRgbF(&r, &g, &b, &a);
        changeColor(r, g, b, a);
    });
    dialog->show();
    dialog->raise();
}

void DrawGraphicOptionBaseView::fillColorButtonClicked()
{
    openColorPanel(0, m_fillColor);
}

void DrawGraphicOptionBaseView::edgeColorButtonClicked()
{
    openColorPanel(1, m_edgeColor);
}

void DrawGraphicOptionBaseView::changeColor(double red, double green, double blue, double alpha)
{
    auto byte = [](double v) {
        // Scales by 255 and cuts off the fraction: 0.5 gives 127 and 1.0 gives 255. Results
        // outside 0 to 255 are clamped, and NaN or infinity gives 0.
        return (unsigned char)(std::isfinite(v) ? std::clamp(int(v * 255.0), 0, 255) : 0);
    };
    const COLOR_STRUCT c{byte(red), byte(green), byte(blue), byte(alpha)};
    const QColor shown = QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
    // Stored colour and button colour change together, so the button shows what the getter
    // returns, apart from the rounding to bytes.
    if (m_colorPanelIndex == 0) {
        m_fillColor = c;
        m_pFillColorButton->setBackgroundColour(shown);
    } else if (m_colorPanelIndex == 1) {
        m_edgeColor = c;
        m_pEdgeColorButton->setBackgroundColour(shown);
    }
}

void DrawGraphicOptionBaseView::hideColorPanel()
{
    // Does nothing if no dialog has been made. A hidden dialog keeps its connection and is reused
    // at the next click.
    if (QColorDialog* dialog = sharedDialog())
        dialog->hide();
}
