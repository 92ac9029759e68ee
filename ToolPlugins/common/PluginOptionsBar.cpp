/*
 * Lays out and paints a tool bar and keeps track of the current and previous tool. A button click
 * goes through changeSelectionTool to setSelectionTool, which records the tools, refreshes the
 * button pictures and then calls the derived bar's setOptionType. Frames are given y-up and turned
 * into widget geometry by widgetRect, so they are worked out again from the current height on each
 * resize or paint.
 */
#include "PluginOptionsBar.h"

#include "Localization.h"
#include "PluginImageButton.h"
#include "PluginOverlayView.h"
#include "PluginResources.h"
#include "PluginTimers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

using tavrin::ShellRect;

PluginOptionsBar::PluginOptionsBar(const Layout& layout, QSize size, QWidget* parent)
    : QWidget(parent), m_layout(layout)
{
    resize(size);
    setFocusPolicy(Qt::NoFocus);
    m_background = picture("property_bg.png");
    m_icon = picture(m_layout.iconImage);
    m_separator = picture("property_separator.png");
    for (int i = 0; i < kToolCount; ++i) {
        auto* button = new PluginImageButton(kFirstToolTag + i, this);
        button->setToolTip(QString::fromStdString(tavrin::localizedString(m_layout.buttons[size_t(i)].toolTip)));
        connect(button, &QAbstractButton::clicked, this, [this, button] { changeSelectionTool(button); });
        m_buttons[size_t(i)] = button;
    }
    setSelectionToolBtn();
    layoutBar();
}

QImage PluginOptionsBar::picture(const char* name) const
{
    return myLibraryImageNamed(m_layout.bundleFileName, QString::fromLatin1(name));
}

PluginImageButton* PluginOptionsBar::toolButton(int tool) const
{
    // Null for a number outside the row, which callers use as their range check.
    return tool >= 0 && tool < kToolCount ? m_buttons[size_t(tool)] : nullptr;
}

QRect PluginOptionsBar::widgetRect(const ShellRect& frame) const
{
    // The flip needs the bar's current height: in a bar 60 high, a frame at y 21 and 24 high has
    // its top edge 15 below the bar's top.
    const ShellRect r = tavrin::flipRectToTopLeft(frame, float(height()));
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

QRect PluginOptionsBar::optionRect() const
{
    const float W = float(width()), H = float(height());
    return widgetRect(ShellRect{m_layout.optionX, 0.f, W - m_layout.optionWidthLess, H});
}

void PluginOptionsBar::layoutBar()
{
    const float H = float(height());
    const float s = m_layout.buttonSize;
    for (int i = 0; i < kToolCount; ++i)
        m_buttons[size_t(i)]->setGeometry(
            widgetRect(ShellRect{m_layout.buttonX[size_t(i)], H / 2 - m_layout.buttonYBelowMiddle, s, s}));
}

void PluginOptionsBar::scheduleFirstSwitch()
{
    // The first setOptionType runs from a timer because it is pure virtual here and relies on
    // option views that the derived constructor makes.
    pluginSingleShot(kFirstSwitchDelayMs, this, [this] { setOptionType(); });
}

void PluginOptionsBar::setSelectionTool(int tool, int fromTool)
{
    // Both numbers are stored first, since the button refresh reads the current tool and
    // setOptionType can ask for either.
    m_nTool = tool;
    m_nOldTool = fromTool;
    setSelectionToolBtn();
    setOptionType();
}

void PluginOptionsBar::changeSelectionTool(QObject* sender)
{
    auto* button = dynamic_cast<PluginImageButton*>(sender);
    if (!button)
        return;
    // The tag less the first tag is the tool number: tag 53 is tool 2.
    const int tool = button->tag() - kFirstToolTag;
    // A click on the current tool changes nothing, so the old tool is not overwritten with the
    // current one.
    if (tool == m_nTool)
        return;
    setSelectionTool(tool, m_nTool);
}

void PluginOptionsBar::setSelectionToolBtn()
{
    // Every button goes back to its normal picture before one is marked, so no earlier selection
    // stays lit; a tool number out of range leaves them all normal.
    for (int i = 0; i < kToolCount; ++i)
        m_buttons[size_t(i)]->setImage(picture(m_layout.buttons[size_t(i)].normalImage));
    if (PluginImageButton* current = toolButton(m_nTool))
        current->setImage(picture(m_layout.buttons[size_t(m_nTool)].selectedImage));
}

void PluginOptionsBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const float H = float(height());
    if (!m_background.isNull())
        p.drawImage(rect(), m_background);
    if (!m_icon.isNull()) {
        if (m_layout.iconAtOwnSize) {
            // Centred on x 30, with its middle 3 pixels above the bar's.
            const float w = float(m_icon.width()), h = float(m_icon.height());
            p.drawImage(widgetRect(ShellRect{30.f - w / 2, H / 2 - h / 2 + 3.f, w, h}), m_icon);
        } else {
            const QRect frame = widgetRect(ShellRect{18.f, H / 2 - 9.f, 24.f, 24.f});
            // Proportions are kept inside the 24 x 24 frame: a 48 x 24 icon becomes 24 x 12 and
            // sits 6 pixels down.
            const QSize fitted = m_icon.size().scaled(frame.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(frame.topLeft() + QPoint((frame.width() - fitted.width()) / 2,
                                                       (frame.height() - fitted.height()) / 2),
                              fitted),
                        m_icon);
        }
    }
    if (!m_separator.isNull()) {
        const float sw = float(m_separator.width());
        // From 10 above the bottom with height H - 15, the line ends 5 below the top.
        p.drawImage(widgetRect(ShellRect{60.f, 10.f, sw, H - 15.f}), m_separator);
        p.drawImage(widgetRect(ShellRect{m_layout.secondSeparatorX, m_layout.secondSeparatorY, sw,
                                         H - m_layout.secondSeparatorInset}),
                    m_separator);
    }
}

void PluginOptionsBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutBar();
    // Only children carrying the property follow the option area; the tool buttons have just been
    // placed by layoutBar.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->property("pluginOptionView").toBool())
            w->setGeometry(optionRect());
}

void PluginOptionsBar::mousePressEvent(QMouseEvent* e)
{
    // The bar's background takes the press: it goes neither to the tool nor to the application.
    e->accept();
}

void PluginOptionsBar::mouseReleaseEvent(QMouseEvent* e)
{
    // Accepted like the press, so Qt does not offer it to the parent widget.
    e->accept();
}
