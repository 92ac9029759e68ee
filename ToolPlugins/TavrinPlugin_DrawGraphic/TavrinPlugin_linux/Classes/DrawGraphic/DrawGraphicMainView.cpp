#include "DrawGraphicMainView.h"

#include "DrawGraphicContentBaseView.h"
#include "DrawGraphicOptionMainView.h"

DrawGraphicMainView::DrawGraphicMainView(QSize size) : PluginOverlayView(size)
{
    m_drawGraphicOptionView = new DrawGraphicOptionMainView(QSize(size.width(), int(kBarHeight)), this);
    m_drawGraphicOptionView->setView(this);
    m_drawGraphicLineView = new DrawGraphicContentBaseView(this);
    m_drawGraphicRectangleView = new DrawGraphicContentBaseView(this);
    m_drawGraphicEllipseView = new DrawGraphicContentBaseView(this);
    m_drawGraphicRoundRectangleView = new DrawGraphicContentBaseView(this);
    m_drawGraphicPolygonView = new DrawGraphicContentBaseView(this);
    setViews(m_drawGraphicOptionView, {m_drawGraphicLineView, m_drawGraphicRectangleView, m_drawGraphicEllipseView,
                                       m_drawGraphicRoundRectangleView, m_drawGraphicPolygonView});
}

bool DrawGraphicMainView::toolCursor(QCursor* cursor) const
{
    *cursor = QCursor(Qt::CrossCursor);
    return true;
}
