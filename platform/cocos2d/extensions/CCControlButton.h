#pragma once
#include "CCControl.h"

#include <map>

namespace cocos2d {
namespace extension {

class CCScale9Sprite;

// A push button drawn as a nine-slice background per control state; a state without a background of its own
// shows the normal one. The button is as large as its preferred size, or, when none is set, as the normal
// background was when it was given (its image's size, or the size the caller gave the sprite), and every
// background is stretched to that size. Buttons here carry no title, so
// adjusting the background to a title leaves it at that size too; the flag is kept for callers that set it.
//
// Touches: a press inside highlights it and sends touch-down; moves send drag-inside or drag-outside, and
// drag-exit or drag-enter as the press leaves or comes back (the highlight follows); the release takes the
// highlight off and then sends touch-up-inside or touch-up-outside, so a handler may highlight the button again;
// a cancel sends touch-cancel. A disabled or hidden button takes no press.
class CCControlButton : public CCControl {
public:
    CCControlButton() = default;
    ~CCControlButton() override;

    static CCControlButton* create(CCScale9Sprite* sprite);
    virtual bool initWithBackgroundSprite(CCScale9Sprite* sprite);

    void needsLayout() override;

    // The background for the state itself, or null when the state shows the normal one.
    virtual CCScale9Sprite* getBackgroundSpriteForState(CCControlState state);
    // Replaces the state's background (the old one leaves the button).
    virtual void setBackgroundSpriteForState(CCScale9Sprite* sprite, CCControlState state);
    // The background shown now.
    CCScale9Sprite* getBackgroundSprite() const { return m_backgroundSprite; }

    // Turns background adjustment off; a zero size goes back to the normal background's size.
    virtual void setPreferredSize(CCSize size);
    virtual CCSize getPreferredSize() const { return m_preferredSize; }
    virtual void setAdjustBackgroundImage(bool adjustBackgroundImage);
    virtual bool doesAdjustBackgroundImage() const { return m_doesAdjustBackgroundImage; }

    bool isPushed() const { return m_isPushed; }

    bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

protected:
    bool m_isPushed = false;
    bool m_doesAdjustBackgroundImage = true;
    CCSize m_preferredSize;
    CCSize m_naturalSize;  // the normal background's size when it was set
    CCScale9Sprite* m_backgroundSprite = nullptr;               // one of the table's, not retained apart
    std::map<CCControlState, CCScale9Sprite*> m_backgroundSprites;  // retained, and children
};

} // namespace extension
} // namespace cocos2d
