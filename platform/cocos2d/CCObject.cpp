#include "CCObject.h"

#include "CCNotificationCenter.h"
#include "CCPoolManager.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace cocos2d {

namespace {
std::atomic<long> s_liveObjects{0};
unsigned int s_nextID = 0;
}

void CCLog(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The interface's diagnostic lines go where the program's other lines go: the log, not the desktop's
    // journal that standard error reaches.
    std::fprintf(stdout, "cocos2d: %s\n", buffer);
}

CCObject::CCObject() : m_uID(++s_nextID), m_uReference(1), m_uAutoReleaseCount(0)
{
    ++s_liveObjects;
}

CCObject::~CCObject()
{
    // Deleted while the pool still counted on it (deleted directly or released once too often): forget it there
    // so the drain does not touch freed memory.
    if (m_uAutoReleaseCount > 0)
        CCPoolManager::sharedPoolManager()->removeObject(this);
    // Observers never keep their target alive; make sure a destroyed target is never called.
    CCNotificationCenter::forgetDestroyedTarget(this);
    --s_liveObjects;
}

void CCObject::retain()
{
    CCAssert(m_uReference > 0, "retain of a destroyed object");
    ++m_uReference;
}

void CCObject::release()
{
    if (m_uReference == 0) {
        CCLog("release of an object without references ignored");
        return;
    }
    if (--m_uReference == 0)
        delete this;
}

CCObject* CCObject::autorelease()
{
    CCPoolManager::sharedPoolManager()->addObject(this);
    return this;
}

bool CCObject::isEqual(const CCObject* object)
{
    return this == object;
}

long CCObject::liveObjectCount()
{
    return s_liveObjects.load();
}

} // namespace cocos2d
