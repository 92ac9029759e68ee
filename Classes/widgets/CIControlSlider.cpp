/*
 * Turns presses and drags into a number, and the number back into a thumb height. A touch passes
 * through locationFromTouch and valueForLocation into setValue, which clamps it, moves the thumb
 * in needsLayout and then notifies the targets. valueForLocation and needsLayout are inverse
 * mappings over the same background height, so a change to one needs the matching change in the
 * other. setValue obeys the minimum and maximum, while touches are first held to the allowed range
 * as well.
 */
#include "CIControlSlider.h"

#include "extensions/CCControlUtils.h"
#include "WidgetImages.h"

#include <algorithm>
#include <cmath>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Written as max(min(...)) so that an allowed range left inverted by the setters still gives a value.
float clampTo(float v, float lo, float hi)
{
    // With lo 0.8 and hi 0.2 an input of 0.5 becomes 0.2 and then 0.8, so the lower bound wins.
    // std::clamp is undefined for such a range.
    return std::max(std::min(v, hi), lo);
}

// Each slot owns a reference of its own, besides the one the child list holds. The new sprite is
// retained before the old one is released, in case the old one keeps it alive.
void replace(CCSprite*& slot, CCSprite* sprite)
{
    if (slot == sprite)
        return;
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(slot);
    slot = sprite;
}

} // namespace

CIControlSlider::~CIControlSlider()
{
    CC_SAFE_RELEASE(m_pThumbSprite);
    CC_SAFE_RELEASE(m_pProgressSprite);
    CC_SAFE_RELEASE(m_pBackgroundSprite);
}

CIControlSlider* CIControlSlider::create(const char* backgroundFile, const char* progressFile, const char* thumbFile)
{
    return create(widgetSprite(backgroundFile), widgetSprite(progressFile), widgetSprite(thumbFile));
}

CIControlSlider* CIControlSlider::create(CCSprite* background, CCSprite* progress, CCSprite* thumb)
{
    CIControlSlider* slider = new CIControlSlider();
    if (!slider->initWithSprites(background, progress, thumb)) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

bool CIControlSlider::initWithSprites(CCSprite* background, CCSprite* progress, CCSprite* thumb)
{
    if (!CCControl::init())
        return false;
    // Layers ignore their anchor point by default. Turning that off lets an owner place the slider
    // by its centre.
    ignoreAnchorPointForPosition(false);
    setTouchEnabled(true);
    setBackgroundSprite(background);
    setProgressSprite(progress);
    setThumbSprite(thumb);

    CCRect box;
    bool any = false;
    // Progress is left out of the size. New sprites are centred on the same origin, so the union
    // has the larger width and the larger height: a 20 by 200 background and a 30 by 30 thumb give
    // 30 by 200.
    for (CCSprite* s : {background, thumb}) {
        if (!s)
            continue;
        // The first box is taken as it is, so that the empty starting rectangle does not take part
        // in the union.
        box = any ? CCControlUtils::CCRectUnion(box, s->boundingBox()) : s->boundingBox();
        any = true;
    }
    const float w = box.size.width, h = box.size.height;
    setContentSize(CCSize(w, h));
    if (background) {
        background->setAnchorPoint(CCPoint(0.5f, 0.5f));
        background->setPosition(CCPoint(w / 2.f, h / 2.f));
    }
    if (progress) {
        progress->setAnchorPoint(CCPoint(0.5f, 0.f));
        // Anchored at its bottom edge, so it stands on the same base line from which the thumb is
        // measured.
        progress->setPosition(CCPoint(w / 2.f, 0.f));
    }
    if (thumb)
        thumb->setPosition(CCPoint(w / 2.f, 0.f));
    for (CCSprite* s : {background, progress, thumb}) {
        if (s)
            addChild(s);
    }
    m_fMinimumValue = 0.f;
    m_fMaximumValue = 1.f;
    setValue(0.f);
    return true;
}

void CIControlSlider::setValue(float value)
{
    if (!std::isfinite(value))
        return;
    m_fValue = clampTo(value, m_fMinimumValue, m_fMaximumValue);
    // The thumb moves before the event goes out, so handlers see value and picture agree. Equal
    // values are not filtered, so a handler that calls setValue on this slider again would recurse
    // without end.
    needsLayout();
    sendActionsForControlEvents(CCControlEventValueChanged);
}

void CIControlSlider::setMinimumValue(float value)
{
    if (!std::isfinite(value))
        return;
    m_fMinimumValue = m_fMinimumAllowedValue = value;
    // Keeps the range from being empty or inverted by pushing the other end: with 0..1, a minimum
    // of 5 moves the maximum to 6 and the value to 5.
    if (m_fMinimumValue >= m_fMaximumValue)
        m_fMaximumValue = m_fMinimumValue + 1.f;
    setValue(m_fValue);
}

void CIControlSlider::setMaximumValue(float value)
{
    if (!std::isfinite(value))
        return;
    m_fMaximumValue = m_fMaximumAllowedValue = value;
    // The mirror case: with 0..1, a maximum of -2 moves the minimum to -3.
    if (m_fMinimumValue >= m_fMaximumValue)
        m_fMinimumValue = m_fMaximumValue - 1.f;
    setValue(m_fValue);
}

// Limits later touches. The current value is neither clamped again nor announced.
void CIControlSlider::setMinimumAllowedValue(float value)
{
    if (std::isfinite(value))
        m_fMinimumAllowedValue = value;
}

void CIControlSlider::setMaximumAllowedValue(float value)
{
    if (std::isfinite(value))
        m_fMaximumAllowedValue = value;
}

void CIControlSlider::setThumbSprite(CCSprite* sprite)
{
    replace(m_pThumbSprite, sprite);
}

void CIControlSlider::setProgressSprite(CCSprite* sprite)
{
    replace(m_pProgressSprite, sprite);
}

void CIControlSlider::setBackgroundSprite(CCSprite* sprite)
{
    replace(m_pBackgroundSprite, sprite);
}

void CIControlSlider::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    if (m_pThumbSprite)
        m_pThumbSprite->setOpacity(enabled ? 255 : 128);
}

float CIControlSlider::backgroundHeight() const
{
    // Uses the bounding box, so the sprite's scale counts. The result is not negative, which
    // std::clamp in locationFromTouch needs for valid bounds.
    return m_pBackgroundSprite ? std::max(0.f, m_pBackgroundSprite->boundingBox().size.height) : 0.f;
}

void CIControlSlider::needsLayout()
{
    if (!m_pThumbSprite || !m_pProgressSprite || !m_pBackgroundSprite)
        return;
    const float range = m_fMaximumValue - m_fMinimumValue;
    // For a range of 0..1 and a background 200 high, 0.25 puts the thumb at y 50. An empty range
    // falls back to the bottom instead of dividing by zero.
    const float fraction = range > 0.f ? (m_fValue - m_fMinimumValue) / range : 0.f;
    m_pThumbSprite->setPosition(CCPoint(m_pThumbSprite->getPositionX(), fraction * backgroundHeight()));
}

bool CIControlSlider::isTouchInside(CCTouch* touch)
{
    // boundingBox is in the parent's space, so the touch has to be converted to that space too,
    // not to the slider's own.
    const CCPoint location = m_pParent ? m_pParent->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    CCRect box = boundingBox();
    if (m_pThumbSprite) {
        const float thumbHeight = m_pThumbSprite->boundingBox().size.height;
        box.origin.y -= thumbHeight / 2.f;
        // At either end of the track half of the thumb hangs over the edge, and that half must
        // still respond to a press.
        box.size.height += thumbHeight;
    }
    return box.containsPoint(location);
}

CCPoint CIControlSlider::locationFromTouch(CCTouch* touch)
{
    const CCPoint p = convertTouchToNodeSpace(touch);
    return CCPoint(p.x, std::clamp(p.y, 0.f, backgroundHeight()));
}

float CIControlSlider::valueForLocation(CCPoint location)
{
    const float height = backgroundHeight();
    // Without any background height there is nothing to measure against, so the minimum is used.
    // Otherwise a y of 50 on a height of 200 gives 0.25 in a range of 0..1.
    float value = m_fMinimumValue;
    if (height > 0.f)
        value += location.y / height * (m_fMaximumValue - m_fMinimumValue);
    return clampTo(value, m_fMinimumAllowedValue, m_fMaximumAllowedValue);
}

void CIControlSlider::sliderBegan(CCPoint location)
{
    setSelected(true);
    if (m_pThumbSprite)
        m_pThumbSprite->setColor(ccGRAY);
    setValue(valueForLocation(location));
}

void CIControlSlider::sliderMoved(CCPoint location)
{
    setValue(valueForLocation(location));
}

void CIControlSlider::sliderEnded(CCPoint)
{
    retain();  // a value-changed handler may drop the last other reference
    // The touch location is not used: the final value is read back from where the thumb stands,
    // and value-changed goes out once more at the end of the drag.
    if (isSelected())
        setValue(m_pThumbSprite ? valueForLocation(m_pThumbSprite->getPosition()) : m_fValue);
    if (m_pThumbSprite)
        m_pThumbSprite->setColor(ccWHITE);
    setSelected(false);
    release();
}

bool CIControlSlider::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    // Refusing the touch leaves it to other listeners, and the moved and ended handlers then do
    // not run for it.
    if (!isTouchInside(touch) || !isEnabled() || !isVisible())
        return false;
    sliderBegan(locationFromTouch(touch));
    return true;
}

void CIControlSlider::ccTouchMoved(CCTouch* touch, CCEvent*)
{
    sliderMoved(locationFromTouch(touch));
}

void CIControlSlider::ccTouchEnded(CCTouch*, CCEvent*)
{
    sliderEnded(CCPointZero);
}
