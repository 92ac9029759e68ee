/*
 * Runs the game one frame at a time: mainLoop steps the scheduler, switches to a pending scene,
 * redraws what changed and drains the autorelease pool. Changed nodes and dirty rectangles gather
 * between frames, and redrawChanged turns them into a full frame, a partial one clipped to a box,
 * or nothing. The clear waits until something needs the window. Code that draws through its own
 * framebuffers brackets that work with the begin and end calls, which trade the scissor clip for a
 * stencil clip and back.
 */
#include "CCDirector.h"

#include "CCActionManager.h"
#include "CCEGLView.h"
#include "CCNode.h"
#include "CCNotificationCenter.h"
#include "CCPoolManager.h"
#include "CCRenderer.h"
#include "CCRetainedDrawing.h"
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
#include <cmath>

namespace cocos2d {

namespace {
CCDirector* s_sharedDirector = nullptr;

// Rasterised edges and filtered texels may reach a pixel past a node's exact rectangle.
constexpr float kRedrawMargin = 1.f;
// A partial frame covering more of the window than this costs as much as a full one.
constexpr double kMostOfWindow = 0.5;
} // namespace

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
    // The scheduler drives the action manager, so actions step only when the scheduler updates and
    // stand still while the director is paused.
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, kCCPrioritySystem, false);
    m_pTouchDispatcher = new CCTouchDispatcher();
    m_pRetained = new CCRetainedDrawings();
    m_lastUpdate = now();
}

// Unlike sharedDirector this creates nothing, so it returns null before the first use and after
// the director is destroyed.
CCDirector* CCDirector::currentDirector()
{
    return s_sharedDirector;
}

CCDirector::~CCDirector()
{
    if (s_sharedDirector == this)
        s_sharedDirector = nullptr;
    // These nodes may outlive the director. With the flag left set, nodeChanged of a later
    // director would take them for queued and skip them.
    for (CCNode* node : m_queuedNodes)
        node->setQueuedForRedraw(false);
    m_queuedNodes.clear();
    CC_SAFE_RELEASE(m_pRunningScene);
    CC_SAFE_RELEASE(m_pNextScene);
    m_pTouchDispatcher->release();
    m_pActionManager->release();
    m_pScheduler->release();
    delete m_pRetained;
}

double CCDirector::now() const
{
    // Either source counts in seconds; only differences between readings are used.
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void CCDirector::setClock(std::function<double()> clock)
{
    m_clock = std::move(clock);
    // Starts from the new clock's reading, or the next delta would be the gap between two
    // unrelated clocks.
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
    // The stencil contents of a new view are unknown. The invalidateAll below forces a full frame,
    // which clears them before a partial frame relies on zeros.
    m_bStencilZero = false;
    invalidateAll();
}

void CCDirector::designResolutionChanged()
{
    if (!m_pobOpenGLView)
        return;
    m_obWinSizeInPoints = m_pobOpenGLView->getDesignResolutionSize();
    // Needs the new size set above, since the projection and the viewport are built from it.
    setGLDefaultValues();
    // A resize comes with a new framebuffer.
    m_bStencilZero = false;
    invalidateAll();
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

// Maps one unit to one design point with the origin at the bottom left, and leaves the modelview
// matrix current and reset to identity. A custom projection keeps the matrices as they are and
// only gets the viewport.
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
    // Flips y about the window height: at height 320, y = 20 becomes 300. The flip is its own
    // inverse, so convertToUI uses the same formula.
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
    // Retained before the pending scene is released, as both may be the same object. An earlier
    // pending scene is dropped without having been entered.
    pScene->retain();
    CC_SAFE_RELEASE(m_pNextScene);
    m_pNextScene = pScene;
    m_bSendCleanupToScene = true;
    // A stopped loop would not reach setNextScene, so replacing a scene also restarts it.
    if (m_bInvalid)
        startAnimation();
}

void CCDirector::setNextScene()
{
    CCScene* next = m_pNextScene;
    // Both members are cleared before any scene callback runs. A replaceScene called from onExit
    // or onEnter then sets a new pending scene, which the next frame picks up.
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
    // Partial redraws compare against what the old scene showed, so a switch repaints the whole
    // window.
    invalidateAll();
    if (next) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
}

void CCDirector::end()
{
    // Purging inside a frame would destroy the scene whose code is still running, so mainLoop does
    // it when the frame is over.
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
    // The first frame after a resume advances time by 0.
    m_bNextDeltaTimeZero = true;
}

void CCDirector::stopAnimation()
{
    m_bInvalid = true;
}

void CCDirector::startAnimation()
{
    // mainLoop leaves m_lastUpdate alone while stopped; without this the whole stop would count as
    // one long frame.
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
        // A clock that runs backwards gives 0, not a negative step.
        m_fDeltaTime = static_cast<float>(std::max(0.0, t - m_lastUpdate));
    }
    m_lastUpdate = t;
}

void CCDirector::drawScene()
{
    calculateDeltaTime();
    // Pausing holds back only the scheduler: scene switches and redraws go on.
    if (!m_bPaused)
        m_pScheduler->update(m_fDeltaTime);
    // Switched after the scheduler has finished, so a scene is not torn down while its own timers
    // run.
    if (m_pNextScene)
        setNextScene();
    ++m_uTotalFrames;
    drawChanged();
}

bool CCDirector::needsRedraw() const
{
    return m_bRedrawAll || !m_queuedNodes.empty() || !m_dirtyRects.empty();
}

void CCDirector::drawChanged()
{
    if (!m_pobOpenGLView || !needsRedraw())
        return;
    // redrawChanged can find that nothing visible changed. The frame count tells, and then the
    // buffers are not swapped.
    const unsigned int drawn = m_uDrawnFrames;
    redrawChanged();
    if (m_uDrawnFrames != drawn)
        m_pobOpenGLView->swapBuffers();
}

void CCDirector::invalidateRect(const CCRect& windowRect)
{
    if (windowRect.size.width > 0.f && windowRect.size.height > 0.f)
        m_dirtyRects.push_back(windowRect);
}

void CCDirector::invalidateAll()
{
    m_bRedrawAll = true;
}

void CCDirector::nodeChanged(CCNode* node)
{
    // The flag keeps each node in the queue once. Only the first change records the old rectangle,
    // which is what the window still shows however often the node changes before the next frame.
    if (!node || node->isQueuedForRedraw())
        return;
    node->setQueuedForRedraw(true);
    m_queuedNodes.push_back(node);
    // What the node showed before the change; where it shows after is found when the frame is drawn.
    invalidateRect(node->getDrawnRect());
}

// The queue holds plain pointers without references, so a dying node has to be taken out here.
void CCDirector::nodeDestroyed(CCNode* node)
{
    CCDirector* director = s_sharedDirector;
    if (!director || !node->isQueuedForRedraw())
        return;
    std::vector<CCNode*>& queued = director->m_queuedNodes;
    queued.erase(std::remove(queued.begin(), queued.end(), node), queued.end());
    node->setQueuedForRedraw(false);
}

// The window pixels (x, y, w, h) holding every rectangle, with the margin; false when none has area.
bool CCDirector::boxForChanges(const std::vector<CCRect>& rects, int box[4]) const
{
    CCRect all;
    for (const CCRect& r : rects)
        all = CCRectUnion(all, r);
    const float w = m_obWinSizeInPoints.width, h = m_obWinSizeInPoints.height;
    // Rounded outwards after the margin and cut to the window: a span from 10.3 to 20.2 becomes 9
    // to 22, 13 pixels wide.
    const float x0 = std::max(0.f, std::floor(all.getMinX() - kRedrawMargin));
    const float y0 = std::max(0.f, std::floor(all.getMinY() - kRedrawMargin));
    const float x1 = std::min(w, std::ceil(all.getMaxX() + kRedrawMargin));
    const float y1 = std::min(h, std::ceil(all.getMaxY() + kRedrawMargin));
    // Written as negated comparisons so that NaN coordinates also count as having no area.
    if (!(all.size.width > 0.f && all.size.height > 0.f) || !(x1 > x0) || !(y1 > y0))
        return false;
    box[0] = int(x0);
    box[1] = int(y0);
    box[2] = int(x1 - x0);
    box[3] = int(y1 - y0);
    return true;
}

// The order matters: taking the changes resets the queue, measuring adds where the changed nodes
// are now, and only then can the box be computed. The box therefore covers both the old and the
// new place of a moved node.
void CCDirector::redrawChanged()
{
    std::vector<CCNode*> queued;
    std::vector<CCRect> rects;
    bool full = takeChanges(queued, rects);
    measureQueued(queued, rects);

    const float winW = m_obWinSizeInPoints.width, winH = m_obWinSizeInPoints.height;
    int box[4] = {0, 0, int(winW), int(winH)};
    if (!full) {
        if (!boxForChanges(rects, box))
            return;  // nothing that changed is on screen
        full = needsFullRedraw(box);
    }
    ++m_uDrawnFrames;
    m_bLastRedrawFull = full;
    if (full) {
        box[0] = box[1] = 0;
        box[2] = int(winW);
        box[3] = int(winH);
    }
    m_obLastRedrawRect = CCRect(float(box[0]), float(box[1]), float(box[2]), float(box[3]));
    // Whatever is bound when the frame starts counts as the window; it need not be framebuffer 0.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_nWindowFramebuffer);
    // Only noted here. The first drawing that needs the window makes the clear, or the end of the
    // frame does.
    m_uPendingClear = GL_COLOR_BUFFER_BIT;
    if (full)
        drawFullFrame();
    else
        drawPartialFrame(box);
}

bool CCDirector::takeChanges(std::vector<CCNode*>& queued, std::vector<CCRect>& rects)
{
    // Changes made while the frame draws belong to the next one.
    queued.swap(m_queuedNodes);
    rects.swap(m_dirtyRects);
    bool full = m_bRedrawAll;
    // Reset before drawing, so an invalidateAll during the frame stays set for the next one.
    m_bRedrawAll = false;
    for (CCNode* node : queued)
        node->setQueuedForRedraw(false);
    return full;
}

void CCDirector::measureQueued(const std::vector<CCNode*>& queued, std::vector<CCRect>& rects)
{
    // The number this frame gets once redrawChanged counts it. Later checks compare a node's
    // measured number with m_uDrawnFrames to see whether its rectangle is current.
    const unsigned int frame = m_uDrawnFrames + 1;
    m_frameCovers = CCFrameCovers();
    if (m_pRunningScene)
        m_pRunningScene->measureSubtree(CCAffineTransformIdentity, frame, &m_frameCovers);
    for (CCNode* node : queued)
        if (node->measuredFrame() == frame)
            rects.push_back(node->getDrawnRect());
}

// In an 800 by 600 window the limit is 240000 pixels: a box of 400 by 600 is still partial, 401 by
// 600 is not. The products are taken as doubles, so large windows cannot overflow an int.
bool CCDirector::needsFullRedraw(const int box[4]) const
{
    const float winW = m_obWinSizeInPoints.width, winH = m_obWinSizeInPoints.height;
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // Without a stencil buffer the engine's views could not be clipped safely.
    return double(box[2]) * double(box[3]) > kMostOfWindow * double(winW) * double(winH) || stencilBits <= 0;
}

void CCDirector::drawFullFrame()
{
    glDisable(GL_SCISSOR_TEST);
    // Nothing tests depth, and a full frame does not clip with the stencil: clearing that buffer, as large as
    // the window, is paid only once per framebuffer, so that partial frames find it zero.
    if (!m_bStencilZero) {
        m_uPendingClear |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        m_bStencilZero = true;
    }
    visitScene();
    // A frame that drew nothing still shows the cleared window.
    makePendingClear();
}

void CCDirector::drawPartialFrame(const int box[4])
{
    m_bPartialFrame = true;
    m_bStencilReady = false;
    m_bStencilClip = false;
    std::copy(box, box + 4, m_clipBox);
    // Set before the visit, so ordinary drawing is held to the box by the scissor alone; the
    // stencil is used only if beginOwnWindowDrawing asks for it.
    setClipBox(box);
    visitScene();
    makePendingClear();
    // Ends a stencil clip that the last view may have left on, before the plain state is restored.
    endOwnFramebufferDrawing();
    if (m_bStencilReady) {
        // Outside a partial frame the stencil holds zero everywhere.
        setClipBox(box);
        // Clearing the box is enough, as only its pixels were set to 1.
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    m_bPartialFrame = false;
    m_bStencilReady = false;
}

void CCDirector::setClipBox(const int box[4])
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
}

void CCDirector::visitScene()
{
    kmGLPushMatrix();
    // The scene's draws as one run of the renderer: the engine's views pause it while they draw.
    CCRenderer::beginRun();
    // coversDrawnAfter gives answers only while this is set.
    m_bDrawingFrame = true;
    if (m_pRunningScene)
        m_pRunningScene->visit();
    m_bDrawingFrame = false;
    CCRenderer::endRun();
    kmGLPopMatrix();
}

// Clears the window at most once per frame, just before something needs its contents. It may be
// called while another framebuffer or scissor is in use, so it saves both, points GL at the window
// and the frame's area, clears, and puts them back.
void CCDirector::makePendingClear()
{
    if (!m_uPendingClear)
        return;
    const GLbitfield buffers = m_uPendingClear;
    // Zeroed at once, which turns later calls in the same frame into no-ops.
    m_uPendingClear = 0;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (bound != m_nWindowFramebuffer)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_nWindowFramebuffer));
    // The clear keeps to the frame's box, whatever clipping the drawing that asks for it has set.
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLint scissor[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    // glClear obeys the scissor, so a partial frame keeps the pixels outside its box and a full
    // frame needs the scissor off.
    if (m_bPartialFrame)
        setClipBox(m_clipBox);
    else
        glDisable(GL_SCISSOR_TEST);
    if (buffers & GL_STENCIL_BUFFER_BIT)
        glClearStencil(0);
    glClear(buffers);
    if (scissored) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    if (bound != m_nWindowFramebuffer)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
}

// Lifts the frame's scissor while a view fills its own buffers, whose pixels have nothing to do
// with the window box. The node being drawn is marked even in a full frame. Under a stencil clip
// the scissor is already off, so nothing more is done.
void CCDirector::beginOwnFramebufferDrawing()
{
    if (CCNode* node = CCNode::nodeBeingDrawn())
        node->setDrawsOwnFramebuffers();
    if (!m_bPartialFrame || m_bStencilClip || m_bOwnFramebufferWork)
        return;
    // Its own frame buffers are drawn unclipped; the window's clip comes with beginOwnWindowDrawing.
    glDisable(GL_SCISSOR_TEST);
    m_bOwnFramebufferWork = true;
}

// Replaces the scissor with a stencil clip of the same area, which leaves the scissor free for the
// caller. Pixels in the box hold 1, the rest hold 0, and only those equal to 1 are drawn. The
// pending clear comes first, so it cannot wipe what the caller draws.
void CCDirector::beginOwnWindowDrawing()
{
    makePendingClear();
    if (!m_bPartialFrame || m_bStencilClip)
        return;
    m_bOwnFramebufferWork = false;
    // The box is filled with ones by the first call in a frame and reused by later ones.
    if (!m_bStencilReady) {
        setClipBox(m_clipBox);
        glClearStencil(1);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearStencil(0);
        m_bStencilReady = true;
    }
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 0xff);
    // Drawing must not alter the marks, or later draws in the frame would be clipped wrongly.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    m_bStencilClip = true;
}

// Returns the cover rectangles whose draw order is higher than the node's, so they land on top of
// it. The list is empty outside a frame's drawing, and for a node with no draw order or without a
// measurement from this frame.
std::vector<CCRect> CCDirector::coversDrawnAfter(const CCNode* node) const
{
    std::vector<CCRect> rects;
    if (!m_bDrawingFrame || !node || node->measuredFrame() != m_uDrawnFrames || node->measuredDrawOrder() == 0)
        return rects;
    for (const CCFrameCovers::Cover& cover : m_frameCovers.covers)
        if (cover.order > node->measuredDrawOrder())
            rects.push_back(cover.rect);
    return rects;
}

unsigned int CCDirector::drawsLeftInFrame(unsigned int drawsBefore) const
{
    // The draw in progress is not counted: 3 done out of 10 leaves 6. Comparing before subtracting
    // keeps the unsigned result from wrapping when drawsBefore reaches the total.
    const unsigned int total = m_frameCovers.draws;
    return total > drawsBefore + 1 ? total - drawsBefore - 1 : 0;
}

bool CCDirector::getPartialFrameRect(CCRect* rect) const
{
    if (!m_bPartialFrame)
        return false;
    if (rect)
        *rect = CCRect(float(m_clipBox[0]), float(m_clipBox[1]), float(m_clipBox[2]), float(m_clipBox[3]));
    return true;
}

bool CCDirector::isOutsidePartialFrame(const CCRect& drawnRect, unsigned int measuredFrame) const
{
    // A rectangle measured in another frame proves nothing, so the answer is false and the node is
    // not ruled out.
    if (!m_bPartialFrame || measuredFrame != m_uDrawnFrames)
        return false;
    if (!(drawnRect.size.width > 0.f && drawnRect.size.height > 0.f))
        return true;
    const float x0 = float(m_clipBox[0]), y0 = float(m_clipBox[1]);
    const float x1 = x0 + float(m_clipBox[2]), y1 = y0 + float(m_clipBox[3]);
    // Touching edges count as outside: a rectangle ending at x = 9 misses a box that starts there.
    return drawnRect.getMaxX() <= x0 || drawnRect.getMinX() >= x1 || drawnRect.getMaxY() <= y0 ||
           drawnRect.getMinY() >= y1;
}

// Undoes whichever begin call is in force. After framebuffer work alone the scissor only has to
// come back; after window drawing the stencil test is switched off too. Without either, it does
// nothing.
void CCDirector::endOwnFramebufferDrawing()
{
    if (m_bOwnFramebufferWork) {
        m_bOwnFramebufferWork = false;
        if (m_bPartialFrame && !m_bStencilClip)
            setClipBox(m_clipBox);
    }
    if (!m_bStencilClip)
        return;
    glDisable(GL_STENCIL_TEST);
    setClipBox(m_clipBox);
    m_bStencilClip = false;
}

void CCDirector::mainLoop()
{
    if (m_bPurgeRequested) {
        purgeDirector();
        // purgeDirector may destroy this object, so no member is touched after it.
        return;
    }
    if (m_bInvalid)
        return;
    ++m_nLoopDepth;
    drawScene();
    // Drained after drawing, so objects autoreleased during the frame last until its end.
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

// Takes everything down in dependency order: kept pictures, timers and actions, scenes, pooled
// objects, then textures and shaders, and the view last of all. Moving the caches ahead of the
// scenes would free textures that nodes still use.
void CCDirector::purgeDirector()
{
    m_bPurgeRequested = false;
    // The kept pictures go while the nodes they belong to and the context are still there.
    m_pRetained->releaseGL();
    // Nodes kept alive only by their timers or actions (detached without cleanup) go with them.
    m_pScheduler->unscheduleAll();
    m_pActionManager->removeAllActions();
    m_pTouchDispatcher->removeAllDelegates();
    CCScene* running = m_pRunningScene;
    // Cleared first, so code run by the exit callbacks no longer sees a running scene.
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
    // A second drain, for objects autoreleased while the caches and the view were shut down.
    CCPoolManager::sharedPoolManager()->pop();
    // Gives up the reference held since construction. It may delete the director, so it has to
    // stay the last statement.
    release();
}

} // namespace cocos2d
