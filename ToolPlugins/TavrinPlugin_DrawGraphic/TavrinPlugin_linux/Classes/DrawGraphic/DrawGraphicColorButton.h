#pragma once
#include <QAbstractButton>
#include <QColor>

// The colour swatch of the shape options: a rounded rectangle of radius 5 in its background colour.
class DrawGraphicColorButton : public QAbstractButton {
public:
    static constexpr float kCornerRadius = 5.f;

    explicit DrawGraphicColorButton(QWidget* parent = nullptr);

    void setBackgroundColour(const QColor& colour);
    QColor backgroundColour() const { return m_cellBackground; }
    // A property nothing reads; the swatch shows its background colour.
    QColor m_backColor;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_cellBackground;
};
