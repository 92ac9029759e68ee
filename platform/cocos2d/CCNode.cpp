/*
 * Keeps a tree of nodes with their placement, running state and drawing order, and the records
 * that let a frame skip or reuse drawing. Most setters compare first, then report through
 * markDirty(), which outdates the kept pictures up the parent chain and tells the director.
 * measureSubtree() works out window rectangles and draw numbers, and visit() uses the rectangles
 * to leave out subtrees before it draws. Loops that call handlers run over retained copies of the
 * child list, because a handler may change the tree.
 */
#include "CCNode.h"

#include "CCAction.h"
#include "CCActionManager.h"
#include "CCArray.h"
#include "CCDirector.h"
#include "CCRenderer.h"
#include "CCRetainedDrawing.h"
#include "CCScheduler.h"
#include "CCTouch.h"
#include "kazmath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cocos2d {

namespace {

// Shared by the nodes of all parents. Each add or reorder takes the next number, which decides the
// drawing order among siblings of equal z.
unsigned int s_globalOrderOfArrival = 1;
// Set around draw() in visitChildrenAndDraw(), and null when no draw is under way.
CCNode* s_nodeBeingDrawn = nullptr;
// Far past any window, in points.
constexpr float kAnywhere = 1.0e7f;
// Draws left in a frame after an engine view that are not worth the rasterizer's starting on the view first.
constexpr unsigned int kFewDrawsLeft = 32;

#if defined(__GNUC__) && !defined(__clang__)
using DrawFunction = void (*)(CCNode*);
// The function a call of draw() on the node reaches.
DrawFunction drawFunction(CCNode* node)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    // GCC turns the bound member pointer into a plain address, looked up in the object's virtual
    // table without a call. Inside a constructor that table belongs to the class being
    // constructed, not to a class derived from it.
    return reinterpret_cast<DrawFunction>(node->*(&CCNode::draw));
#pragma GCC diagnostic pop
}
// CCNode's own draw(), taken while a node is still only a CCNode (in its constructor).
DrawFunction s_plainDraw = nullptr;
// The draw() functions that issue GL only through the renderer.
std::vector<DrawFunction> s_rendererDraws;
#endif

// The current children, each retained, so the loops below survive children leaving or being destroyed by the
// calls they make.
std::vector<CCNode*> retainedChildren(const CCArray* children)
{
    std::vector<CCNode*> out;
    out.reserve(children->count());
    for (CCObject* o : *children) {
        o->retain();
        out.push_back(static_cast<CCNode*>(o));
    }
    return out;
}

// Ends what retainedChildren() began. A child whose last reference was the copy's is destroyed
// here, so the list must not be used afterwards.
void releaseAll(const std::vector<CCNode*>& nodes)
{
    for (CCNode* n : nodes)
        n->release();
}

} // namespace

CCNode::CCNode()
{
    m_sTransform = m_sInverse = CCAffineTransformIdentity;
#if defined(__GNUC__) && !defined(__clang__)
    if (!s_plainDraw)
        s_plainDraw = drawFunction(this);
#endif
    // Made for every node up front, so the code below reads the array without a null check.
    m_pChildren = new CCArray();
    CCDirector* director = CCDirector::sharedDirector();
    m_pScheduler = director->getScheduler();
    // The node holds its own reference to the scheduler and the action manager, since it calls
    // both until its end.
    m_pScheduler->retain();
    m_pActionManager = director->getActionManager();
    m_pActionManager->retain();
}

CCNode::~CCNode()
{
    CCDirector::nodeDestroyed(this);
    // A node may die when there is no director, hence currentDirector() and the test.
    if (m_bRetainsDrawing)
        if (CCDirector* director = CCDirector::currentDirector())
            director->retainedDrawings()->forget(this);
    // Children that others still hold outlive this node. Their parent pointers are cleared before
    // the array lets go of them, or later walks up the tree would follow a dangling pointer.
    for (CCObject* o : *m_pChildren)
        static_cast<CCNode*>(o)->m_pParent = nullptr;
    m_pChildren->release();
    CC_SAFE_RELEASE(m_pUserObject);
    m_pActionManager->release();
    m_pScheduler->release();
}

bool CCNode::init()
{
    return true;
}

// A failed init() deletes the node and gives null. On success the creator's reference goes to the
// autorelease pool, so the caller must retain the node or add it to a parent to keep it.
CCNode* CCNode::create()
{
    CCNode* node = new CCNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

// The direct write serves a node with no parent. With one, reorderChild() also gives a new arrival
// number, so setting an unchanged z still moves the node in front of its equals.
void CCNode::setZOrder(int zOrder)
{
    _setZOrder(zOrder);
    if (m_pParent)
        m_pParent->reorderChild(this, zOrder);
}

// Does not mark the transform dirty: vertex z is no part of the cached affine transform, and
// transform() puts it into the matrix at each visit.
void CCNode::setVertexZ(float vertexZ)
{
    if (vertexZ == m_fVertexZ)
        return;
    markDirty();
    m_fVertexZ = vertexZ;
}

// Uses forgetKeptPictures(false) in place of markDirty(): the ancestors' pictures contain this
// node and go stale.
void CCNode::setVisible(bool visible)
{
    if (visible == m_bVisible)
        return;
    // Its own kept picture still holds what it draws when shown.
    forgetKeptPictures(false);
    if (CCDirector* director = CCDirector::currentDirector())
        director->nodeChanged(this);
    m_bVisible = visible;
}

void CCNode::setScaleX(float scaleX)
{
    setScale(scaleX, m_fScaleY);
}

void CCNode::setScaleY(float scaleY)
{
    setScale(m_fScaleX, scaleY);
}

void CCNode::setScale(float scale)
{
    setScale(scale, scale);
}

// The other scale setters end here, so the comparison and the dirty marks stand in one place.
void CCNode::setScale(float scaleX, float scaleY)
{
    if (scaleX == m_fScaleX && scaleY == m_fScaleY)
        return;
    markDirty();
    m_fScaleX = scaleX;
    m_fScaleY = scaleY;
    markTransformDirty();
}

void CCNode::setPosition(const CCPoint& position)
{
    if (position.x == m_obPosition.x && position.y == m_obPosition.y)
        return;
    // Reported before the field changes, as in the other setters here, so nodeChanged() is called
    // while the node still has its old place.
    markDirty();
    m_obPosition = position;
    markTransformDirty();
}

void CCNode::setPosition(float x, float y)
{
    setPosition(CCPoint(x, y));
}

void CCNode::getPosition(float* x, float* y) const
{
    *x = m_obPosition.x;
    *y = m_obPosition.y;
}

void CCNode::setPositionX(float x)
{
    setPosition(CCPoint(x, m_obPosition.y));
}

void CCNode::setPositionY(float y)
{
    setPosition(CCPoint(m_obPosition.x, y));
}

void CCNode::setRotation(float fRotation)
{
    if (fRotation == m_fRotation)
        return;
    markDirty();
    m_fRotation = fRotation;
    markTransformDirty();
}

void CCNode::setAnchorPoint(const CCPoint& anchorPoint)
{
    if (anchorPoint.x == m_obAnchorPoint.x && anchorPoint.y == m_obAnchorPoint.y)
        return;
    markDirty();
    m_obAnchorPoint = anchorPoint;
    // Depends on both size and anchor, so setContentSize() recomputes it too. A size of 200 by 100
    // with anchor (0.5, 0.25) gives (100, 25).
    m_obAnchorPointInPoints =
        CCPoint(m_obContentSize.width * anchorPoint.x, m_obContentSize.height * anchorPoint.y);
    markTransformDirty();
}

void CCNode::ignoreAnchorPointForPosition(bool ignore)
{
    if (ignore == m_bIgnoreAnchorPointForPosition)
        return;
    markDirty();
    m_bIgnoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void CCNode::setContentSize(const CCSize& contentSize)
{
    if (contentSize.width == m_obContentSize.width && contentSize.height == m_obContentSize.height)
        return;
    markDirty();
    m_obContentSize = contentSize;
    m_obAnchorPointInPoints =
        CCPoint(contentSize.width * m_obAnchorPoint.x, contentSize.height * m_obAnchorPoint.y);
    markTransformDirty();
}

void CCNode::addChild(CCNode* child)
{
    if (child)
        addChild(child, child->m_nZOrder, child->m_nTag);
}

void CCNode::addChild(CCNode* child, int zOrder)
{
    if (child)
        addChild(child, zOrder, child->m_nTag);
}

void CCNode::addChild(CCNode* child, int zOrder, int tag)
{
    if (!child)
        return;
    // A child is not moved over silently: it must leave its old parent first, otherwise two arrays
    // would hold it while it knows only one parent.
    if (child->m_pParent) {
        CCLog("addChild: the child already has a parent");
        return;
    }
    // Starts at this node, so adding a node to itself is refused as well. A cycle would make the
    // walks up the parents and the recursion in visit() endless.
    for (CCNode* n = this; n; n = n->m_pParent) {
        if (n == child) {
            CCLog("addChild: a node cannot become its own descendant");
            return;
        }
    }
    insertChild(child, zOrder);
    child->m_nTag = tag;
    child->setParent(this);
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    // Comes after setParent(), so the walk up reaches the new ancestors and outdates their kept
    // pictures.
    child->markDirty();
    // Under a running parent the child enters at once. Otherwise it waits for the parent's own
    // onEnter().
    if (m_bRunning) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void CCNode::insertChild(CCNode* child, int z)
{
    // Appending may break the sorted order. The flag puts the sorting off until sortAllChildren()
    // is next called, so many adds cost one sort.
    m_bReorderChildDirty = true;
    m_pChildren->addObject(child);
    child->_setZOrder(z);
}

// Looks at direct children only. When several share the tag, the first in the array's current
// order is returned, which a later sort may change.
CCNode* CCNode::getChildByTag(int tag) const
{
    for (CCObject* o : *m_pChildren) {
        CCNode* n = static_cast<CCNode*>(o);
        if (n->m_nTag == tag)
            return n;
    }
    return nullptr;
}

unsigned int CCNode::getChildrenCount() const
{
    return m_pChildren->count();
}

void CCNode::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void CCNode::removeFromParentAndCleanup(bool cleanup)
{
    if (m_pParent)
        m_pParent->removeChild(this, cleanup);
}

void CCNode::removeChild(CCNode* child)
{
    removeChild(child, true);
}

// A null pointer or a node that is not a direct child is ignored without a message.
void CCNode::removeChild(CCNode* child, bool cleanup)
{
    if (!child || !m_pChildren->containsObject(child))
        return;
    detachChild(child, cleanup);
}

void CCNode::removeChildByTag(int tag)
{
    removeChildByTag(tag, true);
}

void CCNode::removeChildByTag(int tag, bool cleanup)
{
    if (CCNode* child = getChildByTag(tag))
        removeChild(child, cleanup);
    else
        CCLOG("removeChildByTag: no child with tag %d", tag);
}

void CCNode::detachChild(CCNode* child, bool doCleanup)
{
    // Keeps the child alive to the end of this method, even if an exit handler or removeObject()
    // drops the last other reference.
    child->retain();
    // The exit handlers run while the child is still attached, so they can still reach its parent.
    if (m_bRunning && child->m_bRunning) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // The exit handlers may have detached it already.
    if (child->m_pParent == this && m_pChildren->containsObject(child)) {
        // Must precede setParent(nullptr): the walk that outdates the ancestors' pictures needs
        // the parent link.
        child->markDirty();
        // Without cleanup the child's actions and timers stay registered, paused by onExit(), and
        // go on when it enters again.
        if (doCleanup)
            child->cleanup();
        child->setParent(nullptr);
        m_pChildren->removeObject(child);
    }
    child->release();
}

void CCNode::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup)
{
    const std::vector<CCNode*> children = retainedChildren(m_pChildren);
    for (CCNode* child : children) {
        // A handler of an earlier child may have detached this one or moved it to another parent.
        // Children added meanwhile are not in the copy and stay.
        if (child->m_pParent == this)
            detachChild(child, cleanup);
    }
    releaseAll(children);
}

void CCNode::reorderChild(CCNode* child, int zOrder)
{
    if (!child || !m_pChildren->containsObject(child))
        return;
    child->markDirty();
    m_bReorderChildDirty = true;
    // The new number puts the child behind its equals in the array: with siblings numbered 1 and 2
    // at z 0, reordering the first to z 0 makes it 3, and it then draws over the second.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->_setZOrder(zOrder);
}

void CCNode::sortAllChildren()
{
    if (!m_bReorderChildDirty)
        return;
    // In place: callers may hold the array from getChildren().
    std::stable_sort(m_pChildren->m_data.begin(), m_pChildren->m_data.end(), [](CCObject* a, CCObject* b) {
        const CCNode* na = static_cast<CCNode*>(a);
        const CCNode* nb = static_cast<CCNode*>(b);
        // Z decides first: z 0 with arrival 7 comes before z 1 with arrival 2.
        if (na->m_nZOrder != nb->m_nZOrder)
            return na->m_nZOrder < nb->m_nZOrder;
        return na->m_uOrderOfArrival < nb->m_uOrderOfArrival;
    });
    m_bReorderChildDirty = false;
}

void CCNode::setUserObject(CCObject* pUserObject)
{
    // Retained before the old one is released, so that setting the same object again cannot
    // destroy it in between.
    CC_SAFE_RETAIN(pUserObject);
    CC_SAFE_RELEASE(m_pUserObject);
    m_pUserObject = pUserObject;
}

void CCNode::onEnter()
{
    // Children attached by an onEnter handler enter too; each child enters once.
    for (bool again = true; again;) {
        again = false;
        // A fresh copy for each pass, and the loop ends with a pass that finds no child left to
        // enter.
        const std::vector<CCNode*> children = retainedChildren(m_pChildren);
        for (CCNode* child : children) {
            if (child->m_pParent == this && !child->m_bRunning) {
                // An override of onEnter() must reach this base method, which sets m_bRunning.
                // Otherwise the child would be found again on each pass and the loop would not
                // end.
                child->onEnter();
                again = true;
            }
        }
        releaseAll(children);
    }
    resumeSchedulerAndActions();
    // Set after the children have entered. Until then addChild() sees a node that is not running
    // and leaves a child added by a handler to the next pass of the loop.
    m_bRunning = true;
}

void CCNode::onEnterTransitionDidFinish()
{
    // Children attached by a handler during this call are not in the copy. If this node is
    // running, addChild() has already sent them the same call.
    const std::vector<CCNode*> children = retainedChildren(m_pChildren);
    for (CCNode* child : children) {
        if (child->m_pParent == this)
            child->onEnterTransitionDidFinish();
    }
    releaseAll(children);
}

void CCNode::onExitTransitionDidStart()
{
    const std::vector<CCNode*> children = retainedChildren(m_pChildren);
    for (CCNode* child : children) {
        if (child->m_pParent == this)
            child->onExitTransitionDidStart();
    }
    releaseAll(children);
}

void CCNode::onExit()
{
    pauseSchedulerAndActions();
    // Cleared before the children leave, so a child that a handler adds now is not entered.
    m_bRunning = false;
    for (bool again = true; again;) {
        again = false;
        const std::vector<CCNode*> children = retainedChildren(m_pChildren);
        for (CCNode* child : children) {
            if (child->m_pParent == this && child->m_bRunning) {
                // As on entering, an override must reach the base method, which clears m_bRunning,
                // for the loop to end.
                child->onExit();
                again = true;
            }
        }
        releaseAll(children);
    }
}

// Removes actions and timers from the whole subtree, where onExit() only pauses them.
void CCNode::cleanup()
{
    stopAllActions();
    unscheduleAllSelectors();
    const std::vector<CCNode*> children = retainedChildren(m_pChildren);
    for (CCNode* child : children) {
        if (child->m_pParent == this)
            child->cleanup();
    }
    releaseAll(children);
}

// Its address also serves as a mark: drawsItself() takes a node whose draw() is still this one as
// drawing nothing.
void CCNode::draw() {}

CCNode* CCNode::nodeBeingDrawn()
{
    return s_nodeBeingDrawn;
}

// A kept picture holds a whole subtree, so a change in one node outdates the picture of every
// retaining ancestor. The count of quiet frames starts again from zero.
void CCNode::forgetKeptPictures(bool ownToo)
{
    for (CCNode* n = ownToo ? this : m_pParent; n; n = n->m_pParent) {
        if (n->m_bRetainsDrawing) {
            n->m_bKeptPictureFresh = false;
            n->m_uQuietFrames = 0;
        }
    }
}

void CCNode::setRetainsDrawing(bool retains)
{
    if (retains == m_bRetainsDrawing)
        return;
    m_bRetainsDrawing = retains;
    // Switching either way starts with no usable picture, so an old one cannot be taken for
    // current when keeping is turned on again.
    m_bKeptPictureFresh = false;
    m_uQuietFrames = 0;
    if (!retains)
        if (CCDirector* director = CCDirector::currentDirector())
            director->retainedDrawings()->forget(this);
}

void CCNode::markDirty()
{
    forgetKeptPictures(true);
    if (CCDirector* director = CCDirector::currentDirector())
        director->nodeChanged(this);
}

void CCNode::redraw()
{
    markDirty();
}

void CCNode::redrawRect(const CCRect& nodeRect)
{
    // Outdates the pictures as markDirty() does, but then reports a rectangle rather than the
    // node. The pictures go stale even if the node is not running.
    forgetKeptPictures(true);
    CCDirector* director = CCDirector::currentDirector();
    if (!m_bRunning || !director)
        return;
    // For a turned node this is the upright box around the four transformed corners, so it may
    // cover more than the given rectangle.
    director->invalidateRect(CCRectApplyAffineTransform(nodeRect, nodeToWorldTransform()));
}

bool CCNode::drawsItself()
{
#if defined(__GNUC__) && !defined(__clang__)
    // Whether the class replaces draw(): the function a call would reach, from the class's table.
    return drawFunction(this) != s_plainDraw;
#else
    // Elsewhere the class cannot be asked. Taking each node as drawing may measure too much, but
    // leaves out nothing that draws.
    return true;
#endif
}

void CCNode::drawsThroughRendererOnly()
{
#if defined(__GNUC__) && !defined(__clang__)
    // Called from a constructor, as CCLayerColor does, this finds the draw() of the class under
    // construction. A derived class with its own draw() has another address and must register
    // itself, while one that inherits draw() is covered.
    const DrawFunction own = drawFunction(this);
    if (std::find(s_rendererDraws.begin(), s_rendererDraws.end(), own) == s_rendererDraws.end())
        s_rendererDraws.push_back(own);
#endif
}

bool CCNode::drawIsRenderersOnly()
{
#if defined(__GNUC__) && !defined(__clang__)
    const DrawFunction own = drawFunction(this);
    // The empty draw() counts as well, since it issues nothing.
    return own == s_plainDraw || std::find(s_rendererDraws.begin(), s_rendererDraws.end(), own) != s_rendererDraws.end();
#else
    // The cautious answer: visitChildrenAndDraw() then pauses the renderer's run around every
    // draw().
    return false;
#endif
}

CCRect CCNode::drawnContentRect()
{
    if (!drawsItself())
        return CCRectZero;
    // Both sides must be positive; a size with one zero side counts as no size.
    if (m_obContentSize.width > 0.f && m_obContentSize.height > 0.f)
        return CCRect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height);
    // A node drawing with no size of its own may draw anywhere.
    return CCRect(-kAnywhere, -kAnywhere, 2.f * kAnywhere, 2.f * kAnywhere);
}

// Returning true promises that the node fills the given rectangle opaquely, because noteOwnDraw()
// records it as a cover. An override must not claim more than draw() fills.
bool CCNode::opaqueDrawnRect(CCRect*)
{
    return false;
}

// False means there is no window box to give, and clippedToWindowRect() then leaves the measured
// rectangle as it is.
bool CCNode::clipWindowRect(const CCAffineTransform&, CCRect*)
{
    return false;
}

namespace {

// The window rectangle of a node-space one under an axis-aligned transform, shrunk by a point on each side to
// whole points: every pixel it holds lies well inside the drawn one, whatever rounding the two ways of placing
// vertices differ by. Empty when the transform turns or skews, or nothing is left.
CCRect coveredWindowRect(const CCRect& nodeRect, const CCAffineTransform& toWindow)
{
    if (toWindow.b != 0.f || toWindow.c != 0.f)
        return CCRectZero;
    const CCRect r = CCRectApplyAffineTransform(nodeRect, toWindow);
    constexpr float kInset = 1.f;
    // A side from 10.3 to 50.6 becomes ceil(11.3) = 12 to floor(49.6) = 49.
    const float x0 = std::ceil(r.getMinX() + kInset), y0 = std::ceil(r.getMinY() + kInset);
    const float x1 = std::floor(r.getMaxX() - kInset), y1 = std::floor(r.getMaxY() - kInset);
    // Written as a negation so that NaN coordinates give the empty rectangle too.
    if (!(x1 > x0 && y1 > y0))
        return CCRectZero;
    return CCRect(x0, y0, x1 - x0, y1 - y0);
}

void prefetchNode(const CCNode* node)
{
    // Steps by 64 bytes, a common cache line size. A prefetch is only a hint and changes no
    // result.
    const char* bytes = reinterpret_cast<const char*>(node);
    for (size_t offset = 0; offset < sizeof(CCNode); offset += 64)
        __builtin_prefetch(bytes + offset);
}

// Clipped children are numbered all the same, noting nothing.
CCRect measureUnnoted(CCNode* node, const CCAffineTransform& toWindow, unsigned int frame, CCFrameCovers* covers)
{
    // Covers found below go into this throwaway list, since clipping may hide part of what a child
    // would claim to cover. The two counters start from the caller's and are handed back, so
    // numbering goes on without a gap.
    CCFrameCovers ignored;
    ignored.nextOrder = covers->nextOrder;
    ignored.draws = covers->draws;
    const CCRect child = node->measureSubtree(toWindow, frame, &ignored);
    covers->nextOrder = ignored.nextOrder;
    covers->draws = ignored.draws;
    return child;
}

} // namespace

// With null covers only the rectangles are measured: nothing is sorted, numbered or noted. Each
// node keeps its result with the frame number for visit().
CCRect CCNode::measureSubtree(const CCAffineTransform& parentToWindow, unsigned int frame, CCFrameCovers* covers)
{
    m_uMeasuredFrame = frame;
    m_uDrawOrder = 0;
    // The children of a hidden node are not measured, so they keep the rectangle and frame number
    // of an earlier measuring.
    if (!m_bVisible) {
        m_obDrawnRect = CCRectZero;
        return m_obDrawnRect;
    }
    // The node's own transform applies first, then the parent's. The result is passed down, so no
    // child has to walk up the tree.
    const CCAffineTransform toWindow = CCAffineTransformConcat(nodeToParentTransform(), parentToWindow);
    const CCRect own = drawnContentRect();
    const bool drawsOwn = own.size.width > 0.f && own.size.height > 0.f;
    const CCRect ownInWindow = drawsOwn ? CCRectApplyAffineTransform(own, toWindow) : CCRectZero;
    // In the order visit() draws: children below zero, this node, the rest.
    if (covers)
        sortAllChildren();
    const unsigned int drawsAtStart = covers ? covers->draws : 0;
    CCRect drawn = measureChildrenAndSelf(toWindow, ownInWindow, drawsOwn, frame, covers);
    // Applied to the finished union, so the node's own drawing is cut to the box along with its
    // children's.
    drawn = clippedToWindowRect(drawn, toWindow);
    if (m_bRetainsDrawing && covers)
        countKeptDraws(toWindow, frame, drawsAtStart, covers);
    m_obDrawnRect = drawn;
    return drawn;
}

// The union of the node's own window rectangle and its children's, each measured in drawing order.
CCRect CCNode::measureChildrenAndSelf(const CCAffineTransform& toWindow, const CCRect& ownInWindow, bool drawsOwn,
                                      unsigned int frame, CCFrameCovers* covers)
{
    CCRect drawn = ownInWindow;
    // Null both when nothing is to be noted and when this node clips; the test in the loop tells
    // the two apart.
    CCFrameCovers* below = covers && !clipsChildren() ? covers : nullptr;
    bool selfDone = false;
    // The children's fields are asked for all at once: a frame's measuring mostly waits on memory otherwise.
    for (CCObject* o : *m_pChildren)
        prefetchNode(static_cast<CCNode*>(o));
    for (CCObject* o : *m_pChildren) {
        CCNode* node = static_cast<CCNode*>(o);
        // The first child at zero or above marks the place where visitChildrenAndDraw() calls
        // draw(). Children at z -1, 0 and 2 are thus numbered first, third and fourth, with this
        // node second. This relies on the children being sorted.
        if (!selfDone && node->m_nZOrder >= 0) {
            selfDone = true;
            noteOwnDraw(toWindow, ownInWindow, drawsOwn, covers);
        }
        const CCRect child = covers && !below ? measureUnnoted(node, toWindow, frame, covers)
                                              : node->measureSubtree(toWindow, frame, below);
        if (child.size.width <= 0.f || child.size.height <= 0.f)
            continue;
        drawn = CCRectUnion(drawn, child);
    }
    // With no children, or only ones below zero, the node's own draw comes last.
    if (!selfDone)
        noteOwnDraw(toWindow, ownInWindow, drawsOwn, covers);
    return drawn;
}

// Numbers the node's own draw and notes the window rectangle it covers opaquely.
void CCNode::noteOwnDraw(const CCAffineTransform& toWindow, const CCRect& ownInWindow, bool drawsOwn,
                         CCFrameCovers* covers)
{
    if (!covers)
        return;
    // The count before this node's own draw; visitChildrenAndDraw() uses it to ask how much of the
    // frame is left.
    m_uDrawsBefore = covers->draws;
    if (drawsOwn)
        ++covers->draws;
    // Nodes that draw nothing take an order number too, while the draw count grows only for those
    // that draw.
    m_uDrawOrder = covers->nextOrder++;
    CCRect opaque;
    // Small ones (buttons, swatches, text) are not worth asking about.
    const float least = CCFrameCovers::kLeastSide;
    // The size is tested in window points and before the call, so small nodes are not asked at
    // all.
    if (ownInWindow.size.width >= least && ownInWindow.size.height >= least && opaqueDrawnRect(&opaque)) {
        const CCRect rect = coveredWindowRect(opaque, toWindow);
        if (rect.size.width > 0.f)
            covers->covers.push_back({m_uDrawOrder, rect});
    }
}

// Nothing of the subtree shows outside the box it is clipped to.
CCRect CCNode::clippedToWindowRect(const CCRect& drawn, const CCAffineTransform& toWindow)
{
    CCRect clip;
    if (!clipsChildren() || !clipWindowRect(toWindow, &clip))
        return drawn;
    // The overlap of the two boxes: a drawn span of 0 to 100 in a clip of 40 to 160 leaves 40 to
    // 100. Without overlap the result is empty.
    const float x0 = std::max(drawn.getMinX(), clip.getMinX()), x1 = std::min(drawn.getMaxX(), clip.getMaxX());
    const float y0 = std::max(drawn.getMinY(), clip.getMinY()), y1 = std::min(drawn.getMaxY(), clip.getMaxY());
    return x1 > x0 && y1 > y0 ? CCRect(x0, y0, x1 - x0, y1 - y0) : CCRectZero;
}

// A kept picture draws the subtree in as many draws as it says.
void CCNode::countKeptDraws(const CCAffineTransform& toWindow, unsigned int frame, unsigned int drawsAtStart,
                            CCFrameCovers* covers)
{
    if (CCDirector* director = CCDirector::currentDirector()) {
        const int kept = director->retainedDrawings()->measured(this, toWindow, frame);
        // Replaces what the subtree added: if the count was 10 at the start and 35 after the
        // children, a picture of 1 draw sets it to 11. A negative answer leaves the count alone.
        if (kept >= 0)
            covers->draws = drawsAtStart + unsigned(kept);
    }
}

void CCNode::visit()
{
    if (!m_bVisible)
        return;
    // A partial frame leaves out what lies wholly outside its box: it would draw nothing there.
    if (CCDirector* director = CCDirector::currentDirector()) {
        // The rectangle goes together with the frame it was measured in, as a node may not have
        // been measured for the current one.
        if (director->isOutsidePartialFrame(m_obDrawnRect, m_uMeasuredFrame))
            return;
        // When this returns true the node is dealt with, and neither draw() nor the children are
        // reached from here.
        if (m_bRetainsDrawing && director->retainedDrawings()->visit(this))
            return;
    }
    // Push and pop keep this node's transform to its own subtree; siblings start again from the
    // parent's matrix.
    kmGLPushMatrix();
    transform();
    visitChildrenAndDraw();
    kmGLPopMatrix();
}

void CCNode::visitChildrenAndDraw()
{
    sortAllChildren();
    // By index: a draw may add or remove children (engine callbacks post notifications).
    unsigned int i = 0;
    for (; i < m_pChildren->count(); ++i) {
        CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
        // The index stays at this child, and the second loop goes on from it after the node's own
        // draw.
        if (child->m_nZOrder >= 0)
            break;
        // Keeps the child alive during its visit, in which a draw may remove it from the tree.
        child->retain();
        child->visit();
        child->release();
    }
    // Saved and put back rather than cleared, so a visit started from within another node's draw()
    // leaves the outer value intact.
    CCNode* outer = s_nodeBeingDrawn;
    s_nodeBeingDrawn = this;
    if (drawIsRenderersOnly()) {
        draw();
    } else {
        // Other code (the engine's views) draws in the same context: it finds the state clean.
        const int run = CCRenderer::pauseRun();
        draw();
        // Takes the value that the pause returned, so the two calls must stay paired around
        // draw().
        CCRenderer::resumeRun(run);
        // What an engine view queued for a whole frame goes to the rasterizer now, which works on it while the
        // rest of the frame is issued; a partial frame's share is too small to gain from it, and so is a rest
        // of the frame that is quick to issue (panels drawn from their kept pictures): the rasterizer's start
        // on another batch of draws costs more than it saves then.
        CCDirector* director = CCDirector::sharedDirector();
        // The null argument only asks whether the frame is partial. With 32 draws left nothing is
        // flushed; with 33 it is.
        if (m_bDrawsOwnFramebuffers && run > 0 && !director->getPartialFrameRect(nullptr) &&
            director->drawsLeftInFrame(m_uDrawsBefore) > kFewDrawsLeft)
            glFlush();
    }
    s_nodeBeingDrawn = outer;
    // The count is read afresh on each round because a draw may have changed the children. A child
    // added now stands unsorted until the next sort.
    for (; i < m_pChildren->count(); ++i) {
        CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
        child->retain();
        child->visit();
        child->release();
    }
}

void CCNode::transform()
{
    kmMat4 m;
    CCAffineTransform t = nodeToParentTransform();
    CGAffineToGL(&t, m.mat);
    // Element 14 of the column-major matrix is the shift along z, which the flat affine transform
    // does not carry.
    m.mat[14] = m_fVertexZ;
    kmGLMultMatrix(&m);
}

// In the parent's space, from the content size alone: children that reach outside it are not
// included. For a turned node it is the upright box around it.
CCRect CCNode::boundingBox()
{
    const CCRect rect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height);
    return CCRectApplyAffineTransform(rect, nodeToParentTransform());
}

void CCNode::setActionManager(CCActionManager* actionManager)
{
    if (!actionManager || actionManager == m_pActionManager)
        return;
    // Stopped while the old manager is still at hand; afterwards this node could no longer reach
    // those actions.
    stopAllActions();
    actionManager->retain();
    m_pActionManager->release();
    m_pActionManager = actionManager;
}

CCAction* CCNode::runAction(CCAction* action)
{
    if (!action)
        return nullptr;
    // On a node that is not running the action is added paused, and onEnter() resumes it.
    m_pActionManager->addAction(action, this, !m_bRunning);
    return action;
}

void CCNode::stopAllActions()
{
    m_pActionManager->removeAllActionsFromTarget(this);
}

void CCNode::stopAction(CCAction* action)
{
    m_pActionManager->removeAction(action);
}

void CCNode::stopActionByTag(int tag)
{
    // The invalid tag names no action, so the manager is not asked.
    if (tag == kCCActionTagInvalid)
        return;
    m_pActionManager->removeActionByTag(static_cast<unsigned int>(tag), this);
}

CCAction* CCNode::getActionByTag(int tag)
{
    if (tag == kCCActionTagInvalid)
        return nullptr;
    return m_pActionManager->getActionByTag(static_cast<unsigned int>(tag), this);
}

unsigned int CCNode::numberOfRunningActions()
{
    return m_pActionManager->numberOfRunningActionsInTarget(this);
}

void CCNode::setScheduler(CCScheduler* scheduler)
{
    if (!scheduler || scheduler == m_pScheduler)
        return;
    // The timers do not move to the new scheduler: whoever changes it must schedule them again.
    unscheduleAllSelectors();
    scheduler->retain();
    m_pScheduler->release();
    m_pScheduler = scheduler;
}

void CCNode::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void CCNode::scheduleUpdateWithPriority(int priority)
{
    // Registered paused while the node is not running, until onEnter() resumes the target.
    m_pScheduler->scheduleUpdateForTarget(this, priority, !m_bRunning);
}

void CCNode::unscheduleUpdate()
{
    m_pScheduler->unscheduleUpdateForTarget(this);
}

void CCNode::schedule(SEL_SCHEDULE selector)
{
    schedule(selector, 0.f, kCCRepeatForever, 0.f);
}

void CCNode::schedule(SEL_SCHEDULE selector, float interval)
{
    schedule(selector, interval, kCCRepeatForever, 0.f);
}

void CCNode::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay)
{
    // The negated comparison refuses NaN as well as negative intervals.
    if (!selector || !(interval >= 0.f))
        return;
    // Starting a timer on what such a node shows goes with a change of it.
    if (m_bDrawsOwnFramebuffers)
        redraw();
    m_pScheduler->scheduleSelector(selector, this, interval, repeat, delay, !m_bRunning);
}

void CCNode::scheduleOnce(SEL_SCHEDULE selector, float delay)
{
    // A repeat count of zero means a single call, made after the delay.
    schedule(selector, 0.f, 0, delay);
}

void CCNode::unschedule(SEL_SCHEDULE selector)
{
    if (selector)
        m_pScheduler->unscheduleSelector(selector, this);
}

void CCNode::unscheduleAllSelectors()
{
    m_pScheduler->unscheduleAllForTarget(this);
}

void CCNode::resumeSchedulerAndActions()
{
    m_pScheduler->resumeTarget(this);
    m_pActionManager->resumeTarget(this);
}

void CCNode::pauseSchedulerAndActions()
{
    m_pScheduler->pauseTarget(this);
    m_pActionManager->pauseTarget(this);
}

CCAffineTransform CCNode::nodeToParentTransform()
{
    if (m_bTransformDirty) {
        float x = m_obPosition.x;
        float y = m_obPosition.y;
        // Position then means the corner, so the anchor offset is added ahead of the subtraction
        // below. At position 10 with an anchor offset of 50 and scale 1, x goes to 60 and back to
        // 10.
        if (m_bIgnoreAnchorPointForPosition) {
            x += m_obAnchorPointInPoints.x;
            y += m_obAnchorPointInPoints.y;
        }
        float c = 1.f, s = 0.f;
        // Without rotation the sine stays exactly zero, and so do b and c of the matrix, which
        // coveredWindowRect() tests for exactly.
        if (m_fRotation != 0.f) {
            // Negated because a positive rotation turns clockwise while the y axis points up.
            const float radians = -CC_DEGREES_TO_RADIANS(m_fRotation);
            c = std::cos(radians);
            s = std::sin(radians);
        }
        // Rotate and scale about the anchor point.
        const float ax = m_obAnchorPointInPoints.x, ay = m_obAnchorPointInPoints.y;
        // Moves the origin so that the anchor lands on the position: position 200, anchor offset
        // 50 and scale 2 without rotation put the origin at 200 - 100 = 100.
        x += c * -ax * m_fScaleX + -s * -ay * m_fScaleY;
        y += s * -ax * m_fScaleX + c * -ay * m_fScaleY;
        m_sTransform = CCAffineTransformMake(c * m_fScaleX, s * m_fScaleX, -s * m_fScaleY, c * m_fScaleY, x, y);
        m_bTransformDirty = false;
    }
    return m_sTransform;
}

CCAffineTransform CCNode::parentToNodeTransform()
{
    // Two flags are needed because nodeToParentTransform() clears only its own: the inverse may be
    // stale while the forward transform is fresh.
    if (m_bInverseDirty || m_bTransformDirty) {
        m_sInverse = CCAffineTransformInvert(nodeToParentTransform());
        m_bInverseDirty = false;
    }
    return m_sInverse;
}

CCAffineTransform CCNode::nodeToWorldTransform()
{
    CCAffineTransform t = nodeToParentTransform();
    // Goes from the inside out, one parent at a time. The product is not cached, so the cost grows
    // with the depth of the node.
    for (CCNode* p = m_pParent; p; p = p->getParent())
        t = CCAffineTransformConcat(t, p->nodeToParentTransform());
    return t;
}

CCAffineTransform CCNode::worldToNodeTransform()
{
    return CCAffineTransformInvert(nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpace(const CCPoint& worldPoint)
{
    return CCPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

CCPoint CCNode::convertToWorldSpace(const CCPoint& nodePoint)
{
    return CCPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpaceAR(const CCPoint& worldPoint)
{
    // Measured from the anchor point: with the anchor at (50, 25), the node point (60, 25) becomes
    // (10, 0).
    return convertToNodeSpace(worldPoint) - m_obAnchorPointInPoints;
}

CCPoint CCNode::convertToWorldSpaceAR(const CCPoint& nodePoint)
{
    // The offset is added before converting because it is in node units; added afterwards it would
    // miss rotation and scale.
    return convertToWorldSpace(nodePoint + m_obAnchorPointInPoints);
}

CCPoint CCNode::convertTouchToNodeSpace(CCTouch* touch)
{
    return convertToNodeSpace(touch->getLocation());
}

CCPoint CCNode::convertTouchToNodeSpaceAR(CCTouch* touch)
{
    return convertToNodeSpaceAR(touch->getLocation());
}

} // namespace cocos2d
