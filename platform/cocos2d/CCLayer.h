#pragma once
#include "CCNode.h"
#include "CCTouchDelegate.h"

namespace cocos2d {

enum ccTouchesMode {
    kCCTouchesAllAtOnce,
    kCCTouchesOneByOne,
};

// A node that can take touches. While touch is enabled and the layer is running it is registered with the
// director's touch dispatcher: as a standard handler (all-at-once mode, the default) or as a swallowing
// targeted handler at its touch priority (one-by-one mode). Registration happens on entering, before the
// children enter, so a parent goes behind its children among equal priorities; it is withdrawn on exit.
// Changing the mode of a registered layer registers it again; changing its priority moves it to the new
// priority as a new registration would (first among equals). Subclasses may override
// registerWithTouchDispatcher to register differently (without swallowing, say).
class CCLayer : public CCNode, public CCTouchDelegate {
public:
    CCLayer();
    bool init() override;
    static CCLayer* create();

    void onEnter() override;
    void onExit() override;

    virtual void registerWithTouchDispatcher();
    virtual bool isTouchEnabled() const { return m_bTouchEnabled; }
    virtual void setTouchEnabled(bool value);
    virtual void setTouchMode(ccTouchesMode mode);
    virtual int getTouchMode() const { return m_eTouchMode; }
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority() const { return m_nTouchPriority; }

protected:
    bool m_bTouchEnabled = false;
    int m_nTouchPriority = 0;
    ccTouchesMode m_eTouchMode = kCCTouchesAllAtOnce;
};

} // namespace cocos2d
