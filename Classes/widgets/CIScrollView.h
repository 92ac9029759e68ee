#pragma once
// The platform's scroll view with a vertical scroll bar in a 16-point strip along its right edge: a track and a
// thumb whose height shows the visible share of the content. Dragging the content scrolls it and the thumb
// follows; pressing or dragging in the strip moves the thumb to the pointer and scrolls the content to match.
// Track and thumb belong to the view itself, so they stay put while the content scrolls.
#include "cocos2d.h"
#include "extensions/CCScale9Sprite.h"
#include "extensions/CCScrollView.h"

class CIScrollView : public cocos2d::extension::CCScrollView {
public:
    static constexpr float kStripWidth = 16.f;
    static constexpr int kTrackTag = 654321;
    static constexpr int kThumbTag = 123456;

    CIScrollView() = default;
    ~CIScrollView() override;
    static CIScrollView* create();
    static CIScrollView* create(cocos2d::CCSize viewSize, cocos2d::CCNode* container = nullptr);

    // Track and thumb go to the view; every other node into the scrolled container.
    using cocos2d::extension::CCScrollView::addChild;
    void addChild(cocos2d::CCNode* node, int zOrder, int tag) override;

    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    // With true builds and places the bar, when the content is taller than the view and the view scrolls
    // vertically; false changes nothing.
    void setVerticalSliderVisible(bool show);
    cocos2d::CCRect rectContainer();
    cocos2d::CCRect rectVerticalSlider();
    bool containsTouchLocation(cocos2d::CCTouch* touch, cocos2d::CCRect rect);
    // The thumb to the content offset; with animated a 0.1 s move.
    void updateVerticalSliderPosition(bool animated);
    // The content offset to a thumb at the point (view space).
    void updateVerticalContainerPosition(cocos2d::CCPoint point);

    cocos2d::extension::CCScale9Sprite* getThumb() const { return m_pThumb; }
    cocos2d::extension::CCScale9Sprite* getTrack() const { return m_pTrack; }

private:
    // The runs after a content drag that let the thumb follow the gliding content.
    void followContent(float dt);
    // The content fits the view: nothing to scroll and no share to show.
    bool contentFits();

    cocos2d::extension::CCScale9Sprite* m_pThumb = nullptr;
    cocos2d::extension::CCScale9Sprite* m_pTrack = nullptr;
    bool m_bContentTouch = false;
    bool m_bBarTouch = false;
};
