#include "CCDirector.h"

#include "CCActionManager.h"
#include "CCEGLView.h"
#include "CCNotificationCenter.h"
#include "CCPoolManager.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "CCShaderCache.h"
#include "CCTextureCache.h"
#include "CCTouchDispatcher.h"
#include "ccTypes.h"
#include "kazmath.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>

namespace cocos2d {

namespace {
CCDirector* s_sharedDirector = nullptr;
}

CCDirector* CCDirector::sharedDirector()
{
    if (!s_sharedDirector)
        s_sharedDirector = new CCDirector();
    return s_sharedDirector;
}

CCDirector::CCDirector()
{
    m_pScheduler = new CCScheduler();
    m_pActionManager = new CCActionManager();
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, kCCPrioritySystem, false);
    m_pTouchDispatcher = new CCTouchDispatcher();
    m_lastUpdate = now();
}

CCDirector::~CCDirector()
{
    if (s_sharedDirector == this)
        s_sharedDirector = nullptr;
    CC_SAFE_RELEASE(m_pRunningScene);
    CC_SAFE_RELEASE(m_pNextScene);
    m_pTouchDispatcher->release();
    m_pActionManager->release();
    m_pScheduler->release();
}

double CCDirector::now() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void CCDirector::setClock(std::function<double()> clock)
{
    m_clock = std::move(clock);
    m_lastUpdate = now();
}

void CCDirector::setAnimationInterval(double dValue)
{
    if (dValue > 0.0)
        m_dAnimationInterval = dValue;
}

void CCDirector::setOpenGLView(CCEGLView* pobOpenGLView)
{
    if (!pobOpenGLView)
        return;
    m_pobOpenGLView = pobOpenGLView;
    m_obWinSizeInPoints = pobOpenGLView->getDesignResolutionSize();
    setGLDefaultValues();
    pobOpenGLView->setTouchDelegate(m_pTouchDispatcher);
    m_pTouchDispatcher->setDispatchEvents(true);
}

void CCDirector::designResolutionChanged()
{
    if (!m_pobOpenGLView)
        return;
    m_obWinSizeInPoints = m_pobOpenGLView->getDesignResolutionSize();
    setGLDefaultValues();
}

void CCDirector::setGLDefaultValues()
{
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(m_eProjection);
    glClearColor(0.f, 0.f, 0.f, 1.f);
}

void CCDirector::setAlphaBlending(bool bOn)
{
    if (bOn) {
        glEnable(GL_BLEND);
        glBlendFunc(CC_BLEND_SRC, CC_BLEND_DST);
    } else {
        glDisable(GL_BLEND);
    }
}

void CCDirector::setDepthTest(bool bOn)
{
    if (bOn) {
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void CCDirector::setProjection(ccDirectorProjection kProjection)
{
    const CCSize size = m_obWinSizeInPoints;
    setViewport();
    if (kProjection != kCCDirectorProjectionCustom && size.width > 0.f && size.height > 0.f) {
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadIdentity();
        kmMat4 ortho;
        kmMat4OrthographicProjection(&ortho, 0.f, size.width, 0.f, size.height, -1024.f, 1024.f);
        kmGLMultMatrix(&ortho);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
    }
    m_eProjection = kProjection;
}

void CCDirector::setViewport()
{
    if (m_pobOpenGLView)
        m_pobOpenGLView->setViewPortInPoints(0.f, 0.f, m_obWinSizeInPoints.width, m_obWinSizeInPoints.height);
}

CCSize CCDirector::getWinSizeInPixels() const
{
    return CCSize(m_obWinSizeInPoints.width * m_fContentScaleFactor,
                  m_obWinSizeInPoints.height * m_fContentScaleFactor);
}

CCSize CCDirector::getVisibleSize() const
{
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleSize() : m_obWinSizeInPoints;
}

CCPoint CCDirector::getVisibleOrigin() const
{
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleOrigin() : CCPointZero;
}

CCPoint CCDirector::convertToGL(const CCPoint& obPoint) const
{
    return CCPoint(obPoint.x, m_obWinSizeInPoints.height - obPoint.y);
}

CCPoint CCDirector::convertToUI(const CCPoint& obPoint) const
{
    return CCPoint(obPoint.x, m_obWinSizeInPoints.height - obPoint.y);
}

void CCDirector::runWithScene(CCScene* pScene)
{
    if (!pScene)
        return;
    if (m_pRunningScene || m_pNextScene) {
        CCLog("runWithScene: a scene is already running; replacing it");
        replaceScene(pScene);
        return;
    }
    pScene->retain();
    m_pNextScene = pScene;
    m_bSendCleanupToScene = false;
    startAnimation();
}

void CCDirector::replaceScene(CCScene* pScene)
{
    if (!pScene)
        return;
    pScene->retain();
    CC_SAFE_RELEASE(m_pNextScene);
    m_pNextScene = pScene;
    m_bSendCleanupToScene = true;
    if (m_bInvalid)
        startAnimation();
}

void CCDirector::setNextScene()
{
    CCScene* next = m_pNextScene;
    m_pNextScene = nullptr;
    CCScene* old = m_pRunningScene;
    m_pRunningScene = nullptr;
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        if (m_bSendCleanupToScene)
            old->cleanup();
        old->release();
    }
    m_pRunningScene = next;
    if (next) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
}

void CCDirector::end()
{
    if (m_nLoopDepth > 0) {
        m_bPurgeRequested = true;
        return;
    }
    purgeDirector();
}

void CCDirector::pause()
{
    m_bPaused = true;
}

void CCDirector::resume()
{
    if (!m_bPaused)
        return;
    m_bPaused = false;
    m_bNextDeltaTimeZero = true;
}

void CCDirector::stopAnimation()
{
    m_bInvalid = true;
}

void CCDirector::startAnimation()
{
    m_lastUpdate = now();
    m_bInvalid = false;
}

void CCDirector::calculateDeltaTime()
{
    const double t = now();
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0.f;
        m_bNextDeltaTimeZero = false;
    } else {
        m_fDeltaTime = static_cast<float>(std::max(0.0, t - m_lastUpdate));
    }
    m_lastUpdate = t;
}

void CCDirector::drawScene()
{
    calculateDeltaTime();
    if (!m_bPaused)
        m_pScheduler->update(m_fDeltaTime);
    if (m_pNextScene)
        setNextScene();
    if (m_pobOpenGLView) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        kmGLPushMatrix();
        if (m_pRunningScene)
            m_pRunningScene->visit();
        kmGLPopMatrix();
    }
    ++m_uTotalFrames;
    if (m_pobOpenGLView)
        m_pobOpenGLView->swapBuffers();
}

void CCDirector::mainLoop()
{
    if (m_bPurgeRequested) {
        purgeDirector();
        return;
    }
    if (m_bInvalid)
        return;
    ++m_nLoopDepth;
    drawScene();
    CCPoolManager::sharedPoolManager()->pop();
    --m_nLoopDepth;
    if (m_bPurgeRequested && m_nLoopDepth == 0)
        purgeDirector();
}

void CCDirector::purgeCachedData()
{
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
}

void CCDirector::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor != 1.f)
        CCLog("setContentScaleFactor: only 1 is supported; %g ignored", double(scaleFactor));
    m_fContentScaleFactor = 1.f;
}

void CCDirector::purgeDirector()
{
    m_bPurgeRequested = false;
    // Nodes kept alive only by their timers or actions (detached without cleanup) go with them.
    m_pScheduler->unscheduleAll();
    m_pActionManager->removeAllActions();
    m_pTouchDispatcher->removeAllDelegates();
    CCScene* running = m_pRunningScene;
    m_pRunningScene = nullptr;
    if (running) {
        running->onExitTransitionDidStart();
        running->onExit();
        running->cleanup();
        running->release();
    }
    CC_SAFE_RELEASE_NULL(m_pNextScene);
    stopAnimation();
    // What the scene released may sit in the pool; textures go only after the nodes that use them.
    CCPoolManager::sharedPoolManager()->pop();
    CCTextureCache::purgeSharedTextureCache();
    CCShaderCache::purgeSharedShaderCache();
    CCNotificationCenter::purgeNotificationCenter();
    kmGLFreeAll();
    if (m_pobOpenGLView) {
        m_pobOpenGLView->setTouchDelegate(nullptr);
        m_pobOpenGLView->end();
        m_pobOpenGLView = nullptr;
    }
    CCPoolManager::sharedPoolManager()->pop();
    release();
}

} // namespace cocos2d
