/*
 * Builds a movable window from a nine-slice frame, a content background and a title strip, with
 * sizes and images chosen per style. setStyle just records the style; the next setContentSize
 * places the strip and rebuilds the pictures if the style changed. The strip's buttons reach the
 * delegate through its container, and the delegate decides what closing, minimising, resizing or
 * finishing means. Attaching to a layer goes through enable, and a press on the panel or the end
 * of a drag schedules updateOrder, which raises the panel above its siblings.
 */
#include "CIPanel.h"

#include "CIToolTip.h"
#include "ShellBridge.h"
#include "WidgetImages.h"

#include <algorithm>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr float kFrameCap = 77.f;     // the frame reaches this far beyond every edge
constexpr float kContentCap = 5.f;
constexpr float kBarStripHeight = 50.f;  // the property bars along the top of the visible area
constexpr float kOrderDelay = 0.05f;
constexpr int kFrameZ = -10;
constexpr int kContentZ = -1;
constexpr int kTitleBarZ = 1;
constexpr int kBarBackgroundZ = -2;
constexpr int kTitleZ = 1;
constexpr int kAttachedZ = 1;
constexpr int kFrontZ = 2;

struct StyleLook {
    float barHeight;
    const char* frame;
    const char* content;
    const char* bar;
    float titleFontSize;
    bool tinted;
};

// The style constant is used directly as the row index, so the rows must stay in the order of the
// constants. An unknown style gives null, and callers that size or build things then do nothing.
const StyleLook* lookOf(int style)
{
    static const StyleLook looks[] = {
        {23.f, "cipanel_background.png", "cipanel_content.png", "cipanel_bar.png", 13.f, true},
        {20.f, "cipanel_background2.png", "cipanel_content2.png", "cipanel_bar2.png", 12.f, false},
    };
    return style == kCIPanelStyleStandard || style == kCIPanelStyleCompact ? &looks[style] : nullptr;
}

// Gives the stretchable middle of a nine-slice as origin and size. With a cap of 77 on every side
// a 200 wide image keeps a middle of 46, and one of 100 gets 0 rather than a negative width.
CCRect insetsBy(const CCSize& image, float left, float top, float right, float bottom)
{
    return CCRect(left, top, std::max(0.f, image.width - left - right), std::max(0.f, image.height - top - bottom));
}

} // namespace

CIPanelBar::CIPanelBar()
{
    setTouchEnabled(true);
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kCIPriorityTitleBar);
}

CIPanelBar::~CIPanelBar()
{
    removeAllChildren();
}

// Buttons call back into this bar, not the panel, and fire when the press is released inside them.
// The child list owns the button; the caller keeps a plain pointer that must be cleared on
// removal.
CCControlButton* CIPanelBar::makeButton(const char* file, SEL_CCControlHandler action)
{
    CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty(file));
    if (!button)
        return nullptr;
    button->setTouchPriority(kCIPriorityControl);
    button->addTargetWithActionForControlEvents(this, action, CCControlEventTouchUpInside);
    addChild(button, 0);
    return button;
}

void CIPanelBar::layoutBackground(float w, float h)
{
    const StyleLook* look = lookOf(m_nStyle);
    // The old picture is removed before the new style is looked up, so a style without a look is
    // left without a background.
    if (m_pBackground && m_nBackgroundStyle != m_nStyle) {
        removeChild(m_pBackground, true);
        m_pBackground = nullptr;
    }
    if (!look)
        return;
    if (m_nBackgroundStyle != m_nStyle) {
        // Recorded before loading, so a missing image is not looked for again on each layout of
        // the same style.
        m_nBackgroundStyle = m_nStyle;
        m_pBackground = widgetNineSlice(
            look->bar, [](const CCSize& s) { return insetsBy(s, kContentCap, 0.f, kContentCap, kContentCap); });
        if (m_pBackground)
            addChild(m_pBackground, kBarBackgroundZ);
    }
    if (m_pBackground) {
        m_pBackground->setPreferredSize(CCSize(w, h));
        m_pBackground->setPosition(CCPoint(w / 2.f, h / 2.f));
    }
}

void CIPanelBar::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
    const float w = size.width, h = size.height;
    layoutBackground(w, h);
    // The buttons are made once. The flag stays set after removeButtonDone, so a later layout does
    // not bring the done button back.
    if (!m_bButtonsMade) {
        m_bButtonsMade = true;
        m_pCloseButton = makeButton("cipanel_close.png", cccontrol_selector(CIPanelBar::onClosePanel));
        m_pDoneButton = makeButton("Icon.png", cccontrol_selector(CIPanelBar::onDonePanel));
    }
    if (m_pCloseButton) {
        m_pCloseButton->setPreferredSize(CCSize(h / 2.f, h / 2.f));
        // In a bar 23 high the button is 11.5 square and centred at x 10.75, which leaves 5 points
        // to the left edge.
        m_pCloseButton->setPosition(CCPoint(h / 4.f + 5.f, h / 2.f));
    }
    if (m_pDoneButton) {
        m_pDoneButton->setPreferredSize(CCSize(h / 2.f, h / 2.f));
        m_pDoneButton->setPosition(CCPoint(w - h / 4.f, h / 4.f));
    }
    if (m_pTitleLabel)
        m_pTitleLabel->setPosition(CCPoint(w / 2.f, h / 2.f));
}

void CIPanelBar::setTitle(const char* text)
{
    const StyleLook* look = lookOf(m_nStyle);
    if (!look)
        return;
    if (!m_pTitleLabel) {
        // The label is made on the first title and later calls just replace its text, so its font
        // size is that of the style in force at that moment.
        m_pTitleLabel = CCLabelTTF::create("", "Arial", look->titleFontSize);
        m_pTitleLabel->setPosition(CCPoint(m_obContentSize.width / 2.f, m_obContentSize.height / 2.f));
        m_pTitleLabel->setColor(ccc3(0, 0, 0));
        addChild(m_pTitleLabel, kTitleZ);
    }
    m_pTitleLabel->setString(text ? text : "");
}

// Tints an existing background, so it has no effect before the first layout.
void CIPanelBar::setActive(bool active)
{
    if (m_pBackground)
        m_pBackground->setColor(active ? ccc3(192, 192, 192) : ccc3(211, 211, 211));
}

// Works once the first layout has made the button; before that there is nothing to remove.
// Clearing the pointer makes later layouts skip it.
void CIPanelBar::removeButtonDone()
{
    if (!m_pDoneButton)
        return;
    removeChild(m_pDoneButton, true);
    m_pDoneButton = nullptr;
}

void CIPanelBar::onClosePanel(CCObject*, CCControlEvent)
{
    if (m_pContainer)
        m_pContainer->closePanel();
}

void CIPanelBar::onDonePanel(CCObject*, CCControlEvent)
{
    if (m_pContainer && m_pContainer->getPanelDelegate())
        m_pContainer->getPanelDelegate()->donePanel(m_pContainer);
}

void CIPanelBar::onMinimizePanel(CCObject*, CCControlEvent)
{
    if (m_pContainer && m_pContainer->getPanelDelegate())
        m_pContainer->getPanelDelegate()->minimizePanel(m_pContainer);
}

void CIPanelBar::onResizePanel(CCObject*, CCControlEvent)
{
    if (m_pContainer && m_pContainer->getPanelDelegate())
        m_pContainer->getPanelDelegate()->resizePanel(m_pContainer);
}

CCRect CIPanelBar::rect()
{
    return CCRect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height);
}

bool CIPanelBar::containsTouchLocation(CCTouch* touch)
{
    return rect().containsPoint(convertTouchToNodeSpace(touch));
}

bool CIPanelBar::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    // m_nDragFree is 1 while no drag is running, so a second finger cannot start another drag
    // until endDrag sets it back.
    if (m_nDragFree != 1 || !containsTouchLocation(touch))
        return false;
    m_nDragFree = 0;
    m_tCurrentLocation = touch->getLocation();
    return true;
}

void CIPanelBar::ccTouchMoved(CCTouch* touch, CCEvent*)
{
    // Screen coordinates are used because the bar moves with the panel: a position in the bar's
    // own space would shift under the finger.
    m_tPreviousLocation = m_tCurrentLocation;
    m_tCurrentLocation = touch->getLocation();
    if (!m_pContainer)
        return;
    const CCPoint candidate = m_pContainer->getPosition() + (m_tCurrentLocation - m_tPreviousLocation);
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    const CCSize panel = m_pContainer->getContentSize();
    // The range for the panel's lower left corner. With 1024 by 768 visible and a panel of 300 by
    // 400 it is 0..724 across and 0..318 up, which keeps the panel below the bar strip.
    const CCRect allowed(0.f, 0.f, visible.width - panel.width, visible.height - panel.height - kBarStripHeight);
    // A step that leaves the range is dropped whole, not cut to the edge, and a panel too large
    // for the area does not move at all.
    if (allowed.size.width < 0.f || allowed.size.height < 0.f || !allowed.containsPoint(candidate))
        return;
    m_pContainer->setPosition(candidate);
    m_pContainer->addMouseTrackingArea();
}

// Shared by ended and cancelled touches, so that a cancelled drag also frees the bar for the next
// one. Unscheduling first restarts the delay instead of leaving an earlier timer running.
void CIPanelBar::endDrag()
{
    m_nDragFree = 1;
    unschedule(schedule_selector(CIPanelBar::updateOrder));
    scheduleOnce(schedule_selector(CIPanelBar::updateOrder), kOrderDelay);
}

void CIPanelBar::ccTouchEnded(CCTouch*, CCEvent*)
{
    endDrag();
}

void CIPanelBar::ccTouchCancelled(CCTouch*, CCEvent*)
{
    endDrag();
}

void CIPanelBar::updateOrder(float)
{
    if (m_pContainer)
        m_pContainer->updateOrder();
}

CIPanel::CIPanel()
{
    m_pPanelBar = new CIPanelBar();  // the panel's own reference, besides the child's
    m_pPanelBar->setContainer(this);
    addChild(m_pPanelBar, kTitleBarZ);
    // A panel mostly stays as it is while the canvas under and around it changes.
    setRetainsDrawing(true);
    setTouchEnabled(true);
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kCIPriorityPanel);
    m_pToolTip = new CIToolTip(this);
}

// The tooltip object was given this panel, so it goes first, while the panel is still whole. The
// bar may outlive the panel if someone else retains it, so its back pointer is cleared before the
// panel's own reference is released.
CIPanel::~CIPanel()
{
    delete m_pToolTip;
    m_pToolTip = nullptr;
    removeAllChildren();
    m_pPanelBar->setContainer(nullptr);
    m_pPanelBar->release();
}

// Looks the panel up by tag, not by pointer, so each panel needs a tag that no other child of the
// layer uses.
bool CIPanel::isAttached() const
{
    return m_pParentLayer && m_pParentLayer->getChildByTag(getTag());
}

// Moves the panel to another layer and enables it there. Leaving the old layer gives up that
// layer's reference, so the caller must hold one of its own during the switch.
void CIPanel::setParentLayer(CCLayer* layer)
{
    if (m_pParentLayer && m_pParentLayer != layer && isAttached())
        m_pParentLayer->removeChild(this, false);
    m_pParentLayer = layer;
    enable(true);
}

// Shows or hides the panel together with its tooltips and tracking area. Both directions can be
// repeated, since isAttached guards the add and the remove. Removal without cleanup keeps the
// panel's schedules and actions for when it is attached again.
int CIPanel::enable(bool on)
{
    if (on) {
        if (m_pParentLayer && !isAttached())
            m_pParentLayer->addChild(this, kAttachedZ);
        m_pToolTip->Refresh(true);
        addMouseTrackingArea();
    } else {
        m_pToolTip->Refresh(false);
        removeMouseTrackingArea();
        if (isAttached())
            m_pParentLayer->removeChild(this, false);
    }
    return 0;
}

void CIPanel::addToolTip(CCLayer* control, std::string text)
{
    m_pToolTip->AddToolTip(control, std::move(text));
    m_pToolTip->Refresh(true);
}

float CIPanel::getPanelBarHeight()
{
    const StyleLook* look = lookOf(m_nStyle);
    return look ? look->barHeight : 0.f;
}

// Records the style for panel and bar together. Pictures and bar height follow at the next
// setContentSize.
void CIPanel::setStyle(tagPanelStyle style)
{
    m_nStyle = style;
    m_pPanelBar->setStyle(style);
}

// Replaces frame and content background as a pair when the style changes, because the frame refers
// to the content background as its covering sibling. The style must have a look, which
// setContentSize checks before calling; the look is used here without a test.
void CIPanel::makeChrome()
{
    if (m_nChromeStyle == m_nStyle)
        return;
    m_nChromeStyle = m_nStyle;
    if (m_pFrame)
        removeChild(m_pFrame, true);
    if (m_pContentBackground)
        removeChild(m_pContentBackground, true);
    const StyleLook* look = lookOf(m_nStyle);
    m_pFrame = widgetNineSlice(
        look->frame, [](const CCSize& s) { return insetsBy(s, kFrameCap, kFrameCap, kFrameCap, kFrameCap); });
    if (m_pFrame)
        addChild(m_pFrame, kFrameZ);
    m_pContentBackground = widgetNineSlice(
        look->content, [](const CCSize& s) { return insetsBy(s, kContentCap, kContentCap, kContentCap, kContentCap); });
    if (m_pContentBackground) {
        if (look->tinted)
            m_pContentBackground->setColor(ccc3(199, 199, 199));
        addChild(m_pContentBackground, kContentZ);
    }
    // The opaque content hides the frame's middle; the frame need not fill it first.
    if (m_pFrame)
        m_pFrame->setCoveringSibling(m_pContentBackground);
}

void CIPanel::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
    const StyleLook* look = lookOf(m_nStyle);
    if (!look)
        return;
    const float w = size.width, h = size.height;
    // The bar lies inside the panel at its top: with a height of 400 and a bar of 23 it starts at
    // y 377.
    m_pPanelBar->setPosition(CCPoint(0.f, h - look->barHeight));
    m_pPanelBar->setContentSize(CCSize(w, look->barHeight));
    makeChrome();
    if (m_pFrame) {
        // Twice the cap is added and the frame is centred, so a 300 wide panel gets a 454 wide
        // frame that reaches 77 past each side.
        m_pFrame->setPreferredSize(CCSize(w + 2.f * kFrameCap, h + 2.f * kFrameCap));
        m_pFrame->setPosition(CCPoint(w / 2.f, h / 2.f));
    }
    if (m_pContentBackground) {
        m_pContentBackground->setPreferredSize(CCSize(w, h));
        m_pContentBackground->setPosition(CCPoint(w / 2.f, h / 2.f));
    }
}

void CIPanel::setTitle(const char* text)
{
    m_pPanelBar->setTitle(text);
}

// Colours the existing content background, so it takes effect after the first layout, and a change
// of style replaces the colour with that of the new look.
void CIPanel::setBackground(int r, int g, int b)
{
    auto channel = [](int c) { return static_cast<GLubyte>(std::clamp(c, 0, 255)); };
    if (m_pContentBackground)
        m_pContentBackground->setColor(ccc3(channel(r), channel(g), channel(b)));
}

void CIPanel::setActive(bool active)
{
    m_pPanelBar->setActive(active);
}

void CIPanel::removeButtonDone()
{
    m_pPanelBar->removeButtonDone();
}

// Does not detach the panel. Without a delegate the tooltips go off and the panel stays where it
// is.
void CIPanel::closePanel()
{
    m_pToolTip->Refresh(false);
    if (m_pDelegate)
        m_pDelegate->closePanel(this);
}

void CIPanel::minimizePanel()
{
    if (m_pDelegate)
        m_pDelegate->minimizePanel(this);
}

void CIPanel::resizePanel()
{
    if (m_pDelegate)
        m_pDelegate->resizePanel(this);
}

void CIPanel::donePanel()
{
    if (m_pDelegate)
        m_pDelegate->donePanel(this);
}

// Areas are registered under the class name, and a panel without one has none. The leading colons
// pick the global function, which this method's own name would otherwise hide.
void CIPanel::addMouseTrackingArea()
{
    if (m_strClassName.empty())
        return;
    ::addMouseTrackingArea(m_strClassName.c_str(), m_obPosition.x, m_obPosition.y, m_obContentSize.width,
                           m_obContentSize.height);
}

void CIPanel::removeMouseTrackingArea()
{
    if (!m_strClassName.empty())
        ::removeMouseTrackingArea(m_strClassName.c_str());
}

// Lowers every front panel in the layer first and then raises this one, so a single panel ends up
// in front. Children that are not panels keep their z order.
void CIPanel::updateOrder(float)
{
    if (!m_pParentLayer)
        return;
    CCObject* child = nullptr;
    CCARRAY_FOREACH(m_pParentLayer->getChildren(), child)
    {
        CIPanel* panel = dynamic_cast<CIPanel*>(child);
        if (panel && panel->getZOrder() == kFrontZ)
            panel->setZOrder(kAttachedZ);
    }
    if (isAttached())
        setZOrder(kFrontZ);
}

void CIPanel::setPosition(const CCPoint& position)
{
    CCLayer::setPosition(position);
    addMouseTrackingArea();
    m_pToolTip->Refresh(true);
}

// Moves the node without refreshing the tracking area and tooltips, which the CCPoint overload
// does.
void CIPanel::setPosition(float x, float y)
{
    CCLayer::setPosition(CCPoint(x, y));
}

void CIPanel::setPositionX(float x)
{
    CCLayer::setPosition(CCPoint(x, m_obPosition.y));
}

void CIPanel::setPositionY(float y)
{
    CCLayer::setPosition(CCPoint(m_obPosition.x, y));
}

void CIPanel::registerWithTouchDispatcher()
{
    // The last argument makes the dispatcher swallow claimed touches, so listeners served later do
    // not get them.
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority, true);
}

CCRect CIPanel::rect()
{
    return CCRect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height);
}

bool CIPanel::containsTouchLocation(CCTouch* touch)
{
    return rect().containsPoint(convertTouchToNodeSpace(touch));
}

bool CIPanel::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    if (!containsTouchLocation(touch))
        return false;
    // Restarts the delay on each press, and the reordering then runs from the scheduler rather
    // than inside the touch callback.
    unschedule(schedule_selector(CIPanel::updateOrder));
    scheduleOnce(schedule_selector(CIPanel::updateOrder), kOrderDelay);
    return true;
}
