#pragma once

namespace cocos2d {

class CCTouch;
class CCEvent;
class CCSet;

// A touch handler. Targeted (one-by-one) handlers implement the singular calls and claim a touch by answering
// true from ccTouchBegan; standard (all-at-once) handlers implement the plural calls. The dispatcher holds a
// reference to the handler's object while it is registered, so a handler must also be a CCObject.
class CCTouchDelegate {
public:
    virtual ~CCTouchDelegate() = default;

    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent);
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent);
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent);
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent);

    virtual void ccTouchesBegan(CCSet* pTouches, CCEvent* pEvent);
    virtual void ccTouchesMoved(CCSet* pTouches, CCEvent* pEvent);
    virtual void ccTouchesEnded(CCSet* pTouches, CCEvent* pEvent);
    virtual void ccTouchesCancelled(CCSet* pTouches, CCEvent* pEvent);
};

typedef CCTouchDelegate CCTargetedTouchDelegate;
typedef CCTouchDelegate CCStandardTouchDelegate;

} // namespace cocos2d
