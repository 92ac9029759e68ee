/*
 * Builds the root layer around one canvas view and passes document, zoom and resize requests on to
 * it. init creates the canvas view, adds it as a child and subscribes both objects to the
 * notification centre, so senders reach them by name and need no pointer. The destructor first
 * drops the subscriptions, then the canvas view, then the plug-in records. loadPlugin fills the
 * plug-in list, which is read back by index through the DrawViewParent interface.
 */
#include "MainView.h"

#include "DrawView.h"
#include "ShellBridge.h"
#include "TextCaret.h"

using namespace cocos2d;

MainView::MainView() = default;

MainView* MainView::create()
{
    // The new object starts with one reference that belongs to the caller; adding it to a scene
    // takes a second one.
    MainView* view = new MainView();
    if (!view->init()) {
        // Releasing here runs the destructor, which copes with an init that stopped before the
        // canvas view existed.
        view->release();
        return nullptr;
    }
    return view;
}

MainView::~MainView()
{
    // The notification centre does not retain its observers, so one left behind would be called on
    // a destroyed object.
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this);
    if (m_pDrawView) {
        // init made these registrations on the canvas view's behalf, so they are undone here as
        // well.
        CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(m_pDrawView);
        // Runs while the canvas view is still a child of this layer and m_plugins is still filled.
        m_pDrawView->unRegistPlugin();
        // This gives up only the parent's reference; the one held through m_pDrawView keeps the
        // object valid for the next line.
        m_pDrawView->removeFromParentAndCleanup(true);
        m_pDrawView->release();  // the last reference: the document closes here
        // From here on, a call that comes back into this layer takes the branch for a missing
        // canvas view.
        m_pDrawView = nullptr;
    }
    // The shell reads the module records back while the list is still whole.
    unloadPlugins();
    m_plugins.clear();
}

bool MainView::init()
{
    if (!CCLayer::init())
        return false;
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    setContentSize(visible);
    m_pDrawView = DrawView::create();
    // Failing here makes create release the layer and return null.
    if (!m_pDrawView)
        return false;
    m_pDrawView->setContentSize(visible);
    addChild(m_pDrawView, 0);
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    // The null last argument sets no filter on the sender: a post under this name is delivered
    // whatever object it carries.
    center->addObserver(this, callfuncO_selector(MainView::onUndo), "notificationUndo", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::onRedo), "notificationRedo", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::openPlayPanel), "notificationPlay", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::playBarAppear), "notificationBarPlayAppear", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::setStatePlay), "notificationStateLayerPlay", nullptr);
    // The canvas view's input arrives through registrations the root makes for it.
    center->addObserver(m_pDrawView, callfuncO_selector(DrawView::pushPressure), "notificationTabletPressure", nullptr);
    center->addObserver(m_pDrawView, callfuncO_selector(DrawView::rightMouseDown), "notificationRightMouseDown",
                        nullptr);
    center->addObserver(m_pDrawView, callfuncO_selector(DrawView::rightMouseMove), "notificationRightMouseMove",
                        nullptr);
    center->addObserver(m_pDrawView, callfuncO_selector(DrawView::rightMouseUp), "notificationRightMouseUp", nullptr);
    center->addObserver(m_pDrawView, callfuncO_selector(DrawView::dragInMousePosition), "notificationDragInMouseUp",
                        nullptr);
    center->addObserver(this, callfuncO_selector(MainView::scrollWheel), "notificationScrollWheel", nullptr);
    return true;
}

// Undo, redo, playback and the wheel's panel scrolling and zoom belong to the bars and panels still to come.
void MainView::onUndo(CCObject*) {}
void MainView::onRedo(CCObject*) {}
void MainView::openPlayPanel(CCObject*) {}
void MainView::playBarAppear(CCObject*) {}
void MainView::setStatePlay(CCObject*) {}
void MainView::scrollWheel(CCObject*) {}

int MainView::onCopy(unsigned char*, int*, int*)
{
    // The buffer and both sizes are left untouched, so the caller must look at the result first.
    return -1;
}

int MainView::onPaste(char*)
{
    return -1;
}

// These four only store a flag; the matching isToolPanelShow and its siblings read it back, and
// all start as true.
void MainView::showToolPanel(bool show) { m_bToolPanelShow = show; }
void MainView::showColorPanel(bool show) { m_bColorPanelShow = show; }
void MainView::showLayerPanel(bool show) { m_bLayerPanelShow = show; }
void MainView::showPropertyPanel(bool show) { m_bPropertyPanelShow = show; }

int MainView::saveImage(unsigned char* buffer, int* width, int* height, const char** tempFilePath)
{
    return m_pDrawView ? m_pDrawView->saveImage(buffer, width, height, tempFilePath) : -1;
}

void MainView::newImage()
{
    if (!m_pDrawView)
        return;
    m_pDrawView->newImage();
    toolBrush();
}

int MainView::openImage(const char* path)
{
    if (!m_pDrawView)
        return -1;
    // The need-save flag and the save path are reset only on 0, and after the open, so they
    // describe the new document. On failure both stay with the document that is still open.
    const int result = m_pDrawView->openImage(path);
    if (result == 0) {
        m_pDrawView->setNeedSave(false);
        m_pDrawView->setSaveFilePath("");
    }
    // Runs after success and failure alike; only a missing canvas view skips it.
    toolBrush();
    return result;
}

void MainView::importImage(const char*, bool) {}
void MainView::importBackgroundImage(const char*) {}
void MainView::clearLayer() {}

bool MainView::doesNeedSave() const
{
    return m_pDrawView && m_pDrawView->doesNeedSave();
}

void MainView::setNeedSave(bool needSave)
{
    if (m_pDrawView)
        m_pDrawView->setNeedSave(needSave);
}

const char* MainView::getTempFilePath() const
{
    return m_pDrawView ? m_pDrawView->getTempFilePath() : nullptr;
}

void MainView::setSaveFilePath(const char* path)
{
    if (m_pDrawView)
        m_pDrawView->setSaveFilePath(path);
}

const char* MainView::getSaveFilePath() const
{
    return m_pDrawView ? m_pDrawView->getSaveFilePath() : nullptr;
}

int MainView::saveDocumentCopy(const char* path)
{
    return m_pDrawView ? m_pDrawView->saveDocumentCopy(path) : -1;
}

int MainView::canvasZoomLeft()
{
    if (!m_pDrawView)
        return 0;
    // In the four zoom calls, 1 says that the request reached the canvas view, not that the zoom
    // changed.
    m_pDrawView->canvasZoomLeft();
    return 1;
}

int MainView::canvasZoomRight()
{
    if (!m_pDrawView)
        return 0;
    m_pDrawView->canvasZoomRight();
    return 1;
}

int MainView::canvasZoomUp()
{
    if (!m_pDrawView)
        return 0;
    m_pDrawView->canvasZoomUp();
    return 1;
}

int MainView::canvasZoomDown()
{
    if (!m_pDrawView)
        return 0;
    m_pDrawView->canvasZoomDown();
    return 1;
}

// The tool panel takes these; without it nothing happens.
void MainView::toolBrush() {}
void MainView::toolEraser() {}
void MainView::toolText() {}
void MainView::toolImage() {}
void MainView::toolPlay() {}
void MainView::toolPickColor() {}
void MainView::toolCanvasZoom() {}
void MainView::setColor(int, int, int) {}

void MainView::addFocusOnCanvas(CCPoint point)
{
    // The caret is looked up through the node passed in, so this layer keeps no pointer to it that
    // could go stale.
    TextCaret::place(this, point);
}

void MainView::removeFocusOnCanvas()
{
    TextCaret::remove(this);
}

bool MainView::getFocusOnCanvas(CCPoint* point)
{
    CCSprite* caret = TextCaret::find(this);
    // A null point turns the call into a plain test for the caret; without a caret, point keeps
    // its old value.
    if (caret && point)
        *point = caret->getPosition();
    return caret != nullptr;
}

void MainView::applyTransform(bool) {}

void MainView::windowDidResize(float, float, float, float)
{
    // The arguments are ignored and the size comes from the director. Both content sizes are set
    // before resizeWindow, so it runs with the new ones in place.
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    setContentSize(visible);
    if (m_pDrawView) {
        m_pDrawView->setContentSize(visible);
        m_pDrawView->resizeWindow();
    }
}

int MainView::cancelSelection()
{
    return 0;
}

void MainView::loadPlugin(void* module, void* window)
{
    // The pointer is stored unchecked: a null module takes an index too, which keeps later modules
    // in step with the order of the calls.
    m_plugins.push_back(static_cast<TR_PLUGIN_MODULE*>(module));
    m_pPluginWindow = window;
}

TR_PLUGIN_MODULE* MainView::getPluginAtIndex(int index)
{
    // The sign is tested before the cast to size_t, where -1 would become a huge index. With two
    // modules, 0 and 1 give records, while -1 and 2 give null.
    if (index < 0 || index >= static_cast<int>(m_plugins.size()))
        return nullptr;
    return m_plugins[static_cast<size_t>(index)];
}

void MainView::dealKeyDown(unsigned long, unsigned char*) {}
