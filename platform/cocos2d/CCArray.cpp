/*
 * A vector of object pointers in which adding retains and removing releases. With releaseObj
 * false, the array's reference passes to the caller, who must release it. Null is refused on the
 * way in, so a null from a getter means a bad index or an empty array.
 */
#include "CCArray.h"

#include <algorithm>

namespace cocos2d {

CCArray::~CCArray()
{
    removeAllObjects();
}

// The result is autoreleased; a caller that keeps it past the pool's next drain must retain it.
CCArray* CCArray::create()
{
    CCArray* a = new CCArray();
    a->autorelease();
    return a;
}

CCArray* CCArray::createWithCapacity(unsigned int capacity)
{
    CCArray* a = create();
    // Only reserves storage: count() stays 0.
    a->initWithCapacity(capacity);
    return a;
}

bool CCArray::initWithCapacity(unsigned int capacity)
{
    m_data.reserve(capacity);
    return true;
}

CCObject* CCArray::objectAtIndex(unsigned int index) const
{
    return index < m_data.size() ? m_data[index] : nullptr;
}

CCObject* CCArray::lastObject() const
{
    return m_data.empty() ? nullptr : m_data.back();
}

bool CCArray::containsObject(const CCObject* object) const
{
    return indexOfObject(object) != CC_INVALID_INDEX;
}

unsigned int CCArray::indexOfObject(const CCObject* object) const
{
    // Compares addresses, not contents, so an equal but separate object is not found.
    auto it = std::find(m_data.begin(), m_data.end(), object);
    return it == m_data.end() ? CC_INVALID_INDEX : static_cast<unsigned int>(it - m_data.begin());
}

void CCArray::addObject(CCObject* object)
{
    if (!object)
        return;
    object->retain();
    m_data.push_back(object);
}

void CCArray::addObjectsFromArray(const CCArray* other)
{
    // Adding the array to itself is refused, because growing m_data would invalidate the loop's
    // iterators.
    if (!other || other == this)
        return;
    for (CCObject* o : other->m_data)
        addObject(o);
}

void CCArray::insertObject(CCObject* object, unsigned int index)
{
    if (!object)
        return;
    object->retain();
    if (index >= m_data.size())
        m_data.push_back(object);
    else
        m_data.insert(m_data.begin() + index, object);
}

void CCArray::removeObject(CCObject* object, bool releaseObj)
{
    const unsigned int index = indexOfObject(object);
    if (index != CC_INVALID_INDEX)
        removeObjectAtIndex(index, releaseObj);
}

void CCArray::removeObjectAtIndex(unsigned int index, bool releaseObj)
{
    if (index >= m_data.size())
        return;
    CCObject* object = m_data[index];
    // Erased before the release, which may destroy the object and run code that reads this array.
    m_data.erase(m_data.begin() + index);
    if (releaseObj)
        object->release();
}

void CCArray::removeLastObject(bool releaseObj)
{
    if (!m_data.empty())
        removeObjectAtIndex(static_cast<unsigned int>(m_data.size() - 1), releaseObj);
}

void CCArray::removeAllObjects()
{
    // Emptied before the releases, which may run code that looks at this array.
    std::vector<CCObject*> old;
    old.swap(m_data);
    for (CCObject* o : old)
        o->release();
}

} // namespace cocos2d
