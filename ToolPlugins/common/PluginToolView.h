#pragma once
#include "PluginGeometry.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

class QMouseEvent;
class QTabletEvent;

// What every tool view of both plug-ins shares: a transparent view under the options bar that takes the mouse
// and the pen for its tool, but hands a press that begins over one of the application's panels or bars (and
// the drag and release that follow it) on to the GL view beneath by ignoring them. Drops are not taken, so
// they reach the GL view; the view never takes the keyboard.
class PluginToolView : public QWidget {
public:
    explicit PluginToolView(QWidget* parent = nullptr);

    void setOptions(QWidget* options) { m_options = options; }
    QWidget* options() const { return m_options; }
    void setTRContext(TRContext* context) { m_TRContext = context; }
    TRContext* trContext() const { return m_TRContext; }
    bool inUnresponsiveArea() const { return m_bUnresposiveArea; }

    // Replays one of the tool's events; the base records nothing and replays nothing.
    virtual void dealPlay(const myeventinfo* event);
    // The cursor over the canvas.
    virtual QCursor toolCursor() const { return QCursor(Qt::CrossCursor); }
    // The arrow over the application's areas, the tool's cursor elsewhere.
    void setCursorAt(QPointF widgetPos);

    // The tool's own handling, in the view's coordinates with y up; only called for input the tool keeps.
    virtual void toolMouseDown(CGPoint) {}
    virtual void toolMouseDragged(CGPoint) {}
    virtual void toolMouseUp(CGPoint) {}

    // y-up view coordinates of a widget position.
    CGPoint viewPoint(QPointF widgetPos) const;

    // A gesture in progress lost its input: the plug-in stopped (the view hidden), the window deactivated, a
    // popup or another widget took the mouse. The press is forgotten; the tool ends or cancels its gesture.
    virtual void gestureCutOff() {}
    // The painter chose another tool (the tool panel, the Tool menu, the plug-in's own bar) while this one was
    // shown; a cut-off follows when the view goes. A gesture the painter has built over several clicks may
    // end here as it would have ended on its own.
    virtual void toolChanging() {}
    bool isPressed() const { return m_bPressed || m_bPenDown; }

protected:
    // Before the tool sees a press: a press over an application area is passed on, with what follows it.
    virtual void beginPress() {}
    // Whether a press at this point lies over one of the application's panels or bars.
    bool unresponsiveAt(QPointF widgetPos) const;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    bool event(QEvent* e) override;

private:
    void cutOff();

    QPointer<QWidget> m_options;  // the bar may replace it
    TRContext* m_TRContext = nullptr;
    bool m_bUnresposiveArea = false;
    bool m_bPressed = false;
    bool m_bPenDown = false;
};
