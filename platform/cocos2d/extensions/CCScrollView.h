#pragma once
#include "CCLayer.h"
#include "CCScrollViewDelegate.h"

namespace cocos2d {
namespace extension {

enum CCScrollViewDirection {
    kCCScrollViewDirectionNone = -1,
    kCCScrollViewDirectionHorizontal = 0,
    kCCScrollViewDirectionVertical,
    kCCScrollViewDirectionBoth,
};

// A window of view size onto a larger container. The content offset is the container's position in the view;
// it runs from minContainerOffset (the container's far end at the view's far end) to maxContainerOffset (0, 0),
// and where the container is smaller than the view the minimum wins, which keeps a short list at the top.
// Children added to the view go into the container, and the content size is the container's.
//
// A press inside the view (one at a time) drags the content along the view's direction; the press is claimed
// without swallowing (targeted, priority 0 unless set), so handlers behind it see it too. A move counts only
// once it is kScrollViewMoveThreshold points away from the press, so a small tremble stays a tap. A bounceable
// view can be dragged up to a fifth of its size past either end; after the release the content glides on,
// slowing each frame, and then springs back inside the limits. Drawing is cut to the view's rectangle with the
// scissor test (within any scissor already set), which is restored afterwards.
class CCScrollView : public CCLayer {
public:
    static constexpr float kScrollViewMoveThreshold = 5.f;

    CCScrollView() = default;
    ~CCScrollView() override;

    // A view of 200 x 200.
    bool init() override;
    static CCScrollView* create();
    // A null container makes an empty layer.
    static CCScrollView* create(CCSize size, CCNode* container = nullptr);
    virtual bool initWithViewSize(CCSize size, CCNode* container = nullptr);

    // Without animation the offset is set at once (clamped unless bounceable) and the delegate told; with it the
    // content moves there in a short animation, telling the delegate every frame.
    virtual void setContentOffset(CCPoint offset, bool animated = false);
    virtual CCPoint getContentOffset();
    virtual void setContentOffsetInDuration(CCPoint offset, float dt);
    virtual CCPoint minContainerOffset();
    virtual CCPoint maxContainerOffset();

    bool isDragging() const { return m_bDragging; }
    bool isTouchMoved() const { return m_bTouchMoved; }
    bool isBounceable() const { return m_bBounceable; }
    void setBounceable(bool bBounceable) { m_bBounceable = bBounceable; }
    CCSize getViewSize() const { return m_tViewSize; }
    virtual void setViewSize(CCSize size);
    CCNode* getContainer() const { return m_pContainer; }
    virtual void setContainer(CCNode* pContainer);
    CCScrollViewDirection getDirection() const { return m_eDirection; }
    virtual void setDirection(CCScrollViewDirection eDirection) { m_eDirection = eDirection; }
    CCScrollViewDelegate* getDelegate() const { return m_pDelegate; }
    void setDelegate(CCScrollViewDelegate* pDelegate) { m_pDelegate = pDelegate; }
    bool isClippingToBounds() const { return m_bClippingToBounds; }
    void setClippingToBounds(bool bClippingToBounds);

    // The container's size.
    void setContentSize(const CCSize& size) override;
    const CCSize& getContentSize() const override;

    using CCLayer::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;

    void visit() override;
    void onExit() override;
    bool clipsChildren() override { return m_bClippingToBounds; }
    bool clipWindowRect(const CCAffineTransform& toWindow, CCRect* windowRect) override;
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

protected:
    // Back inside the limits, if it is not.
    void relocateContainer(bool animated);
    void deaccelerateScrolling(float dt);
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll();
    void stopAnimatedScroll();
    void forgetTouch();
    CCPoint clampOffset(CCPoint offset, CCPoint minimum, CCPoint maximum) const;
    // The view's rectangle in world space.
    CCRect getViewRect();
    void beforeDraw();
    void afterDraw();

    CCNode* m_pContainer = nullptr;  // retained, and a child
    CCSize m_tViewSize;
    CCScrollViewDirection m_eDirection = kCCScrollViewDirectionBoth;
    CCScrollViewDelegate* m_pDelegate = nullptr;
    bool m_bBounceable = true;
    bool m_bClippingToBounds = true;
    bool m_bDragging = false;
    bool m_bTouchMoved = false;
    CCTouch* m_pTouch = nullptr;  // retained while it is ours
    CCPoint m_tTouchPoint;        // in the view's space
    CCPoint m_tScrollDistance;    // the last move, carried on after the release
    bool m_bScissorWasEnabled = false;
    CCRect m_tParentScissorRect;
};

} // namespace extension
} // namespace cocos2d
