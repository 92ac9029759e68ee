// The text and image-effect tools' side of the main view: their bars and their popup panels, made on the first
// frame, shown with the tool or opened by the bars.
#include "MainView.h"

#include "DrawView.h"
#include "ImageFiltersBar.h"
#include "ImageFiltersNamePanel.h"
#include "PointBezierPathPanel.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"

using namespace cocos2d;

namespace {

// Height of the strip along the top edge. The y axis points up, so a bar sits at the visible
// height less this: with 768 visible, at y 718.
constexpr float kBarStrip = 50.f;
constexpr float kBarWidth = 2048.f;
constexpr int kBarZ = 1;
const CCSize kTextEffectsPanelSize(246.f, 210.f);
const CCSize kTextPathPanelSize(450.f, 290.f);
constexpr float kFilterListHeight = 550.f;

} // namespace

// Makes the bar once; a later call returns at the first test. The reference from new stays with
// m_pTextBar, so the bar outlives being detached here and by allBarDisappear.
void MainView::makeTextBar(const CCSize& visible)
{
    if (m_pTextBar)
        return;
    m_pTextBar = new TextBar();
    m_pTextBar->setTag(kTagTextBar);
    m_pTextBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    m_pTextBar->setContentSize(CCSize(kBarWidth, kBarStrip));
    m_pTextBar->SetView(m_pDrawView);
    // Attached, hidden and detached again, so its edit box's field is made hidden.
    addChild(m_pTextBar, kBarZ);
    // Has to come between attaching and detaching: the bar must be in the view while its field is
    // being hidden.
    m_pTextBar->setTextBarVisible(false);
    removeChildByTag(kTagTextBar, false);
}

// Made without being attached; showBar does that when the tool is chosen. It should exist before
// makeFilterListPanel runs, which takes its width from this bar's drop-down box.
void MainView::makeImageFiltersBar(const CCSize& visible)
{
    if (m_pImageFiltersBar)
        return;
    m_pImageFiltersBar = new ImageFiltersBar();
    m_pImageFiltersBar->setTag(kTagImageFilterBar);
    m_pImageFiltersBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
    m_pImageFiltersBar->setContentSize(CCSize(kBarWidth, kBarStrip));
    m_pImageFiltersBar->SetView(m_pDrawView);
}

// The panel is placed, sized and given the canvas view before adoptPanel takes it over. The path
// and filter list panels are made in the same order, and each of the three is made once.
void MainView::makeTextEffectsPanel(const CCSize& visible)
{
    if (m_pTextAdvancedFeaturesPanel)
        return;
    m_pTextAdvancedFeaturesPanel = new TextAdvancedFeaturesPanel();
    m_pTextAdvancedFeaturesPanel->setTag(kTagTextEffectsPanel);
    const CCPoint at = panelPosition(kTagTextEffectsPanel, visible);
    m_pTextAdvancedFeaturesPanel->setPosition(at.x, at.y);
    m_pTextAdvancedFeaturesPanel->setContentSize(kTextEffectsPanelSize);
    m_pTextAdvancedFeaturesPanel->SetView(m_pDrawView);
    adoptPanel(m_pTextAdvancedFeaturesPanel, kTagTextEffectsPanel, nullptr, false);
}

void MainView::makeTextPathPanel(const CCSize& visible)
{
    if (m_pPointBezierPathPanel)
        return;
    m_pPointBezierPathPanel = new PointBezierPathPanel();
    m_pPointBezierPathPanel->setTag(kTagTextPathPanel);
    const CCPoint at = panelPosition(kTagTextPathPanel, visible);
    m_pPointBezierPathPanel->setPosition(at.x, at.y);
    m_pPointBezierPathPanel->setContentSize(kTextPathPanelSize);
    m_pPointBezierPathPanel->SetView(m_pDrawView);
    adoptPanel(m_pPointBezierPathPanel, kTagTextPathPanel, nullptr, false);
}

void MainView::makeFilterListPanel(const CCSize& visible)
{
    if (m_pImageFiltersNamePanel)
        return;
    m_pImageFiltersNamePanel = new ImageFiltersNamePanel();
    m_pImageFiltersNamePanel->setTag(kTagFilterListPanel);
    const CCPoint at = panelPosition(kTagFilterListPanel, visible);
    m_pImageFiltersNamePanel->setPosition(at.x, at.y);
    // As wide as the drop-down box it hangs under.
    CCNode* box = m_pImageFiltersBar ? m_pImageFiltersBar->getChildByTag(kImageFiltersBarBox) : nullptr;
    // Without the bar or its box the width is 0, so the order of the two make calls decides how
    // wide the list is.
    m_pImageFiltersNamePanel->setContentSize(CCSize(box ? box->getContentSize().width : 0.f, kFilterListHeight));
    m_pImageFiltersNamePanel->SetView(m_pDrawView);
    adoptPanel(m_pImageFiltersNamePanel, kTagFilterListPanel, "Filters", false);
}

// Left edge of the drop-down box in the bar's own coordinates. The bar stands at x 0, so the
// number holds for the main view too. The bounding box allows for anchor and scale: a box 60 wide,
// unscaled and centred on x 100, gives 70. With no box the answer is 0.
float MainView::filterBoxX() const
{
    CCNode* box = m_pImageFiltersBar ? m_pImageFiltersBar->getChildByTag(kImageFiltersBarBox) : nullptr;
    return box ? box->boundingBox().getMinX() : 0.f;
}

// Moves both bars to the top edge for a new visible height, attached or not, so a detached bar is
// already in the right place when its tool is chosen.
void MainView::placeTextAndFilterBars(const CCSize& visible)
{
    if (m_pTextBar) {
        m_pTextBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
        // Only a text bar that is on screen is shown again after the move; doing it for a detached
        // one would bring up its field while another tool is in use.
        if (m_pTextBar->getParent() == this)
            m_pTextBar->setTextBarVisible(true);
    }
    if (m_pImageFiltersBar)
        m_pImageFiltersBar->setPosition(CCPoint(0.f, visible.height - kBarStrip));
}

// The bar is attached first and then shown, the reverse of the order in which allBarDisappear
// takes it away.
void MainView::textBarAppear(CCObject*)
{
    if (m_bPropertyPanelShow && showBar(m_pTextBar, kBarZ))
        m_pTextBar->setTextBarVisible(true);
}

void MainView::imageFiltersBarAppear(CCObject*)
{
    if (m_bPropertyPanelShow)
        showBar(m_pImageFiltersBar, kBarZ);
}

void MainView::openImageFiltersNamePanel(CCObject*)
{
    if (m_pImageFiltersNamePanel)
        m_pImageFiltersNamePanel->enable(true);
}

// Opening the panel also turns the text layer's path display on in the canvas view. If the panel
// has not been made, that display is left as it was.
void MainView::openPointBezierPathPanel(CCObject*)
{
    if (!m_pPointBezierPathPanel)
        return;
    m_pPointBezierPathPanel->enable(true);
    if (m_pDrawView)
        m_pDrawView->setLayerTextShowBezier(true);
}

// Sets the same display flag as openPointBezierPathPanel, so the path shows whichever of the two
// panels is opened.
void MainView::openAdvancedFeaturesPanel(CCObject*)
{
    if (!m_pTextAdvancedFeaturesPanel)
        return;
    m_pTextAdvancedFeaturesPanel->enable(true);
    if (m_pDrawView)
        m_pDrawView->setLayerTextShowBezier(true);
}
