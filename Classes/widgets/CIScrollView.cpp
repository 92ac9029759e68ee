/*
 * Keeps a vertical scroll bar and the scrolled content in step, in both directions. A touch is
 * sorted once, when it begins, into a content touch, which the platform's scroll view handles, or
 * a bar touch, which sets the content offset from the pointer; two flags steer the later events.
 * One linear scale links both sides: the lowest offset is the top of the content with the thumb at
 * the top. Until setVerticalSliderVisible has built the bar, the updates return early.
 */
#include "CIScrollView.h"

#include "WidgetImages.h"

#include <algorithm>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {
constexpr int kBarZ = 2;
constexpr float kThumbMoveSeconds = 0.1f;
constexpr float kFollowInterval = 1.f / 60.f;
constexpr unsigned int kFollowRepeat = 180;  // about three seconds of runs after a content drag
} // namespace

CIScrollView::~CIScrollView() = default;

CIScrollView* CIScrollView::create()
{
    CIScrollView* view = new CIScrollView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

CIScrollView* CIScrollView::create(CCSize viewSize, CCNode* container)
{
    CIScrollView* view = new CIScrollView();
    if (!view->initWithViewSize(viewSize, container)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

void CIScrollView::addChild(CCNode* node, int zOrder, int tag)
{
    // The match is by pointer, so m_pTrack and m_pThumb must be set before they are passed here;
    // otherwise the base call would put them into the container and they would scroll away with
    // the content.
    if (node && (node == m_pThumb || node == m_pTrack))
        CCLayer::addChild(node, zOrder, tag);
    else
        CCScrollView::addChild(node, zOrder, tag);
}

bool CIScrollView::contentFits()
{
    // The lowest offset is view height minus content height and the highest is 0, so content no
    // taller than the view leaves no positive range. Callers that divide by this range check here
    // first.
    return !(maxContainerOffset().y - minContainerOffset().y > 0.f);
}

void CIScrollView::setVerticalSliderVisible(bool show)
{
    if (!show || !m_pContainer)
        return;
    const float W = m_tViewSize.width, H = m_tViewSize.height;
    const float contentHeight = m_pContainer->getContentSize().height;
    const bool vertical = m_eDirection == kCCScrollViewDirectionVertical || m_eDirection == kCCScrollViewDirectionBoth;
    if (!(contentHeight > H) || !vertical)
        return;
    if (!m_pTrack) {
        // The rectangle leaves out 5 points at the top and bottom: a height of 30 gives 20. The
        // max stops a height under 10 from going negative.
        m_pTrack = widgetNineSliceOrEmpty("bar2bg.png", [](const CCSize& s) {
            return CCRect(0.f, 5.f, s.width, std::max(0.f, s.height - 10.f));
        });
        addChild(m_pTrack, kBarZ, kTrackTag);
    }
    m_pTrack->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_pTrack->setPosition(CCPoint(W - kStripWidth / 2.f, H / 2.f));
    // Centred on the view, the extra 10 points let the track reach 5 points past it at each end.
    m_pTrack->setPreferredSize(CCSize(m_pTrack->getOriginalSize().width, H + 10.f));
    if (!m_pThumb) {
        m_pThumb = widgetNineSliceOrEmpty("bar2.png", [](const CCSize& s) {
            return CCRect(0.f, 4.f, s.width, std::max(0.f, s.height - 8.f));
        });
        addChild(m_pThumb, kBarZ, kThumbTag);
    }
    // The visible share of the content, applied to the view height: a view of 200 over content of
    // 400 gives a thumb of 100, centred at 200 - 50 = 150, the top.
    const float T = H / contentHeight * H;
    m_pThumb->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_pThumb->setPosition(CCPoint(W - kStripWidth / 2.f, H - T / 2.f));
    m_pThumb->setPreferredSize(CCSize(m_pThumb->getOriginalSize().width, T));
}

CCRect CIScrollView::rectContainer()
{
    return CCRect(0.f, 0.f, m_tViewSize.width - kStripWidth, m_tViewSize.height);
}

CCRect CIScrollView::rectVerticalSlider()
{
    return CCRect(m_tViewSize.width - kStripWidth, 0.f, kStripWidth, m_tViewSize.height);
}

bool CIScrollView::containsTouchLocation(CCTouch* touch, CCRect rect)
{
    return rect.containsPoint(convertTouchToNodeSpace(touch));
}

void CIScrollView::updateVerticalSliderPosition(bool animated)
{
    if (!m_pThumb)
        return;
    const float H = m_tViewSize.height;
    const float T = m_pThumb->getPreferredSize().height;
    float r = 1.f;  // content that fits shows all of itself from its top: the thumb at the top
    if (!contentFits()) {
        const CCPoint lo = minContainerOffset(), hi = maxContainerOffset();
        // A drag can pull the content past its limits; the clamp holds r within 0 to 1, and so the
        // thumb within the strip.
        const float y = std::clamp(getContentOffset().y, lo.y, hi.y);
        r = (hi.y - y) / (hi.y - lo.y);
    }
    // With H 200, T 100 and offsets from -200 to 0, offset -200 gives r 1 and centre 150, offset 0
    // gives r 0 and centre 50.
    const CCPoint target(m_pThumb->getPositionX(), (H - T) * r + T / 2.f);
    if (animated) {
        // A move still running would pull against the new one.
        m_pThumb->stopAllActions();
        m_pThumb->runAction(CCMoveTo::create(kThumbMoveSeconds, target));
    } else {
        m_pThumb->setPosition(target);
    }
}

void CIScrollView::updateVerticalContainerPosition(CCPoint point)
{
    if (!m_pThumb || contentFits())
        return;
    const float H = m_tViewSize.height;
    const float T = m_pThumb->getPreferredSize().height;
    // A thumb as tall as the view has no travel, and r below would divide by zero.
    if (!(H - T > 0.f))
        return;
    const float y = std::clamp(point.y, T / 2.f, H - T / 2.f);
    // Runs opposite to r in updateVerticalSliderPosition: 0 is the thumb at the top. With H 200
    // and T 100, a point at 100 gives 0.5, halfway between the offsets.
    const float r = ((H - T / 2.f) - y) / (H - T);
    const CCPoint lo = minContainerOffset(), hi = maxContainerOffset();
    setContentOffset(CCPoint(getContentOffset().x, lo.y + (hi.y - lo.y) * r), false);
    updateVerticalSliderPosition(false);
}

void CIScrollView::followContent(float)
{
    // Each run replaces the unfinished 0.1 s move with one to the latest offset.
    updateVerticalSliderPosition(true);
}

bool CIScrollView::ccTouchBegan(CCTouch* touch, CCEvent* event)
{
    m_bContentTouch = m_bBarTouch = false;
    // Tested before the strip, so a press on the shared edge counts as content.
    if (containsTouchLocation(touch, rectContainer())) {
        m_bContentTouch = true;
        return CCScrollView::ccTouchBegan(touch, event);
    }
    if (containsTouchLocation(touch, rectVerticalSlider())) {
        m_bBarTouch = true;
        updateVerticalContainerPosition(convertTouchToNodeSpace(touch));
        return true;
    }
    return false;
}

void CIScrollView::ccTouchMoved(CCTouch* touch, CCEvent* event)
{
    if (m_bContentTouch) {
        CCScrollView::ccTouchMoved(touch, event);
        updateVerticalSliderPosition(false);
    } else if (m_bBarTouch) {
        updateVerticalContainerPosition(convertTouchToNodeSpace(touch));
    }
}

void CIScrollView::ccTouchEnded(CCTouch* touch, CCEvent* event)
{
    if (m_bContentTouch) {
        CCScrollView::ccTouchEnded(touch, event);
        // A new series each time: a drag soon after another keeps the thumb following to its own end.
        unschedule(schedule_selector(CIScrollView::followContent));
        schedule(schedule_selector(CIScrollView::followContent), kFollowInterval, kFollowRepeat, 0.f);
    } else if (m_bBarTouch) {
        updateVerticalContainerPosition(convertTouchToNodeSpace(touch));
    }
}

void CIScrollView::ccTouchCancelled(CCTouch* touch, CCEvent* event)
{
    if (m_bContentTouch)
        CCScrollView::ccTouchCancelled(touch, event);
}
