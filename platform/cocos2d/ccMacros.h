/*
 * Gives scene-graph code short spellings that expand in place, so some arguments are evaluated
 * more than once and should be plain variables or free of side effects. The two logging paths
 * differ: a failed CCAssert logs in every build, while CCLOG vanishes unless COCOS2D_DEBUG is
 * above zero. The reference helpers accept null and otherwise call retain or release on the
 * object.
 */
#pragma once
// Macros that code written for the scene graph expects: namespaces, logging, assertions, reference helpers.
#include <cassert>
#include <climits>
#include <cstdlib>

#define NS_CC_BEGIN namespace cocos2d {
#define NS_CC_END }
#define USING_NS_CC using namespace cocos2d
// Opens two namespaces, so it must be closed by NS_CC_EXT_END, which carries both braces.
#define NS_CC_EXT_BEGIN namespace cocos2d { namespace extension {
#define NS_CC_EXT_END } }
#define USING_NS_CC_EXT using namespace cocos2d::extension

namespace cocos2d {
// Writes one line to stderr.
void CCLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

// Logs always; aborts only in builds with assertions enabled.
#define CCAssert(cond, msg)                                                                                       \
    do {                                                                                                          \
        if (!(cond)) {                                                                                            \
            ::cocos2d::CCLog("Assertion failed: %s (%s:%d)", static_cast<const char*>(msg), __FILE__, __LINE__);  \
            assert(cond);                                                                                         \
        }                                                                                                         \
    } while (0)

#if defined(COCOS2D_DEBUG) && COCOS2D_DEBUG > 0
#define CCLOG(...) ::cocos2d::CCLog(__VA_ARGS__)
#else
// The arguments vanish with the call, so nothing in them is evaluated in this build.
#define CCLOG(...) do { } while (0)
#endif

#define CC_SAFE_DELETE(p) do { delete (p); (p) = nullptr; } while (0)
#define CC_SAFE_DELETE_ARRAY(p) do { delete[] (p); (p) = nullptr; } while (0)
// Leaves p unchanged although the object may be gone; CC_SAFE_RELEASE_NULL clears it too.
#define CC_SAFE_RELEASE(p) do { if (p) { (p)->release(); } } while (0)
#define CC_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define CC_SAFE_RETAIN(p) do { if (p) { (p)->retain(); } } while (0)
// Not wrapped in do/while like its neighbours: the break would then leave the wrapper instead of
// the caller's loop.
#define CC_BREAK_IF(cond) if (cond) break
#define CC_UNUSED_PARAM(unusedparam) (void)(unusedparam)

#define CC_DEGREES_TO_RADIANS(angle) ((angle) * 0.01745329252f)
#define CC_RADIANS_TO_DEGREES(angle) ((angle) * 57.29577951f)
#define CCRANDOM_0_1() (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX))
// Stretches 0..1 to -1..1, both ends included: 0.25 becomes -0.5.
#define CCRANDOM_MINUS1_1() (CCRANDOM_0_1() * 2.0f - 1.0f)

#define CC_INVALID_INDEX 0xffffffffu
// One below UINT_MAX, so adding one does not wrap to 0.
#define kCCRepeatForever (UINT_MAX - 1)

// The usual two-step construction: new, init, autorelease; null when init fails.
#define CREATE_FUNC(__TYPE__)                \
    static __TYPE__* create()                \
    {                                        \
        __TYPE__* pRet = new __TYPE__();     \
        if (pRet->init()) {                  \
            pRet->autorelease();             \
            return pRet;                     \
        }                                    \
        delete pRet;                         \
        return nullptr;                      \
    }
