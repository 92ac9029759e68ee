#pragma once
#include "CCActionInstant.h"

namespace cocos2d {

// Calls a member of an object; holds a reference to that object until the action goes.
class CCCallFunc : public CCActionInstant {
public:
    ~CCCallFunc() override;
    static CCCallFunc* create(CCObject* pSelectorTarget, SEL_CallFunc selector);
    bool initWithTarget(CCObject* pSelectorTarget, SEL_CallFunc selector);

    void update(float time) override;
    virtual void execute();

protected:
    CCObject* m_pSelectorTarget = nullptr;
    SEL_CallFunc m_pCallFunc = nullptr;
};

} // namespace cocos2d
