// The controller's toolbar and menu actions, the panel toggles, full screen, resizing, the apply-transform
// question, the end of playback and the plug-in bundles.
#include "AppController.h"

#include "AppDelegate.h"
#include "CIEAGLView.h"
#include "PluginBundles.h"
#include "ShellResources.h"
#include "ToolbarMenus.h"
#include "TutorialWindow.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMainWindow>
#include <QSettings>
#include <QUrl>

#include <cstdio>

namespace {

const char* const kProductPage = "https://tavrin.org/";

// The static inside the function is made on first use, so setPlugInsFolder can be called however
// early the program likes. An empty string means no override, and loadPlugins then takes the
// default folder.
std::string& plugInsFolderOverride()
{
    static std::string folder;
    return folder;
}

// A panel the toolbar's segment end and its menu item show and hide, by its segment.
struct PanelRow {
    ToolbarMenus::PanelSegment segment;
    bool (AppDelegate::*shown)();
    void (AppDelegate::*show)(bool);
};

// The panel methods index this table with the segment's value, so a row's place matters as much as
// its contents. A row out of order would toggle one panel and light the segment of another.
constexpr PanelRow kPanels[] = {
    {ToolbarMenus::kToolPanel, &AppDelegate::isToolPanelShow, &AppDelegate::showToolPanel},
    {ToolbarMenus::kColorPanel, &AppDelegate::isColorPanelShow, &AppDelegate::showColorPanel},
    {ToolbarMenus::kLayerPanel, &AppDelegate::isLayerPanelShow, &AppDelegate::showLayerPanel},
    {ToolbarMenus::kPropertyPanel, &AppDelegate::isPropertyPanelShow, &AppDelegate::showPropertyPanel},
};
static_assert(kPanels[ToolbarMenus::kColorPanel].segment == ToolbarMenus::kColorPanel &&
                  kPanels[ToolbarMenus::kPropertyPanel].segment == ToolbarMenus::kPropertyPanel,
              "the rows stand in segment order");

// A toggle from the menu and one from the segment end alike: the segment shows the panel's new state.
void togglePanel(CIEAGLView* view, ToolbarMenus* menus, const PanelRow& panel)
{
    // Both the view and the menus are optional here: without them the panel itself is still
    // toggled.
    if (view)
        view->makeCurrent();
    // The new state comes from the panel and not from the segment, so a menu choice and a segment
    // click give the same result even when the segment has fallen out of step.
    const bool show = !(s_sharedApplication.*panel.shown)();
    (s_sharedApplication.*panel.show)(show);
    if (menus)
        menus->setPanelSegment(panel.segment, show);
}

// A panel closed by its own close button: the segment follows the panel's state.
void panelClosed(ToolbarMenus* menus, const PanelRow& panel)
{
    // The panel is not shown or hidden here. Its state is read as it stands, so the caller must
    // have closed it before this runs.
    if (menus)
        menus->setPanelSegment(panel.segment, (s_sharedApplication.*panel.shown)());
}

} // namespace

// Takes effect only before the first loadPlugins, which picks the folder once, when it creates the
// bundles object.
void AppController::setPlugInsFolder(const std::string& folder)
{
    plugInsFolderOverride() = folder;
}

// The product page stands in when the key is missing. helpMenu reads the same key without this
// default, because it has to tell an address the user set from none at all.
QString AppController::helpPageAddress()
{
    return QSettings().value(QStringLiteral("HelpPageAddress"), QString::fromLatin1(kProductPage)).toString();
}

// Pairs the action names with closures for ToolbarMenus. Each closure holds a bare this, so none
// may be called once the controller is gone.
std::map<std::string, std::function<void()>> AppController::toolbarHandlers()
{
    // Each scene call runs with the view's context current.
    auto scene = [this](void (AppDelegate::*call)()) {
        // The member pointer is copied into the closure, as the parameter is gone once scene
        // returns. glView is read when the action fires, so the handlers may be built before the
        // view exists.
        return [this, call] {
            if (glView)
                glView->makeCurrent();
            (s_sharedApplication.*call)();
        };
    };
    std::map<std::string, std::function<void()>> h = {
        {"undo", [this] { undo(); }},
        {"redo", [this] { redo(); }},
        {"play", [this] { play(); }},
        {"showToolPanel", [this] { showToolPanel(); }},
        {"showColorPanel", [this] { showColorPanel(); }},
        {"showLayerPanel", [this] { showLayerPanel(); }},
        {"showPropertyPanel", [this] { showPropertyPanel(); }},
        {"cancelSelection", [this] { cancelSelection(); }},
        {"canvasZoomUp", scene(&AppDelegate::canvasZoomUp)},
        {"canvasZoomDown", scene(&AppDelegate::canvasZoomDown)},
        {"canvasZoomLeft", scene(&AppDelegate::canvasZoomLeft)},
        {"canvasZoomRight", scene(&AppDelegate::canvasZoomRight)},
        {"layerZoomUp", scene(&AppDelegate::layerZoomUp)},
        {"layerZoomDown", scene(&AppDelegate::layerZoomDown)},
        {"layerZoomLeft", scene(&AppDelegate::layerZoomLeft)},
        {"layerZoomRight", scene(&AppDelegate::layerZoomRight)},
        {"brushButtonPressed", scene(&AppDelegate::toolBrush)},
        {"eraserButtonPressed", scene(&AppDelegate::toolEraser)},
        {"textButtonPressed", scene(&AppDelegate::toolText)},
        {"imageButtonPressed", scene(&AppDelegate::toolImage)},
        {"playButtonPressed", scene(&AppDelegate::toolPlay)},
        {"pickColorButtonPressed", scene(&AppDelegate::toolPickColor)},
        {"canvasZoomButtonPressed", scene(&AppDelegate::toolCanvasZoom)},
        {"toggleFullScreen", [this] { toggleFullScreen(); }},
        {"exitFullScreen", [this] { exitFullScreen(); }},
        {"helpMenu", [this] { helpMenu(); }},
        {"terminate", [this] {
             // Closing the window, rather than ending the program, sends the menu command through
             // the same close event as the window's own close button.
             if (window)
                 window->close();
         }},
    };
    // The document commands.
    h["newButtonPressed"] = [this] { newButtonPressed(); };
    h["openButtonPressed"] = [this] { openButtonPressed(); };
    h["saveButtonPressed"] = [this] { saveButtonPressed(); };
    h["saveAsButtonPressed"] = [this] { saveAsButtonPressed(); };
    h["importImage"] = [this] { importImage(); };
    h["exportImage"] = [this] { exportImage(); };
    h["copy"] = [this] { copy(); };
    h["paste"] = [this] { paste(); };
    return h;
}

void AppController::buildToolbarAndMenus()
{
    m_toolbarMenus = new ToolbarMenus(window, toolbarHandlers());
}

void AppController::undo()
{
    if (glView)
        glView->makeCurrent();
    s_sharedApplication.undo();
}

void AppController::redo()
{
    if (glView)
        glView->makeCurrent();
    s_sharedApplication.redo();
}

void AppController::play()
{
    // Disabled before playback starts. In the other order, a playback that ended inside the call
    // would have its exitFromPlayState undone, and the toolbar would stay disabled.
    makeToolbarAndMenuEnable(false);
    if (glView)
        glView->makeCurrent();
    s_sharedApplication.play();
}

void AppController::cancelSelection()
{
    if (glView)
        glView->makeCurrent();
    s_sharedApplication.cancelSelection();
}

void AppController::makeToolbarAndMenuEnable(bool enable)
{
    if (m_toolbarMenus)
        m_toolbarMenus->makeToolbarAndMenuEnable(enable);
}

// The counterpart of play(): without this call after playback the toolbar and menus stay disabled.
void AppController::exitFromPlayState()
{
    makeToolbarAndMenuEnable(true);
}

void AppController::showToolPanel()
{
    togglePanel(glView, m_toolbarMenus, kPanels[ToolbarMenus::kToolPanel]);
}

void AppController::showColorPanel()
{
    togglePanel(glView, m_toolbarMenus, kPanels[ToolbarMenus::kColorPanel]);
}

void AppController::showLayerPanel()
{
    togglePanel(glView, m_toolbarMenus, kPanels[ToolbarMenus::kLayerPanel]);
}

void AppController::showPropertyPanel()
{
    togglePanel(glView, m_toolbarMenus, kPanels[ToolbarMenus::kPropertyPanel]);
}

void AppController::closeToolPanel()
{
    panelClosed(m_toolbarMenus, kPanels[ToolbarMenus::kToolPanel]);
}

void AppController::closeColorPanel()
{
    panelClosed(m_toolbarMenus, kPanels[ToolbarMenus::kColorPanel]);
}

void AppController::closeLayerPanel()
{
    panelClosed(m_toolbarMenus, kPanels[ToolbarMenus::kLayerPanel]);
}

// The window goes full screen, not the GL view: reparenting the view would take its context, and every
// engine object in it, away.
void AppController::toggleFullScreen()
{
    if (!window)
        return;
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

void AppController::exitFullScreen()
{
    // The full screen test matters, because showNormal would also shrink a maximized window and
    // show a hidden one.
    if (window && window->isFullScreen())
        window->showNormal();
}

void AppController::helpMenu()
{
    // An address the user set goes to the system's handler; otherwise the shipped page, which needs no browser.
    const QString setting = QSettings().value(QStringLiteral("HelpPageAddress")).toString();
    // An address that is invalid, or that the system cannot open, is reported on stderr and falls
    // through to the built-in page, so the menu item still shows some help.
    if (!setting.isEmpty()) {
        const QUrl address(setting);
        if (address.isValid() && QDesktopServices::openUrl(address))
            return;
        std::fprintf(stderr, "Tavrin: cannot open %s\n", address.toString().toLocal8Bit().constData());
    }
    showTutorial();
}

void AppController::showTutorial()
{
    if (!window)
        return;
    // One tutorial window at a time: a second request brings the open one forward. The window
    // deletes itself on close, so this test relies on m_tutorial becoming null then.
    if (m_tutorial) {
        m_tutorial->raise();
        m_tutorial->activateWindow();
        return;
    }
    const QRect main = window->frameGeometry();
    auto* help = new HelpWindow(window);
    help->setAttribute(Qt::WA_DeleteOnClose);
    // Four fifths of the main window, centred over it. A main window of 1000 by 800 at (100, 50)
    // gives 800 by 640 at (200, 130). Multiplying before dividing keeps the integer rounding
    // small.
    help->setGeometry(main.x() + main.width() / 10, main.y() + main.height() / 10, main.width() * 4 / 5,
                      main.height() * 4 / 5);
    m_tutorial = help;
    help->open();
}

void AppController::windowDidResize()
{
    if (!window)
        return;
    // The scene gets the frame, title bar and borders included, in screen coordinates. The child
    // windows below get geometry(), which leaves the decorations out.
    QRect frame = window->frameGeometry();
    if (glView)
        glView->makeCurrent();
    s_sharedApplication.windowDidResize(float(frame.x()), float(frame.y()), float(frame.width()),
                                        float(frame.height()));
    std::printf("windowDidResize\n");
    // Visible child windows are stretched over the main window's area. Dialogs are passed over
    // because they keep a size and place of their own.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible() && !qobject_cast<QMessageBox*>(child) &&
            !qobject_cast<QDialog*>(child))
            child->setGeometry(window->geometry());
    // Overlays inside the GL view are ordinary child widgets and not windows, so the loop above
    // does not reach them.
    if (glView)
        glView->resizeOverlays();
}

void AppController::alertIsApplyTransform()
{
    // One question at a time: a second request while it is open is answered by the open one.
    if (!window || m_pAlertApplyTransform)
        return;
    // The pointer doubles as the mark that a question is open, so it has to become null when the
    // alert goes away or no later question would appear.
    m_pAlertApplyTransform = makeAlert(QStringLiteral("Do you want to apply the transform to the current layer?"),
                                       QStringLiteral("Apply"), QStringLiteral("Don't Apply"));
    m_pAlertApplyTransform->open();
}

void AppController::loadPlugins()
{
    // Created once and kept, so a second load uses the same object and the folder chosen the first
    // time.
    if (!m_availablePlugins)
        m_availablePlugins = std::make_unique<PluginBundles>(
            plugInsFolderOverride().empty() ? PluginBundles::defaultFolder() : plugInsFolderOverride());
    if (glView)
        glView->makeCurrent();
    // The plug-ins lay their overlays on the GL view.
    QWidget* parent = glView;
    // The closure copies the view pointer instead of holding the controller, and hands every
    // loaded record to the application together with the parent for its overlays.
    m_availablePlugins->load([parent](TR_PLUGIN_MODULE* record) { s_sharedApplication.loadPlugin(record, parent); });
}

void AppController::unloadPlugins()
{
    // Nothing was ever loaded, so there is nothing to unload.
    if (!m_availablePlugins)
        return;
    if (glView)
        glView->makeCurrent();
    // The application returns its plug-in records untyped, so they are cast back to the type
    // loadPlugins passed in. The bundles object itself stays, which lets loadPlugins run again.
    m_availablePlugins->unload([](int i) { return static_cast<TR_PLUGIN_MODULE*>(s_sharedApplication.getPluginAtIndex(i)); });
}
