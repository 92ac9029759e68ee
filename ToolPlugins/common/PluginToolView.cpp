#include "PluginToolView.h"

#include "InUnresponsiveArea.h"
#include "PluginOverlayView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabletEvent>

PluginToolView::PluginToolView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TabletTracking);
    setCursor(toolCursor());
}

void PluginToolView::dealPlay(const myeventinfo*) {}

CGPoint PluginToolView::viewPoint(QPointF widgetPos) const
{
    return CGPoint{float(widgetPos.x()), float(height() - widgetPos.y())};
}

void PluginToolView::setCursorAt(QPointF widgetPos)
{
    // The overlay keeps the mirror of the application's areas; the tool view lies at its origin, so the y-up
    // points agree.
    if (auto* overlay = dynamic_cast<PluginOverlayView*>(parentWidget()))
        overlay->setCursorAt(viewPoint(widgetPos));
    else
        setCursor(toolCursor());
}

bool PluginToolView::unresponsiveAt(QPointF widgetPos) const
{
    // The point in the GL view's y-up points.
    const QWidget* glView = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    if (!glView)
        return false;
    const QPointF inView = mapTo(glView, widgetPos);
    return InUnresponsiveArea(float(inView.x()), float(glView->height() - inView.y()));
}

void PluginToolView::mousePressEvent(QMouseEvent* e)
{
    m_bUnresposiveArea = unresponsiveAt(e->position());
    beginPress();
    if (m_bUnresposiveArea || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_bPressed = true;
    e->accept();
    toolMouseDown(viewPoint(e->position()));
}

void PluginToolView::mouseMoveEvent(QMouseEvent* e)
{
    if (m_bPressed && (e->buttons() & Qt::LeftButton)) {
        e->accept();
        toolMouseDragged(viewPoint(e->position()));
        return;
    }
    if (!e->buttons())
        setCursorAt(e->position());
    // Moves and the drags of a passed-on press belong to the application.
    e->ignore();
}

void PluginToolView::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_bPressed && e->button() == Qt::LeftButton) {
        m_bPressed = false;
        e->accept();
        toolMouseUp(viewPoint(e->position()));
        return;
    }
    e->ignore();
}

void PluginToolView::mouseDoubleClickEvent(QMouseEvent* e)
{
    mousePressEvent(e);
}

void PluginToolView::tabletEvent(QTabletEvent* e)
{
    // A pen over the canvas is this tool's mouse; left to propagate, the GL view would take it instead.
    switch (e->type()) {
    case QEvent::TabletPress:
        m_bUnresposiveArea = unresponsiveAt(e->position());
        beginPress();
        if (m_bUnresposiveArea) {
            e->ignore();
            return;
        }
        m_bPenDown = true;
        e->accept();
        toolMouseDown(viewPoint(e->position()));
        return;
    case QEvent::TabletMove:
        if (m_bPenDown) {
            e->accept();
            toolMouseDragged(viewPoint(e->position()));
            return;
        }
        break;
    case QEvent::TabletRelease:
        if (m_bPenDown) {
            m_bPenDown = false;
            e->accept();
            toolMouseUp(viewPoint(e->position()));
            return;
        }
        break;
    default:
        break;
    }
    e->ignore();
}

void PluginToolView::enterEvent(QEnterEvent* e)
{
    setCursorAt(e->position());
    QWidget::enterEvent(e);
}

void PluginToolView::cutOff()
{
    // Tools whose gesture spans several presses (the polygon) are told even between presses.
    m_bPressed = false;
    m_bPenDown = false;
    gestureCutOff();
}

bool PluginToolView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
        cutOff();
        break;
    case QEvent::Leave:
        // A popup opened mid-drag takes the mouse: the release will not come here.
        if (isPressed() && QApplication::activePopupWidget())
            cutOff();
        break;
    case QEvent::MouseMove:
        // The release went elsewhere (the grab was lost): the button is up while the press is still held.
        if (m_bPressed && !(static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton))
            cutOff();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}
