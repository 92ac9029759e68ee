#pragma once
#include "CCControl.h"

namespace cocos2d {

class CCSprite;

namespace extension {

// A horizontal slider: a value within [minimum, maximum] shown by a thumb on a background track, with a
// progress sprite filling the track up to the thumb. Touches select values within the allowed range, which the
// range setters also set (a slider given no range allows only 0). setValue clamps to the range and always sends
// value-changed, also for an unchanged value; a press, each move and the release set the value (the release
// from where the thumb stands), so each sends it too. Setting the minimum at or above the maximum moves the
// maximum (and its allowed value) to the minimum + 1, and the mirror for the maximum. Values that are not finite
// are refused. The track is the background's bounding box, so a scaled background is used at its drawn size.
class CCControlSlider : public CCControl {
public:
    CCControlSlider() = default;
    ~CCControlSlider() override;

    // Null when an image cannot be loaded.
    static CCControlSlider* create(const char* bgFile, const char* progressFile, const char* thumbFile);
    static CCControlSlider* create(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite);
    virtual bool initWithSprites(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite);

    virtual float getValue() const { return m_value; }
    virtual void setValue(float value);
    virtual float getMinimumValue() const { return m_minimumValue; }
    virtual void setMinimumValue(float minimumValue);
    virtual float getMaximumValue() const { return m_maximumValue; }
    virtual void setMaximumValue(float maximumValue);
    virtual float getMinimumAllowedValue() const { return m_minimumAllowedValue; }
    virtual void setMinimumAllowedValue(float value);
    virtual float getMaximumAllowedValue() const { return m_maximumAllowedValue; }
    virtual void setMaximumAllowedValue(float value);
    virtual CCSprite* getThumbSprite() const { return m_thumbSprite; }
    virtual void setThumbSprite(CCSprite* sprite);
    virtual CCSprite* getProgressSprite() const { return m_progressSprite; }
    virtual void setProgressSprite(CCSprite* sprite);
    virtual CCSprite* getBackgroundSprite() const { return m_backgroundSprite; }
    virtual void setBackgroundSprite(CCSprite* sprite);

    // The thumb at half opacity while disabled.
    void setEnabled(bool enabled) override;
    void needsLayout() override;
    // The bounding box widened by half the thumb's width on either side.
    bool isTouchInside(CCTouch* touch) override;

    bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

protected:
    // Along the track from its left end, clamped to the track.
    CCPoint locationFromTouch(CCTouch* touch);
    float valueForLocation(CCPoint location);
    void sliderBegan(CCPoint location);
    void sliderMoved(CCPoint location);
    void sliderEnded(CCPoint location);
    void replaceSprite(CCSprite*& slot, CCSprite* sprite);
    float trackLeft();
    float trackWidth();

    float m_value = 0.f;
    float m_minimumValue = 0.f;
    float m_maximumValue = 0.f;
    float m_minimumAllowedValue = 0.f;
    float m_maximumAllowedValue = 0.f;
    CCSprite* m_thumbSprite = nullptr;
    CCSprite* m_progressSprite = nullptr;
    CCSprite* m_backgroundSprite = nullptr;
    CCRect m_progressFullRect;  // the progress sprite's texture rect before cropping
};

} // namespace extension
} // namespace cocos2d
