#pragma once
#include "PluginOverlayView.h"

#include <canvora/canvora.h>

#include <QPointer>
#include <QSize>

class QWidget;

// One registration of a plug-in with a canvas: it makes the overlay at the first run and adds it to the GL
// view half a second later, hides it at stop and shows it again at the next run, and hands undo, redo and
// replay to it. The delayed step is bound to the overlay, so a controller destroyed before it runs adds
// nothing.
class PluginController {
public:
    static constexpr int kAddMainViewDelayMs = 500;

    PluginController();
    virtual ~PluginController();
    PluginController(const PluginController&) = delete;
    PluginController& operator=(const PluginController&) = delete;

    void initData();
    void setTRContext(TRContext* context) { m_TRContext = context; }
    void setParentWindow(QWidget* window) { m_parentWindow = window; }

    void undo(const myeventinfo* event);
    void redo(const myeventinfo* event);
    void play(const myeventinfo* event);
    void run();
    void stop();
    bool isActive() const { return m_bActive; }
    void addPluginMainView();

    PluginOverlayView* mainView() const { return m_pluginMainView; }
    QWidget* parentWindow() const { return m_parentWindow; }

protected:
    virtual PluginOverlayView* makeMainView(QSize size) = 0;

private:
    TRContext* m_TRContext = nullptr;
    QPointer<QWidget> m_parentWindow;
    bool m_bActive = false;
    QPointer<PluginOverlayView> m_pluginMainView;
};
