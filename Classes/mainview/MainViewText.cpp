// The text and image-effect tools' side of the main view: their bars and their popup panels, made on the first
// frame, shown with the tool, placed for the window, closed by a press on the canvas.
#include "MainView.h"

#include "DrawView.h"
#include "ImageFiltersBar.h"
#include "ImageFiltersNamePanel.h"
#include "PointBezierPathPanel.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"

using namespace cocos2d;

namespace {

constexpr float kBarStrip = 50.f;
constexpr float kBarWidth = 2048.f;
constexpr int kBarZ = 1;
const CCSize kEffectsSize(246.f, 210.f);
const CCSize kPathSize(450.f, 290.f);
constexpr float kFilterListHeight = 550.f;
constexpr float kFilterListBelow = 600.f;  // its bottom under the top of the window

CCPoint effectsPosition(const CCSize& visible)
{
    return CCPoint(visible.width / 2.f - 123.f, visible.height - 260.f);
}

CCPoint pathPosition(const CCSize& visible)
{
    return CCPoint(visible.width / 2.f - 225.f, visible.height - 340.f);
}

// The list hangs under the filter bar's drop-down box, as wide as the box.
CCRect filterListFrame(ImageFiltersBar* bar, const CCSize& visible)
{
    CCNode* box = bar ? bar->getChildByTag(kImageFiltersBarBox) : nullptr;
    const float x = box ? box->boundingBox().getMinX() : 0.f;
    const float width = box ? box->getContentSize().width : 0.f;
    return CCRect(x, visible.height - kFilterListBelow, width, kFilterListHeight);
}

// A detached panel only has its coordinates set; its tracking area follows when it is next shown.
void placePanel(CCNode* owner, CIPanel* panel, const CCPoint& at)
{
    if (!panel)
        return;
    if (panel->getParent() == owner)
        panel->setPosition(at);
    else
        panel->setPosition(at.x, at.y);
}

} // namespace

void MainView::makeTextBar(const CCSize& visible)
{
    if (m_pTextBar)
        return;
    m_pTextBar = new TextBar();
    m_pTextBar->setTag(kTagTextBar);
    m_pTextBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    m_pTextBar->setContentSize(CCSize(kBarWidth, kBarStrip));
    m_pTextBar->SetView(m_pDrawView);
    addChild(m_pTextBar, kBarZ);
    m_pTextBar->setTextBarVisible(false);
    removeChildByTag(kTagTextBar, false);
}

void MainView::makeFilterAndTextPanels(const CCSize& visible)
{
    if (!m_pImageFiltersBar) {
        m_pImageFiltersBar = new ImageFiltersBar();
        m_pImageFiltersBar->setTag(kTagImageFilterBar);
        m_pImageFiltersBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
        m_pImageFiltersBar->setContentSize(CCSize(kBarWidth, kBarStrip));
        m_pImageFiltersBar->SetView(m_pDrawView);
    }
    if (!m_pTextAdvancedFeaturesPanel) {
        m_pTextAdvancedFeaturesPanel = new TextAdvancedFeaturesPanel();
        m_pTextAdvancedFeaturesPanel->setTag(kTagTextEffectsPanel);
        const CCPoint at = effectsPosition(visible);
        m_pTextAdvancedFeaturesPanel->setPosition(at.x, at.y);
        m_pTextAdvancedFeaturesPanel->setContentSize(kEffectsSize);
        m_pTextAdvancedFeaturesPanel->SetView(m_pDrawView);
        m_pTextAdvancedFeaturesPanel->setPanelDelegate(this);
        m_pTextAdvancedFeaturesPanel->setParentLayer(this);
        m_pTextAdvancedFeaturesPanel->enable(false);
    }
    if (!m_pPointBezierPathPanel) {
        m_pPointBezierPathPanel = new PointBezierPathPanel();
        m_pPointBezierPathPanel->setTag(kTagTextPathPanel);
        const CCPoint at = pathPosition(visible);
        m_pPointBezierPathPanel->setPosition(at.x, at.y);
        m_pPointBezierPathPanel->setContentSize(kPathSize);
        m_pPointBezierPathPanel->SetView(m_pDrawView);
        m_pPointBezierPathPanel->setPanelDelegate(this);
        m_pPointBezierPathPanel->setParentLayer(this);
        m_pPointBezierPathPanel->enable(false);
    }
    if (!m_pImageFiltersNamePanel) {
        m_pImageFiltersNamePanel = new ImageFiltersNamePanel();
        m_pImageFiltersNamePanel->setTag(kTagFilterListPanel);
        const CCRect frame = filterListFrame(m_pImageFiltersBar, visible);
        m_pImageFiltersNamePanel->setPosition(frame.origin.x, frame.origin.y);
        m_pImageFiltersNamePanel->setContentSize(frame.size);
        m_pImageFiltersNamePanel->SetView(m_pDrawView);
        m_pImageFiltersNamePanel->setPanelDelegate(this);
        m_pImageFiltersNamePanel->setTitle("Filters");
        m_pImageFiltersNamePanel->setParentLayer(this);
        m_pImageFiltersNamePanel->enable(false);
    }
}

void MainView::placeTextAndFilterTools(const CCSize& visible)
{
    if (m_pTextBar) {
        m_pTextBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
        if (m_pTextBar->getParent() == this)
            m_pTextBar->setTextBarVisible(true);
    }
    if (m_pImageFiltersBar)
        m_pImageFiltersBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    placePanel(this, m_pPointBezierPathPanel, pathPosition(visible));
    placePanel(this, m_pTextAdvancedFeaturesPanel, effectsPosition(visible));
    if (m_pImageFiltersNamePanel)
        placePanel(this, m_pImageFiltersNamePanel, filterListFrame(m_pImageFiltersBar, visible).origin);
}

void MainView::releaseTextAndFilterTools()
{
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    CCObject* tools[] = {m_pTextBar, m_pImageFiltersBar, m_pPointBezierPathPanel, m_pTextAdvancedFeaturesPanel,
                         m_pImageFiltersNamePanel};
    for (CCObject* tool : tools) {
        if (tool) {
            center->removeAllObservers(tool);
            tool->release();
        }
    }
    m_pTextBar = nullptr;
    m_pImageFiltersBar = nullptr;
    m_pPointBezierPathPanel = nullptr;
    m_pTextAdvancedFeaturesPanel = nullptr;
    m_pImageFiltersNamePanel = nullptr;
}

void MainView::textBarAppear(CCObject*)
{
    if (!m_bPropertyPanelShow || !m_pTextBar)
        return;
    allBarDisappear();
    addChild(m_pTextBar, kBarZ);
    m_pTextBar->setTextBarVisible(true);
}

void MainView::imageFiltersBarAppear(CCObject*)
{
    if (!m_bPropertyPanelShow || !m_pImageFiltersBar)
        return;
    allBarDisappear();
    addChild(m_pImageFiltersBar, kBarZ);
}

void MainView::openImageFiltersNamePanel(CCObject*)
{
    if (m_pImageFiltersNamePanel)
        m_pImageFiltersNamePanel->enable(true);
}

void MainView::openPointBezierPathPanel(CCObject*)
{
    if (!m_pPointBezierPathPanel)
        return;
    m_pPointBezierPathPanel->enable(true);
    if (m_pDrawView)
        m_pDrawView->setLayerTextShowBezier(true);
}

void MainView::openAdvancedFeaturesPanel(CCObject*)
{
    if (!m_pTextAdvancedFeaturesPanel)
        return;
    m_pTextAdvancedFeaturesPanel->enable(true);
    if (m_pDrawView)
        m_pDrawView->setLayerTextShowBezier(true);
}

bool MainView::hidePopup(int tag)
{
    auto* panel = dynamic_cast<CIPanel*>(getChildByTag(tag));
    if (!panel || !panel->isVisible())
        return false;
    panel->enable(false);
    return true;
}

void MainView::setPopUpPanelDisapper(CCObject*)
{
    if (hidePopup(kTagTextPathPanel) && m_pDrawView)
        m_pDrawView->setLayerTextShowBezier(false);
    if (hidePopup(kTagTextEffectsPanel) && m_pDrawView)
        m_pDrawView->setLayerTextShowBezier(false);
    hidePopup(kTagFilterListPanel);
    if (m_pTextBar)
        m_pTextBar->closeColorAndFontPanel();
}
