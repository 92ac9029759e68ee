#pragma once
#include "CCObject.h"

namespace cocos2d {

// A plain value held as an object, for the dictionaries and notifications that carry only objects.
template <class T>
class CCValueBox : public CCObject {
public:
    explicit CCValueBox(T v) : m_value(v) {}
    T getValue() const { return m_value; }
    static CCValueBox* create(T v)
    {
        CCValueBox* p = new CCValueBox(v);
        p->autorelease();
        return p;
    }

private:
    T m_value;
};

} // namespace cocos2d
