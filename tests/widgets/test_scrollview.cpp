// Scroll view with its bar: the thumb's share, presses in the strip, content that fits (also after the bar was
// built), a bar that stays put while the content scrolls (pixels), and the thumb following a content drag.
#include "WidgetTestSupport.h"

#include "CIScrollView.h"

#include <cmath>

using namespace widgettest;

namespace {

class RecordingScroll : public CIScrollView {
public:
    static RecordingScroll* create(CCSize size, CCNode* container)
    {
        RecordingScroll* view = new RecordingScroll();
        view->initWithViewSize(size, container);
        view->autorelease();
        return view;
    }
    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override
    {
        const bool claimed = CIScrollView::ccTouchBegan(touch, event);
        touchLog().push_back(claimed ? "claimed" : "refused");
        return claimed;
    }
};

// A 200 x 200 view at (100, 100) (strip x 284..300 in the window) onto content of the given height made of
// 100-point rows of alternating colours, showing the content's top.
class ScrollTest : public WidgetTest {
protected:
    RecordingScroll* makeView(float contentHeight)
    {
        CCLayer* content = CCLayer::create();
        content->setContentSize(CCSize(200, contentHeight));
        for (int row = 0; row * 100 < contentHeight; ++row) {
            const GLubyte level = row % 2 ? 200 : 60;
            CCLayerColor* band = CCLayerColor::create(ccc4(level, 0, 0, 255), 200, 100);
            band->setPosition(CCPoint(0, float(row) * 100));
            content->addChild(band);
        }
        RecordingScroll* view = RecordingScroll::create(CCSize(200, 200), content);
        view->setDirection(kCCScrollViewDirectionVertical);
        view->setBounceable(false);
        view->setPosition(CCPoint(100, 100));
        view->setContentOffset(view->minContainerOffset());
        m_scene->addChild(view);
        draw();
        return view;
    }
    static constexpr float kStripX = 292;
};

} // namespace

TEST_F(ScrollTest, ContentTwiceTheViewGivesAThumbHalfTheViewAtTheTop)
{
    RecordingScroll* view = makeView(400);
    view->setVerticalSliderVisible(true);
    ASSERT_NE(view->getThumb(), nullptr);
    ASSERT_NE(view->getTrack(), nullptr);
    EXPECT_EQ(view->getThumb()->getParent(), view);
    EXPECT_EQ(view->getTrack()->getParent(), view);
    EXPECT_EQ(view->getThumb()->getTag(), 123456);
    EXPECT_EQ(view->getTrack()->getTag(), 654321);
    EXPECT_FLOAT_EQ(view->getThumb()->getPreferredSize().height, 100);
    EXPECT_TRUE(view->getThumb()->getPosition().equals(CCPoint(192, 150)));
    EXPECT_TRUE(view->getTrack()->getPreferredSize().equals(CCSize(12, 210)));
    EXPECT_TRUE(view->getTrack()->getPosition().equals(CCPoint(192, 100)));
    view->setVerticalSliderVisible(false);  // changes nothing
    EXPECT_NE(view->getThumb(), nullptr);
}

TEST_F(ScrollTest, StripPressesScrollToTheMatchingPlaceAndEndsReachWithinHalfAThumb)
{
    RecordingScroll* view = makeView(400);
    view->setVerticalSliderVisible(true);
    // Offsets run from -200 (the content's start, its top shown) to 0 (its end); the thumb is 100 high.
    struct Case {
        float y;  // in the view
        float offset;
        float thumbY;
    };
    const Case cases[] = {
        {0, 0, 50},      {49, 0, 50},     {50, 0, 50},     {200, -200, 150},
        {151, -200, 150}, {100, -100, 100}, {75, -50, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        view->setContentOffset(CCPoint(0, -123));
        m_host->tap(kStripX, 100 + c.y);
        EXPECT_NEAR(view->getContentOffset().y, c.offset, 1e-3);
        EXPECT_NEAR(view->getThumb()->getPositionY(), c.thumbY, 1e-3);
    }
    // A drag along the strip follows the pointer.
    m_host->touchBegin(kStripX, 100 + 200);
    m_host->touchMove(kStripX, 100 + 100);
    EXPECT_NEAR(view->getContentOffset().y, -100, 1e-3);
    m_host->touchEnd(kStripX, 100 + 0);
    EXPECT_NEAR(view->getContentOffset().y, 0, 1e-3);
}

TEST_F(ScrollTest, ContentThatFitsGetsNoBarAndAStripPressIsClaimedAndMovesNothing)
{
    RecordingScroll* view = makeView(150);
    view->setVerticalSliderVisible(true);
    EXPECT_EQ(view->getThumb(), nullptr);
    EXPECT_EQ(view->getTrack(), nullptr);
    const CCPoint offset = view->getContentOffset();
    touchLog().clear();
    m_host->tap(kStripX, 120);
    EXPECT_EQ(touchLog(), std::vector<std::string>{"claimed"});
    EXPECT_TRUE(view->getContentOffset().equals(offset));
}

TEST_F(ScrollTest, ContentShrinkingUnderABuiltBarMovesNothingAndGivesNoNaN)
{
    RecordingScroll* view = makeView(400);
    view->setVerticalSliderVisible(true);
    view->getContainer()->setContentSize(CCSize(200, 150));
    view->setContentOffset(view->minContainerOffset());
    const CCPoint offset = view->getContentOffset();
    touchLog().clear();
    for (float y : {100.f, 150.f, 299.f}) {
        m_host->tap(kStripX, y);
        EXPECT_TRUE(view->getContentOffset().equals(offset)) << y;
    }
    EXPECT_EQ(touchLog(), (std::vector<std::string>{"claimed", "claimed", "claimed"}));
    m_host->touchBegin(150, 150);
    m_host->touchMove(150, 180);
    m_host->touchEnd(150, 180);
    m_host->steps(20, 0.02);
    const CCPoint thumb = view->getThumb()->getPosition();
    EXPECT_TRUE(std::isfinite(thumb.x) && std::isfinite(thumb.y));
    EXPECT_NEAR(thumb.y, 150, 1e-3);  // at the top: all of the content shows
}

TEST_F(ScrollTest, TrackAndThumbStayPutWhileTheContentScrolls)
{
    RecordingScroll* view = makeView(400);
    view->setVerticalSliderVisible(true);
    const Rgb thumb{230, 230, 230}, track{70, 70, 70};
    draw();
    // Content top shown: window y 150 shows content y 250 (row 2, dark); the thumb spans window y 200..300.
    EXPECT_TRUE(pixelNear(pixel(150, 150), {60, 0, 0}));
    EXPECT_TRUE(pixelNear(pixel(kStripX, 250), thumb));
    EXPECT_TRUE(pixelNear(pixel(kStripX, 150), track));

    view->setContentOffset(CCPoint(0, -100));
    draw();
    EXPECT_TRUE(pixelNear(pixel(150, 150), {200, 0, 0}));  // content y 150, row 1
    EXPECT_TRUE(pixelNear(pixel(kStripX, 250), thumb));
    EXPECT_TRUE(pixelNear(pixel(kStripX, 150), track));
}

TEST_F(ScrollTest, AfterAContentDragTheThumbFollowsFor181RunsThenStops)
{
    RecordingScroll* view = makeView(400);
    view->setVerticalSliderVisible(true);
    m_host->touchBegin(150, 150);
    for (int i = 1; i <= 6; ++i)
        m_host->touchMove(150, 150.f + 10.f * float(i));
    EXPECT_NEAR(view->getContentOffset().y, -140, 1e-3);
    EXPECT_NEAR(view->getThumb()->getPositionY(), 120, 1e-3);  // placed at once while dragging
    m_host->touchEnd(150, 210);

    m_host->steps(180, 0.02);  // 180 runs, one per frame; the glide has long stopped
    const float settled = view->getContentOffset().y;
    // The 181st run takes the thumb to where the content is now.
    view->setContentOffset(view->minContainerOffset());
    m_host->steps(10, 0.02);
    EXPECT_NEAR(view->getThumb()->getPositionY(), 150, 1e-3) << settled;
    // No more runs: the thumb stays where it is.
    view->setContentOffset(view->maxContainerOffset());
    m_host->steps(20, 0.02);
    EXPECT_NEAR(view->getThumb()->getPositionY(), 150, 1e-3);
    view->updateVerticalSliderPosition(false);
    EXPECT_NEAR(view->getThumb()->getPositionY(), 50, 1e-3);
}
