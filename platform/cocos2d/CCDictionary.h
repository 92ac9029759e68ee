#pragma once
#include "CCObject.h"
#include "CCString.h"

#include <string>
#include <utility>
#include <vector>

namespace cocos2d {

class CCArray;

// String keys to objects, in insertion order; holds one reference to each value.
class CCDictionary : public CCObject {
public:
    CCDictionary() = default;
    ~CCDictionary() override;

    static CCDictionary* create();

    unsigned int count() const { return static_cast<unsigned int>(m_entries.size()); }
    // Replaces (and releases) an earlier value of the same key.
    void setObject(CCObject* object, const std::string& key);
    // Null when absent.
    CCObject* objectForKey(const std::string& key) const;
    // The value when it is a CCString, else an empty string.
    const CCString* valueForKey(const std::string& key) const;
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();
    // Autoreleased array of CCString keys, in insertion order.
    CCArray* allKeys() const;

    std::vector<std::pair<std::string, CCObject*>>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<std::pair<std::string, CCObject*>>::const_iterator end() const { return m_entries.end(); }

private:
    std::vector<std::pair<std::string, CCObject*>> m_entries;
};

} // namespace cocos2d
