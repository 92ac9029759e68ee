/*
 * Converts between a value and a thumb position along a horizontal track, in both directions. A
 * touch goes through locationFromTouch to a distance along the track, through valueForLocation to
 * a value, and on to setValue, which clamps it, lays the sprites out and notifies the targets. The
 * track is read from the background sprite, so that sprite has to be in place before the other two
 * are positioned. The selected flag set by sliderBegan marks a press in progress; moves and
 * releases without it are ignored.
 */
#include "CCControlSlider.h"

#include "CCSprite.h"
#include "CCTouch.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {
namespace extension {

namespace {

enum { kBackgroundZ = 0, kProgressZ = 1, kThumbZ = 2 };

// True, with a log line, for NaN and the infinities. The std::min and std::max clamp in setValue
// would hand a NaN straight on, so it has to be stopped before it is stored.
bool refuse(float value, const char* what)
{
    if (std::isfinite(value))
        return false;
    CCLog("CCControlSlider: %s %g refused", what, static_cast<double>(value));
    return true;
}

} // namespace

CCControlSlider::~CCControlSlider()
{
    // Balances the retain in replaceSprite. After a failed init the slots are still null, which
    // the macro accepts.
    CC_SAFE_RELEASE(m_thumbSprite);
    CC_SAFE_RELEASE(m_progressSprite);
    CC_SAFE_RELEASE(m_backgroundSprite);
}

CCControlSlider* CCControlSlider::create(const char* bgFile, const char* progressFile, const char* thumbFile)
{
    CCSprite* background = CCSprite::create(bgFile);
    CCSprite* progress = CCSprite::create(progressFile);
    CCSprite* thumb = CCSprite::create(thumbFile);
    if (!background || !progress || !thumb)
        return nullptr;
    return create(background, progress, thumb);
}

CCControlSlider* CCControlSlider::create(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite)
{
    CCControlSlider* slider = new CCControlSlider();
    if (!slider->initWithSprites(backgroundSprite, progressSprite, thumbSprite)) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

bool CCControlSlider::initWithSprites(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite)
{
    if (!backgroundSprite || !progressSprite || !thumbSprite || !CCControl::init())
        return false;
    setTouchEnabled(true);
    const CCSize bg = backgroundSprite->boundingBox().size;
    const CCSize thumb = thumbSprite->boundingBox().size;
    // Set before the sprites go in, because replaceSprite positions them by this size. A 200x10
    // track with a 30x40 thumb gives a 200x40 control.
    setContentSize(CCSize(std::max(bg.width, thumb.width), std::max(bg.height, thumb.height)));
    // The background goes first: trackLeft reads it when the progress sprite and the thumb are
    // positioned.
    replaceSprite(m_backgroundSprite, backgroundSprite);
    replaceSprite(m_progressSprite, progressSprite);
    replaceSprite(m_thumbSprite, thumbSprite);
    m_minimumValue = 0.f;
    m_maximumValue = 1.f;
    setValue(m_minimumValue);
    return true;
}

// Puts a sprite into one of the three slots and lays out again. Null, or the sprite already in the
// slot, changes nothing.
void CCControlSlider::replaceSprite(CCSprite*& slot, CCSprite* sprite)
{
    if (!sprite || slot == sprite)
        return;
    if (slot) {
        removeChild(slot, true);
        slot->release();
    }
    // Retained before it leaves its old parent, which may hold the last reference.
    sprite->retain();
    if (sprite->getParent())
        sprite->removeFromParentAndCleanup(false);
    slot = sprite;
    const float h = m_obContentSize.height;
    // The slot is a reference to one of the members, so once it is assigned, comparing the sprite
    // with the members tells which role it has taken.
    if (sprite == m_backgroundSprite) {
        sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
        sprite->setPosition(CCPoint(m_obContentSize.width / 2.f, h / 2.f));
        addChild(sprite, kBackgroundZ);
    } else if (sprite == m_progressSprite) {
        // Taken before needsLayout crops this sprite; each crop is then computed from this full
        // rectangle and not from the previous crop.
        m_progressFullRect = sprite->getTextureRect();
        sprite->setAnchorPoint(CCPoint(0.f, 0.5f));
        sprite->setPosition(CCPoint(trackLeft(), h / 2.f));
        addChild(sprite, kProgressZ);
    } else {
        sprite->setPosition(CCPoint(trackLeft(), h / 2.f));
        addChild(sprite, kThumbZ);
    }
    needsLayout();
}

void CCControlSlider::setThumbSprite(CCSprite* sprite)
{
    replaceSprite(m_thumbSprite, sprite);
}

void CCControlSlider::setProgressSprite(CCSprite* sprite)
{
    replaceSprite(m_progressSprite, sprite);
}

void CCControlSlider::setBackgroundSprite(CCSprite* sprite)
{
    replaceSprite(m_backgroundSprite, sprite);
}

float CCControlSlider::trackLeft()
{
    return m_backgroundSprite ? m_backgroundSprite->boundingBox().getMinX() : 0.f;
}

float CCControlSlider::trackWidth()
{
    return m_backgroundSprite ? std::max(0.f, m_backgroundSprite->boundingBox().size.width) : 0.f;
}

void CCControlSlider::setValue(float value)
{
    if (refuse(value, "value"))
        return;
    // Written so that a range the setters left inverted still yields a value (the minimum).
    m_value = std::max(std::min(value, m_maximumValue), m_minimumValue);
    // The sprites are placed before the targets are told, so a handler sees a layout that matches
    // the value.
    needsLayout();
    sendActionsForControlEvents(CCControlEventValueChanged);
}

void CCControlSlider::setMinimumValue(float minimumValue)
{
    if (refuse(minimumValue, "minimum"))
        return;
    // The allowed minimum is overwritten as well, so a tighter allowed bound has to be set after
    // this call.
    m_minimumValue = m_minimumAllowedValue = minimumValue;
    if (m_minimumValue >= m_maximumValue)
        m_maximumValue = m_maximumAllowedValue = m_minimumValue + 1.f;
    // Brings the stored value into the new range. With range 0 to 1 and value 0.5, a minimum of 5
    // makes the range 5 to 6 and the value 5.
    setValue(m_value);
}

void CCControlSlider::setMaximumValue(float maximumValue)
{
    if (refuse(maximumValue, "maximum"))
        return;
    m_maximumValue = m_maximumAllowedValue = maximumValue;
    if (m_minimumValue >= m_maximumValue)
        m_minimumValue = m_minimumAllowedValue = m_maximumValue - 1.f;
    setValue(m_value);
}

void CCControlSlider::setMinimumAllowedValue(float value)
{
    if (!refuse(value, "minimum allowed"))
        m_minimumAllowedValue = value;
}

void CCControlSlider::setMaximumAllowedValue(float value)
{
    if (!refuse(value, "maximum allowed"))
        m_maximumAllowedValue = value;
}

void CCControlSlider::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    if (m_thumbSprite)
        m_thumbSprite->setOpacity(enabled ? 255 : 128);
}

// Places the thumb and the progress sprite for the current value. It returns early until all three
// slots are filled, since replaceSprite already calls it during setup.
void CCControlSlider::needsLayout()
{
    if (!m_thumbSprite || !m_progressSprite || !m_backgroundSprite)
        return;
    const float range = m_maximumValue - m_minimumValue;
    float fraction = range > 0.f ? (m_value - m_minimumValue) / range : 0.f;
    // Written as a negation so that a NaN also becomes 0; infinity divided by infinity gives one
    // when the range overflows a float.
    if (!(fraction >= 0.f))
        fraction = 0.f;
    fraction = std::min(fraction, 1.f);
    const float left = trackLeft(), width = trackWidth();
    m_thumbSprite->setPosition(CCPoint(left + fraction * width, m_thumbSprite->getPositionY()));

    CCRect crop = m_progressFullRect;
    // The crop shortens the image and the scale below fits the full image to the track, so the
    // drawn width ends at the thumb's centre. At fraction 0.25, a 100 wide image on a 200 wide
    // track is cropped to 25 and scaled by 2, which draws 50.
    crop.size.width = m_progressFullRect.size.width * fraction;
    m_progressSprite->setTextureRect(crop);
    if (m_progressFullRect.size.width > 0.f)
        m_progressSprite->setScaleX(width / m_progressFullRect.size.width);
    m_progressSprite->setPosition(CCPoint(left, m_progressSprite->getPositionY()));
}

bool CCControlSlider::isTouchInside(CCTouch* touch)
{
    // The bounding box is in the parent's space, so the touch is converted to that space too.
    const CCPoint location = m_pParent ? m_pParent->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    CCRect rect = boundingBox();
    if (m_thumbSprite) {
        const float thumbWidth = m_thumbSprite->boundingBox().size.width;
        // At either end of the track the thumb's centre sits on the edge and half of it hangs
        // over, and that half must still take a press.
        rect.origin.x -= thumbWidth / 2.f;
        rect.size.width += thumbWidth;
    }
    return rect.containsPoint(location);
}

CCPoint CCControlSlider::locationFromTouch(CCTouch* touch)
{
    const CCPoint p = convertTouchToNodeSpace(touch);
    return CCPoint(std::clamp(p.x - trackLeft(), 0.f, trackWidth()), p.y);
}

// Maps a distance along the track to a value, then limits it to the allowed range. With range 0 to
// 10, width 200 and x 50 the value is 2.5; an allowed minimum of 3 raises it to 3. A track without
// width gives the minimum, avoiding a division by zero.
float CCControlSlider::valueForLocation(CCPoint location)
{
    const float width = trackWidth();
    float value = m_minimumValue;
    if (width > 0.f)
        value = m_minimumValue + location.x / width * (m_maximumValue - m_minimumValue);
    return std::max(std::min(value, m_maximumAllowedValue), m_minimumAllowedValue);
}

void CCControlSlider::sliderBegan(CCPoint location)
{
    setSelected(true);
    m_thumbSprite->setColor(ccGRAY);
    setValue(valueForLocation(location));
}

void CCControlSlider::sliderMoved(CCPoint location)
{
    setValue(valueForLocation(location));
}

void CCControlSlider::sliderEnded(CCPoint)
{
    if (!isSelected())
        return;
    retain();  // a value-changed handler may drop the last other reference
    // Subtracting trackLeft undoes the addition in needsLayout and gives the distance along the
    // track again. A slider disabled during the press skips this and keeps its value, but still
    // loses its grey tint and its selection.
    if (isEnabled())
        setValue(valueForLocation(CCPoint(m_thumbSprite->getPositionX() - trackLeft(), 0.f)));
    m_thumbSprite->setColor(ccWHITE);
    setSelected(false);
    release();
}

bool CCControlSlider::ccTouchBegan(CCTouch* pTouch, CCEvent*)
{
    if (!isTouchInside(pTouch) || !isEnabled() || !isVisible() || !hasVisibleParents())
        return false;
    sliderBegan(locationFromTouch(pTouch));
    return true;
}

void CCControlSlider::ccTouchMoved(CCTouch* pTouch, CCEvent*)
{
    if (isSelected() && isEnabled())
        sliderMoved(locationFromTouch(pTouch));
}

void CCControlSlider::ccTouchEnded(CCTouch*, CCEvent*)
{
    sliderEnded(CCPointZero);
}

void CCControlSlider::ccTouchCancelled(CCTouch*, CCEvent*)
{
    sliderEnded(CCPointZero);
}

} // namespace extension
} // namespace cocos2d
