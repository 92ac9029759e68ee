// Frames drawn only where the scene changed: after every kind of node change the host's buffer, which a partial
// frame drew over the frame before, holds exactly what a full draw of the same scene gives; small changes draw
// partially, large ones whole, and an unchanged scene draws nothing while its timers keep running.
#include "CocosTestHost.h"
#include "cocos-ext.h"
#include "cocos2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// A texture of w x h pixels in four quadrants of distinct colours, so that flips, rects and moves show.
CCTexture2D* quadrantTexture(unsigned w, unsigned h, GLubyte shade)
{
    // Four bytes a pixel. The width is widened to size_t before multiplying, so the product is not
    // worked out in unsigned.
    std::vector<GLubyte> pixels(size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            GLubyte* p = &pixels[(size_t(y) * w + x) * 4];
            // Integer halves pick the quadrant: for 16 x 12 the right half starts at x 8 and the
            // bottom half at y 6. The four colours are then (shade, 40, 30), (255, 40, 220),
            // (shade, 200, 220) and (255, 200, 30), so a flip on either axis changes the pixels.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            p[0] = right ? 255 : shade;
            p[1] = bottom ? 200 : 40;
            p[2] = right != bottom ? 220 : 30;
            p[3] = 255;
        }
    // The new texture starts with one reference, which autorelease hands to the pool. A caller
    // that keeps it beyond the pool's next drain has to retain it, as SetUp does.
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, w, h, CCSize(float(w), float(h)));
    texture->autorelease();
    return texture;
}

// A node whose colour comes from outside the scene graph; only its explicit redraw shows a change.
class OutsideColour : public CCLayerColor {
public:
    static OutsideColour* create()
    {
        OutsideColour* node = new OutsideColour();
        // The black given here is replaced at the first draw, which copies the outside colour in.
        node->initWithColor(ccc4(0, 0, 0, 255), 30, 30);
        node->autorelease();
        return node;
    }
    // The colour is fetched at draw time and written straight to the member, not through setColor.
    // Assigning to outside therefore tells the scene nothing, and the new colour appears only once
    // something calls redraw() on the node.
    void draw() override
    {
        m_tColor = outside;
        CCLayerColor::draw();
    }
    ccColor3B outside = {10, 20, 30};
};

// Counts its draws; draws nothing itself.
class DrawCounter : public CCNode {
public:
    // The 10 x 10 content size gives the node an area in the scene although it paints no pixels.
    static DrawCounter* create()
    {
        DrawCounter* node = new DrawCounter();
        node->setContentSize(CCSize(10, 10));
        node->autorelease();
        return node;
    }
    void draw() override { ++draws; }
    // Takes a float because schedule_selector needs that signature; the elapsed time is not used.
    void tick(float) { ++ticks; }
    int draws = 0;
    int ticks = 0;
};

// Builds one scene holding a node of each kind under test and checks its first frame, so a test
// body starts from a buffer already known to match a full draw. The node pointers are plain and
// live as long as the scene graph holds the nodes; only the two textures are retained by the
// fixture.
class RedrawTest : public tavrin::test::CocosTest {
protected:
    void SetUp() override
    {
        tavrin::test::ensureGuiApplication();
        CocosTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function, so it is asked
        // about here before m_scene is used.
        if (HasFatalFailure())
            return;
        // Opaque, and lowest in z order at -10, so it is drawn first and is the scene's child at
        // index 0, which the backdrop change in the first test relies on.
        m_background = CCLayerColor::create(ccc4(30, 30, 60, 255));
        m_scene->addChild(m_background, -10);
        m_texture = quadrantTexture(16, 12, 90);
        // Retained because tests make new sprites from the textures and swap them between nodes
        // long after the autorelease pool is drained. TearDown gives both references back.
        m_texture->retain();
        m_other = quadrantTexture(16, 16, 10);
        m_other->retain();

        m_parent = CCNode::create();
        m_parent->setPosition(CCPoint(20, 20));
        m_scene->addChild(m_parent);
        // At scale 2 the 16 x 12 texture covers 32 x 24 points. The parent at (20, 20) puts its
        // centre at (60, 60), so it spans x 44 to 76 and y 48 to 72.
        m_sprite = CCSprite::createWithTexture(m_texture);
        m_sprite->setPosition(CCPoint(40, 40));
        m_sprite->setScale(2);
        m_parent->addChild(m_sprite, 1);
        // Centred at (72, 66) and 32 points square, this spans x 56 to 88 and y 50 to 82. It
        // overlaps m_sprite, so swapping their z order changes pixels.
        m_under = CCSprite::createWithTexture(m_other);
        m_under->setPosition(CCPoint(52, 46));
        m_under->setScale(2);
        m_parent->addChild(m_under, 0);

        m_label = CCLabelTTF::create("Tavrin", "Helvetica", 18);
        m_label->setPosition(CCPoint(200, 200));
        m_scene->addChild(m_label);

        m_box = CCLayerColor::create(ccc4(200, 60, 60, 255), 40, 30);
        m_box->setPosition(CCPoint(150, 40));
        m_scene->addChild(m_box);

        m_nine = CCScale9Sprite::create();
        // The inner rectangle leaves caps 4 pixels wide on the four sides of the 16 x 16 texture.
        m_nine->initWithTexture(m_other, CCRectZero, CCRect(4, 4, 8, 8));
        m_nine->setContentSize(CCSize(50, 24));
        m_nine->setPosition(CCPoint(250, 60));
        m_scene->addChild(m_nine);

        CCSprite* bar = CCSprite::createWithTexture(m_texture);
        m_progress = CCProgressTimer::create(bar);
        m_progress->setScale(3);
        m_progress->setPercentage(40);
        m_progress->setPosition(CCPoint(100, 150));
        m_scene->addChild(m_progress);

        m_container = CCLayer::create();
        // The content is larger than the 60 x 50 view, so offsets and child moves can carry things
        // across the clip edge. The child below starts 30 x 30 at (20, 10).
        m_container->setContentSize(CCSize(200, 200));
        m_scroll = CCScrollView::create(CCSize(60, 50), m_container);
        m_scroll->setPosition(CCPoint(230, 130));
        m_scrolled = CCLayerColor::create(ccc4(60, 220, 90, 255), 30, 30);
        m_scrolled->setPosition(CCPoint(20, 10));
        m_container->addChild(m_scrolled);
        m_scene->addChild(m_scroll);

        m_outside = OutsideColour::create();
        m_outside->setPosition(CCPoint(10, 190));
        m_scene->addChild(m_outside);

        // Draws the scene once, so that the next step finds only what a test itself changes.
        m_host->step();
        expectSameAsFullDraw("the first frame");
    }

    // gtest calls this even when SetUp returned early. The texture pointers start as null and the
    // release macro skips null, so a half-built fixture is torn down without trouble.
    void TearDown() override
    {
        CC_SAFE_RELEASE(m_texture);
        CC_SAFE_RELEASE(m_other);
        CocosTest::TearDown();
    }

    // The buffer as the frames left it against the scene drawn whole, pixel for pixel.
    void expectSameAsFullDraw(const std::string& what)
    {
        // Copied before the full draw is asked for; taken afterwards, it could no longer show what
        // the frames left.
        const std::vector<uint8_t> drawn = m_host->pixels();
        const std::vector<uint8_t> full = m_host->fullRedraw();
        // Keeps the loop below from indexing past the shorter buffer. A failure here returns from
        // this helper only, and the calling test goes on.
        ASSERT_EQ(drawn.size(), full.size());
        // The count is of bytes, not pixels, and first begins at the end so that std::min can only
        // lower it.
        size_t differing = 0, first = drawn.size();
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] != full[i]) {
                ++differing;
                first = std::min(first, i);
            }
        // Four bytes make a pixel, and the pixel index splits into column and row. With a width of
        // 320, byte 5128 is pixel 1282, reported as x 2, y 4.
        EXPECT_EQ(differing, 0u) << what << ": first at x " << (first / 4) % size_t(m_host->width()) << " y "
                                 << (first / 4) / size_t(m_host->width());
    }

    CCDirector* director() const { return CCDirector::sharedDirector(); }

    CCLayerColor* m_background = nullptr;
    CCTexture2D* m_texture = nullptr;
    // Shared by m_under and m_nine from the start, and by m_sprite once its texture is changed in
    // the first test.
    CCTexture2D* m_other = nullptr;
    CCNode* m_parent = nullptr;
    CCSprite* m_sprite = nullptr;
    CCSprite* m_under = nullptr;
    CCLabelTTF* m_label = nullptr;
    CCLayerColor* m_box = nullptr;
    CCScale9Sprite* m_nine = nullptr;
    CCProgressTimer* m_progress = nullptr;
    CCLayer* m_container = nullptr;
    CCScrollView* m_scroll = nullptr;
    CCLayerColor* m_scrolled = nullptr;
    OutsideColour* m_outside = nullptr;
};

// The changes run in order on one scene and build on each other: a sprite is shown after it was
// hidden, a label filled after it was emptied, a subtree added back after its removal. Moving or
// dropping an entry can turn a later one into a setter that changes nothing, which would then fail
// for want of a frame.
TEST_F(RedrawTest, EveryKindOfNodeChangeLeavesTheFullDrawsPixels)
{
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool partial;  // small enough to be drawn as a partial frame
    };
    // The offsets add up across entries. After the scroll offset of (-15, -12), a child at (30,
    // 20) lies at (15, 8) in the view and ends at (45, 38), inside 60 x 50. Turning the clipping
    // off and on there alters no pixel, yet a frame is still expected for each.
    const std::vector<Change> changes = {
        {"sprite moved", [&] { m_sprite->setPosition(CCPoint(70, 55)); }, true},
        {"sprite moved by a fraction", [&] { m_sprite->setPosition(CCPoint(70.4f, 55.6f)); }, true},
        {"sprite scaled", [&] { m_sprite->setScale(3.5f); }, true},
        {"sprite scaled on one axis", [&] { m_sprite->setScaleY(1.f); }, true},
        {"sprite rotated", [&] { m_sprite->setRotation(30); }, true},
        {"sprite anchor moved", [&] { m_sprite->setAnchorPoint(CCPoint(0, 1)); }, true},
        {"sprite recoloured", [&] { m_sprite->setColor(ccc3(255, 100, 100)); }, true},
        {"sprite faded", [&] { m_sprite->setOpacity(90); }, true},
        {"sprite flipped", [&] { m_sprite->setFlipX(true); }, true},
        {"sprite shows part of its texture", [&] { m_sprite->setTextureRect(CCRect(4, 2, 8, 8)); }, true},
        {"sprite texture changed", [&] { m_sprite->setTexture(m_other); }, true},
        {"sprite blend changed", [&] { m_sprite->setBlendFunc({GL_ONE, GL_ZERO}); }, true},
        {"z order swapped", [&] { m_parent->reorderChild(m_under, 5); }, true},
        {"z order by setter", [&] { m_sprite->setZOrder(9); }, true},
        {"sprite hidden", [&] { m_sprite->setVisible(false); }, true},
        {"sprite shown", [&] { m_sprite->setVisible(true); }, true},
        {"parent moved, children follow", [&] { m_parent->setPosition(CCPoint(35, 10)); }, true},
        {"parent rotated", [&] { m_parent->setRotation(-8); }, true},
        {"texture pixels replaced",
         [&] {
             // White everywhere, then the red byte of every second pixel set to 0. A row is 64
             // bytes, a multiple of the step of 8, so the zeros line up as vertical stripes of
             // cyan and white.
             std::vector<GLubyte> pixels(16 * 16 * 4, 255);
             for (size_t i = 0; i < pixels.size(); i += 8)
                 pixels[i] = 0;
             // No node's setter is called. The nodes showing this texture, by now m_sprite,
             // m_under and m_nine, have to be redrawn because its pixels changed.
             m_other->updateWithData(pixels.data(), 16, 0, 0);
         },
         true},
        {"label text changed", [&] { m_label->setString("Tavrin, painting"); }, true},
        {"label size changed", [&] { m_label->setFontSize(24); }, true},
        {"label emptied", [&] { m_label->setString(""); }, true},
        {"label filled", [&] { m_label->setString("Back"); }, true},
        {"layer colour changed", [&] { m_box->setColor(ccc3(20, 200, 200)); }, true},
        {"layer opacity changed", [&] { m_box->setOpacity(120); }, true},
        {"layer resized", [&] { m_box->setContentSize(CCSize(60, 12)); }, true},
        {"nine-slice resized", [&] { m_nine->setContentSize(CCSize(70, 40)); }, true},
        {"nine-slice recoloured", [&] { m_nine->setColor(ccc3(120, 255, 0)); }, true},
        {"nine-slice insets changed", [&] { m_nine->setCapInsets(CCRect(2, 2, 12, 12)); }, true},
        {"progress value changed", [&] { m_progress->setPercentage(85); }, true},
        {"progress direction changed", [&] { m_progress->setBarChangeRate(CCPoint(0, 1)); }, true},
        {"progress midpoint changed", [&] { m_progress->setMidpoint(CCPoint(0, 0)); }, true},
        {"scroll offset changed", [&] { m_scroll->setContentOffset(CCPoint(-15, -12)); }, true},
        {"scrolled content moved out of view", [&] { m_scrolled->setPosition(CCPoint(150, 150)); }, true},
        {"scrolled content back", [&] { m_scrolled->setPosition(CCPoint(30, 20)); }, true},
        {"clipping turned off", [&] { m_scroll->setClippingToBounds(false); }, true},
        {"clipping turned on", [&] { m_scroll->setClippingToBounds(true); }, true},
        {"child added",
         [&] {
             // The tag lets the next change find and remove the sprite without a pointer being
             // kept.
             CCSprite* added = CCSprite::createWithTexture(m_texture);
             added->setPosition(CCPoint(180, 120));
             added->setTag(77);
             m_scene->addChild(added, 3);
         },
         true},
        {"child removed", [&] { m_scene->removeChildByTag(77); }, true},
        {"subtree removed",
         [&] {
             // Removal drops the parent's reference, which would destroy the node and its two
             // sprites. This extra reference carries them over to the entry that adds the subtree
             // back.
             m_parent->retain();
             m_parent->removeFromParentAndCleanup(false);
         },
         true},
        {"subtree added back",
         [&] {
             // Added before the release: the other way round, the last reference would go and a
             // dead node would be added.
             m_scene->addChild(m_parent);
             m_parent->release();
         },
         true},
        {"change from outside, redrawn on request",
         [&] {
             // The assignment alone goes unnoticed by the scene; the redraw() after it is what
             // brings the frame.
             m_outside->outside = ccc3(250, 250, 0);
             m_outside->redraw();
         },
         true},
        {"several changes far apart",
         [&] {
             // Two distant areas change within one step, and the frame must still be a partial
             // one.
             m_box->setPosition(CCPoint(150, 60));
             m_label->setString("two");
         },
         true},
        {"backdrop recoloured", [&] {
             // The background fills the window, so this is the one entry that must be drawn whole.
             static_cast<CCLayerColor*>(m_scene->getChildren()->objectAtIndex(0))->setColor(ccc3(90, 90, 90));
         },
         false},
    };
    for (const Change& change : changes) {
        // Read anew for each change, so that anything drawn by the last comparison is not counted
        // here.
        const unsigned before = director()->getDrawnFrames();
        change.apply();
        m_host->step();
        // Exactly one more frame: none and two both fail. This and the kind of redraw are read
        // before the comparison asks for a full draw, so they speak of this step.
        EXPECT_EQ(director()->getDrawnFrames(), before + 1) << change.what << ": no frame drawn";
        EXPECT_EQ(!director()->wasLastRedrawFull(), change.partial) << change.what;
        expectSameAsFullDraw(change.what);
    }
}

// Both actions last half a second, and the 20 steps must be enough to finish them. The buffer is
// compared after each step, so a wrong frame in mid-motion is caught where it happens.
TEST_F(RedrawTest, RunningActionsDrawEveryFrameAndStopDrawingWhenDone)
{
    m_box->runAction(CCMoveTo::create(0.5f, CCPoint(60, 100)));
    m_label->runAction(CCBlink::create(0.5f, 3));
    for (int i = 0; i < 20; ++i) {
        const unsigned before = director()->getDrawnFrames();
        m_host->step();
        // Asked after the step, when an action that has just ended is no longer counted. The first
        // 14 frames are checked in any case, so a move that stops early cannot quietly skip the
        // check.
        if (m_box->numberOfRunningActions() > 0 || i < 14) {
            EXPECT_EQ(director()->getDrawnFrames(), before + 1) << "frame " << i;
        }
        expectSameAsFullDraw("action frame " + std::to_string(i));
    }
    EXPECT_EQ(m_box->numberOfRunningActions(), 0u);
    // Taken after the last comparison; ten more steps must not add to it.
    const unsigned settled = director()->getDrawnFrames();
    m_host->steps(10);
    EXPECT_EQ(director()->getDrawnFrames(), settled);
}

TEST_F(RedrawTest, AnUnchangedSceneDrawsNothingWhileItsTimersRun)
{
    DrawCounter* counter = DrawCounter::create();
    counter->setPosition(CCPoint(5, 5));
    m_scene->addChild(counter);
    // An interval of 0 runs the timer once in every scheduler update, so its count can be held
    // against the number of steps.
    counter->schedule(schedule_selector(DrawCounter::tick), 0.f);
    m_host->step();
    // Adding the node brings one draw. The comparison with a full draw waits until the end of this
    // test, since drawing the scene whole would run draw() on the counter too.
    ASSERT_EQ(counter->draws, 1);
    const unsigned drawn = director()->getDrawnFrames();
    const unsigned ticks = director()->getTotalFrames();
    const int timerRuns = counter->ticks;
    // Of the counters noted above, only the drawn frames and the node's draws must stand still;
    // total frames and timer runs each go up by 60.
    m_host->steps(60);
    EXPECT_EQ(director()->getDrawnFrames(), drawn);
    EXPECT_EQ(counter->draws, 1) << "an idle tick drew the scene";
    EXPECT_EQ(director()->getTotalFrames(), ticks + 60);
    EXPECT_EQ(counter->ticks, timerRuns + 60);
    // A setter that sets what is there already changes nothing either.
    m_box->setPosition(m_box->getPosition());
    m_sprite->setColor(m_sprite->getColor());
    m_label->setString(m_label->getString());
    m_nine->setContentSize(m_nine->getContentSize());
    m_progress->setPercentage(m_progress->getPercentage());
    // One step covers the five setters together, so a single one that marks its node as changed
    // fails the check.
    m_host->step();
    EXPECT_EQ(director()->getDrawnFrames(), drawn);
    // A change outside the window, or of a node not in the scene, draws nothing.
    m_box->setPosition(CCPoint(1000, 1000));
    m_host->step();
    const unsigned afterLeaving = director()->getDrawnFrames();
    EXPECT_EQ(afterLeaving, drawn + 1);  // the area it left
    // From one place outside the window to another: there is no old area to repaint, so unlike the
    // move before it this one costs no frame.
    m_box->setPosition(CCPoint(2000, 1000));
    // Never added to the scene, so changing it must not reach the window.
    CCSprite* loose = CCSprite::createWithTexture(m_texture);
    loose->setPosition(CCPoint(10, 10));
    m_host->step();
    EXPECT_EQ(director()->getDrawnFrames(), afterLeaving);
    expectSameAsFullDraw("after the changes off screen");
}

TEST_F(RedrawTest, ThePartialFrameDrawsOnlyItsBoxAndAWindowChangeDrawsAll)
{
    // The sprite's centre goes from (60, 60) to (70, 65) in the scene. The two places together
    // span x 44 to 86 and y 48 to 77, which the bounds below are made from.
    m_sprite->setPosition(CCPoint(50, 45));
    m_host->step();
    // Fatal, because the box bounds below mean nothing after a whole frame.
    ASSERT_FALSE(director()->wasLastRedrawFull());
    const CCRect box = director()->getLastRedrawRect();
    // Half of the 320 x 240 window, 38400 square points; the two places together need only 42 x
    // 29, or 1218.
    EXPECT_LT(box.size.width * box.size.height, 0.5f * 320 * 240);
    // The box holds the sprite's old and new place (32 x 24 points each, centred at the parent's 20, 20 plus
    // its position) and nothing far from them.
    EXPECT_LE(box.getMinX(), 20 + 40 - 16);
    EXPECT_GE(box.getMaxX(), 20 + 50 + 16);
    EXPECT_LE(box.getMinY(), 20 + 40 - 12);
    EXPECT_GE(box.getMaxY(), 20 + 45 + 12);
    // The right edge must reach 86 and may not pass 89, which leaves three points for widening and
    // rounding.
    EXPECT_LE(box.getMaxX(), 20 + 50 + 16 + 2 + 1);
    // A partial frame leaves no scissor or stencil test on for the next GL user.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));

    // No node changes here, so the whole frame can only come from this request.
    director()->invalidateAll();
    m_host->step();
    EXPECT_TRUE(director()->wasLastRedrawFull());
    EXPECT_TRUE(director()->getLastRedrawRect().equals(CCRect(0, 0, 320, 240)));
    expectSameAsFullDraw("after a whole frame");
}

TEST_F(RedrawTest, TheFramesClearCoversItsWholeBoxWhenNothingOrAClippedNodeDrawsFirst)
{
    // Without the background the window's clear shows wherever nothing draws. The clear is made with the
    // frame's first drawing, whatever clips that drawing, or at the frame's end when nothing draws.
    m_scene->removeChild(m_background, true);
    m_host->step();
    expectSameAsFullDraw("without the background");

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases run in order: the second shows the node the first hid, and the third hides it
    // again and moves the scrolled child back.
    const Case cases[] = {
        {"a box's node removed, nothing left to draw in the box",
         [&] { m_box->setVisible(false); }},
        {"a box's node shown again while the first drawing is clipped by a scroll view",
         [&] {
             // The scroll view draws first; its child's change and the box's node share one partial frame.
             m_scene->reorderChild(m_scroll, -5);
             m_scrolled->setPosition(CCPoint(24, 12));
             m_box->setVisible(true);
         }},
        {"the box's node removed again with the scroll view's child changed",
         [&] {
             // The scroll view still draws first, from the reorder before, so its clip is the one
             // in force when the frame's clear is due, while the hidden box leaves an area that
             // only the clear can fill.
             m_scrolled->setPosition(CCPoint(20, 10));
             m_box->setVisible(false);
         }},
    };
    for (const Case& c : cases) {
        c.change();
        m_host->step();
        EXPECT_FALSE(director()->wasLastRedrawFull()) << c.what;
        expectSameAsFullDraw(c.what);
        // The scroll view clips during these frames, so the scissor test has to be switched off
        // again by their end.
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << c.what;
    }
}

TEST_F(RedrawTest, AFramebufferMadeAnewHasItsStencilZeroAfterTheFirstFrame)
{
    // A resize brings a new buffer whose stencil holds anything; partial frames clip by it and take zero as
    // "outside the frame". Whole frames after the first leave it as it is.
    const int w = m_host->width(), h = m_host->height();
    // Counts the bytes that are exactly 1, the value fillStencil writes: 0 means the stencil was
    // cleared, and width times height means it was left untouched.
    auto stencilOnes = [&] {
        m_host->target().bind();
        std::vector<GLubyte> stencil(size_t(w) * size_t(h), 0);
        // Rows are packed without padding. With the default alignment of 4, a width of 321 would
        // take 324 bytes a row and run past the end of the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        return size_t(std::count(stencil.begin(), stencil.end(), GLubyte(1)));
    };
    auto fillStencil = [&] {
        m_host->target().bind();
        // glClear obeys the scissor box, which would leave part of the stencil unfilled.
        glDisable(GL_SCISSOR_TEST);
        glClearStencil(1);
        glClear(GL_STENCIL_BUFFER_BIT);
        // The clear value is context state; left at 1, a later stencil clear that relies on 0
        // would write ones.
        glClearStencil(0);
    };
    fillStencil();
    // The size stays the same. Setting the resolution is itself what must make the next frame
    // treat the buffer as new.
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(float(w), float(h), kResolutionNoBorder);
    m_host->step();
    ASSERT_TRUE(director()->wasLastRedrawFull());
    EXPECT_EQ(stencilOnes(), 0u) << "the first frame of a new buffer clears its stencil";

    fillStencil();
    // Forces a whole frame without a new buffer, so that the two reasons for drawing whole are
    // told apart by what happens to the stencil.
    director()->invalidateAll();
    m_host->step();
    EXPECT_EQ(stencilOnes(), size_t(w) * size_t(h)) << "a later whole frame leaves the stencil alone";
    fillStencil();
    // The second time shows that the stencil clear is armed again by each new buffer, not just by
    // the first.
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(float(w), float(h), kResolutionNoBorder);
    m_host->step();
    EXPECT_EQ(stencilOnes(), 0u);
    // A partial frame straight after the cleared one, the case in which leftover ones would be
    // taken for part of the frame.
    m_sprite->setPosition(CCPoint(50, 45));
    m_host->step();
    ASSERT_FALSE(director()->wasLastRedrawFull());
    expectSameAsFullDraw("a partial frame after a new buffer");
}

} // namespace
