#pragma once
#include "ccMacros.h"

namespace cocos2d {

class CCObject;
class CCNode;

typedef void (CCObject::*SEL_SCHEDULE)(float);
typedef void (CCObject::*SEL_CallFunc)();
typedef void (CCObject::*SEL_CallFuncN)(CCNode*);
typedef void (CCObject::*SEL_CallFuncO)(CCObject*);
typedef void (CCObject::*SEL_MenuHandler)(CCObject*);

#define schedule_selector(_SELECTOR) static_cast<cocos2d::SEL_SCHEDULE>(&_SELECTOR)
#define callfunc_selector(_SELECTOR) static_cast<cocos2d::SEL_CallFunc>(&_SELECTOR)
#define callfuncN_selector(_SELECTOR) static_cast<cocos2d::SEL_CallFuncN>(&_SELECTOR)
#define callfuncO_selector(_SELECTOR) static_cast<cocos2d::SEL_CallFuncO>(&_SELECTOR)
#define menu_selector(_SELECTOR) static_cast<cocos2d::SEL_MenuHandler>(&_SELECTOR)

// Reference counted base of every scene-graph object. A new object holds one reference for its creator;
// autorelease hands that reference to the pool, which gives it back at the end of the current frame.
// Main thread only.
class CCObject {
public:
    CCObject();
    virtual ~CCObject();
    CCObject(const CCObject&) = delete;
    CCObject& operator=(const CCObject&) = delete;

    void retain();
    void release();
    CCObject* autorelease();
    unsigned int retainCount() const { return m_uReference; }
    bool isSingleReference() const { return m_uReference == 1; }
    virtual bool isEqual(const CCObject* object);
    // Called by the scheduler for targets scheduled with scheduleUpdate.
    virtual void update(float dt) { CC_UNUSED_PARAM(dt); }

    // Objects constructed and not yet destroyed, for leak checks in tests.
    static long liveObjectCount();

    unsigned int m_uID;

protected:
    unsigned int m_uReference;
    unsigned int m_uAutoReleaseCount;

    friend class CCPoolManager;
};

} // namespace cocos2d
