/*
 * Lays out tab buttons and pages and swaps the shown page when a button is pressed. The first
 * setContentSize makes the background, buttons and pages; later calls only place them again, and
 * before it getTab and getTabButton return null. A tab's index ties everything together: it is the
 * position in both vectors and the button's tag, from which onSelectTab finds the page. Only the
 * shown page is a child of the view, while the others live on the view's own references.
 */
#include "CITabView.h"

#include "CITouchPriority.h"
#include "WidgetImages.h"

#include <algorithm>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {
constexpr float kTabHeight = 30.f;
constexpr int kShownPageZ = 1;

void tintBackground(CCControlButton* button, const ccColor3B& colour)
{
    if (button && button->getBackgroundSprite())
        button->getBackgroundSprite()->setColor(colour);
}
} // namespace

CITabLayer::~CITabLayer()
{
    removeAllChildren();
}

void CITabLayer::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
}

CCRect CITabLayer::rect()
{
    return CCRect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height);
}

bool CITabLayer::containsTouchLocation(CCTouch* touch)
{
    return rect().containsPoint(convertTouchToNodeSpace(touch));
}

bool CITabLayer::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    return containsTouchLocation(touch);
}

// A negative count becomes 0, which gives no buttons and no pages.
CITabView::CITabView(int count) : m_nTabCount(std::max(0, count)) {}

CITabView::~CITabView()
{
    removeAllChildren();
    // The shown page has lost its reference as a child by now; this gives back the one each page
    // has held since makePages. Buttons belong to the view as children only, so their vector is
    // just cleared.
    for (CITabLayer* page : m_vecTabLayers)
        page->release();
    m_vecTabLayers.clear();
    m_vecTabButtons.clear();
}

CITabView* CITabView::create(int count)
{
    CITabView* view = new CITabView(count);
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

void CITabView::onTabChanged(CITabView*, int, int) {}

void CITabView::makeButtons()
{
    for (int i = 0; i < m_nTabCount; ++i) {
        CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty("Icon.png"));
        // Stopping, rather than skipping one, keeps each button's tag equal to its place in the
        // vector.
        if (!button)
            break;
        button->setTag(i);
        button->setSelected(true);
        button->setTouchPriority(kCIPriorityControl);
        button->addTargetWithActionForControlEvents(this, cccontrol_selector(CITabView::onSelectTab),
                                                    CCControlEventTouchUpInside);
        addChild(button, 0, i);
        m_vecTabButtons.push_back(button);
    }
}

void CITabView::makePages()
{
    for (int i = 0; i < m_nTabCount; ++i) {
        CITabLayer* page = new CITabLayer();
        page->init();
        // The reference from new stays with the vector; there is no autorelease, so a page outside
        // the node tree stays alive.
        m_vecTabLayers.push_back(page);
    }
    // The first page shows at once, but m_nCurrentTab stays -1 until setTabImage(0) or a press.
    if (!m_vecTabLayers.empty())
        addChild(m_vecTabLayers.front(), kShownPageZ);
}

void CITabView::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
    const float w = size.width, h = size.height;
    if (!m_bBackgroundMade) {
        // Set even when the picture can't be loaded, so later layouts don't try again.
        m_bBackgroundMade = true;
        m_pBackground = widgetSprite("citabview_bg.png");
        if (m_pBackground)
            addChild(m_pBackground, 0);
    }
    if (m_pBackground) {
        widgetScaleTo(m_pBackground, w, h);
        m_pBackground->setPosition(CCPoint(w / 2.f, h / 2.f));
    }
    if (m_vecTabButtons.empty() && m_nTabCount >= 1)
        makeButtons();
    // For 300 by 200 and three tabs, each button is 100 wide with centres at x 50, 150 and 250 and
    // y 185; the pages get 300 by 170 from the origin.
    const float tabWidth = m_nTabCount > 0 ? w / static_cast<float>(m_nTabCount) : 0.f;
    for (size_t i = 0; i < m_vecTabButtons.size(); ++i) {
        m_vecTabButtons[i]->setPreferredSize(CCSize(tabWidth, kTabHeight));
        m_vecTabButtons[i]->setPosition(CCPoint((static_cast<float>(i) + 0.5f) * tabWidth, h - kTabHeight / 2.f));
    }
    if (m_vecTabLayers.empty())
        makePages();
    for (CITabLayer* page : m_vecTabLayers) {
        page->setContentSize(CCSize(w, h - kTabHeight));
        page->setPosition(CCPointZero);
    }
}

CCControlButton* CITabView::getTabButton(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_vecTabButtons.size())
        return nullptr;
    return m_vecTabButtons[static_cast<size_t>(index)];
}

void CITabView::setTabImage(int index, const char* file)
{
    CCControlButton* button = getTabButton(index);
    if (!button)
        return;
    if (CCScale9Sprite* background = widgetNineSlice(file))
        button->setBackgroundSpriteForState(background, CCControlStateNormal);
    // The tint follows the picture change so that it isn't spent on the background being replaced.
    // It is applied even if the picture was not found.
    if (index == 0) {
        tintBackground(button, ccGRAY);
        m_nCurrentTab = 0;
    }
}

CITabLayer* CITabView::getTab(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_vecTabLayers.size())
        return nullptr;
    return m_vecTabLayers[static_cast<size_t>(index)];
}

void CITabView::onSelectTab(CCObject* sender, CCControlEvent)
{
    CCNode* node = dynamic_cast<CCNode*>(sender);
    if (!node)
        return;
    const int index = node->getTag();
    for (size_t j = 0; j < m_vecTabLayers.size(); ++j) {
        m_vecTabLayers[j]->setZOrder(0);
        // Without cleanup, a hidden page keeps its actions and timers for its next showing. For a
        // page that isn't a child this does nothing.
        removeChild(m_vecTabLayers[j], false);
        if (j < m_vecTabButtons.size())
            tintBackground(m_vecTabButtons[j], ccWHITE);
    }
    CITabLayer* page = getTab(index);
    if (!page)
        return;
    page->setZOrder(kShownPageZ);
    addChild(page, kShownPageZ);
    tintBackground(getTabButton(index), ccGRAY);
    const int previous = m_nCurrentTab;
    // Runs before m_nCurrentTab changes, so getCurrentTab still gives the old tab inside the call.
    // Pressing the current tab also gets here, with both numbers equal.
    onTabChanged(this, previous, index);
    m_nCurrentTab = index;
}
