#pragma once
#include "CCControl.h"

namespace cocos2d {

class CCSprite;

namespace extension {

class CCControlSwitchSprite;

// An on/off switch of four images: the mask gives its size and shape, the "on" and "off" images slide with the
// thumb inside it. It starts on. setOn always sends value-changed, also when the state stays. A tap toggles it; a
// drag moves the thumb with the press and the release sets the state from the side the thumb is on. A disabled
// switch is drawn at half opacity and takes no press.
class CCControlSwitch : public CCControl {
public:
    CCControlSwitch() = default;
    ~CCControlSwitch() override;

    static CCControlSwitch* create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                   CCSprite* thumbSprite);
    virtual bool initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                    CCSprite* thumbSprite);

    virtual void setOn(bool isOn);
    bool isOn() const { return m_bOn; }
    // Whether the current (or last) press moved the thumb.
    bool hasMoved() const { return m_bMoved; }
    void setEnabled(bool enabled) override;

    bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

protected:
    CCPoint locationFromTouch(CCTouch* touch);
    void endPress(bool cancelled);

    CCControlSwitchSprite* m_pSwitchSprite = nullptr;  // retained, and a child
    float m_fInitialTouchXPosition = 0.f;
    bool m_bMoved = false;
    bool m_bOn = true;
    bool m_bPressed = false;
};

} // namespace extension
} // namespace cocos2d
