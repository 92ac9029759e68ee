/*
 * Supplies what shape tools need during a drag: a size box that follows the pointer, the shape
 * parameters read from the option view, and a warning box. The drag points, the size and the
 * intermediate flag are shared state that setShowSizeViewUI reads, so they have to be set before
 * it is called. Frames are written y-up and flipped by frameRect, against the box's height for the
 * labels and this view's height for the box.
 */
#include "DrawGraphicContentBaseView.h"

#include "DrawGraphicOptionBaseView.h"
#include "GLCurrentHook.h"
#include "Localization.h"
#include "PluginResources.h"
#include "TrackingAreaRegistry.h"

#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace {

QLabel* boxLabel(QWidget* parent, const QString& text, Qt::Alignment align)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    return label;
}

// Counts without the sign: 0 gives 1 and 1200 gives 4.
int decimalDigits(int v)
{
    int n = 1;
    for (v = std::abs(v); v >= 10; v /= 10)
        ++n;
    return n;
}

} // namespace

DrawGraphicContentBaseView::DrawGraphicContentBaseView(QWidget* parent) : PluginToolView(parent)
{
    // The extra 30 is 25 left of the value label and 5 right of it; setShowSizeViewUI keeps the
    // same split.
    const float boxWidth = float(m_nShowValueLabelWidth + 30);
    m_viewShowSize = new QWidget(this);
    m_viewShowSize->resize(int(boxWidth), int(kBoxHeight));
    // The box sits close to the pointer and must not catch the mouse events of the drag.
    m_viewShowSize->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bgImageView = new QLabel(m_viewShowSize);
    m_bgImageView->setPixmap(QPixmap::fromImage(applicationImageNamed("property_bg.png")));
    m_bgImageView->setScaledContents(true);
    m_bgImageView->setGeometry(0, 0, int(boxWidth), int(kBoxHeight));
    QLabel* w = boxLabel(m_viewShowSize, QStringLiteral("W:"), Qt::AlignRight);
    // In y-up coordinates 22 lies above 5, so the width row is on top.
    w->setGeometry(frameRect(QRectF(5, 22, 20, 17.5), kBoxHeight));
    QLabel* h = boxLabel(m_viewShowSize, QStringLiteral("H:"), Qt::AlignRight);
    h->setGeometry(frameRect(QRectF(5, 5, 20, 17.5), kBoxHeight));
    m_labelWidthValue = boxLabel(m_viewShowSize, QString(), Qt::AlignRight);
    m_labelWidthValue->setWordWrap(true);
    m_labelWidthValue->setGeometry(frameRect(QRectF(25, 22, 100, 17.5), kBoxHeight));
    m_labelHeightValue = boxLabel(m_viewShowSize, QString(), Qt::AlignRight);
    m_labelHeightValue->setWordWrap(true);
    m_labelHeightValue->setGeometry(frameRect(QRectF(25, 5, 100, 17.5), kBoxHeight));
    m_viewShowSize->hide();
}

DrawGraphicContentBaseView::~DrawGraphicContentBaseView()
{
    // The alert lives in the application's window; it goes with the view that raised it.
    delete m_alert.data();
}

QRect DrawGraphicContentBaseView::frameRect(const QRectF& yUp, float inHeight) const
{
    const tavrin::ShellRect r = tavrin::flipRectToTopLeft(
        tavrin::ShellRect{float(yUp.x()), float(yUp.y()), float(yUp.width()), float(yUp.height())}, inHeight);
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

// Null when there are no options or they are of another class, so callers test the result.
DrawGraphicOptionBaseView* DrawGraphicContentBaseView::optionView() const
{
    return dynamic_cast<DrawGraphicOptionBaseView*>(options());
}

float DrawGraphicContentBaseView::getCanvasScale() const
{
    tavrin::makeGLViewCurrent();
    int x = 0, y = 0, w = 0, h = 0, cw = 0, ch = 0;
    XRD_GetPos(trContext(), &x, &y, &w, &h);
    XRD_GetCanvasSize(trContext(), &cw, &ch);
    // A zero width gives scale 1 and avoids dividing by zero.
    return w != 0 ? float(cw) / float(w) : 1.f;
}

GRAPHIC_STRUCT DrawGraphicContentBaseView::getDrawGraphicParameters() const
{
    GRAPHIC_STRUCT shape{};
    shape.nType = 0;
    shape.fLineSize = 1.f;
    shape.fCornerRadius = 1.f;
    shape.nEdgeCount = 3;
    // Without an option view the colours, fill flag and edge size keep their zero-initialised
    // values.
    if (const DrawGraphicOptionBaseView* options = optionView()) {
        shape.edgeColor = options->getEdgeColor();
        shape.fillColor = options->getFillColor();
        shape.bFill = options->getIfFill();
        // The edge is scaled with the canvas: a size of 3 at scale 2 gives 6.
        shape.fEdgeSize = getCanvasScale() * options->getEdgeSize();
    }
    return shape;
}

void DrawGraphicContentBaseView::updateViewAfterDelaySeconds()
{
    // Repaint requests made before the event loop runs are merged into one.
    update();
}

void DrawGraphicContentBaseView::setDragPoints(CGPoint start, CGPoint current)
{
    m_prevPoint = start;
    m_currentPoint = current;
}

void DrawGraphicContentBaseView::setSelectionSize(int width, int height)
{
    m_nSelectionWidth = width;
    m_nSelectionHeight = height;
}

void DrawGraphicContentBaseView::setShowSizeViewUI()
{
    if (!m_bIntermediate) {
        m_viewShowSize->hide();
        return;
    }
    const QString unit = QString::fromStdString(tavrin::localizedString("Pixels"));
    m_labelWidthValue->setText(QStringLiteral("%1 %2").arg(m_nSelectionWidth).arg(unit));
    m_labelHeightValue->setText(QStringLiteral("%1 %2").arg(m_nSelectionHeight).arg(unit));
    // The longer number sets the width for both rows. For 1200 by 80 with the unit "Pixels", n is
    // 4, b is 72, the box is 72 + 36 = 108 wide and the value labels are 78.
    const int n = decimalDigits(std::max(m_nSelectionWidth, m_nSelectionHeight));
    const int b = 48 + 6 * n;
    const int boxWidth = b + 6 * int(unit.size());
    m_nShowValueLabelWidth = boxWidth - 30;
    const float y = m_currentPoint.y + 20.f;
    float x = m_currentPoint.x + 20.f;
    // The box normally sits 20 up and right of the pointer. In a drag to the lower left that spot
    // is inside the shape, so the box moves to the left: pointer x 300 and width 108 give 172.
    if (m_currentPoint.x < m_prevPoint.x && m_currentPoint.y < m_prevPoint.y)
        x = m_currentPoint.x - 20.f - float(boxWidth);
    m_sizeBoxFrame = QRectF(x, y, boxWidth, kBoxHeight);
    m_viewShowSize->setGeometry(frameRect(m_sizeBoxFrame, float(height())));
    m_viewShowSize->show();
    // The labels are placed relative to the box, so they change only in width as the digits grow.
    m_labelWidthValue->setGeometry(frameRect(QRectF(25, 22, m_nShowValueLabelWidth, 17.5), kBoxHeight));
    m_labelHeightValue->setGeometry(frameRect(QRectF(25, 5, m_nShowValueLabelWidth, 17.5), kBoxHeight));
}

void DrawGraphicContentBaseView::popupAlertWithMsg(const QString& message, const QString& informative)
{
    // While one alert is open further messages are dropped; closing it deletes the box and empties
    // m_alert.
    if (m_alert)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, window());
    box->setInformativeText(informative);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = box;
    box->open();
}

void DrawGraphicContentBaseView::beginPress()
{
    // A press on the canvas closes an open colour panel before drawing starts.
    if (DrawGraphicOptionBaseView* options = optionView())
        options->hideColorPanel();
}
