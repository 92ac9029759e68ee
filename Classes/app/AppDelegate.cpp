/*
 * Starts the cocos2d director with a scene that holds the main view, then carries the shell's
 * commands to that view. Undo, redo and play travel as notifications, which the main view
 * subscribed to in its init; the other commands are direct calls. m_pMainView ties the life cycle
 * together: launch sets it, shutdown clears it, and the calls that test it turn into no-ops or
 * neutral answers outside that span.
 */
#include "AppDelegate.h"

#include "MainView.h"
#include "cocos2d.h"

#include <stdexcept>

using namespace cocos2d;

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // After an explicit shutdown the pointer is null and this returns at once.
    shutdown();
}

bool AppDelegate::applicationDidFinishLaunching()
{
    CCDirector* director = CCDirector::sharedDirector();
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    director->setOpenGLView(view);
    director->setProjection(kCCDirectorProjection2D);
    // The view must be attached to the director before its size is used for the design resolution.
    CCSize frame = view->getFrameSize();
    director->setContentScaleFactor(1.0f);
    // The design size equals the frame size, so the scale is 1 and a design unit is one unit of
    // the frame: a frame 1000 wide gives 1000 / 1000.
    view->setDesignResolutionSize(frame.width, frame.height, kResolutionNoBorder);
    director->setDisplayStats(false);
    // The interval is in seconds per frame, which asks for 30 frames a second.
    director->setAnimationInterval(1.0 / 30.0);

    // create hands over a reference that this object keeps until shutdown; addChild below takes
    // the scene's own.
    m_pMainView = MainView::create();
    CCScene* scene = CCScene::create();
    // If the main view could not be made, the scene still runs, only empty.
    if (m_pMainView)
        scene->addChild(m_pMainView);
    director->runWithScene(scene);
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    CCDirector::sharedDirector()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground()
{
    CCDirector::sharedDirector()->startAnimation();
}

void AppDelegate::windowDidResize(float x, float y, float width, float height)
{
    if (m_pMainView)
        m_pMainView->windowDidResize(x, y, width, height);
}

void AppDelegate::shutdown()
{
    if (!m_pMainView)
        return;
    // The main view may ask for plug-in records while it goes; it stays reachable until its destructor ends.
    MainView* view = m_pMainView;
    // The scene lets go first, so the release below can be the one that destroys the view.
    view->removeFromParent();
    view->release();
    // Cleared only after the destructor has run; from then on a second shutdown does nothing.
    m_pMainView = nullptr;
}

void AppDelegate::undo()
{
    // Posting needs no pointer to the main view, so no null test is needed here or in redo and
    // play.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationUndo");
}

void AppDelegate::redo()
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationRedo");
}

void AppDelegate::play()
{
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    // Delivery is synchronous: the handlers of one name finish before the next name is posted, so
    // the panel is asked for first, then the bar, then the play state.
    center->postNotification("notificationPlay");
    center->postNotification("notificationBarPlayAppear");
    center->postNotification("notificationStateLayerPlay");
}

// The forwarders from here on that use m_pMainView directly have a precondition: launch has made
// the main view and shutdown has not yet run.
int AppDelegate::copy(unsigned char* buffer, int* width, int* height) { return m_pMainView->onCopy(buffer, width, height); }
int AppDelegate::paste(char* path) { return m_pMainView->onPaste(path); }
void AppDelegate::showToolPanel(bool show) { m_pMainView->showToolPanel(show); }
void AppDelegate::showColorPanel(bool show) { m_pMainView->showColorPanel(show); }
void AppDelegate::showLayerPanel(bool show) { m_pMainView->showLayerPanel(show); }
void AppDelegate::showPropertyPanel(bool show) { m_pMainView->showPropertyPanel(show); }
bool AppDelegate::isToolPanelShow() { return m_pMainView->isToolPanelShow(); }
bool AppDelegate::isColorPanelShow() { return m_pMainView->isColorPanelShow(); }
bool AppDelegate::isLayerPanelShow() { return m_pMainView->isLayerPanelShow(); }
bool AppDelegate::isPropertyPanelShow() { return m_pMainView->isPropertyPanelShow(); }
int AppDelegate::saveImage(unsigned char* buffer, int* width, int* height, const char** tempFilePath)
{
    return m_pMainView->saveImage(buffer, width, height, tempFilePath);
}
void AppDelegate::newImage() { m_pMainView->newImage(); }
int AppDelegate::openImage(const char* path) { return m_pMainView->openImage(path); }
void AppDelegate::importImage(const char* path, bool atDropPoint) { m_pMainView->importImage(path, atDropPoint); }
void AppDelegate::importBackgroundImage(const char* path) { m_pMainView->importBackgroundImage(path); }
bool AppDelegate::doesNeedSave() { return m_pMainView->doesNeedSave(); }
void AppDelegate::setNeedSave(bool needSave) { m_pMainView->setNeedSave(needSave); }
const char* AppDelegate::getTempFilePath() { return m_pMainView->getTempFilePath(); }
void AppDelegate::setSaveFilePath(const char* path) { m_pMainView->setSaveFilePath(path); }
const char* AppDelegate::getSaveFilePath() { return m_pMainView->getSaveFilePath(); }
int AppDelegate::saveDocumentCopy(const char* path) { return m_pMainView->saveDocumentCopy(path); }
// This one may be asked at any time; without a main view the count is 0.
int AppDelegate::failedWriteCount() { return m_pMainView ? m_pMainView->failedWriteCount() : 0; }
// The main view's 1 or 0, telling whether a canvas view took the request, is dropped in these
// four.
void AppDelegate::canvasZoomLeft() { m_pMainView->canvasZoomLeft(); }
void AppDelegate::canvasZoomRight() { m_pMainView->canvasZoomRight(); }
void AppDelegate::canvasZoomUp() { m_pMainView->canvasZoomUp(); }
void AppDelegate::canvasZoomDown() { m_pMainView->canvasZoomDown(); }
void AppDelegate::layerZoomLeft() { m_pMainView->layerZoomLeft(); }
void AppDelegate::layerZoomRight() { m_pMainView->layerZoomRight(); }
void AppDelegate::layerZoomUp() { m_pMainView->layerZoomUp(); }
void AppDelegate::layerZoomDown() { m_pMainView->layerZoomDown(); }
void AppDelegate::toolBrush() { m_pMainView->toolBrush(); }
void AppDelegate::toolEraser() { m_pMainView->toolEraser(); }
void AppDelegate::toolText() { m_pMainView->toolText(); }
void AppDelegate::toolImage() { m_pMainView->toolImage(); }
void AppDelegate::toolPlay() { m_pMainView->toolPlay(); }
void AppDelegate::toolPickColor() { m_pMainView->toolPickColor(); }
void AppDelegate::toolCanvasZoom() { m_pMainView->toolCanvasZoom(); }
void AppDelegate::clearLayer() { m_pMainView->clearLayer(); }
void AppDelegate::applyTransform(bool apply) { m_pMainView->applyTransform(apply); }

int AppDelegate::cancelSelection()
{
    // Without a main view the answer is 0, the same value the main view itself gives.
    return m_pMainView ? m_pMainView->cancelSelection() : 0;
}

void AppDelegate::loadPlugin(void* module, void* window)
{
    // A module offered before launch or after shutdown is not recorded and so takes no index.
    if (m_pMainView)
        m_pMainView->loadPlugin(module, window);
}

void* AppDelegate::getPluginAtIndex(int index)
{
    if (!m_pMainView)
        return nullptr;
    // The shell pairs its bundles with the records by index; one whose bundle gave no record gets none.
    try {
        // The index counts loadPlugin calls from 0. The record goes back as an untyped pointer,
        // just as it came in.
        return m_pMainView->getPluginAtIndex(index);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

void AppDelegate::dealKeyDown(unsigned long modifierFlags, unsigned char* characters)
{
    if (m_pMainView)
        m_pMainView->dealKeyDown(modifierFlags, characters);
}

bool ifCanUndo()
{
    // The answer is constant and needs no main view; the same holds for ifCanRedo.
    return false;
}

bool ifCanRedo()
{
    return false;
}
