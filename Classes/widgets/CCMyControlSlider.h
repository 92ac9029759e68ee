#pragma once
// The platform's horizontal slider that also tells the end of a drag: after the release's value change it sends
// touch-up-inside or touch-up-outside, so a bar can record the final value apart from the live changes.
#include "extensions/CCControlSlider.h"

#include "cocos2d.h"

class CCMyControlSlider : public cocos2d::extension::CCControlSlider {
public:
    // Null when an image cannot be loaded.
    static CCMyControlSlider* create(const char* backgroundFile, const char* progressFile, const char* thumbFile)
    {
        cocos2d::CCSprite* background = cocos2d::CCSprite::create(backgroundFile);
        cocos2d::CCSprite* progress = cocos2d::CCSprite::create(progressFile);
        cocos2d::CCSprite* thumb = cocos2d::CCSprite::create(thumbFile);
        return create(background, progress, thumb);
    }

    static CCMyControlSlider* create(cocos2d::CCSprite* background, cocos2d::CCSprite* progress,
                                     cocos2d::CCSprite* thumb)
    {
        CCMyControlSlider* slider = new CCMyControlSlider();
        if (!slider->initWithSprites(background, progress, thumb)) {
            delete slider;
            return nullptr;
        }
        slider->autorelease();
        return slider;
    }

    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override
    {
        retain();  // a value-changed handler may drop the last other reference
        cocos2d::extension::CCControlSlider::ccTouchEnded(touch, event);
        sendTouchUp(isTouchInside(touch));
        release();
    }

    // A cancelled drag ends as a release outside: the bar still records what the drag applied live.
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override
    {
        retain();
        cocos2d::extension::CCControlSlider::ccTouchCancelled(touch, event);
        sendTouchUp(false);
        release();
    }

private:
    void sendTouchUp(bool inside)
    {
        sendActionsForControlEvents(inside ? cocos2d::extension::CCControlEventTouchUpInside
                                           : cocos2d::extension::CCControlEventTouchUpOutside);
    }
};
