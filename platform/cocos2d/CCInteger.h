#pragma once
#include "CCObject.h"

namespace cocos2d {

class CCInteger : public CCObject {
public:
    explicit CCInteger(int v) : m_nValue(v) {}
    int getValue() const { return m_nValue; }
    static CCInteger* create(int v)
    {
        CCInteger* p = new CCInteger(v);
        p->autorelease();
        return p;
    }

private:
    int m_nValue;
};

} // namespace cocos2d
