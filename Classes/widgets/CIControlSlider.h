#pragma once
// A vertical slider: a value in [minimum, maximum] shown by a thumb that rises along a background, measured
// from the background's bottom. Touches pick values within the allowed range, which the range setters also set,
// so a slider given no range stays at 0. Every setValue sends value-changed; a value that is not finite is
// refused and changes nothing. Works without any of its pictures (a missing image gives no sprite).
#include "cocos2d.h"
#include "extensions/CCControl.h"

class CIControlSlider : public cocos2d::extension::CCControl {
public:
    CIControlSlider() = default;
    ~CIControlSlider() override;

    static CIControlSlider* create(const char* backgroundFile, const char* progressFile, const char* thumbFile);
    static CIControlSlider* create(cocos2d::CCSprite* background, cocos2d::CCSprite* progress,
                                   cocos2d::CCSprite* thumb);

    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // The thumb at half opacity while disabled.
    void setEnabled(bool enabled) override;
    // The thumb's height along the background for the value.
    void needsLayout() override;
    // The bounding box grown by the thumb's height, half below and half above.
    bool isTouchInside(cocos2d::CCTouch* touch) override;

    virtual float getValue() const { return m_fValue; }
    virtual void setValue(float value);
    virtual float getMinimumValue() const { return m_fMinimumValue; }
    virtual void setMinimumValue(float value);
    virtual float getMaximumValue() const { return m_fMaximumValue; }
    virtual void setMaximumValue(float value);
    virtual float getMinimumAllowedValue() const { return m_fMinimumAllowedValue; }
    virtual void setMinimumAllowedValue(float value);
    virtual float getMaximumAllowedValue() const { return m_fMaximumAllowedValue; }
    virtual void setMaximumAllowedValue(float value);
    virtual cocos2d::CCSprite* getThumbSprite() const { return m_pThumbSprite; }
    virtual void setThumbSprite(cocos2d::CCSprite* sprite);
    virtual cocos2d::CCSprite* getProgressSprite() const { return m_pProgressSprite; }
    virtual void setProgressSprite(cocos2d::CCSprite* sprite);
    virtual cocos2d::CCSprite* getBackgroundSprite() const { return m_pBackgroundSprite; }
    virtual void setBackgroundSprite(cocos2d::CCSprite* sprite);
    virtual bool initWithSprites(cocos2d::CCSprite* background, cocos2d::CCSprite* progress,
                                 cocos2d::CCSprite* thumb);

protected:
    // The touch in the slider's space with y clamped to the background.
    cocos2d::CCPoint locationFromTouch(cocos2d::CCTouch* touch);
    float valueForLocation(cocos2d::CCPoint location);
    void sliderBegan(cocos2d::CCPoint location);
    void sliderMoved(cocos2d::CCPoint location);
    void sliderEnded(cocos2d::CCPoint location);
    float backgroundHeight() const;

    float m_fValue = 0.f;
    float m_fMinimumValue = 0.f;
    float m_fMaximumValue = 0.f;
    float m_fMinimumAllowedValue = 0.f;
    float m_fMaximumAllowedValue = 0.f;
    cocos2d::CCSprite* m_pThumbSprite = nullptr;
    cocos2d::CCSprite* m_pProgressSprite = nullptr;
    cocos2d::CCSprite* m_pBackgroundSprite = nullptr;
};
