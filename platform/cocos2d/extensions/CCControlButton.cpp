/*
 * Turns touches into highlight changes and control events, and shows the background that fits the
 * resulting state. The table of backgrounds holds its own reference to each sprite, and each is
 * also a child of the button. Changes of state, size or background end in needsLayout, which sizes
 * all backgrounds alike and leaves one visible. A press claimed in ccTouchBegan sets m_isPushed,
 * and the later touch methods do nothing without it.
 */
#include "CCControlButton.h"

#include "CCScale9Sprite.h"

namespace cocos2d {
namespace extension {

namespace {
// Backgrounds go behind whatever else a caller adds to the button.
constexpr int kBackgroundZ = -1;
} // namespace

CCControlButton::~CCControlButton()
{
    // Gives back the table's references; the child list holds its own.
    for (auto& entry : m_backgroundSprites)
        entry.second->release();
}

CCControlButton* CCControlButton::create(CCScale9Sprite* sprite)
{
    CCControlButton* button = new CCControlButton();
    if (!button->initWithBackgroundSprite(sprite)) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

bool CCControlButton::initWithBackgroundSprite(CCScale9Sprite* sprite)
{
    if (!sprite || !CCControl::init())
        return false;
    // Follows the base init, which sets the touch mode and anchor; the first background then lays
    // the button out.
    setTouchEnabled(true);
    setBackgroundSpriteForState(sprite, CCControlStateNormal);
    return true;
}

CCScale9Sprite* CCControlButton::getBackgroundSpriteForState(CCControlState state)
{
    auto it = m_backgroundSprites.find(state);
    return it == m_backgroundSprites.end() ? nullptr : it->second;
}

void CCControlButton::setBackgroundSpriteForState(CCScale9Sprite* sprite, CCControlState state)
{
    auto it = m_backgroundSprites.find(state);
    if (it != m_backgroundSprites.end()) {
        if (it->second == sprite)
            return;
        CCScale9Sprite* old = it->second;
        m_backgroundSprites.erase(it);
        // Cleared before the release below, so getBackgroundSprite cannot return a sprite that is
        // gone.
        if (m_backgroundSprite == old)
            m_backgroundSprite = nullptr;
        removeChild(old, true);
        old->release();
    }
    if (sprite) {
        // Taken before the sprite leaves its former parent, which may hold the last other
        // reference.
        sprite->retain();
        m_backgroundSprites[state] = sprite;
        // Read before needsLayout stretches the sprite: a 40x20 background on a button preferring
        // 100x30 is remembered as 40x20, the size used once the preference is reset to zero.
        if (state == CCControlStateNormal)
            m_naturalSize = sprite->getPreferredSize();
        if (sprite->getParent())
            sprite->removeFromParentAndCleanup(false);
        sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // Stays hidden until needsLayout decides which background to show.
        sprite->setVisible(false);
        addChild(sprite, kBackgroundZ);
    }
    needsLayout();
}

void CCControlButton::setPreferredSize(CCSize size)
{
    m_preferredSize = size;
    m_doesAdjustBackgroundImage = false;
    needsLayout();
}

void CCControlButton::setAdjustBackgroundImage(bool adjustBackgroundImage)
{
    m_doesAdjustBackgroundImage = adjustBackgroundImage;
    needsLayout();
}

void CCControlButton::needsLayout()
{
    CCScale9Sprite* normal = getBackgroundSpriteForState(CCControlStateNormal);
    CCScale9Sprite* shown = getBackgroundSpriteForState(getState());
    if (!shown)
        shown = normal;
    CCSize size = m_preferredSize;
    // Both sides must be positive for the preference to count, so 100x0 falls back to the natural
    // size too.
    if (!(size.width > 0.f && size.height > 0.f))
        size = normal ? m_naturalSize : CCSizeZero;
    for (auto& entry : m_backgroundSprites) {
        CCScale9Sprite* sprite = entry.second;
        if (!sprite->getPreferredSize().equals(size))
            sprite->setPreferredSize(size);
        // The sprites are anchored at their centre, so on a 100x30 button they sit at (50, 15).
        sprite->setPosition(CCPoint(size.width / 2.f, size.height / 2.f));
        sprite->setVisible(sprite == shown);
    }
    m_backgroundSprite = shown;
    CCControl::setContentSize(size);
}

bool CCControlButton::ccTouchBegan(CCTouch* pTouch, CCEvent*)
{
    if (!isTouchInside(pTouch) || !isEnabled() || !isVisible() || !hasVisibleParents())
        return false;
    m_isPushed = true;
    // Set before the event goes out, so a target already sees the highlighted state.
    setHighlighted(true);
    sendActionsForControlEvents(CCControlEventTouchDown);
    return true;
}

void CCControlButton::ccTouchMoved(CCTouch* pTouch, CCEvent*)
{
    if (!m_isPushed)
        return;
    // Disabled during a press: the highlight goes and moves send nothing. If the button is enabled
    // again with the touch inside, the next move counts as drag-enter.
    if (!isEnabled()) {
        if (isHighlighted())
            setHighlighted(false);
        return;
    }
    const bool inside = isTouchInside(pTouch);
    // The highlight doubles as the record of where the last move was. Moving out, further out,
    // back in and on inside sends drag-exit, drag-outside, drag-enter and drag-inside.
    if (inside && !isHighlighted()) {
        setHighlighted(true);
        sendActionsForControlEvents(CCControlEventTouchDragEnter);
    } else if (inside) {
        sendActionsForControlEvents(CCControlEventTouchDragInside);
    } else if (isHighlighted()) {
        setHighlighted(false);
        sendActionsForControlEvents(CCControlEventTouchDragExit);
    } else {
        sendActionsForControlEvents(CCControlEventTouchDragOutside);
    }
}

void CCControlButton::ccTouchEnded(CCTouch* pTouch, CCEvent*)
{
    if (!m_isPushed)
        return;
    // The press is closed before any target runs, so isPushed is already false inside an action.
    m_isPushed = false;
    setHighlighted(false);
    if (!isEnabled())
        return;
    sendActionsForControlEvents(isTouchInside(pTouch) ? CCControlEventTouchUpInside : CCControlEventTouchUpOutside);
}

void CCControlButton::ccTouchCancelled(CCTouch*, CCEvent*)
{
    if (!m_isPushed)
        return;
    m_isPushed = false;
    setHighlighted(false);
    // Unlike a release, a cancel is reported even when the button has been disabled since the
    // press.
    sendActionsForControlEvents(CCControlEventTouchCancel);
}

} // namespace extension
} // namespace cocos2d
