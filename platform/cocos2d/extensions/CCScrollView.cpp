/*
 * Moves a container node behind a fixed rectangle by touch, by glide or by timed animation, and
 * cuts the drawing to that rectangle. Direct moves go through setContentOffset, which places the
 * container and tells the delegate; animated ones run an action on the container while a scheduled
 * method does the telling. A press held in m_pTouch stops glide and animation, moves record their
 * step in m_tScrollDistance, and the release hands that step to deaccelerateScrolling. The glide
 * ends in relocateContainer, which animates back inside the limits. A container must be set before
 * offsets are read or set.
 */
#include "CCScrollView.h"

#include "CCArray.h"
#include "CCCallFunc.h"
#include "CCDirector.h"
#include "CCEGLView.h"
#include "CCMoveTo.h"
#include "CCSequence.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "kazmath.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace cocos2d {
namespace extension {

namespace {

constexpr float kBounceDuration = 0.15f;   // seconds of the spring back and of animated offsets
constexpr float kInsetRatio = 0.2f;        // how far past an end a bounceable view can be dragged
constexpr float kDeaccelerationRate = 0.95f;
constexpr float kDeaccelerationStop = 1.f;  // points per frame under which gliding stops
// Marks the offset animation on the container, so that stopActionByTag ends it and leaves the
// container's other actions running; no other action there may use this tag.
constexpr int kAnimatedScrollTag = 0x5c011;

// clampOffset lets a NaN through, since comparisons with it are false, so offsets are tested here
// before they reach the container's position.
bool finite(const CCPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Starts at the parent, so the caller tests the node itself. A hidden parent leaves this node's
// own visible flag set, hence the walk up to the root.
bool ancestorsVisible(const CCNode* node)
{
    for (const CCNode* n = node->getParent(); n; n = n->getParent()) {
        if (!n->isVisible())
            return false;
    }
    return true;
}

} // namespace

CCScrollView::~CCScrollView()
{
    CC_SAFE_RELEASE(m_pTouch);
    CC_SAFE_RELEASE(m_pContainer);
}

bool CCScrollView::init()
{
    return initWithViewSize(CCSize(200.f, 200.f), nullptr);
}

CCScrollView* CCScrollView::create()
{
    CCScrollView* view = new CCScrollView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

CCScrollView* CCScrollView::create(CCSize size, CCNode* container)
{
    CCScrollView* view = new CCScrollView();
    if (!view->initWithViewSize(size, container)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool CCScrollView::initWithViewSize(CCSize size, CCNode* container)
{
    if (!CCLayer::init())
        return false;
    if (!container) {
        container = CCLayer::create();
        if (!container)
            return false;
    }
    // Must be set before setContainer, which ends by passing m_tViewSize to setViewSize.
    m_tViewSize = size;
    setContainer(container);
    m_pContainer->setPosition(CCPointZero);
    setTouchEnabled(true);
    return true;
}

void CCScrollView::setClippingToBounds(bool bClippingToBounds)
{
    if (bClippingToBounds == m_bClippingToBounds)
        return;
    markDirty();
    m_bClippingToBounds = bClippingToBounds;
}

void CCScrollView::setViewSize(CCSize size)
{
    m_tViewSize = size;
    // Goes to the layer directly: the setContentSize of this class resizes the container, so the
    // view's size would overwrite the content's.
    CCLayer::setContentSize(size);
}

void CCScrollView::setContainer(CCNode* pContainer)
{
    if (!pContainer || pContainer == m_pContainer)
        return;
    pContainer->retain();
    if (m_pContainer) {
        m_pContainer->stopActionByTag(kAnimatedScrollTag);
        CCLayer::removeChild(m_pContainer, true);
        m_pContainer->release();
    }
    if (pContainer->getParent())
        pContainer->removeFromParentAndCleanup(false);
    m_pContainer = pContainer;
    // With the anchor at the lower left corner and honoured, the container's position is the
    // content offset itself, which the limit formulas rely on.
    m_pContainer->ignoreAnchorPointForPosition(false);
    m_pContainer->setAnchorPoint(CCPointZero);
    CCLayer::addChild(m_pContainer);
    setViewSize(m_tViewSize);
}

void CCScrollView::setContentSize(const CCSize& size)
{
    if (m_pContainer)
        m_pContainer->setContentSize(size);
    else
        CCLayer::setContentSize(size);
}

const CCSize& CCScrollView::getContentSize() const
{
    return m_pContainer ? m_pContainer->getContentSize() : CCLayer::getContentSize();
}

void CCScrollView::addChild(CCNode* child, int zOrder, int tag)
{
    if (!child)
        return;
    // The container itself has to go to the layer; the first branch would add it to itself.
    if (m_pContainer && child != m_pContainer)
        m_pContainer->addChild(child, zOrder, tag);
    else
        CCLayer::addChild(child, zOrder, tag);
}

// Scale counts: a view 200 high over content 500 high gives -300 at scale 1 and -800 at scale 2.
// Content 150 high gives 50, which is above the maximum of 0.
CCPoint CCScrollView::minContainerOffset()
{
    const CCSize size = m_pContainer->getContentSize();
    return CCPoint(m_tViewSize.width - size.width * m_pContainer->getScaleX(),
                   m_tViewSize.height - size.height * m_pContainer->getScaleY());
}

CCPoint CCScrollView::maxContainerOffset()
{
    return CCPointZero;
}

// With minimum 50 and maximum 0, an offset of 20 is first cut to 0 and then raised to 50, so short
// content has a single resting place.
CCPoint CCScrollView::clampOffset(CCPoint offset, CCPoint minimum, CCPoint maximum) const
{
    // The minimum wins when the limits cross (content smaller than the view).
    offset.x = std::max(std::min(offset.x, maximum.x), minimum.x);
    offset.y = std::max(std::min(offset.y, maximum.y), minimum.y);
    return offset;
}

CCPoint CCScrollView::getContentOffset()
{
    return m_pContainer->getPosition();
}

void CCScrollView::setContentOffset(CCPoint offset, bool animated)
{
    if (!finite(offset)) {
        CCLog("CCScrollView: offset %g, %g refused", static_cast<double>(offset.x), static_cast<double>(offset.y));
        return;
    }
    if (animated) {
        setContentOffsetInDuration(offset, kBounceDuration);
        return;
    }
    // A direct set overrides a running animation, which would otherwise move the container again
    // on the next frame.
    stopAnimatedScroll();
    if (!m_bBounceable)
        offset = clampOffset(offset, minContainerOffset(), maxContainerOffset());
    m_pContainer->setPosition(offset);
    if (m_pDelegate)
        m_pDelegate->scrollViewDidScroll(this);
}

void CCScrollView::setContentOffsetInDuration(CCPoint offset, float dt)
{
    if (!finite(offset))
        return;
    stopAnimatedScroll();
    if (!m_bBounceable)
        offset = clampOffset(offset, minContainerOffset(), maxContainerOffset());
    if (!(dt > 0.f)) {
        setContentOffset(offset, false);
        return;
    }
    // The move changes the container's position without passing through setContentOffset, so
    // performedAnimatedScroll tells the delegate each frame, and the callback at the end stops
    // that schedule.
    CCAction* scroll = CCSequence::create(CCMoveTo::create(dt, offset),
                                          CCCallFunc::create(this, callfunc_selector(CCScrollView::stoppedAnimatedScroll)),
                                          nullptr);
    scroll->setTag(kAnimatedScrollTag);
    m_pContainer->runAction(scroll);
    schedule(schedule_selector(CCScrollView::performedAnimatedScroll));
}

// Ends both halves of an animation, the action and the per-frame reports; stopping one alone would
// leave silent movement or reports without movement.
void CCScrollView::stopAnimatedScroll()
{
    if (m_pContainer)
        m_pContainer->stopActionByTag(kAnimatedScrollTag);
    unschedule(schedule_selector(CCScrollView::performedAnimatedScroll));
}

void CCScrollView::performedAnimatedScroll(float)
{
    if (m_bDragging) {
        stopAnimatedScroll();
        return;
    }
    if (m_pDelegate)
        m_pDelegate->scrollViewDidScroll(this);
}

void CCScrollView::stoppedAnimatedScroll()
{
    unschedule(schedule_selector(CCScrollView::performedAnimatedScroll));
    if (m_pDelegate)
        m_pDelegate->scrollViewDidScroll(this);
}

void CCScrollView::relocateContainer(bool animated)
{
    const CCPoint current = m_pContainer->getPosition();
    const CCPoint target = clampOffset(current, minContainerOffset(), maxContainerOffset());
    if (!target.equals(current))
        setContentOffset(target, animated);
}

// Runs once a frame after a release. A last step of 10 points moves the content by 10, then 9.5,
// then 9.025, and falls under the stop value after 45 frames unless a limit ends it sooner.
void CCScrollView::deaccelerateScrolling(float)
{
    if (m_bDragging) {
        unschedule(schedule_selector(CCScrollView::deaccelerateScrolling));
        return;
    }
    CCPoint minimum = minContainerOffset(), maximum = maxContainerOffset();
    if (m_bBounceable) {
        const CCPoint inset(m_tViewSize.width * kInsetRatio, m_tViewSize.height * kInsetRatio);
        minimum = minimum - inset;
        maximum = maximum + inset;
    }
    const CCPoint wanted = m_pContainer->getPosition() + m_tScrollDistance;
    const CCPoint next = clampOffset(wanted, minimum, maximum);
    m_tScrollDistance = m_tScrollDistance * kDeaccelerationRate;
    setContentOffset(next, false);
    const bool slow = std::fabs(m_tScrollDistance.x) <= kDeaccelerationStop &&
                      std::fabs(m_tScrollDistance.y) <= kDeaccelerationStop;
    // A step cut short by a limit also ends the glide. The schedule is dropped before the spring
    // back begins, because another glide step would stop that animation through setContentOffset.
    if (slow || !next.equals(wanted)) {
        unschedule(schedule_selector(CCScrollView::deaccelerateScrolling));
        relocateContainer(true);
    }
}

CCRect CCScrollView::getViewRect()
{
    return CCRectApplyAffineTransform(CCRect(0.f, 0.f, m_tViewSize.width, m_tViewSize.height),
                                      nodeToWorldTransform());
}

bool CCScrollView::clipWindowRect(const CCAffineTransform& toWindow, CCRect* windowRect)
{
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    if (!m_bClippingToBounds || !view || view->getScaleX() <= 0.f || view->getScaleY() <= 0.f)
        return false;
    // The box beforeDraw gives the scissor, rounded as the view rounds it, back in points.
    const CCRect r = CCRectApplyAffineTransform(CCRect(0.f, 0.f, m_tViewSize.width, m_tViewSize.height), toWindow);
    const float sx = view->getScaleX(), sy = view->getScaleY();
    const CCPoint o = view->getViewPortRect().origin;
    // The casts drop the fraction: at scale 1.5 and origin 0, an x of 10.5 becomes 15.75, then 15,
    // and comes back as 10.
    const GLint x = static_cast<GLint>(r.origin.x * sx + o.x), y = static_cast<GLint>(r.origin.y * sy + o.y);
    const GLsizei w = static_cast<GLsizei>(std::max(0.f, r.size.width) * sx);
    const GLsizei h = static_cast<GLsizei>(std::max(0.f, r.size.height) * sy);
    *windowRect = CCRect((float(x) - o.x) / sx, (float(y) - o.y) / sy, float(w) / sx, float(h) / sy);
    return true;
}

void CCScrollView::beforeDraw()
{
    if (!m_bClippingToBounds)
        return;
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    CCRect frame = getViewRect();
    m_bScissorWasEnabled = view->isScissorEnabled();
    if (m_bScissorWasEnabled) {
        // Within a clipping parent: draw only where both allow.
        m_tParentScissorRect = view->getScissorRect();
        const float x0 = std::max(frame.getMinX(), m_tParentScissorRect.getMinX());
        const float y0 = std::max(frame.getMinY(), m_tParentScissorRect.getMinY());
        const float x1 = std::min(frame.getMaxX(), m_tParentScissorRect.getMaxX());
        const float y1 = std::min(frame.getMaxY(), m_tParentScissorRect.getMaxY());
        // Rectangles that do not meet give a negative span, which becomes 0 so that nothing is
        // drawn. A view from 80 to 180 in a parent from 0 to 100 keeps 80 to 100.
        frame = CCRect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
    } else {
        glEnable(GL_SCISSOR_TEST);
    }
    view->setScissorInPoints(frame.origin.x, frame.origin.y, std::max(0.f, frame.size.width),
                             std::max(0.f, frame.size.height));
}

void CCScrollView::afterDraw()
{
    // Tests the same flag as beforeDraw, so clipping must not be switched while the children draw,
    // or the two calls no longer pair up.
    if (!m_bClippingToBounds)
        return;
    if (m_bScissorWasEnabled) {
        CCEGLView::sharedOpenGLView()->setScissorInPoints(m_tParentScissorRect.origin.x, m_tParentScissorRect.origin.y,
                                                          m_tParentScissorRect.size.width,
                                                          m_tParentScissorRect.size.height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void CCScrollView::visit()
{
    if (!m_bVisible)
        return;
    kmGLPushMatrix();
    transform();
    beforeDraw();
    visitChildrenAndDraw();
    afterDraw();
    kmGLPopMatrix();
}

void CCScrollView::registerWithTouchDispatcher()
{
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority, false);
}

void CCScrollView::onExit()
{
    // The dispatcher forgets this view, so the press it holds will never end here.
    forgetTouch();
    CCLayer::onExit();
}

void CCScrollView::forgetTouch()
{
    // m_tScrollDistance is left alone, since the glide after a release still needs it.
    m_bDragging = false;
    m_bTouchMoved = false;
    CC_SAFE_RELEASE_NULL(m_pTouch);
}

bool CCScrollView::ccTouchBegan(CCTouch* pTouch, CCEvent*)
{
    // A held m_pTouch turns a second finger away; otherwise the new touch would replace the first
    // one without releasing it.
    if (!isVisible() || !ancestorsVisible(this) || m_pTouch || !m_pContainer)
        return false;
    const CCPoint p = convertTouchToNodeSpace(pTouch);
    if (!CCRect(0.f, 0.f, m_tViewSize.width, m_tViewSize.height).containsPoint(p))
        return false;
    // Both kinds of motion end here, so content in flight halts under the finger, and the step is
    // zeroed below so that no earlier speed is carried over.
    stopAnimatedScroll();
    unschedule(schedule_selector(CCScrollView::deaccelerateScrolling));
    pTouch->retain();
    m_pTouch = pTouch;
    m_tTouchPoint = p;
    m_tScrollDistance = CCPointZero;
    m_bDragging = true;
    m_bTouchMoved = false;
    return true;
}

void CCScrollView::ccTouchMoved(CCTouch* pTouch, CCEvent*)
{
    if (pTouch != m_pTouch || !m_bDragging)
        return;
    const CCPoint p = convertTouchToNodeSpace(pTouch);
    CCPoint delta = p - m_tTouchPoint;
    // The touch point is not advanced until the threshold is passed, so slow moves add up: 3
    // points and then 3 more the same way give 6, which counts, and all 6 move the content.
    if (!m_bTouchMoved && delta.getLength() < kScrollViewMoveThreshold)
        return;
    m_bTouchMoved = true;
    // Advanced even when the finger is outside, so that coming back in does not make the content
    // jump by the distance covered out there.
    m_tTouchPoint = p;
    // Outside the view the content stays where it is.
    if (!CCRect(0.f, 0.f, m_tViewSize.width, m_tViewSize.height).containsPoint(p))
        return;
    switch (m_eDirection) {
    case kCCScrollViewDirectionVertical:
        delta.x = 0.f;
        break;
    case kCCScrollViewDirectionHorizontal:
        delta.y = 0.f;
        break;
    case kCCScrollViewDirectionNone:
        delta = CCPointZero;
        break;
    case kCCScrollViewDirectionBoth:
        break;
    }
    CCPoint minimum = minContainerOffset(), maximum = maxContainerOffset();
    if (m_bBounceable) {
        const CCPoint inset(m_tViewSize.width * kInsetRatio, m_tViewSize.height * kInsetRatio);
        minimum = minimum - inset;
        maximum = maximum + inset;
    }
    // Stored after the cut to the allowed axis but before the limits, so the glide keeps the
    // finger's last speed along that axis.
    m_tScrollDistance = delta;
    setContentOffset(clampOffset(m_pContainer->getPosition() + delta, minimum, maximum), false);
}

void CCScrollView::ccTouchEnded(CCTouch* pTouch, CCEvent*)
{
    if (pTouch != m_pTouch)
        return;
    // Has to be read before forgetTouch clears it. The glide itself starts on a later tick, when
    // m_bDragging is already false.
    if (m_bTouchMoved)
        schedule(schedule_selector(CCScrollView::deaccelerateScrolling));
    forgetTouch();
}

void CCScrollView::ccTouchCancelled(CCTouch* pTouch, CCEvent*)
{
    if (pTouch != m_pTouch)
        return;
    forgetTouch();
    // A cancelled press gives no glide, so content pulled past an end is sent back at once.
    relocateContainer(true);
}

} // namespace extension
} // namespace cocos2d
