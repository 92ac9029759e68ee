#pragma once
// The base of the property bars along the top of the window: a background strip and a first separator, and a
// body that swallows every press on it so nothing beneath (panels, the canvas) hears it.
#include "cocos2d.h"

class CIBar : public cocos2d::CCLayer {
public:
    CIBar();
    ~CIBar() override;
    CREATE_FUNC(CIBar)

    void setContentSize(const cocos2d::CCSize& size) override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    // Where the bar's own controls start, right of the first separator.
    float getFirstSeparatorPositionX() { return 60.f; }
    cocos2d::CCRect rect();
    bool containsTouchLocation(cocos2d::CCTouch* touch);

    cocos2d::CCSprite* getBackgroundSprite() const { return m_pBackground; }
    cocos2d::CCSprite* getSeparatorSprite() const { return m_pSeparator; }

private:
    // Made on the first layout and placed on every one, so a second layout stacks nothing.
    cocos2d::CCSprite* m_pBackground = nullptr;
    cocos2d::CCSprite* m_pSeparator = nullptr;
    bool m_bPicturesMade = false;
};
