/*
 * Builds the main window's scene, keeps it laid out and takes it down again. The work starts in
 * two steps: init makes the canvas view alone, and a one-shot timer then loads the plug-ins, makes
 * the bars and panels and subscribes them to the notification centre, through which most later
 * requests arrive. Members hold their own reference to the bars and panels, so a bar can leave the
 * scene and come back as the same object. Creation and resizing take panel positions from one
 * function, and the destructor undoes everything in a fixed order, observers first.
 */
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
#include "LayerPosBar.h"
#include "PlayBar.h"
#include "PlayView.h"
#include "PointBezierPathPanel.h"
#include "ShellBridge.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"
#include "ToolPanel.h"
#include "TransformBar.h"
#include "ZoomBar.h"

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
// This height, the layer panel's and the bar strip add up to kDockedPanelsHeight (270 + 320 + 50 =
// 640), so a change to one of them has to be carried over there.
const CCSize kColorPanelSize(200.f, 270.f);
const CCSize kLayerPanelSize(200.f, 320.f);
const CCSize kLayerRowSize(200.f, 50.f);
const CCSize kBackgroundPanelSize(475.f, 400.f);
const CCSize kBarSize(2048.f, 50.f);  // wider than any window, so the strip is always covered
// Above the canvas view, which is added at z-order 0.
constexpr int kBarZ = 1;
// The two docked panels' heights and the bar strip: what the three gaps of the right edge share.
constexpr float kDockedPanelsHeight = 640.f;

// One registration on the bus: a null target registers nothing.
struct Observation {
    CCObject* target;
    SEL_CallFuncO selector;
    const char* name;
};

} // namespace

MainView::MainView() = default;

MainView* MainView::create()
{
    // The view is not autoreleased: the caller owns the reference that new gives. When init fails,
    // release runs the destructor on a view without bars and panels, which is why the destructor
    // tests its pointers before using them.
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
    // The same size as a row of the layer panel, kLayerRowSize.
    m_pDrawView->setTableViewCellSize(CCSize(200.f, 50.f));
    addChild(m_pDrawView, 0);
    // The rest is built from the scheduler, after init has returned. Until then the bars and
    // panels do not exist and none of the notifications in addObservers is subscribed, so code
    // that can run this early has to allow for null members.
    scheduleOnce(schedule_selector(MainView::delayInit), kDelayInit);
    return true;
}

void MainView::delayInit(float)
{
    // The shell hands every module to loadPlugin before this returns.
    loadPlugins();
    // Comes after loadPlugins, when the module list is complete.
    if (m_pDrawView)
        m_pDrawView->registPlugin();

    // The layout table's rows, in its order: brush bar, layer-position bar, transform bar, text bar, tool panel,
    // colour panel, layer panel, background panel, zoom bar, eraser bar, image filter bar, playback bar, text
    // effects panel, text path panel, filter list panel.
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    // The visible size is read once and passed to each of these calls, so they all lay out for the
    // same window. The tool panel must come after loadPlugins, since its height depends on the
    // number of plug-ins.
    makeBrushBar(visible);
    makeLayerPosBar(visible);
    makeTransformBar(visible);
    makeTextBar(visible);
    makeToolPanel(visible);
    makeColorPanel(visible);
    makeLayerPanel(visible);
    makeBackgroundPanel(visible);
    makeZoomBar(visible);
    makeEraserBar(visible);
    makeImageFiltersBar(visible);
    makePlayBar(visible);
    makeTextEffectsPanel(visible);
    makeTextPathPanel(visible);
    makeFilterListPanel(visible);

    // Has to follow the make calls: a row of the table whose object is still null is skipped, and
    // that object would then never hear its notification through it.
    addObservers();
    propertyBarArea();
}

// Common set-up of a panel whose size and position are already set. A null title leaves the
// panel's title as it is. A panel that starts hidden gets the same set-up and is disabled only at
// the end.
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

// Puts a bar into the strip along the top. The scene's y grows upwards, so in a window 800 high
// the bar's y is 750. With resize, the playback bar becomes as wide as the window and any other
// bar gets the fixed 2048, which is why the others need no new size when the window changes.
void MainView::placeBar(CCNode* bar, const CCSize& visible, bool resize)
{
    if (!bar)
        return;
    bar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    if (resize)
        bar->setContentSize(CCSize(bar == m_pPlayBar ? visible.width : kBarSize.width, kBarStrip));
}

void MainView::makeLayerPosBar(const CCSize& visible)
{
    // A second call keeps the existing bar; the other make methods start with the same test.
    // Without it the pointer to the first bar would be overwritten and its reference lost.
    if (m_pLayerPosBar)
        return;
    // Made but not added to the scene. The reference from new belongs to the member and keeps the
    // bar alive while it has no parent, until the destructor releases it.
    m_pLayerPosBar = new LayerPosBar();
    m_pLayerPosBar->setTag(kTagLayerPosBar);
    placeBar(m_pLayerPosBar, visible, true);
    m_pLayerPosBar->SetView(m_pDrawView);
}

void MainView::makeTransformBar(const CCSize& visible)
{
    if (m_pTransformBar)
        return;
    m_pTransformBar = new TransformBar();
    m_pTransformBar->setTag(kTagTransformBar);
    placeBar(m_pTransformBar, visible, true);
    m_pTransformBar->SetView(m_pDrawView);
    // Attached once, hidden and detached: its edit box's field learns it is not shown.
    addChild(m_pTransformBar, kBarZ);
    // Hidden as well as detached, so adding it back does not by itself make it visible.
    m_pTransformBar->setVisible(false);
    // False skips the cleanup, so the bar's actions and timers are not stopped for good. Removal
    // gives up only the scene's reference; the member's own keeps the bar alive.
    removeChildByTag(kTagTransformBar, false);
}

void MainView::makeZoomBar(const CCSize& visible)
{
    if (m_pZoomBar)
        return;
    m_pZoomBar = new ZoomBar();
    m_pZoomBar->setTag(kTagZoomBar);
    placeBar(m_pZoomBar, visible, true);
}

void MainView::makePlayBar(const CCSize& visible)
{
    if (m_pPlayBar)
        return;
    m_pPlayBar = new PlayBar();
    m_pPlayBar->setTag(kTagPlayBar);
    // The member has to be assigned before this call: placeBar recognises the playback bar by
    // comparing with m_pPlayBar, and only then gives it the window's width.
    placeBar(m_pPlayBar, visible, true);
}

void MainView::makeBrushBar(const CCSize& visible)
{
    if (m_pBrushBar)
        return;
    m_pBrushBar = new BrushesBar();
    m_pBrushBar->setTag(kTagBrushBar);
    m_pBrushBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    m_pBrushBar->setContentSize(kBarSize);
    // Unlike the other bars made here, this one goes into the scene at once and stays, so the
    // strip has a bar from the start.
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
    // Shares the canvas view as brush delegate with the brush bar, but stays out of the scene for
    // now.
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
    // Each plug-in adds one row: two plug-ins give 460 + 2 * 50 = 560.
    const float height = kToolPanelBase + kToolPanelPerPlugin * float(getPluginCount());
    m_pToolPanel->setContentSize(CCSize(kToolPanelWidth, height));
    // Must follow setContentSize, because panelPosition reads the height back from m_pToolPanel to
    // centre the panel. Placed earlier, it would be centred for the wrong height.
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
    // The entry takes no reference of its own; m_pLayerPanel keeps the panel alive, and the
    // destructor empties the map along with the panels.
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
    // With a zero anchor the position below is the panel's lower-left corner, which the offsets in
    // panelPosition count on.
    m_pBackgroundPanel->setAnchorPoint(CCPointZero);
    m_pBackgroundPanel->setPosition(panelPosition(kTagBackgroundPanel, visible));
    // Starts disabled; notificationBackgroundPanelOpen is the request to open it.
    adoptPanel(m_pBackgroundPanel, kTagBackgroundPanel, "Background", false);
}

// The one source of panel positions, for creation and for resizing alike, so a panel placed after
// a resize lands where a new one would in the same window. Points are measured from the window's
// lower-left corner, and an unlisted tag gives the origin.
CCPoint MainView::panelPosition(int tag, const CCSize& visible) const
{
    const float W = visible.width, H = visible.height;
    // The gaps below the layer panel, between the two docked panels and under the bar strip; none in a window
    // too low for them, so no panel leaves it.
    const float t = std::max(0.f, (H - kDockedPanelsHeight) / 3.f);
    switch (tag) {
    case kTagToolPanel: {
        // Centred in the space below the bar strip: a panel 460 high in a window 800 high starts
        // at (800 - 50 - 460) / 2 = 145. The height is read from the panel because it varies with
        // the plug-ins.
        const float h = m_pToolPanel ? m_pToolPanel->getContentSize().height : 0.f;
        return CCPoint(kToolPanelX, (H - kBarStrip - h) / 2.f);
    }
    // In a window 800 high, t is 160 / 3, about 53.3. The layer panel then spans 53.3 to 373.3 and
    // the colour panel 426.7 to 696.7, which leaves the third gap below the strip at 750. At a
    // height of 640 or less t is 0 and the two panels touch at 320.
    case kTagColorPanel:
        return CCPoint(W - kColorPanelSize.width, 2.f * t + kLayerPanelSize.height);
    case kTagLayerPanel:
        return CCPoint(W - kLayerPanelSize.width, t);
    case kTagBackgroundPanel:
        // Half of kBackgroundPanelSize, 475 x 400, with the width's half cut to 237. The numbers
        // are written out here, so they do not follow a change of that constant.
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

// The tag selects the position, so a panel needs its tag before it can be placed here. Null is
// skipped, so a resize that comes before the panels are made has nothing to move.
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
    // Sent at the end of delayInit and again at each resize, under the same key, because the
    // strip's y and width follow the window.
    addMouseTrackingArea("PropertyBar", 0.f, visible.height - kBarStrip, visible.width, kBarStrip);
}

// Subscribes and also records the target with the name, the pair that removeObserver needs later.
// An observer added past this method would not be in the destructor's list. The null last argument
// means that the notification is not filtered by the object it carries.
void MainView::observe(CCObject* target, SEL_CallFuncO selector, const char* name)
{
    if (!target)
        return;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(target, selector, name, nullptr);
    m_observers.emplace_back(target, name);
}

void MainView::addObservers()
{
    CCObject* const me = this;
    // The view's own handler for a name that needs the object it opens or shows.
    auto withOwn = [this](const CCObject* needed) -> CCObject* { return needed ? this : nullptr; };
    // The member pointers are read while this table is built, so an object made later is not
    // picked up. A row calls either this view's handler, guarded by withOwn where a certain bar or
    // panel must exist, or a method of the canvas view, a bar or a panel directly, in which case a
    // null pointer drops the row.
    const Observation observations[] = {
        // In the bus's order; each name joins at its place when its object exists.
        {me, callfuncO_selector(MainView::colorPickerValueChanged), "notificationColorPickerValueChanged"},
        {me, callfuncO_selector(MainView::openBgImagPanel), "notificationBackgroundPanelOpen"},
        {withOwn(m_pBrushBar), callfuncO_selector(MainView::openAddBrushPanel), "notificationActiveAddBrushPanel"},
        {withOwn(m_pTextBar), callfuncO_selector(MainView::textBarAppear), "notificationBarTextAppear"},
        {withOwn(m_pImageFiltersBar), callfuncO_selector(MainView::imageFiltersBarAppear),
         "notificationBarImageAppear"},
        {me, callfuncO_selector(MainView::appearLayerPosBar), "notificationBarLayerPosAppear"},
        {me, callfuncO_selector(MainView::transformBarAppear), "notificationBarTransformAppear"},
        {withOwn(m_pBrushBar), callfuncO_selector(MainView::brushBarAppear), "notificationBarBrushAppear"},
        {me, callfuncO_selector(MainView::zoomBarAppear), "notificationBarZoomAppear"},
        {me, callfuncO_selector(MainView::onUndo), "notificationUndo"},
        {me, callfuncO_selector(MainView::onRedo), "notificationRedo"},
        {withOwn(m_pEraserBar), callfuncO_selector(MainView::eraserBarAppear), "notificationBarEraserAppear"},
        {withOwn(m_pImageFiltersNamePanel), callfuncO_selector(MainView::openImageFiltersNamePanel),
         "notificationOpenImageFiltersPanel"},
        {withOwn(m_pPointBezierPathPanel), callfuncO_selector(MainView::openPointBezierPathPanel),
         "notificationTextOpenPointBezierPathPanel"},
        {m_pDrawView, callfuncO_selector(DrawView::setLayerTextFont), "notificationTextFontChanged"},
        {m_pTextBar, callfuncO_selector(TextBar::setEdgeColor), "notificationTextEdgeColorChanged"},
        {m_pTextBar, callfuncO_selector(TextBar::setFontColor), "notificationTextFontColorChanged"},
        {m_pDrawView, callfuncO_selector(DrawView::zoom), "notificationZoomValue"},
        {me, callfuncO_selector(MainView::openPlayPanel), "notificationPlay"},
        {me, callfuncO_selector(MainView::playBarAppear), "notificationBarPlayAppear"},
        {me, callfuncO_selector(MainView::playEdit), "notificationPlayEdit"},
        {me, callfuncO_selector(MainView::playExit), "notificationPlayExit"},
        {withOwn(m_pTextAdvancedFeaturesPanel), callfuncO_selector(MainView::openAdvancedFeaturesPanel),
         "notificationTextOpenAdvancedFeaturesPanel"},
        {me, callfuncO_selector(MainView::toolBrushObserved), "notificationToolBrush"},
        {me, callfuncO_selector(MainView::setStatePlugin), "notificationStatePlugin"},
        {me, callfuncO_selector(MainView::setStateLayerPos), "notificationStateLayerPos"},
        {me, callfuncO_selector(MainView::setStateTransform), "notificationStateTransformLayer"},
        {me, callfuncO_selector(MainView::setStateDraw), "notificationStateDraw"},
        {me, callfuncO_selector(MainView::setStateEraser), "notificationStateEraser"},
        {me, callfuncO_selector(MainView::setStateText), "notificationStateText"},
        {me, callfuncO_selector(MainView::setStateCanvasZoom), "notificationStateCanvasZoom"},
        {me, callfuncO_selector(MainView::setStateLayerZoom), "notificationStateLayerZoom"},
        {me, callfuncO_selector(MainView::setStatePickColor), "notificationStatePickColor"},
        {me, callfuncO_selector(MainView::setStateImage), "notificationStateImage"},
        {me, callfuncO_selector(MainView::setStatePlay), "notificationStateLayerPlay"},
        // "notificationSetTextBarFont" is posted by nothing and left out: a post would record a colour.
        {m_pDrawView, callfuncO_selector(DrawView::pushPressure), "notificationTabletPressure"},
        {m_pTextBar, callfuncO_selector(TextBar::setText), "notificationSetTextBarEditbox"},
        {m_pTextBar, callfuncO_selector(TextBar::setDrawingFormat), "notificationSetTextBarGeneralDrawingFormat"},
        {m_pTextAdvancedFeaturesPanel, callfuncO_selector(TextAdvancedFeaturesPanel::setAdvancedDrawingFormat),
         "notificationSetEdgePanelAdvanceDrawingFormat"},
        {m_pLayerPosBar, callfuncO_selector(LayerPosBar::refreshLayerAlpha), "notificationLayerPosSetLayerAlpha"},
        {m_pPointBezierPathPanel, callfuncO_selector(PointBezierPathPanel::setPathType),
         "notificationSetPointBezierPathPanel"},
        {me, callfuncO_selector(MainView::setPopUpPanelDisapper), "notificationPopUpPanelDisappear"},
        {m_pLayerPanel, callfuncO_selector(LayerPanel::setBackgroundCell), "notificationSetBackgroundCell"},
        {m_pLayerPanel, callfuncO_selector(LayerPanel::updateCell), "notificationTableViewReloadCell"},
        {m_pImageFiltersBar, callfuncO_selector(ImageFiltersBar::setImageFiltersBar), "notificationSetImageFilterBar"},
        {m_pImageFiltersBar, callfuncO_selector(ImageFiltersBar::setImageFiltersBarColorBtn),
         "notificationSetImageFilterBarColorBtn"},
        {me, callfuncO_selector(MainView::donePanelObserved), "notificationBackgroundPanelDone"},
        {m_pDrawView, callfuncO_selector(DrawView::rightMouseDown), "notificationRightMouseDown"},
        {m_pDrawView, callfuncO_selector(DrawView::rightMouseMove), "notificationRightMouseMove"},
        {m_pDrawView, callfuncO_selector(DrawView::rightMouseUp), "notificationRightMouseUp"},
        {m_pDrawView, callfuncO_selector(DrawView::dragInMousePosition), "notificationDragInMouseUp"},
        {me, callfuncO_selector(MainView::scrollWheel), "notificationScrollWheel"},
        {m_pZoomBar, callfuncO_selector(ZoomBar::setUIValue), "notificationSetZoomBar"},
        {m_pTransformBar, callfuncO_selector(TransformBar::setUIValue), "notificationSetTransformBar"},
    };
    for (const Observation& o : observations)
        observe(o.target, o.selector, o.name);
}

MainView::~MainView()
{
    // Nothing may reach the interface once it starts going: every observer goes first, for every object.
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    // The centre does not retain its targets, so these pointers must be used while the objects
    // still exist, before the releases below.
    for (const auto& [target, name] : m_observers)
        center->removeObserver(target, name.c_str());
    m_observers.clear();
    // Gives up the scene's references and, with cleanup, stops the children's actions and timers.
    // Objects that a member also holds survive this and are released below.
    removeAllChildrenWithCleanup(true);
    if (m_pPlayView)
        closePlayView();
    if (m_pDrawView) {
        // Must come before the release, after which the view may no longer be touched.
        m_pDrawView->unRegistPlugin();
        m_pDrawView->release();  // the last reference: the document closes here
        m_pDrawView = nullptr;
    }
    // The bars and panels after the canvas view, each once.
    auto drop = [](auto*& object) {
        // The pointer is taken by reference, so the member itself becomes null, and an object that
        // was never made is passed over.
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
    drop(m_pLayerPosBar);
    drop(m_pTransformBar);
    drop(m_pZoomBar);
    drop(m_pPlayBar);
    drop(m_pEraserBar);
    drop(m_pAddBrushPanel);  // only when it was made
    drop(m_pTextBar);
    drop(m_pPointBezierPathPanel);
    drop(m_pImageFiltersNamePanel);
    drop(m_pTextAdvancedFeaturesPanel);
    m_wheelPanels.clear();
    // The shell pairs its plug-in objects with the records through getPluginAtIndex, so the list stays whole.
    unloadPlugins();
    // Only once unloadPlugins has returned, which is after the shell has handled it: with an
    // emptied list, getPluginAtIndex would throw for every index. This drops the pointers and does
    // not free the modules.
    m_plugins.clear();
}

// The arguments are unused; the size comes from the director, which must therefore know the new
// window size before this call.
void MainView::windowDidResize(float, float, float, float)
{
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    setContentSize(visible);
    propertyBarArea();
    // The bars in the layout's order: layer-position, brush, transform, text, zoom, eraser, image filter,
    // playback. Only the playback bar changes size: it spans the window.
    placeBar(m_pLayerPosBar, visible, false);
    // Bars outside the scene are moved too, so they are already in the right place when they are
    // next shown.
    placeBar(m_pBrushBar, visible, false);
    placeBar(m_pTransformBar, visible, false);
    // Only while it is attached; a detached transform bar stays hidden.
    if (m_pTransformBar && m_pTransformBar->getParent() == this)
        m_pTransformBar->setVisible(true);
    placeBar(m_pZoomBar, visible, false);
    placeBar(m_pEraserBar, visible, false);
    placeBar(m_pPlayBar, visible, true);
    if (m_pPlayView) {
        // The play view, when there is one, covers the whole window from its lower-left corner,
        // bar strip included.
        m_pPlayView->setPosition(CCPointZero);
        m_pPlayView->setContentSize(visible);
    }
    placeTextAndFilterBars(visible);
    // The panels in the layout's order; sizes stay.
    placePanel(m_pColorPanel, visible);
    placePanel(m_pLayerPanel, visible);
    // The tool panel keeps its height and is centred anew below the strip.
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
    // Modules get their index from the order in which they are handed over, which getPluginAtIndex
    // relies on. The cast is unchecked, so module must really point to a TR_PLUGIN_MODULE, and it
    // must stay valid as long as the list holds it.
    m_plugins.push_back(static_cast<TR_PLUGIN_MODULE*>(module));
    // One window is kept for all plug-ins: the last call's value stays.
    m_pPluginWindow = window;
}

TR_PLUGIN_MODULE* MainView::getPluginAtIndex(int index)
{
    // The size is cast to int so that the comparison is signed. With three modules, 0 to 2 are
    // valid and 3 throws; with none, every index throws and the message gives the range as 0..-1.
    if (index < 0 || index >= static_cast<int>(m_plugins.size()))
        throw std::out_of_range("plug-in index " + std::to_string(index) + " outside 0.." +
                                std::to_string(static_cast<int>(m_plugins.size()) - 1));
    return m_plugins[static_cast<size_t>(index)];
}
