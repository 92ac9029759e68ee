/*
 * Gives the process its application object: the constructor registers it, sharedApplication
 * asserts that there is one, and run turns the launch result into an exit code.
 */
#include "CCApplication.h"

#include "CCDirector.h"
#include "ccMacros.h"

namespace cocos2d {

CCApplication* CCApplication::sm_pSharedApplication = nullptr;

CCApplication::CCApplication()
{
    // Constructed during static initialisation in the application; must not touch anything else here.
    sm_pSharedApplication = this;
}

CCApplication::~CCApplication()
{
    // A later instance may have taken over the shared pointer, and its registration must survive
    // this destructor.
    if (sm_pSharedApplication == this)
        sm_pSharedApplication = nullptr;
}

void CCApplication::setAnimationInterval(double interval)
{
    CCDirector::sharedDirector()->setAnimationInterval(interval);
}

ccLanguageType CCApplication::getCurrentLanguage()
{
    return kLanguageEnglish;
}

TargetPlatform CCApplication::getTargetPlatform()
{
    return kTargetLinux;
}

int CCApplication::run()
{
    return applicationDidFinishLaunching() ? 0 : -1;
}

CCApplication* CCApplication::sharedApplication()
{
    CCAssert(sm_pSharedApplication, "no application object");
    return sm_pSharedApplication;
}

} // namespace cocos2d
