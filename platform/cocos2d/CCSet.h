#pragma once
#include "CCObject.h"

#include <vector>

namespace cocos2d {

typedef std::vector<CCObject*>::const_iterator CCSetIterator;

// Distinct objects in insertion order; holds one reference to each.
class CCSet : public CCObject {
public:
    CCSet() = default;
    CCSet(const CCSet& other);
    ~CCSet() override;

    static CCSet* create();
    CCSet* copy() const;
    CCSet* mutableCopy() const { return copy(); }

    int count() const { return static_cast<int>(m_objects.size()); }
    void addObject(CCObject* object);
    void removeObject(CCObject* object);
    void removeAllObjects();
    bool containsObject(const CCObject* object) const;
    // The first object, or null when empty.
    CCObject* anyObject() const;

    CCSetIterator begin() const { return m_objects.begin(); }
    CCSetIterator end() const { return m_objects.end(); }

private:
    std::vector<CCObject*> m_objects;
};

} // namespace cocos2d
