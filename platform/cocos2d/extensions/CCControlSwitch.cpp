/*
 * Turns presses and drags into an on/off state and leaves the drawing and the thumb's limits to a
 * CCControlSwitchSprite child. A press records where the thumb was gripped, moves slide the thumb
 * by that grip, and endPress settles the state through setOn. The pressed flag ties these steps
 * together: without it, moves and releases do nothing.
 */
#include "CCControlSwitch.h"

#include "CCControlSwitchSprite.h"
#include "CCSprite.h"
#include "CCTouch.h"

namespace cocos2d {
namespace extension {

CCControlSwitch::~CCControlSwitch()
{
    CC_SAFE_RELEASE(m_pSwitchSprite);
}

CCControlSwitch* CCControlSwitch::create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                         CCSprite* thumbSprite)
{
    CCControlSwitch* control = new CCControlSwitch();
    if (!control->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite)) {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool CCControlSwitch::initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                         CCSprite* thumbSprite)
{
    if (!CCControl::init())
        return false;
    CCControlSwitchSprite* sprite = CCControlSwitchSprite::create(maskSprite, onSprite, offSprite, thumbSprite);
    if (!sprite)
        return false;
    // A reference of its own besides the child list's, given back in the destructor.
    sprite->retain();
    m_pSwitchSprite = sprite;
    setTouchEnabled(true);
    setContentSize(sprite->getContentSize());
    sprite->setPosition(CCPoint(m_obContentSize.width / 2.f, m_obContentSize.height / 2.f));
    addChild(sprite);
    // Assigned directly and not through setOn, so no value-changed is sent during setup.
    m_bOn = true;
    m_pSwitchSprite->setSliderXPosition(m_pSwitchSprite->getOnPosition());
    return true;
}

void CCControlSwitch::setOn(bool isOn)
{
    m_bOn = isOn;
    m_pSwitchSprite->setSliderXPosition(isOn ? m_pSwitchSprite->getOnPosition() : m_pSwitchSprite->getOffPosition());
    sendActionsForControlEvents(CCControlEventValueChanged);
}

void CCControlSwitch::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    m_pSwitchSprite->setOpacity(enabled ? 255 : 128);
}

// In the switch sprite's own space, the one its slider position is measured in, so the two can be
// subtracted.
CCPoint CCControlSwitch::locationFromTouch(CCTouch* touch)
{
    return m_pSwitchSprite->convertTouchToNodeSpace(touch);
}

bool CCControlSwitch::ccTouchBegan(CCTouch* pTouch, CCEvent*)
{
    if (!isTouchInside(pTouch) || !isEnabled() || !isVisible() || !hasVisibleParents())
        return false;
    m_bPressed = true;
    m_bMoved = false;
    // The grip offset keeps the thumb from jumping to the finger. Pressed at 70 with the thumb at
    // 80 the offset is -10, and a move to 60 puts the thumb at 70.
    m_fInitialTouchXPosition = locationFromTouch(pTouch).x - m_pSwitchSprite->getSliderXPosition();
    m_pSwitchSprite->getThumbSprite()->setColor(ccGRAY);
    return true;
}

void CCControlSwitch::ccTouchMoved(CCTouch* pTouch, CCEvent*)
{
    if (!m_bPressed || !isEnabled())
        return;
    m_bMoved = true;
    m_pSwitchSprite->setSliderXPosition(locationFromTouch(pTouch).x - m_fInitialTouchXPosition);
}

// Ends a press in one of three ways: a drag picks the nearer side, a tap toggles, and a cancelled
// tap changes nothing. setOn comes last, so no member is touched here after the handlers have run.
void CCControlSwitch::endPress(bool cancelled)
{
    if (!m_bPressed)
        return;
    m_bPressed = false;
    m_pSwitchSprite->getThumbSprite()->setColor(ccWHITE);
    const float middle = (m_pSwitchSprite->getOnPosition() + m_pSwitchSprite->getOffPosition()) / 2.f;
    // Disabled during the press: the thumb returns to the side of the unchanged state, and no
    // event is sent.
    if (!isEnabled()) {
        m_pSwitchSprite->setSliderXPosition(m_bOn ? m_pSwitchSprite->getOnPosition()
                                                  : m_pSwitchSprite->getOffPosition());
        return;
    }
    // With off at 20 and on at 80 the middle is 50; a thumb left at 50 counts as on, and setOn
    // then slides it to 80.
    if (m_bMoved)
        setOn(m_pSwitchSprite->getSliderXPosition() >= middle);
    else if (!cancelled)
        setOn(!m_bOn);
}

void CCControlSwitch::ccTouchEnded(CCTouch*, CCEvent*)
{
    endPress(false);
}

void CCControlSwitch::ccTouchCancelled(CCTouch*, CCEvent*)
{
    endPress(true);
}

} // namespace extension
} // namespace cocos2d
