#include "MainView.h"

using namespace cocos2d;

MainView::MainView() = default;

MainView* MainView::create()
{
    MainView* view = new MainView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    return view;
}

MainView::~MainView()
{
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this);
}

bool MainView::init()
{
    if (!CCLayer::init())
        return false;
    CCDirector* director = CCDirector::sharedDirector();
    setContentSize(director->getVisibleSize());
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    center->addObserver(this, callfuncO_selector(MainView::onUndo), "notificationUndo", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::onRedo), "notificationRedo", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::openPlayPanel), "notificationPlay", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::playBarAppear), "notificationBarPlayAppear", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::setStatePlay), "notificationStateLayerPlay", nullptr);
    center->addObserver(this, callfuncO_selector(MainView::scrollWheel), "notificationScrollWheel", nullptr);
    return true;
}

void MainView::onUndo(CCObject*) {}
void MainView::onRedo(CCObject*) {}
void MainView::openPlayPanel(CCObject*) {}
void MainView::playBarAppear(CCObject*) {}
void MainView::setStatePlay(CCObject*) {}
void MainView::scrollWheel(CCObject*) {}

int MainView::onCopy(unsigned char*, int*, int*)
{
    return -1;
}

int MainView::onPaste(char*)
{
    return -1;
}

void MainView::showToolPanel(bool show) { m_bToolPanelShow = show; }
void MainView::showColorPanel(bool show) { m_bColorPanelShow = show; }
void MainView::showLayerPanel(bool show) { m_bLayerPanelShow = show; }
void MainView::showPropertyPanel(bool show) { m_bPropertyPanelShow = show; }

void MainView::saveImage(unsigned char*, int*, int*, const char**) {}
void MainView::newImage() {}

int MainView::openImage(const char*)
{
    return -1;
}

void MainView::importImage(const char*, bool) {}
void MainView::importBackgroundImage(const char*) {}
void MainView::clearLayer() {}

bool MainView::doesNeedSave() const
{
    return false;
}

void MainView::setNeedSave(bool) {}

const char* MainView::getTempFilePath() const
{
    return nullptr;
}

void MainView::setSaveFilePath(const char* path)
{
    m_saveFilePath = path ? path : "";
}

const char* MainView::getSaveFilePath() const
{
    return m_saveFilePath.c_str();
}

int MainView::saveDocumentCopy(const char*)
{
    return -1;
}

int MainView::canvasZoomLeft() { return 0; }
int MainView::canvasZoomRight() { return 0; }
int MainView::canvasZoomUp() { return 0; }
int MainView::canvasZoomDown() { return 0; }

void MainView::toolBrush() {}
void MainView::toolEraser() {}
void MainView::toolText() {}
void MainView::toolImage() {}
void MainView::toolPlay() {}
void MainView::toolPickColor() {}
void MainView::toolCanvasZoom() {}

void MainView::applyTransform(bool) {}

void MainView::windowDidResize(float, float, float, float)
{
    setContentSize(CCDirector::sharedDirector()->getVisibleSize());
}

int MainView::cancelSelection()
{
    return 0;
}

void MainView::loadPlugin(void* module, void* window)
{
    m_plugins.push_back(module);
    m_pPluginWindow = window;
}

void* MainView::getPluginAtIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_plugins.size()))
        return nullptr;
    return m_plugins[static_cast<size_t>(index)];
}

void MainView::dealKeyDown(unsigned long, unsigned char*) {}
