/*
 * Keeps a vector of distinct objects, retaining each on entry and releasing it on removal; lookups
 * scan the vector, so their cost grows with the count.
 */
#include "CCSet.h"

#include <algorithm>

namespace cocos2d {

CCSet::CCSet(const CCSet& other) : CCObject()
{
    for (CCObject* o : other.m_objects)
        addObject(o);
}

CCSet::~CCSet()
{
    removeAllObjects();
}

CCSet* CCSet::create()
{
    CCSet* s = new CCSet();
    s->autorelease();
    return s;
}

CCSet* CCSet::copy() const
{
    // The caller owns this reference, as it is not autoreleased the way create's result is.
    return new CCSet(*this);
}

void CCSet::addObject(CCObject* object)
{
    if (!object || containsObject(object))
        return;
    object->retain();
    m_objects.push_back(object);
}

void CCSet::removeObject(CCObject* object)
{
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return;
    m_objects.erase(it);
    object->release();
}

void CCSet::removeAllObjects()
{
    // Emptied before the releases, so a destructor that reaches back into this set finds no dying
    // objects.
    std::vector<CCObject*> old;
    old.swap(m_objects);
    for (CCObject* o : old)
        o->release();
}

bool CCSet::containsObject(const CCObject* object) const
{
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

CCObject* CCSet::anyObject() const
{
    return m_objects.empty() ? nullptr : m_objects.front();
}

} // namespace cocos2d
