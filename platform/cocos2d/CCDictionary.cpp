/*
 * Keeps key and value pairs in a plain vector and searches it from the front, so a lookup costs
 * time in proportion to the count. Replacing a value keeps the key's original position.
 */
#include "CCDictionary.h"

#include "CCArray.h"

namespace cocos2d {

CCDictionary::~CCDictionary()
{
    removeAllObjects();
}

CCDictionary* CCDictionary::create()
{
    CCDictionary* d = new CCDictionary();
    d->autorelease();
    return d;
}

void CCDictionary::setObject(CCObject* object, const std::string& key)
{
    // Null is ignored, not treated as removal: an earlier value of the key stays.
    if (!object)
        return;
    // Retained before the old value is released, so storing the same object under its key again
    // cannot destroy it.
    object->retain();
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            CCObject* old = entry.second;
            entry.second = object;
            old->release();
            return;
        }
    }
    m_entries.emplace_back(key, object);
}

CCObject* CCDictionary::objectForKey(const std::string& key) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    return nullptr;
}

const CCString* CCDictionary::valueForKey(const std::string& key) const
{
    // The cast gives null both for an absent key and for a value of another type.
    if (const CCString* s = dynamic_cast<const CCString*>(objectForKey(key)))
        return s;
    return CCString::create(std::string());
}

void CCDictionary::removeObjectForKey(const std::string& key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            CCObject* old = it->second;
            // Erased before the release, which may run code that uses this dictionary.
            m_entries.erase(it);
            old->release();
            return;
        }
    }
}

void CCDictionary::removeAllObjects()
{
    std::vector<std::pair<std::string, CCObject*>> old;
    // Emptied first for the same reason.
    old.swap(m_entries);
    for (auto& entry : old)
        entry.second->release();
}

CCArray* CCDictionary::allKeys() const
{
    CCArray* keys = CCArray::createWithCapacity(count());
    for (const auto& entry : m_entries)
        keys->addObject(CCString::create(entry.first));
    return keys;
}

} // namespace cocos2d
