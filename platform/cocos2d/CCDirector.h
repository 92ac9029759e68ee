#pragma once
#include "CCGeometry.h"
#include "CCNode.h"
#include "CCObject.h"

#include <functional>
#include <vector>

namespace cocos2d {

class CCActionManager;
class CCEGLView;
class CCNode;
class CCRetainedDrawings;
class CCScene;
class CCScheduler;
class CCTouchDispatcher;

enum ccDirectorProjection {
    kCCDirectorProjection2D,
    kCCDirectorProjection3D,
    kCCDirectorProjectionCustom,
    kCCDirectorProjectionDefault = kCCDirectorProjection2D,
};

// Runs the scene: one mainLoop() call per frame updates the scheduler (timers, then actions), draws the running
// scene into the current framebuffer when something on it changed and drains the autorelease pool. The host
// calls mainLoop() at the animation interval with the GL context current; a director without a view updates but
// draws nothing.
//
// Nodes report every change that can alter a pixel, with the window area they covered in the last frame drawn;
// their new area is found when the next frame is drawn. A frame with nothing changed does no GL work at all. A
// frame redraws only the bounding rectangle of the changed areas, scissored, over what the buffer kept from the
// frame before; when that covers over half the window, or the window changed, it redraws everything. Either way
// its pixels are those of a full draw of the scene.
// Frame times come from a monotonic clock, or from the clock the host sets (the headless test host steps a
// manual one).
class CCDirector : public CCObject {
public:
    static CCDirector* sharedDirector();
    ~CCDirector() override;

    CCScene* getRunningScene() const { return m_pRunningScene; }
    double getAnimationInterval() const { return m_dAnimationInterval; }
    void setAnimationInterval(double dValue);
    bool isDisplayStats() const { return m_bDisplayStats; }
    // Statistics are not drawn; the flag is kept.
    void setDisplayStats(bool bDisplayStats) { m_bDisplayStats = bDisplayStats; }
    CCEGLView* getOpenGLView() const { return m_pobOpenGLView; }
    // Needs the GL context current: sets blending, depth test and projection for the view's design size.
    void setOpenGLView(CCEGLView* pobOpenGLView);
    bool isNextDeltaTimeZero() const { return m_bNextDeltaTimeZero; }
    void setNextDeltaTimeZero(bool bNextDeltaTimeZero) { m_bNextDeltaTimeZero = bNextDeltaTimeZero; }
    bool isPaused() const { return m_bPaused; }
    unsigned int getTotalFrames() const { return m_uTotalFrames; }
    float getDeltaTime() const { return m_fDeltaTime; }
    ccDirectorProjection getProjection() const { return m_eProjection; }
    // 2D: orthographic over the design size, one unit per point, origin at the lower left. 3D is drawn as 2D
    // (the application uses only 2D); custom leaves the matrices to the caller.
    void setProjection(ccDirectorProjection kProjection);
    void setViewport();

    CCSize getWinSize() const { return m_obWinSizeInPoints; }
    CCSize getWinSizeInPixels() const;
    CCSize getVisibleSize() const;
    CCPoint getVisibleOrigin() const;
    // View coordinates (y down from the top) to GL coordinates (y up from the bottom), and back.
    CCPoint convertToGL(const CCPoint& obPoint) const;
    CCPoint convertToUI(const CCPoint& obPoint) const;

    // The scene enters at the next frame.
    void runWithScene(CCScene* pScene);
    // The running scene exits with cleanup and the new one enters at the next frame.
    void replaceScene(CCScene* pScene);
    // Tears everything down: at the end of the current frame when called from inside one, at once otherwise.
    // The shared director is created anew on next use.
    void end();
    void pause();
    void resume();
    void stopAnimation();
    void startAnimation();
    void drawScene();
    void mainLoop();

    // Whether the next frame has anything to draw.
    bool needsRedraw() const;
    // Draws what changed since the last frame drawn, without running the scheduler: for a host whose buffer
    // must show the scene between ticks (a new or exposed surface). Needs the GL context current.
    void drawChanged();
    // The next frame draws this window rectangle (GL points, origin at the lower left) again.
    void invalidateRect(const CCRect& windowRect);
    // The next frame draws the whole window: for a host whose buffer lost its pixels.
    void invalidateAll();
    // Frames that drew anything; getTotalFrames() counts every tick.
    unsigned int getDrawnFrames() const { return m_uDrawnFrames; }
    // The window rectangle the last frame drawn redrew (the whole window for a full frame).
    const CCRect& getLastRedrawRect() const { return m_obLastRedrawRect; }
    bool wasLastRedrawFull() const { return m_bLastRedrawFull; }
    // Drawing code that also renders into frame buffers of its own (the engine's views) brackets that work with
    // these calls: within them a partial frame is clipped by the stencil buffer, which such frame buffers lack,
    // instead of by the scissor box, which would clip their own drawing too. A frame left inside ends there.
    // The frame's clear of the window waits for the first drawing into it, so that the work such code does in its
    // own frame buffers first (uploads above all) does not wait for a software renderer to make that clear.
    // beginOwnFramebufferDrawing leaves the window alone: until beginOwnWindowDrawing the code may draw only into
    // its own frame buffers, unclipped; from there to endOwnFramebufferDrawing it draws into the window too.
    void beginOwnFramebufferDrawing();
    void beginOwnWindowDrawing();
    void endOwnFramebufferDrawing();
    // The frame's clear of the window, when still to be made; every draw into the window comes after it
    // (the renderer makes it before its first draw of a frame).
    void makePendingClear();
    // Inside a partial frame: its rectangle in window points (origin at the lower left), which drawing code may
    // keep to; false in a full frame and outside frames.
    bool getPartialFrameRect(CCRect* rect) const;
    // Whether a node measured for this frame with this drawn rectangle lies wholly outside the partial frame
    // being drawn (false in a full frame, and for a node not measured for this one).
    bool isOutsidePartialFrame(const CCRect& drawnRect, unsigned int measuredFrame) const;

    // During a frame's drawing: the window rectangles (GL points, origin at the lower left) that draws coming after
    // the node's own draw in this frame cover with opaque pixels, so that what the node would draw there is never
    // seen. None outside a frame, or for a node not measured for this one.
    std::vector<CCRect> coversDrawnAfter(const CCNode* node) const;
    // During a frame's drawing: the draws the frame issues after a node's own, from the count before it (as
    // measured; nodes drawn from kept pictures count as few).
    unsigned int drawsLeftInFrame(unsigned int drawsBefore) const;
    // The pictures kept of nodes that retain their drawing (CCNode::setRetainsDrawing).
    CCRetainedDrawings* retainedDrawings() const { return m_pRetained; }

    // Node bookkeeping: a node changed (see CCNode::markDirty) or is going away.
    void nodeChanged(CCNode* node);
    static void nodeDestroyed(CCNode* node);
    // The shared director if there is one, without making it.
    static CCDirector* currentDirector();

    void purgeCachedData();
    void setGLDefaultValues();
    void setAlphaBlending(bool bOn);
    void setDepthTest(bool bOn);
    // Only 1 is supported; one point is one pixel.
    void setContentScaleFactor(float scaleFactor);
    float getContentScaleFactor() const { return m_fContentScaleFactor; }

    CCScheduler* getScheduler() const { return m_pScheduler; }
    CCActionManager* getActionManager() const { return m_pActionManager; }
    CCTouchDispatcher* getTouchDispatcher() const { return m_pTouchDispatcher; }

    // Seconds from any fixed origin, never decreasing; null restores the monotonic clock.
    void setClock(std::function<double()> clock);
    // Called by the view when its design resolution changes.
    void designResolutionChanged();

private:
    CCDirector();
    void calculateDeltaTime();
    void setNextScene();
    void purgeDirector();
    double now() const;
    void redrawChanged();
    bool takeChanges(std::vector<CCNode*>& queued, std::vector<CCRect>& rects);
    void measureQueued(const std::vector<CCNode*>& queued, std::vector<CCRect>& rects);
    bool boxForChanges(const std::vector<CCRect>& rects, int box[4]) const;
    bool needsFullRedraw(const int box[4]) const;
    void drawFullFrame();
    void drawPartialFrame(const int box[4]);
    void visitScene();
    void setClipBox(const int box[4]);

    CCScheduler* m_pScheduler = nullptr;
    CCActionManager* m_pActionManager = nullptr;
    CCTouchDispatcher* m_pTouchDispatcher = nullptr;
    CCRetainedDrawings* m_pRetained = nullptr;
    CCEGLView* m_pobOpenGLView = nullptr;
    double m_dAnimationInterval = 1.0 / 60.0;
    bool m_bDisplayStats = false;
    bool m_bPaused = false;
    bool m_bInvalid = true;
    bool m_bNextDeltaTimeZero = false;
    bool m_bPurgeRequested = false;
    int m_nLoopDepth = 0;
    unsigned int m_uTotalFrames = 0;
    float m_fDeltaTime = 0.f;
    double m_lastUpdate = 0;
    CCScene* m_pRunningScene = nullptr;
    CCScene* m_pNextScene = nullptr;
    bool m_bSendCleanupToScene = false;
    ccDirectorProjection m_eProjection = kCCDirectorProjection2D;
    CCSize m_obWinSizeInPoints;
    float m_fContentScaleFactor = 1.f;
    std::function<double()> m_clock;

    std::vector<CCNode*> m_queuedNodes;  // changed since the last frame drawn; not retained
    std::vector<CCRect> m_dirtyRects;    // window areas to draw again
    bool m_bRedrawAll = true;
    unsigned int m_uDrawnFrames = 0;
    // What the frame being drawn covers, measured before its drawing; m_bDrawingFrame while it draws.
    CCFrameCovers m_frameCovers;
    bool m_bDrawingFrame = false;
    CCRect m_obLastRedrawRect;
    bool m_bLastRedrawFull = false;
    // The partial frame being drawn: its box (x, y, w, h in window pixels), whether the stencil holds it yet and
    // whether drawing is clipped by the stencil now.
    bool m_bPartialFrame = false;
    int m_clipBox[4] = {0, 0, 0, 0};
    bool m_bStencilReady = false;
    bool m_bStencilClip = false;
    // Drawing into frame buffers of its own, before any window drawing: the scissor box is off meanwhile.
    bool m_bOwnFramebufferWork = false;
    // The frame's clear of the window still to be made (the buffers to clear; 0 when none) and the window's
    // frame buffer it is for.
    unsigned int m_uPendingClear = 0;
    int m_nWindowFramebuffer = 0;
    // Whether the window's stencil is known to hold zero everywhere: false until a full frame clears it on a new
    // or resized framebuffer, whose contents are undefined. Partial frames put it back to zero when they end.
    bool m_bStencilZero = false;
};

} // namespace cocos2d
