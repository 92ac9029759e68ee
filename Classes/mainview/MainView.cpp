#include "MainView.h"

#include "AddBrushPanel.h"
#include "BackgroundPanel.h"
#include "BrushesBar.h"
#include "ColorPanel.h"
#include "DrawView.h"
#include "EraserBar.h"
#include "ImageFiltersBar.h"
#include "ImageFiltersNamePanel.h"
#include "LayerPanel.h"
#include "PlayView.h"
#include "PointBezierPathPanel.h"
#include "ShellBridge.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"
#include "ToolPanel.h"

#include <algorithm>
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
const CCSize kColorPanelSize(200.f, 270.f);
const CCSize kLayerPanelSize(200.f, 320.f);
const CCSize kLayerRowSize(200.f, 50.f);
const CCSize kBackgroundPanelSize(475.f, 400.f);
const CCSize kBarSize(2048.f, 50.f);
constexpr int kBarZ = 1;
// The two docked panels' heights and the bar strip: what the three gaps of the right edge share.
constexpr float kDockedPanelsHeight = 640.f;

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

    // The layout table's rows, in its order: brush bar, layer-position bar, transform bar, text bar, tool panel,
    // colour panel, layer panel, background panel, zoom bar, eraser bar, image filter bar, playback bar, text
    // effects panel, text path panel, filter list panel.
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    makeBrushBar(visible);
    makeTextBar(visible);
    makeToolPanel(visible);
    makeColorPanel(visible);
    makeLayerPanel(visible);
    makeBackgroundPanel(visible);
    makeEraserBar(visible);
    makeImageFiltersBar(visible);
    makeTextEffectsPanel(visible);
    makeTextPathPanel(visible);
    makeFilterListPanel(visible);

    addObservers();
    propertyBarArea();
}

void MainView::adoptPanel(CIPanel* panel, int tag, const char* title, bool shown)
{
    panel->setTag(tag);
    panel->setPanelDelegate(this);
    if (title)
        panel->setTitle(title);
    panel->setParentLayer(this);
    if (!shown)
        panel->enable(false);
}

void MainView::makeBrushBar(const CCSize& visible)
{
    if (m_pBrushBar)
        return;
    m_pBrushBar = new BrushesBar();
    m_pBrushBar->setTag(kTagBrushBar);
    m_pBrushBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    m_pBrushBar->setContentSize(kBarSize);
    addChild(m_pBrushBar, kBarZ);
    m_pBrushBar->setBrushDelegate(m_pDrawView);
    applyCurrentBrush();
}

void MainView::makeEraserBar(const CCSize& visible)
{
    if (m_pEraserBar)
        return;
    m_pEraserBar = new EraserBar();
    m_pEraserBar->setTag(kTagEraserBar);
    m_pEraserBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    m_pEraserBar->setContentSize(kBarSize);
    m_pEraserBar->setBrushDelegate(m_pDrawView);
}

void MainView::makeToolPanel(const CCSize& visible)
{
    if (m_pToolPanel)
        return;
    m_pToolPanel = new ToolPanel();
    m_pToolPanel->setTag(kTagToolPanel);
    // Its layout reads the plug-in count from its parent, so the parent comes before the size.
    m_pToolPanel->setParentLayer(this);
    const float height = kToolPanelBase + kToolPanelPerPlugin * float(getPluginCount());
    m_pToolPanel->setContentSize(CCSize(kToolPanelWidth, height));
    m_pToolPanel->setPosition(panelPosition(kTagToolPanel, visible));
    m_pToolPanel->setPanelDelegate(this);
    m_pToolPanel->setParentLayer(this);
}

void MainView::makeColorPanel(const CCSize& visible)
{
    if (m_pColorPanel)
        return;
    m_pColorPanel = new ColorPanel();
    m_pColorPanel->setContentSize(kColorPanelSize);
    m_pColorPanel->setPosition(panelPosition(kTagColorPanel, visible));
    adoptPanel(m_pColorPanel, kTagColorPanel, "Color", true);
}

void MainView::makeLayerPanel(const CCSize& visible)
{
    if (m_pLayerPanel)
        return;
    m_pLayerPanel = new LayerPanel(kLayerPanelSize, kLayerRowSize, m_pDrawView);
    m_pLayerPanel->setPosition(panelPosition(kTagLayerPanel, visible));
    adoptPanel(m_pLayerPanel, kTagLayerPanel, "Layer", true);
    m_wheelPanels[kWheelLayerPanel] = m_pLayerPanel;
    // The shell may have opened a document before this frame; its background was announced to nobody.
    if (m_pDrawView)
        m_pLayerPanel->setBackgroundCell(CCString::create(m_pDrawView->getBackgroundName()));
}

void MainView::makeBackgroundPanel(const CCSize& visible)
{
    if (m_pBackgroundPanel)
        return;
    m_pBackgroundPanel = new BackgroundPanel();
    m_pBackgroundPanel->setView(m_pDrawView);
    m_pBackgroundPanel->setContentSize(kBackgroundPanelSize);
    m_pBackgroundPanel->setAnchorPoint(CCPointZero);
    m_pBackgroundPanel->setPosition(panelPosition(kTagBackgroundPanel, visible));
    adoptPanel(m_pBackgroundPanel, kTagBackgroundPanel, "Background", false);
}

CCPoint MainView::panelPosition(int tag, const CCSize& visible) const
{
    const float W = visible.width, H = visible.height;
    // The gaps below the layer panel, between the two docked panels and under the bar strip; none in a window
    // too low for them, so no panel leaves it.
    const float t = std::max(0.f, (H - kDockedPanelsHeight) / 3.f);
    switch (tag) {
    case kTagToolPanel: {
        const float h = m_pToolPanel ? m_pToolPanel->getContentSize().height : 0.f;
        return CCPoint(kToolPanelX, (H - kBarStrip - h) / 2.f);
    }
    case kTagColorPanel:
        return CCPoint(W - kColorPanelSize.width, 2.f * t + kLayerPanelSize.height);
    case kTagLayerPanel:
        return CCPoint(W - kLayerPanelSize.width, t);
    case kTagBackgroundPanel:
        return CCPoint(W / 2.f - 237.f, H / 2.f - 200.f);
    case kTagTextEffectsPanel:
        return CCPoint(W / 2.f - 123.f, H - 260.f);
    case kTagTextPathPanel:
        return CCPoint(W / 2.f - 225.f, H - 340.f);
    case kTagFilterListPanel:
        return CCPoint(filterBoxX(), H - 600.f);
    default:
        return CCPointZero;
    }
}

void MainView::placePanel(CIPanel* panel, const CCSize& visible)
{
    if (!panel)
        return;
    const CCPoint at = panelPosition(panel->getTag(), visible);
    if (panel->getParent() == this)
        panel->setPosition(at);
    else
        panel->setPosition(at.x, at.y);
}

void MainView::propertyBarArea()
{
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    addMouseTrackingArea("PropertyBar", 0.f, visible.height - kBarStrip, visible.width, kBarStrip);
}

void MainView::observe(CCObject* target, SEL_CallFuncO selector, const char* name)
{
    if (!target)
        return;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(target, selector, name, nullptr);
    m_observers.emplace_back(target, name);
}

void MainView::addObservers()
{
    // In the bus's order; each name joins at its place when its object exists.
    auto mine = [this](SEL_CallFuncO selector, const char* name) { observe(this, selector, name); };
    mine(callfuncO_selector(MainView::colorPickerValueChanged), "notificationColorPickerValueChanged");
    mine(callfuncO_selector(MainView::openBgImagPanel), "notificationBackgroundPanelOpen");
    if (m_pBrushBar)
        mine(callfuncO_selector(MainView::openAddBrushPanel), "notificationActiveAddBrushPanel");
    if (m_pTextBar)
        mine(callfuncO_selector(MainView::textBarAppear), "notificationBarTextAppear");
    if (m_pImageFiltersBar)
        mine(callfuncO_selector(MainView::imageFiltersBarAppear), "notificationBarImageAppear");
    // "notificationBarLayerPosAppear", "notificationBarTransformAppear": the bars' handlers.
    if (m_pBrushBar)
        mine(callfuncO_selector(MainView::brushBarAppear), "notificationBarBrushAppear");
    // "notificationBarZoomAppear": the zoom bar.
    mine(callfuncO_selector(MainView::onUndo), "notificationUndo");
    mine(callfuncO_selector(MainView::onRedo), "notificationRedo");
    if (m_pEraserBar)
        mine(callfuncO_selector(MainView::eraserBarAppear), "notificationBarEraserAppear");
    if (m_pImageFiltersNamePanel)
        mine(callfuncO_selector(MainView::openImageFiltersNamePanel), "notificationOpenImageFiltersPanel");
    if (m_pPointBezierPathPanel)
        mine(callfuncO_selector(MainView::openPointBezierPathPanel), "notificationTextOpenPointBezierPathPanel");
    observe(m_pDrawView, callfuncO_selector(DrawView::setLayerTextFont), "notificationTextFontChanged");
    observe(m_pTextBar, callfuncO_selector(TextBar::setEdgeColor), "notificationTextEdgeColorChanged");
    observe(m_pTextBar, callfuncO_selector(TextBar::setFontColor), "notificationTextFontColorChanged");
    observe(m_pDrawView, callfuncO_selector(DrawView::zoom), "notificationZoomValue");
    mine(callfuncO_selector(MainView::openPlayPanel), "notificationPlay");
    mine(callfuncO_selector(MainView::playBarAppear), "notificationBarPlayAppear");
    mine(callfuncO_selector(MainView::playEdit), "notificationPlayEdit");
    mine(callfuncO_selector(MainView::playExit), "notificationPlayExit");
    if (m_pTextAdvancedFeaturesPanel)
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
    // "notificationSetTextBarFont" is posted by nothing and left out: a post would record a colour.
    observe(m_pDrawView, callfuncO_selector(DrawView::pushPressure), "notificationTabletPressure");
    observe(m_pTextBar, callfuncO_selector(TextBar::setText), "notificationSetTextBarEditbox");
    observe(m_pTextBar, callfuncO_selector(TextBar::setDrawingFormat), "notificationSetTextBarGeneralDrawingFormat");
    observe(m_pTextAdvancedFeaturesPanel, callfuncO_selector(TextAdvancedFeaturesPanel::setAdvancedDrawingFormat),
            "notificationSetEdgePanelAdvanceDrawingFormat");
    // "notificationLayerPosSetLayerAlpha": the layer-position bar.
    observe(m_pPointBezierPathPanel, callfuncO_selector(PointBezierPathPanel::setPathType),
            "notificationSetPointBezierPathPanel");
    mine(callfuncO_selector(MainView::setPopUpPanelDisapper), "notificationPopUpPanelDisappear");
    observe(m_pLayerPanel, callfuncO_selector(LayerPanel::setBackgroundCell), "notificationSetBackgroundCell");
    observe(m_pLayerPanel, callfuncO_selector(LayerPanel::updateCell), "notificationTableViewReloadCell");
    observe(m_pImageFiltersBar, callfuncO_selector(ImageFiltersBar::setImageFiltersBar),
            "notificationSetImageFilterBar");
    observe(m_pImageFiltersBar, callfuncO_selector(ImageFiltersBar::setImageFiltersBarColorBtn),
            "notificationSetImageFilterBarColorBtn");
    mine(callfuncO_selector(MainView::donePanelObserved), "notificationBackgroundPanelDone");
    observe(m_pDrawView, callfuncO_selector(DrawView::rightMouseDown), "notificationRightMouseDown");
    observe(m_pDrawView, callfuncO_selector(DrawView::rightMouseMove), "notificationRightMouseMove");
    observe(m_pDrawView, callfuncO_selector(DrawView::rightMouseUp), "notificationRightMouseUp");
    observe(m_pDrawView, callfuncO_selector(DrawView::dragInMousePosition), "notificationDragInMouseUp");
    mine(callfuncO_selector(MainView::scrollWheel), "notificationScrollWheel");
    // "notificationSetZoomBar", "notificationSetTransformBar": the zoom and transform bars.
}

MainView::~MainView()
{
    // Nothing may reach the interface once it starts going: every observer goes first, for every object.
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    for (const auto& [target, name] : m_observers)
        center->removeObserver(target, name.c_str());
    m_observers.clear();
    removeAllChildrenWithCleanup(true);
    if (m_pPlayView)
        closePlayView();
    if (m_pDrawView) {
        m_pDrawView->unRegistPlugin();
        m_pDrawView->release();  // the last reference: the document closes here
        m_pDrawView = nullptr;
    }
    // The bars and panels after the canvas view, each once.
    auto drop = [](auto*& object) {
        if (object)
            object->release();
        object = nullptr;
    };
    drop(m_pBrushBar);
    drop(m_pToolPanel);
    drop(m_pColorPanel);
    drop(m_pLayerPanel);
    drop(m_pImageFiltersBar);
    drop(m_pBackgroundPanel);
    drop(m_pEraserBar);
    drop(m_pAddBrushPanel);  // only when it was made
    drop(m_pTextBar);
    drop(m_pPointBezierPathPanel);
    drop(m_pImageFiltersNamePanel);
    drop(m_pTextAdvancedFeaturesPanel);
    m_wheelPanels.clear();
    // The shell pairs its plug-in objects with the records through getPluginAtIndex, so the list stays whole.
    unloadPlugins();
    m_plugins.clear();
}

void MainView::windowDidResize(float, float, float, float)
{
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    setContentSize(visible);
    propertyBarArea();
    // The bars in the layout's order: layer-position, brush, transform, text, zoom, eraser, image filter, playback.
    const CCPoint barAt(0.f, visible.height - kBarStrip);
    if (m_pBrushBar)
        m_pBrushBar->setPosition(barAt);
    if (m_pEraserBar)
        m_pEraserBar->setPosition(barAt);
    if (m_pPlayView) {
        m_pPlayView->setPosition(CCPointZero);
        m_pPlayView->setContentSize(visible);
    }
    placeTextAndFilterBars(visible);
    // The panels in the layout's order; sizes stay.
    placePanel(m_pColorPanel, visible);
    placePanel(m_pLayerPanel, visible);
    placePanel(m_pToolPanel, visible);
    placePanel(m_pPointBezierPathPanel, visible);
    placePanel(m_pTextAdvancedFeaturesPanel, visible);
    placePanel(m_pImageFiltersNamePanel, visible);
    placePanel(m_pBackgroundPanel, visible);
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
