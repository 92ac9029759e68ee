#pragma once
#include "CCAffineTransform.h"
#include "CCGeometry.h"
#include "CCObject.h"

#include <vector>

namespace cocos2d {

class CCAction;
class CCActionManager;
class CCRetainedDrawings;
class CCArray;
class CCScheduler;
class CCTouch;

// The opaque window rectangles (GL points, origin at the lower left) noted while a frame is measured, each with the
// place in the frame's drawing order of the draw that makes it: what that draw hides of everything drawn before it.
struct CCFrameCovers {
    struct Cover {
        unsigned int order;
        CCRect rect;
    };
    std::vector<Cover> covers;
    unsigned int nextOrder = 1;
    // Draws the frame will issue so far in drawing order (a node drawn from its kept picture counts as few).
    unsigned int draws = 0;
    // Draws smaller than this a side (points) are not asked what they cover: too little to be worth it.
    static constexpr float kLeastSide = 32.f;
};

enum {
    kCCNodeTagInvalid = -1,
};

// The base of everything in the scene. A node has a position in its parent, an anchor point (a fraction of its
// content size) that position and rotation refer to, scale, rotation in degrees (clockwise), z order among its
// siblings and a tag. It holds a reference to each child. Children are drawn in ascending z order, those with a
// negative z before the node itself; equal z keeps the order of insertion (or of the last reorder).
//
// A node is "running" while it is in the running scene. Entering pauses nothing and resumes the node's timers
// and actions; leaving pauses them. Removing a child with cleanup also stops its actions and unschedules its
// timers (and those of its children); without cleanup they stay, paused, and run again when it is attached to a
// running parent. The scheduler and the action manager hold a reference to a node while it has timers or
// actions, so a node taken out of the tree without cleanup lives until they finish, it is cleaned up, or the
// director ends.
class CCNode : public CCObject {
public:
    CCNode();
    ~CCNode() override;

    virtual bool init();
    static CCNode* create();

    virtual void setZOrder(int zOrder);
    virtual void _setZOrder(int z) { m_nZOrder = z; }
    virtual int getZOrder() const { return m_nZOrder; }
    virtual void setVertexZ(float vertexZ);
    virtual float getVertexZ() const { return m_fVertexZ; }

    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return m_fScaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return m_fScaleY; }
    virtual void setScale(float scale);
    virtual void setScale(float scaleX, float scaleY);
    // The x scale (what a uniform scale set).
    virtual float getScale() const { return m_fScaleX; }

    virtual void setPosition(const CCPoint& position);
    virtual const CCPoint& getPosition() const { return m_obPosition; }
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return m_obPosition.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return m_obPosition.y; }

    virtual void setRotation(float fRotation);
    virtual float getRotation() const { return m_fRotation; }

    virtual void setAnchorPoint(const CCPoint& anchorPoint);
    virtual const CCPoint& getAnchorPoint() const { return m_obAnchorPoint; }
    virtual const CCPoint& getAnchorPointInPoints() const { return m_obAnchorPointInPoints; }
    // When set, the position places the node's lower-left corner, whatever the anchor (layers and scenes).
    virtual void ignoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return m_bIgnoreAnchorPointForPosition; }

    virtual void setContentSize(const CCSize& contentSize);
    virtual const CCSize& getContentSize() const { return m_obContentSize; }

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return m_bVisible; }

    virtual void addChild(CCNode* child);
    virtual void addChild(CCNode* child, int zOrder);
    virtual void addChild(CCNode* child, int zOrder, int tag);
    // The first child with the tag, or null.
    CCNode* getChildByTag(int tag) const;
    // Never null; in drawing order after the next frame.
    virtual CCArray* getChildren() const { return m_pChildren; }
    unsigned int getChildrenCount() const;
    virtual void setParent(CCNode* parent) { m_pParent = parent; }
    virtual CCNode* getParent() const { return m_pParent; }

    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(CCNode* child);
    virtual void removeChild(CCNode* child, bool cleanup);
    virtual void removeChildByTag(int tag);
    virtual void removeChildByTag(int tag, bool cleanup);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Moves the child to z order zOrder, behind the other children of that z order it is drawn over.
    virtual void reorderChild(CCNode* child, int zOrder);
    virtual void sortAllChildren();

    virtual void setTag(int nTag) { m_nTag = nTag; }
    virtual int getTag() const { return m_nTag; }
    virtual void* getUserData() const { return m_pUserData; }
    virtual void setUserData(void* pUserData) { m_pUserData = pUserData; }
    virtual CCObject* getUserObject() const { return m_pUserObject; }
    // Retained.
    virtual void setUserObject(CCObject* pUserObject);
    virtual void setOrderOfArrival(unsigned int uOrderOfArrival) { m_uOrderOfArrival = uOrderOfArrival; }
    virtual unsigned int getOrderOfArrival() const { return m_uOrderOfArrival; }

    virtual bool isRunning() const { return m_bRunning; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Stops the actions and timers of this node and of its children.
    virtual void cleanup();

    // Draws the node itself in its own space; nothing for a plain node.
    virtual void draw();
    // Draws the node and its children when visible.
    virtual void visit();
    // Multiplies the node's transform onto the model-view stack.
    void transform();

    // The content rectangle in the parent's space.
    CCRect boundingBox();

    // Asks for the node and its children to be drawn again at the next frame: for a change of what the node
    // draws that none of its setters made (pixels the node takes from elsewhere). Every setter that changes a
    // pixel does this itself.
    void redraw();
    // Only a part of the node, in its own space (a rectangle of a picture it shows).
    void redrawRect(const CCRect& nodeRect);
    // The window rectangle (GL points, origin at the lower left) the node and its children covered in the last
    // frame drawn, or an empty one when they were not drawn.
    const CCRect& getDrawnRect() const { return m_obDrawnRect; }

    virtual void setActionManager(CCActionManager* actionManager);
    virtual CCActionManager* getActionManager() const { return m_pActionManager; }
    CCAction* runAction(CCAction* action);
    void stopAllActions();
    void stopAction(CCAction* action);
    void stopActionByTag(int tag);
    CCAction* getActionByTag(int tag);
    unsigned int numberOfRunningActions();

    virtual void setScheduler(CCScheduler* scheduler);
    virtual CCScheduler* getScheduler() const { return m_pScheduler; }
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    // Called repeat + 1 times in all (kCCRepeatForever: until unscheduled), the first after delay.
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    // Once, after delay; a selector already scheduled keeps its schedule.
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAllSelectors();
    void resumeSchedulerAndActions();
    void pauseSchedulerAndActions();

    virtual CCAffineTransform nodeToParentTransform();
    virtual CCAffineTransform parentToNodeTransform();
    virtual CCAffineTransform nodeToWorldTransform();
    virtual CCAffineTransform worldToNodeTransform();

    CCPoint convertToNodeSpace(const CCPoint& worldPoint);
    CCPoint convertToWorldSpace(const CCPoint& nodePoint);
    // Relative to the anchor point.
    CCPoint convertToNodeSpaceAR(const CCPoint& worldPoint);
    CCPoint convertToWorldSpaceAR(const CCPoint& nodePoint);
    CCPoint convertTouchToNodeSpace(CCTouch* touch);
    CCPoint convertTouchToNodeSpaceAR(CCTouch* touch);

    // Whether the node's draw renders through frame buffers of its own (see
    // CCDirector::beginOwnFramebufferDrawing); scheduling a timer (not its update) on it, and each run of one,
    // then draw it again.
    bool drawsOwnFramebuffers() const { return m_bDrawsOwnFramebuffers; }
    // The node whose draw() runs now, or null.
    static CCNode* nodeBeingDrawn();
    void setDrawsOwnFramebuffers() { m_bDrawsOwnFramebuffers = true; }

    // The director's frame bookkeeping: measures the subtree under the given node-to-window transform and keeps
    // the result as its drawn rectangle; frame is the number of the frame being drawn. With covers, the subtree's
    // draws are also numbered in drawing order and the opaque rectangles they make noted there.
    CCRect measureSubtree(const CCAffineTransform& parentToWindow, unsigned int frame, CCFrameCovers* covers = nullptr);
    unsigned int measuredFrame() const { return m_uMeasuredFrame; }
    // The place of the node's own draw in the drawing order of the frame it was last measured for (0: none).
    unsigned int measuredDrawOrder() const { return m_uDrawOrder; }
    bool isQueuedForRedraw() const { return m_bQueuedForRedraw; }
    void setQueuedForRedraw(bool queued) { m_bQueuedForRedraw = queued; }

    // Keeps what the node and its children draw over their opaque body in a picture of the director's and, while
    // nothing in the subtree changes, draws that picture instead: for a panel, which mostly stays as it is while
    // the canvas under it changes. What lies outside the body (a shadow, a handle reaching out) is still drawn as
    // usual there. The picture is taken in a whole frame after a frame without change, and the pixels are those of
    // drawing everything; a subtree that does not fit (an engine view in it, a body turned or seen through, many
    // children reaching out) is drawn as usual.
    void setRetainsDrawing(bool retains);
    bool retainsDrawing() const { return m_bRetainsDrawing; }

protected:
    // What the node itself draws, in its own space: nothing when its class keeps the plain draw(), else its
    // content rectangle, or anywhere when it has no size. Classes that know their extent say it.
    virtual CCRect drawnContentRect();
    // A rectangle of node space that the node's own draw, as it stands, covers with opaque pixels, replacing what
    // lies under them whatever it is (every pixel the rectangle holds); false when there is none. Classes whose
    // draw knows it say so; a subclass that draws otherwise than its class says so too.
    virtual bool opaqueDrawnRect(CCRect* rect);
    // Whether the node keeps its children's drawing within a part of the window (a scissor box): what they cover
    // is then not known from their rectangles alone, and is not noted.
    virtual bool clipsChildren() { return false; }
    // The window rectangle (points) outside which a node that clips its children leaves every pixel as it is,
    // under the given node-to-window transform; false when not known.
    virtual bool clipWindowRect(const CCAffineTransform& toWindow, CCRect* windowRect);
    // Whether the node's class replaces draw().
    bool drawsItself();
    // Called in the constructor of a class whose draw() issues GL only through CCRenderer: its nodes, and those
    // of subclasses keeping that draw(), draw within the renderer's run; any other draw() gets the context
    // handed over clean and the renderer sets everything again after it.
    void drawsThroughRendererOnly();
    // Whether the node's draw() is one of those (or the plain one).
    bool drawIsRenderersOnly();
    CCRect contentRect() const { return CCRect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height); }
    // Called by every setter whose change can alter a pixel: the area the node covered before the change and
    // the one it covers after are drawn at the next frame.
    void markDirty();
    // Children below zero, this node, then the rest; the part of visit() subclasses that clip reuse.
    void visitChildrenAndDraw();
    void detachChild(CCNode* child, bool doCleanup);
    void insertChild(CCNode* child, int z);
    void markTransformDirty() { m_bTransformDirty = m_bInverseDirty = true; }
    // A change below the node (or of the node itself) makes the pictures kept of it and its ancestors old.
    void forgetKeptPictures(bool ownToo);

    float m_fRotation = 0.f;
    float m_fScaleX = 1.f;
    float m_fScaleY = 1.f;
    float m_fVertexZ = 0.f;
    CCPoint m_obPosition;
    CCPoint m_obAnchorPointInPoints;
    CCPoint m_obAnchorPoint;
    CCSize m_obContentSize;
    CCAffineTransform m_sTransform;
    CCAffineTransform m_sInverse;
    bool m_bTransformDirty = true;
    bool m_bInverseDirty = true;
    int m_nZOrder = 0;
    CCArray* m_pChildren = nullptr;
    CCNode* m_pParent = nullptr;
    int m_nTag = kCCNodeTagInvalid;
    void* m_pUserData = nullptr;
    CCObject* m_pUserObject = nullptr;
    CCScheduler* m_pScheduler = nullptr;
    CCActionManager* m_pActionManager = nullptr;
    bool m_bRunning = false;
    bool m_bVisible = true;
    bool m_bIgnoreAnchorPointForPosition = false;
    bool m_bReorderChildDirty = false;
    unsigned int m_uOrderOfArrival = 0;
    CCRect m_obDrawnRect;
    unsigned int m_uMeasuredFrame = 0;
    unsigned int m_uDrawOrder = 0;
    bool m_bQueuedForRedraw = false;
    bool m_bDrawsOwnFramebuffers = false;
    // Draws the frame had issued before this node's own draw (see CCFrameCovers::draws).
    unsigned int m_uDrawsBefore = 0;
    // Kept drawing (see setRetainsDrawing): whether the kept picture still shows the subtree, and the frames
    // drawn without a change since the last one.
    bool m_bRetainsDrawing = false;
    bool m_bKeptPictureFresh = false;
    unsigned char m_uQuietFrames = 0;

private:
    // The steps of measureSubtree.
    CCRect measureChildrenAndSelf(const CCAffineTransform& toWindow, const CCRect& ownInWindow, bool drawsOwn,
                                  unsigned int frame, CCFrameCovers* covers);
    void noteOwnDraw(const CCAffineTransform& toWindow, const CCRect& ownInWindow, bool drawsOwn,
                     CCFrameCovers* covers);
    CCRect clippedToWindowRect(const CCRect& drawn, const CCAffineTransform& toWindow);
    void countKeptDraws(const CCAffineTransform& toWindow, unsigned int frame, unsigned int drawsAtStart,
                        CCFrameCovers* covers);

    friend class CCRetainedDrawings;
};

} // namespace cocos2d
