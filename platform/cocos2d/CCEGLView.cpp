/*
 * Maps a design-size coordinate space onto the window and turns the host's raw touch events into
 * touch objects for a delegate. The screen size, the design size and the resolution policy
 * together give a scale and a centred viewport rectangle; GL calls go from points to pixels
 * through these two, and touches and the scissor query go back. The frame size must be set before
 * the design size, because setting it resets the scale. A touch lives in one map from its begin to
 * its end or cancel, so the delegate gets the same object throughout.
 */
#include "CCEGLView.h"

#include "CCDirector.h"
#include "CCSet.h"
#include "CCTouch.h"
#include "EGLTouchDelegate.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cocos2d {

namespace {
constexpr size_t kMaxTouches = 10;
}

CCEGLView* CCEGLView::sharedOpenGLView()
{
    static CCEGLView view;
    return &view;
}

CCEGLView::CCEGLView() = default;

CCEGLView::~CCEGLView()
{
    end();
}

void CCEGLView::end()
{
    std::map<int, CCTouch*> old;
    // Emptied before the releases, so a second end(), such as the destructor's, finds nothing left
    // to release.
    old.swap(m_touches);
    for (auto& entry : old)
        entry.second->release();
}

bool CCEGLView::isOpenGLReady()
{
    return m_obScreenSize.width > 0.f && m_obScreenSize.height > 0.f;
}

void CCEGLView::swapBuffers()
{
    if (m_swapHandler)
        m_swapHandler();
}

void CCEGLView::setIMEKeyboardState(bool) {}

void CCEGLView::setFrameSize(float width, float height)
{
    // Written as a negated test so that NaN, which fails every comparison, is refused too. Zero
    // passes, and isOpenGLReady() then returns false.
    if (!(width >= 0.f && height >= 0.f) || !std::isfinite(width) || !std::isfinite(height)) {
        CCLog("setFrameSize: size %gx%g refused", double(width), double(height));
        return;
    }
    m_obScreenSize = CCSize(width, height);
    // Drops any earlier design size, so a caller that wants one must call setDesignResolutionSize
    // again after each resize. The policy is kept.
    m_obDesignResolutionSize = m_obScreenSize;
    m_obViewPortRect = CCRect(0.f, 0.f, width, height);
    m_fScaleX = m_fScaleY = 1.f;
}

CCSize CCEGLView::getVisibleSize() const
{
    // Without borders the larger ratio is the scale, so the design overflows the screen on one
    // axis. A 480x400 design on a 960x640 screen has ratios 2 and 1.6; scale 2 leaves 480x320
    // visible, with its origin at (0, 40).
    if (m_eResolutionPolicy == kResolutionNoBorder)
        return CCSize(m_obScreenSize.width / m_fScaleX, m_obScreenSize.height / m_fScaleY);
    return m_obDesignResolutionSize;
}

CCPoint CCEGLView::getVisibleOrigin() const
{
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        const CCSize visible = getVisibleSize();
        return CCPoint((m_obDesignResolutionSize.width - visible.width) / 2.f,
                       (m_obDesignResolutionSize.height - visible.height) / 2.f);
    }
    return CCPointZero;
}

void CCEGLView::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy)
{
    if (!(width > 0.f && height > 0.f) || !std::isfinite(width) || !std::isfinite(height)) {
        CCLog("setDesignResolutionSize: size %gx%g refused", double(width), double(height));
        return;
    }
    m_obDesignResolutionSize = CCSize(width, height);
    m_eResolutionPolicy = resolutionPolicy;
    if (m_obScreenSize.width > 0.f && m_obScreenSize.height > 0.f) {
        m_fScaleX = m_obScreenSize.width / width;
        m_fScaleY = m_obScreenSize.height / height;
        if (resolutionPolicy == kResolutionNoBorder)
            m_fScaleX = m_fScaleY = std::max(m_fScaleX, m_fScaleY);
        else if (resolutionPolicy == kResolutionShowAll)
            m_fScaleX = m_fScaleY = std::min(m_fScaleX, m_fScaleY);
    } else {
        // With no screen size yet a ratio would be zero, and the touch and scissor conversions
        // divide by the scale.
        m_fScaleX = m_fScaleY = 1.f;
    }
    // For the same 480x400 design on 960x640, no-border gives a 960x800 viewport at y -80, while
    // show-all takes 1.6 and gives 768x640 at x 96.
    const float viewW = width * m_fScaleX, viewH = height * m_fScaleY;
    m_obViewPortRect = CCRect((m_obScreenSize.width - viewW) / 2.f, (m_obScreenSize.height - viewH) / 2.f, viewW,
                              viewH);
    // Comes last, so that the director finds the new scale and viewport if it reads them back.
    CCDirector::sharedDirector()->designResolutionChanged();
}

void CCEGLView::setViewPortInPoints(float x, float y, float w, float h)
{
    glViewport(static_cast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
               static_cast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y), static_cast<GLsizei>(w * m_fScaleX),
               static_cast<GLsizei>(h * m_fScaleY));
}

void CCEGLView::setScissorInPoints(float x, float y, float w, float h)
{
    glScissor(static_cast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
              static_cast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y), static_cast<GLsizei>(w * m_fScaleX),
              static_cast<GLsizei>(h * m_fScaleY));
}

bool CCEGLView::isScissorEnabled() const
{
    return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

CCRect CCEGLView::getScissorRect() const
{
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // Inverse of setScissorInPoints, but from whole pixels: fractions cut off by its casts do not
    // come back.
    return CCRect((box[0] - m_obViewPortRect.origin.x) / m_fScaleX, (box[1] - m_obViewPortRect.origin.y) / m_fScaleY,
                  box[2] / m_fScaleX, box[3] / m_fScaleY);
}

void CCEGLView::handleTouchesBegin(int num, int ids[], float xs[], float ys[])
{
    CCSet* set = new CCSet();
    for (int i = 0; i < num; ++i) {
        // An id already down keeps its touch. One refused at the limit is never stored, so its
        // later moves and end are skipped too.
        if (m_touches.count(ids[i]) || m_touches.size() >= kMaxTouches)
            continue;
        // The touch's own id is the lowest slot not in use, as widgets that track ids expect small numbers.
        int slot = 0;
        // With slots 0 and 2 taken this stops at 1. Fewer than kMaxTouches touches are held here,
        // so the slot is at most 9.
        while (std::any_of(m_touches.begin(), m_touches.end(),
                           [slot](const auto& e) { return e.second->getID() == slot; }))
            ++slot;
        CCTouch* touch = new CCTouch();
        // The viewport is centred, so its origin is the same margin from the top as from the
        // bottom. Touches on a border give values below zero or beyond the design size.
        touch->setTouchInfo(slot, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        // The map holds the reference from new until the touch ends or end() runs.
        m_touches[ids[i]] = touch;
        set->addObject(touch);
    }
    if (set->count() > 0 && m_pDelegate)
        m_pDelegate->touchesBegan(set, nullptr);
    set->release();
}

void CCEGLView::handleTouchesMove(int num, int ids[], float xs[], float ys[])
{
    CCSet* set = new CCSet();
    for (int i = 0; i < num; ++i) {
        auto it = m_touches.find(ids[i]);
        if (it == m_touches.end())
            continue;
        it->second->setTouchInfo(it->second->getID(), (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                                 (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        set->addObject(it->second);
    }
    if (set->count() > 0 && m_pDelegate)
        m_pDelegate->touchesMoved(set, nullptr);
    set->release();
}

void CCEGLView::handleTouchesEndOrCancel(int num, int ids[], float xs[], float ys[], bool cancel)
{
    CCSet* set = new CCSet();
    for (int i = 0; i < num; ++i) {
        auto it = m_touches.find(ids[i]);
        if (it == m_touches.end())
            continue;
        CCTouch* touch = it->second;
        touch->setTouchInfo(touch->getID(), (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        // Erased before the dispatch, so the id and slot are already free when the delegate runs,
        // and an id repeated in this call is skipped.
        m_touches.erase(it);
        set->addObject(touch);
        touch->release();  // the set keeps it for the dispatch
    }
    if (set->count() > 0 && m_pDelegate) {
        if (cancel)
            m_pDelegate->touchesCancelled(set, nullptr);
        else
            m_pDelegate->touchesEnded(set, nullptr);
    }
    set->release();
}

void CCEGLView::handleTouchesEnd(int num, int ids[], float xs[], float ys[])
{
    handleTouchesEndOrCancel(num, ids, xs, ys, false);
}

void CCEGLView::handleTouchesCancel(int num, int ids[], float xs[], float ys[])
{
    handleTouchesEndOrCancel(num, ids, xs, ys, true);
}

} // namespace cocos2d
