#pragma once
#include "CCObject.h"

#include <vector>

namespace cocos2d {

// An ordered list that holds one reference to each element.
class CCArray : public CCObject {
public:
    CCArray() = default;
    ~CCArray() override;

    static CCArray* create();
    static CCArray* createWithCapacity(unsigned int capacity);
    bool init() { return true; }
    bool initWithCapacity(unsigned int capacity);

    unsigned int count() const { return static_cast<unsigned int>(m_data.size()); }
    unsigned int capacity() const { return static_cast<unsigned int>(m_data.capacity()); }
    // Null when the index is out of range.
    CCObject* objectAtIndex(unsigned int index) const;
    CCObject* lastObject() const;
    bool containsObject(const CCObject* object) const;
    // CC_INVALID_INDEX when absent.
    unsigned int indexOfObject(const CCObject* object) const;

    void addObject(CCObject* object);
    void addObjectsFromArray(const CCArray* other);
    // An index past the end appends.
    void insertObject(CCObject* object, unsigned int index);
    // Removes the first occurrence.
    void removeObject(CCObject* object, bool releaseObj = true);
    void removeObjectAtIndex(unsigned int index, bool releaseObj = true);
    void removeLastObject(bool releaseObj = true);
    void removeAllObjects();

    std::vector<CCObject*>::const_iterator begin() const { return m_data.begin(); }
    std::vector<CCObject*>::const_iterator end() const { return m_data.end(); }
    const std::vector<CCObject*>& data() const { return m_data; }

private:
    friend class CCNode;  // sorts its children in place
    std::vector<CCObject*> m_data;
};

// Iterates by index, so elements removed or added by the loop body cannot leave it reading freed storage.
#define CCARRAY_FOREACH(__array__, __object__)                                                           \
    if (!((__array__) && (__array__)->count() > 0)) {                                                    \
    } else                                                                                               \
        for (unsigned int ccArrayForeachIndex_ = 0;                                                      \
             ccArrayForeachIndex_ < (__array__)->count() &&                                              \
             (((__object__) = (__array__)->objectAtIndex(ccArrayForeachIndex_)) != nullptr);             \
             ++ccArrayForeachIndex_)

} // namespace cocos2d
