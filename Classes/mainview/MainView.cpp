#include "MainView.h"

#include "DrawView.h"
#include "ImageFiltersBar.h"
#include "PlayView.h"
#include "PointBezierPathPanel.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"
#include "ShellBridge.h"
#include "ToolPanel.h"

#include <stdexcept>
#include <string>

using namespace cocos2d;

namespace {

constexpr float kBarStrip = 50.f;        // the property-bar strip along the top of the window
constexpr float kToolPanelX = 10.f;
constexpr float kToolPanelWidth = 40.f;
constexpr float kToolPanelBase = 460.f;  // its height without plug-ins; each plug-in adds a button row
constexpr float kToolPanelPerPlugin = 50.f;
constexpr float kDelayInit = 0.0001f;

} // namespace

MainView::MainView() = default;

MainView* MainView::create()
{
    MainView* view = new MainView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    return view;
}

bool MainView::init()
{
    if (!CCLayer::init())
        return false;
    CCDirector* director = CCDirector::sharedDirector();
    const CCSize visible = director->getVisibleSize();
    setContentSize(visible);
    m_pDrawView = DrawView::create();
    if (!m_pDrawView)
        return false;
    m_pDrawView->setPosition(director->getVisibleOrigin());
    m_pDrawView->setContentSize(visible);
    m_pDrawView->setTableViewCellSize(CCSize(200.f, 50.f));
    addChild(m_pDrawView, 0);
    scheduleOnce(schedule_selector(MainView::delayInit), kDelayInit);
    return true;
}

void MainView::delayInit(float)
{
    // The shell hands every module to loadPlugin before this returns.
    loadPlugins();
    if (m_pDrawView)
        m_pDrawView->registPlugin();

    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    makeTextBar(visible);
    if (!m_pToolPanel) {
        m_pToolPanel = new ToolPanel();
        m_pToolPanel->setTag(kTagToolPanel);
        // Its layout reads the plug-in count from its parent, so the parent comes before the size.
        m_pToolPanel->setParentLayer(this);
        const float height = kToolPanelBase + kToolPanelPerPlugin * float(getPluginCount());
        m_pToolPanel->setContentSize(CCSize(kToolPanelWidth, height));
        placeToolPanel(visible, true);
        m_pToolPanel->setPanelDelegate(this);
        m_pToolPanel->setParentLayer(this);
    }
    makeFilterAndTextPanels(visible);
    addObservers();
    propertyBarArea();
}

void MainView::placeToolPanel(const CCSize& visible, bool moveArea)
{
    const float height = m_pToolPanel->getContentSize().height;
    const CCPoint at(kToolPanelX, (visible.height - kBarStrip - height) / 2.f);
    if (moveArea)
        m_pToolPanel->setPosition(at);
    else
        m_pToolPanel->setPosition(at.x, at.y);
}

void MainView::propertyBarArea()
{
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    addMouseTrackingArea("PropertyBar", 0.f, visible.height - kBarStrip, visible.width, kBarStrip);
}

void MainView::addObservers()
{
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    auto mine = [&](SEL_CallFuncO selector, const char* name) { center->addObserver(this, selector, name, nullptr); };
    auto forView = [&](SEL_CallFuncO selector, const char* name) {
        if (m_pDrawView)
            center->addObserver(m_pDrawView, selector, name, nullptr);
    };
    auto forObject = [&](CCObject* target, SEL_CallFuncO selector, const char* name) {
        if (target)
            center->addObserver(target, selector, name, nullptr);
    };
    mine(callfuncO_selector(MainView::textBarAppear), "notificationBarTextAppear");
    mine(callfuncO_selector(MainView::imageFiltersBarAppear), "notificationBarImageAppear");
    mine(callfuncO_selector(MainView::onUndo), "notificationUndo");
    mine(callfuncO_selector(MainView::onRedo), "notificationRedo");
    mine(callfuncO_selector(MainView::openImageFiltersNamePanel), "notificationOpenImageFiltersPanel");
    mine(callfuncO_selector(MainView::openPointBezierPathPanel), "notificationTextOpenPointBezierPathPanel");
    forView(callfuncO_selector(DrawView::setLayerTextFont), "notificationTextFontChanged");
    forObject(m_pTextBar, callfuncO_selector(TextBar::setEdgeColor), "notificationTextEdgeColorChanged");
    forObject(m_pTextBar, callfuncO_selector(TextBar::setFontColor), "notificationTextFontColorChanged");
    forView(callfuncO_selector(DrawView::zoom), "notificationZoomValue");
    mine(callfuncO_selector(MainView::openPlayPanel), "notificationPlay");
    mine(callfuncO_selector(MainView::playBarAppear), "notificationBarPlayAppear");
    mine(callfuncO_selector(MainView::playEdit), "notificationPlayEdit");
    mine(callfuncO_selector(MainView::playExit), "notificationPlayExit");
    mine(callfuncO_selector(MainView::openAdvancedFeaturesPanel), "notificationTextOpenAdvancedFeaturesPanel");
    mine(callfuncO_selector(MainView::toolBrushObserved), "notificationToolBrush");
    mine(callfuncO_selector(MainView::setStatePlugin), "notificationStatePlugin");
    mine(callfuncO_selector(MainView::setStateLayerPos), "notificationStateLayerPos");
    mine(callfuncO_selector(MainView::setStateTransform), "notificationStateTransformLayer");
    mine(callfuncO_selector(MainView::setStateDraw), "notificationStateDraw");
    mine(callfuncO_selector(MainView::setStateEraser), "notificationStateEraser");
    mine(callfuncO_selector(MainView::setStateText), "notificationStateText");
    mine(callfuncO_selector(MainView::setStateCanvasZoom), "notificationStateCanvasZoom");
    mine(callfuncO_selector(MainView::setStateLayerZoom), "notificationStateLayerZoom");
    mine(callfuncO_selector(MainView::setStatePickColor), "notificationStatePickColor");
    mine(callfuncO_selector(MainView::setStateImage), "notificationStateImage");
    mine(callfuncO_selector(MainView::setStatePlay), "notificationStateLayerPlay");
    forView(callfuncO_selector(DrawView::pushPressure), "notificationTabletPressure");
    forObject(m_pTextBar, callfuncO_selector(TextBar::setText), "notificationSetTextBarEditbox");
    forObject(m_pTextBar, callfuncO_selector(TextBar::setDrawingFormat), "notificationSetTextBarGeneralDrawingFormat");
    forObject(m_pTextAdvancedFeaturesPanel, callfuncO_selector(TextAdvancedFeaturesPanel::setAdvancedDrawingFormat),
              "notificationSetEdgePanelAdvanceDrawingFormat");
    forObject(m_pPointBezierPathPanel, callfuncO_selector(PointBezierPathPanel::setPathType),
              "notificationSetPointBezierPathPanel");
    mine(callfuncO_selector(MainView::setPopUpPanelDisapper), "notificationPopUpPanelDisappear");
    forObject(m_pImageFiltersBar, callfuncO_selector(ImageFiltersBar::setImageFiltersBar),
              "notificationSetImageFilterBar");
    forObject(m_pImageFiltersBar, callfuncO_selector(ImageFiltersBar::setImageFiltersBarColorBtn),
              "notificationSetImageFilterBarColorBtn");
    forView(callfuncO_selector(DrawView::rightMouseDown), "notificationRightMouseDown");
    forView(callfuncO_selector(DrawView::rightMouseMove), "notificationRightMouseMove");
    forView(callfuncO_selector(DrawView::rightMouseUp), "notificationRightMouseUp");
    forView(callfuncO_selector(DrawView::dragInMousePosition), "notificationDragInMouseUp");
    mine(callfuncO_selector(MainView::scrollWheel), "notificationScrollWheel");
}

MainView::~MainView()
{
    // Nothing may reach the interface once it starts going: every observer goes first.
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    center->removeAllObservers(this);
    if (m_pDrawView)
        center->removeAllObservers(m_pDrawView);
    for (CCObject* tool : std::initializer_list<CCObject*>{m_pTextBar, m_pImageFiltersBar, m_pPointBezierPathPanel,
                                                           m_pTextAdvancedFeaturesPanel})
        if (tool)
            center->removeAllObservers(tool);
    removeAllChildrenWithCleanup(true);
    if (m_pPlayView)
        closePlayView();
    if (m_pDrawView) {
        m_pDrawView->unRegistPlugin();
        m_pDrawView->release();  // the last reference: the document closes here
        m_pDrawView = nullptr;
    }
    if (m_pToolPanel) {
        m_pToolPanel->release();
        m_pToolPanel = nullptr;
    }
    releaseTextAndFilterTools();
    // The shell pairs its plug-in objects with the records through getPluginAtIndex, so the list stays whole.
    unloadPlugins();
    m_plugins.clear();
}

void MainView::windowDidResize(float, float, float, float)
{
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    setContentSize(visible);
    propertyBarArea();
    if (m_pPlayView) {
        m_pPlayView->setPosition(CCPointZero);
        m_pPlayView->setContentSize(visible);
    }
    if (m_pToolPanel)
        placeToolPanel(visible, getChildByTag(kTagToolPanel) == m_pToolPanel);
    placeTextAndFilterTools(visible);
    if (m_pDrawView) {
        m_pDrawView->setContentSize(visible);
        m_pDrawView->resizeWindow();
    }
}

void MainView::loadPlugin(void* module, void* window)
{
    m_plugins.push_back(static_cast<TR_PLUGIN_MODULE*>(module));
    m_pPluginWindow = window;
}

TR_PLUGIN_MODULE* MainView::getPluginAtIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_plugins.size()))
        throw std::out_of_range("plug-in index " + std::to_string(index) + " outside 0.." +
                                std::to_string(static_cast<int>(m_plugins.size()) - 1));
    return m_plugins[static_cast<size_t>(index)];
}
