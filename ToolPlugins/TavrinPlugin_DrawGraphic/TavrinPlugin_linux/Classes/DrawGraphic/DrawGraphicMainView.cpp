/*
 * Builds the options bar and the five shape tools as children of the overlay, then hands them to
 * the base class, which is given the tools as one ordered list.
 */
#include "DrawGraphicMainView.h"

#include "DrawGraphicEllipseView.h"
#include "DrawGraphicLineView.h"
#include "DrawGraphicRectangleView.h"
#include "DrawGraphicRegularPolygonView.h"
#include "DrawGraphicRoundRectangleView.h"
#include "DrawGraphicOptionMainView.h"

DrawGraphicMainView::DrawGraphicMainView(QSize size) : PluginOverlayView(size)
{
    m_drawGraphicOptionView = new DrawGraphicOptionMainView(QSize(size.width(), int(kBarHeight)), this);
    // The bar needs this link before it can pass a tool switch on through setSelectionView.
    m_drawGraphicOptionView->setView(this);
    m_drawGraphicLineView = new DrawGraphicLineView(this);
    m_drawGraphicRectangleView = new DrawGraphicRectangleView(this);
    m_drawGraphicEllipseView = new DrawGraphicEllipseView(this);
    m_drawGraphicRoundRectangleView = new DrawGraphicRoundRectangleView(this);
    m_drawGraphicPolygonView = new DrawGraphicRegularPolygonView(this);
    // The order must match DrawGraphicOptionMainView::optionView: 0 line, 1 rectangle, 2 ellipse,
    // 3 round rectangle, 4 polygon. Otherwise a tool would get another tool's options.
    setViews(m_drawGraphicOptionView, {m_drawGraphicLineView, m_drawGraphicRectangleView, m_drawGraphicEllipseView,
                                       m_drawGraphicRoundRectangleView, m_drawGraphicPolygonView});
}

bool DrawGraphicMainView::toolCursor(QCursor* cursor) const
{
    *cursor = QCursor(Qt::CrossCursor);
    return true;
}
