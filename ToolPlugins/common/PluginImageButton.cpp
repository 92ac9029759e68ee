/*
 * Draws a tagged button as one centred picture and repaints when that picture is replaced.
 */
#include "PluginImageButton.h"

#include <QPainter>

PluginImageButton::PluginImageButton(int tag, QWidget* parent) : QAbstractButton(parent), m_tag(tag)
{
    setFocusPolicy(Qt::NoFocus);
}

void PluginImageButton::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PluginImageButton::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    // The spare room is halved: a 40 x 20 picture in a 30 x 30 button becomes 30 x 15, placed 7
    // pixels down.
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, m_image);
}
