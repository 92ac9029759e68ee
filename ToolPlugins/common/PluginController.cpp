#include "PluginController.h"

#include "PluginOverlayView.h"
#include "PluginTimers.h"

#include <QTimer>

PluginController::PluginController()
{
    initData();
}

PluginController::~PluginController()
{
    // The overlay goes with its registration (unless the GL view already took it down with itself).
    delete m_pluginMainView.data();
}

void PluginController::initData()
{
    m_TRContext = nullptr;
    m_parentWindow = nullptr;
    m_bActive = false;
    m_pluginMainView = nullptr;
}

void PluginController::undo(const myeventinfo*)
{
    // The action's engine events stand before its own event: one more undo takes them back in the same step.
    // Through the canvas handle itself, so the press acts also before the plug-in first ran on this canvas
    // (a reopened document): the engine has counted the step already.
    if (m_TRContext)
        XRD_UndoStroke(m_TRContext);
}

void PluginController::redo(const myeventinfo*)
{
    if (m_TRContext)
        XRD_RedoStroke(m_TRContext);
}

void PluginController::play(const myeventinfo* event)
{
    if (m_pluginMainView)
        m_pluginMainView->dealPlay(event);
}

void PluginController::run()
{
    if (m_bActive)
        return;
    m_bActive = true;
    if (m_pluginMainView) {
        // Before it is in the view a shown widget would become a window of its own; the add shows it then.
        if (m_pluginMainView->glView())
            m_pluginMainView->show();
        return;
    }
    const QSize size = m_parentWindow ? m_parentWindow->size() : QSize(0, 0);
    PluginOverlayView* view = makeMainView(size);
    view->setTRContext(m_TRContext);
    if (!m_parentWindow)
        view->setHidden(true);
    m_pluginMainView = view;
    pluginSingleShot(kAddMainViewDelayMs, view, [this] { addPluginMainView(); });
}

void PluginController::stop()
{
    m_bActive = false;
    // Stopped for another tool: a closing document unregisters the plug-in straight after, which takes any
    // delayed finish with the views.
    if (m_pluginMainView)
        m_pluginMainView->toolChanging();
    if (m_pluginMainView)
        m_pluginMainView->hide();
}

void PluginController::addPluginMainView()
{
    if (!m_pluginMainView || !m_parentWindow)
        return;
    m_pluginMainView->attachToView(m_parentWindow);
    m_pluginMainView->setVisible(m_bActive);
}
