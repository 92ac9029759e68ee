#include "CCPoolManager.h"

#include <algorithm>

namespace cocos2d {

namespace {
CCPoolManager* s_poolManager = nullptr;
}

CCPoolManager* CCPoolManager::sharedPoolManager()
{
    if (!s_poolManager)
        s_poolManager = new CCPoolManager();
    return s_poolManager;
}

void CCPoolManager::purgePoolManager()
{
    if (!s_poolManager)
        return;
    s_poolManager->pop();
    delete s_poolManager;
    s_poolManager = nullptr;
}

void CCPoolManager::addObject(CCObject* object)
{
    ++object->m_uAutoReleaseCount;
    m_objects.push_back(object);
}

void CCPoolManager::removeObject(CCObject* object)
{
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
    object->m_uAutoReleaseCount = 0;
}

void CCPoolManager::pop()
{
    // One at a time from the live list: a release may destroy other pooled objects, which then remove
    // themselves from this same list.
    while (!m_objects.empty()) {
        CCObject* object = m_objects.back();
        m_objects.pop_back();
        --object->m_uAutoReleaseCount;
        object->release();
    }
}

} // namespace cocos2d
