/*
 * Paints a button as a rounded rectangle filled with one stored colour. Setting the colour only
 * schedules a repaint, and paintEvent reads the colour when it runs.
 */
#include "DrawGraphicColorButton.h"

#include "GraphicsToBuffer.h"

#include <QPainter>

DrawGraphicColorButton::DrawGraphicColorButton(QWidget* parent) : QAbstractButton(parent)
{
    // A click on the swatch doesn't take the keyboard focus from another control.
    setFocusPolicy(Qt::NoFocus);
}

void DrawGraphicColorButton::setBackgroundColour(const QColor& colour)
{
    m_cellBackground = colour;
    update();
}

void DrawGraphicColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The swatch's corners are not limited to half its sides.
    const QPainterPath path = getPathForRoundedRectAndRadius(CGRect{0.f, 0.f, float(width()), float(height())},
                                                             kCornerRadius, QTransform(), false);
    p.fillPath(path, m_cellBackground);
}
