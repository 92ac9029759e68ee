// Drawing less for the same pixels: what textures know of their texels, nine-slices leaving out parts that read
// only zero texels or lie under an opaque sibling, opaque pictures drawn without blending. Every case is drawn
// twice, the lean way and with the textures' knowledge forgotten (the whole draw, blended), and the two frames
// must agree in every pixel.
#include "CocosTestHost.h"

#include "CCRenderer.h"
#include "cocos-ext.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;
using tavrin::test::CocosTest;
using tavrin::test::differingPixels;

namespace {

using Texel = ccColor4B;
using tavrin::test::makeTexture;

Texel premultiplied(int r, int g, int b, int a)
{
    return Texel{uint8_t(r * a / 255), uint8_t(g * a / 255), uint8_t(b * a / 255), uint8_t(a)};
}

// A panel frame as the interface draws them: zero texels outside, a soft shadow ten texels wide, an opaque
// one-texel outline around a clear middle of 18 x 18 (texels 21..38).
CCTexture2D* shadowFrame()
{
    return makeTexture(60, 60, [](int x, int y) {
        const int dx = std::max({20 - x, x - 39, 0}), dy = std::max({20 - y, y - 39, 0});
        const int d = std::max(dx, dy);
        if (d == 0)
            return (x == 20 || x == 39 || y == 20 || y == 39) ? Texel{170, 180, 190, 255} : Texel{0, 0, 0, 0};
        return d <= 10 ? premultiplied(27, 31, 39, 90 * (11 - d) / 11) : Texel{0, 0, 0, 0};
    });
}

// Small caps and a large middle slice that is clear but for a ring of opaque texels at its edges.
CCTexture2D* ringedMiddle()
{
    return makeTexture(40, 40, [](int x, int y) {
        const bool ring = (x == 6 || x == 33 || y == 6 || y == 33) && x >= 6 && x <= 33 && y >= 6 && y <= 33;
        return ring ? Texel{200, 40, 40, 255} : Texel{0, 0, 0, 0};
    });
}

CCTexture2D* allClear()
{
    return makeTexture(20, 20, [](int, int) { return Texel{0, 0, 0, 0}; });
}

CCTexture2D* opaqueGradient()
{
    return makeTexture(32, 32, [](int x, int y) {
        return Texel{uint8_t(x * 8), uint8_t(y * 8), uint8_t((x * y) & 0xff), 255};
    });
}

CCTexture2D* opaqueWhite()
{
    return makeTexture(30, 30, [](int, int) { return Texel{255, 255, 255, 255}; });
}

// An opaque background of uneven colours, so that any change in blending shows.
CCSprite* noisyBackground(int w, int h)
{
    CCTexture2D* noise = makeTexture(w, h, [](int x, int y) {
        const unsigned v = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
        return Texel{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255};
    });
    CCSprite* sprite = CCSprite::createWithTexture(noise);
    sprite->setAnchorPoint(CCPointZero);
    return sprite;
}

CCScale9Sprite* nineSlice(CCTexture2D* texture, const CCRect& caps)
{
    CCScale9Sprite* s = new CCScale9Sprite();
    EXPECT_TRUE(s->initWithTexture(texture, CCRectZero, caps));
    s->autorelease();
    return s;
}

class LeanDrawTest : public CocosTest {
protected:
    void SetUp() override
    {
        tavrin::test::ensureGuiApplication();
        CocosTest::SetUp();
        if (HasFatalFailure())
            return;
        m_scene->addChild(noisyBackground(m_host->width(), m_host->height()), -100);
    }

    // The scene drawn the lean way, then with what the textures know forgotten; the number of pixels that differ.
    int leanAgainstWhole(std::initializer_list<CCTexture2D*> textures)
    {
        const std::vector<uint8_t> lean = m_host->fullRedraw();
        for (CCTexture2D* t : textures)
            t->forgetPixelMaps();
        const std::vector<uint8_t> whole = m_host->fullRedraw();
        EXPECT_EQ(lean.size(), size_t(m_host->width()) * size_t(m_host->height()) * 4);
        return differingPixels(lean, whole);
    }
};

} // namespace

TEST_F(LeanDrawTest, TexturesKnowWhichBlocksAreClearOrOpaque)
{
    // Left half clear, right half opaque red, but for one see-through texel at (6, 1).
    CCTexture2D* t = makeTexture(8, 4, [](int x, int y) {
        if (x < 4)
            return Texel{0, 0, 0, 0};
        return x == 6 && y == 1 ? premultiplied(255, 0, 0, 100) : Texel{255, 0, 0, 255};
    });
    ASSERT_NE(t, nullptr);
    struct Case {
        int x0, y0, x1, y1;
        bool clear, opaque;
    } cases[] = {
        {0, 0, 4, 4, true, false},    // the clear half
        {0, 0, 5, 4, false, false},   // and one column of red
        {4, 0, 8, 1, false, true},    // the red row above the see-through texel
        {4, 0, 8, 2, false, false},   // with it
        {7, 0, 8, 4, false, true},    // the last column
        {-5, -5, 2, 2, true, false},  // clamped to the texture
        {3, 3, 3, 4, true, true},     // empty
        {6, 1, 7, 2, false, false},   // the see-through texel alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->isBlockClear(c.x0, c.y0, c.x1, c.y1), c.clear) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_EQ(t->isBlockOpaque(c.x0, c.y0, c.x1, c.y1), c.opaque) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
    EXPECT_FALSE(t->isOpaqueWhite());
    EXPECT_TRUE(opaqueWhite()->isOpaqueWhite());

    // New pixels renew what is known: all clear now.
    const unsigned version = t->getPixelsVersion();
    const std::vector<uint8_t> zeros(8 * 4 * 4, 0);
    ASSERT_TRUE(t->updateWithData(zeros.data(), 8, 0, 0));
    EXPECT_NE(t->getPixelsVersion(), version);
    EXPECT_TRUE(t->isBlockClear(0, 0, 8, 4));
    EXPECT_FALSE(t->isBlockOpaque(4, 0, 8, 1));

    // Forgotten, or too large to map: nothing is known, so nothing is left out.
    t->forgetPixelMaps();
    EXPECT_FALSE(t->isBlockClear(0, 0, 8, 4));
    const int side = int(std::sqrt(double(CCTexture2D::kClearMapTexels))) + 1;
    CCTexture2D* large = makeTexture(side, side, [](int, int) { return Texel{0, 0, 0, 0}; });
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(large->isBlockClear(0, 0, 4, 4));
    EXPECT_FALSE(large->isBlockOpaque(0, 0, 4, 4));
}

TEST(DisjointBoxesTest, CoverTheUnionOncePerPixel)
{
    using Box = std::array<int, 4>;
    const std::vector<std::vector<Box>> cases = {
        {},
        {{2, 3, 5, 4}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}},                                     // overlapping
        {{0, 0, 4, 4}, {4, 0, 4, 4}, {0, 4, 8, 2}},                           // touching
        {{0, 0, 20, 3}, {0, 17, 20, 3}, {0, 3, 3, 14}, {17, 3, 3, 14}},       // a ring
        {{1, 1, 6, 6}, {2, 2, 2, 2}, {-3, 4, 5, 9}, {5, -2, 1, 20}},          // contained, negative, crossing
        {{0, 0, 0, 5}, {3, 3, 4, -1}},                                        // empty boxes
    };
    constexpr int kLow = -5, kHigh = 25;
    for (size_t k = 0; k < cases.size(); ++k) {
        const std::vector<Box> out = CCRenderer::disjointBoxes(cases[k]);
        for (int y = kLow; y < kHigh; ++y) {
            for (int x = kLow; x < kHigh; ++x) {
                const auto inside = [x, y](const Box& b) {
                    return x >= b[0] && x < b[0] + b[2] && y >= b[1] && y < b[1] + b[3];
                };
                const bool wanted = std::any_of(cases[k].begin(), cases[k].end(), inside);
                const long times = std::count_if(out.begin(), out.end(), inside);
                ASSERT_EQ(times, wanted ? 1 : 0) << "case " << k << " at " << x << "," << y;
            }
        }
    }
    // A ring comes out as its four sides, not a box per grid cell.
    EXPECT_EQ(CCRenderer::disjointBoxes(cases[4]).size(), 4u);
}

TEST_F(LeanDrawTest, NineSlicesLeavingOutClearPartsDrawTheSamePixels)
{
    struct Case {
        const char* name;
        CCTexture2D* (*texture)();
        CCRect caps;
        CCSize size;
        CCPoint position;
        float scale, rotation;
        GLubyte opacity;
        ccColor3B tint;
        float mostShare;  // the share of its area it may fill; above 1 where nothing need be left out
    } cases[] = {
        {"frame", shadowFrame, CCRect(25, 25, 10, 10), CCSize(220, 170), CCPoint(160, 120), 1.f, 0.f, 255, ccWHITE, 0.6f},
        {"frame at fractions", shadowFrame, CCRect(25, 25, 10, 10), CCSize(171.5f, 133.25f), CCPoint(150.5f, 110.25f),
         1.f, 0.f, 255, ccWHITE, 0.6f},
        {"frame scaled", shadowFrame, CCRect(25, 25, 10, 10), CCSize(120, 90), CCPoint(147.3f, 121.6f), 1.37f, 0.f,
         255, ccc3(120, 200, 90), 0.6f},
        {"frame faded", shadowFrame, CCRect(25, 25, 10, 10), CCSize(200, 150), CCPoint(160, 120), 1.f, 0.f, 128,
         ccWHITE, 0.6f},
        {"frame below its caps", shadowFrame, CCRect(25, 25, 10, 10), CCSize(31.5f, 47.25f), CCPoint(100.5f, 80.25f),
         1.f, 0.f, 255, ccWHITE, 2.f},
        {"frame half off the window", shadowFrame, CCRect(25, 25, 10, 10), CCSize(200, 150), CCPoint(20, 230), 1.f,
         0.f, 255, ccWHITE, 0.6f},
        {"frame turned", shadowFrame, CCRect(25, 25, 10, 10), CCSize(200, 150), CCPoint(160, 120), 1.f, 30.f, 255,
         ccWHITE, 2.f},
        {"ring inside the middle", ringedMiddle, CCRect(4, 4, 32, 32), CCSize(260, 200), CCPoint(160.25f, 119.5f),
         1.f, 0.f, 255, ccWHITE, 0.3f},
        {"all clear", allClear, CCRectZero, CCSize(200, 100), CCPoint(160, 120), 1.f, 0.f, 255, ccWHITE, 0.f},
        {"opaque", opaqueGradient, CCRect(8, 8, 16, 16), CCSize(150.5f, 90.75f), CCPoint(140.5f, 100.25f), 1.2f, 0.f,
         255, ccc3(250, 180, 60), 2.f},
        {"opaque faded", opaqueGradient, CCRect(8, 8, 16, 16), CCSize(150, 90), CCPoint(140, 100), 1.f, 0.f, 77,
         ccWHITE, 2.f},
        {"opaque white tinted", opaqueWhite, CCRect(5, 5, 20, 20), CCSize(181.5f, 97.25f), CCPoint(150.75f, 90.5f),
         1.f, 0.f, 255, ccc3(199, 199, 199), 2.f},
    };
    for (const Case& c : cases) {
        CCTexture2D* texture = c.texture();
        ASSERT_NE(texture, nullptr) << c.name;
        CCScale9Sprite* s = nineSlice(texture, c.caps);
        s->setPreferredSize(c.size);
        s->setPosition(c.position);
        s->setScale(c.scale);
        s->setRotation(c.rotation);
        s->setOpacity(c.opacity);
        s->setColor(c.tint);
        m_scene->addChild(s);
        const std::vector<uint8_t> lean = m_host->fullRedraw();
        if (c.mostShare <= 1.f) {
            EXPECT_LE(s->getDrawnShare(), c.mostShare) << c.name;
        }
        texture->forgetPixelMaps();
        const std::vector<uint8_t> whole = m_host->fullRedraw();
        EXPECT_EQ(s->getDrawnShare(), 1.f) << c.name;
        EXPECT_EQ(differingPixels(lean, whole), 0) << c.name;
        // And it shows (but for clear texels): the whole draw differs from the background alone.
        s->setVisible(false);
        EXPECT_EQ(differingPixels(whole, m_host->fullRedraw()) > 0, c.texture != allClear) << c.name;
        s->removeFromParent();
    }
}

TEST_F(LeanDrawTest, WithinAScissorAndInPartialFramesOnlyTheClippedPixelsChange)
{
    // Inside a scroll view smaller than the frame: the view's clip and the lean draw's own clips together.
    CCTexture2D* texture = shadowFrame();
    CCScale9Sprite* s = nineSlice(texture, CCRect(25, 25, 10, 10));
    s->setPreferredSize(CCSize(240, 200));
    s->setPosition(CCPoint(150, 110));
    CCLayer* container = CCLayer::create();
    container->addChild(s);
    CCScrollView* view = CCScrollView::create(CCSize(170, 120), container);
    view->setPosition(CCPoint(40.5f, 30.25f));
    m_scene->addChild(view);
    EXPECT_EQ(leanAgainstWhole({texture}), 0);
    view->removeFromParent();
    // The host's own buffer has not been drawn since the background came (the draws above went to the
    // reference's): drawn whole first, so that partial frames start from the scene as it stands.
    CCDirector::sharedDirector()->invalidateAll();
    m_host->step();

    // A partial frame around a small change over the frame's shadow: what it draws must match a whole redraw;
    // a lean draw reaching outside the frame's clip would blend the shadow twice there.
    CCTexture2D* second = shadowFrame();
    CCScale9Sprite* frame = nineSlice(second, CCRect(25, 25, 10, 10));
    frame->setPreferredSize(CCSize(220, 170));
    frame->setPosition(CCPoint(160, 120));
    m_scene->addChild(frame);
    CCLayerColor* dot = CCLayerColor::create(ccc4(255, 255, 255, 255), 6, 6);
    dot->setPosition(CCPoint(58, 40));
    m_scene->addChild(dot, 5);
    m_host->step();
    for (int i = 1; i <= 4; ++i) {
        dot->setPosition(CCPoint(58.f + 3.f * float(i), 40.f + 2.f * float(i)));
        m_host->step();
        ASSERT_FALSE(CCDirector::sharedDirector()->wasLastRedrawFull()) << "the frame drawn was not partial";
        EXPECT_EQ(differingPixels(m_host->pixels(), m_host->fullRedraw()), 0) << i;
    }
}

TEST_F(LeanDrawTest, AnOpaqueSiblingDrawnLaterHidesTheFramesMiddle)
{
    // A panel: the frame, and over its middle the opaque content (a tinted white picture).
    CCTexture2D* frameTexture = makeTexture(60, 60, [](int x, int y) {
        const int dx = std::max({20 - x, x - 39, 0}), dy = std::max({20 - y, y - 39, 0});
        const int d = std::max(dx, dy);
        if (d == 0)
            return Texel{170, 180, 190, 255};  // a filled middle, as the interface's frame has
        return d <= 10 ? premultiplied(27, 31, 39, 90 * (11 - d) / 11) : Texel{0, 0, 0, 0};
    });
    CCTexture2D* contentTexture = opaqueWhite();
    ASSERT_NE(frameTexture, nullptr);
    ASSERT_NE(contentTexture, nullptr);
    CCNode* panel = CCNode::create();
    panel->setPosition(CCPoint(60.5f, 40.25f));
    m_scene->addChild(panel);
    const CCSize size(190.5f, 150.f);
    CCScale9Sprite* frame = nineSlice(frameTexture, CCRect(25, 25, 10, 10));
    frame->setPreferredSize(CCSize(size.width + 50.f, size.height + 50.f));
    frame->setPosition(CCPoint(size.width / 2.f, size.height / 2.f));
    panel->addChild(frame, -10);
    CCScale9Sprite* content = nineSlice(contentTexture, CCRect(5, 5, 20, 20));
    content->setPreferredSize(size);
    content->setPosition(CCPoint(size.width / 2.f, size.height / 2.f));
    content->setColor(ccc3(199, 199, 199));
    panel->addChild(content, -1);

    // Without the sibling only the frame's clear outer texels are left out.
    const std::vector<uint8_t> uncovered = m_host->fullRedraw();
    const float uncoveredShare = frame->getDrawnShare();
    EXPECT_GT(uncoveredShare, 0.7f);
    frame->setCoveringSibling(content);

    struct Case {
        const char* name;
        std::function<void()> change;
        bool covers;
    } cases[] = {
        {"opaque content", [] {}, true},
        {"content faded", [content] { content->setOpacity(128); }, false},
        {"content hidden", [content] { content->setVisible(false); }, false},
        {"content below the frame", [content] { content->getParent()->reorderChild(content, -20); }, false},
        {"content moved aside", [content] { content->setPosition(CCPoint(120.f, 60.f)); }, true},
    };
    for (const Case& c : cases) {
        content->setOpacity(255);
        content->setVisible(true);
        panel->reorderChild(content, -1);
        content->setPosition(CCPoint(size.width / 2.f, size.height / 2.f));
        c.change();
        const std::vector<uint8_t> lean = m_host->fullRedraw();
        if (c.covers) {
            EXPECT_LT(frame->getDrawnShare(), 0.4f) << c.name;
        } else {
            EXPECT_EQ(frame->getDrawnShare(), uncoveredShare) << c.name;
        }
        frame->setCoveringSibling(nullptr);
        EXPECT_EQ(differingPixels(lean, m_host->fullRedraw()), 0) << c.name;
        frame->setCoveringSibling(content);
    }
    content->setOpacity(255);
    content->setVisible(true);
    panel->reorderChild(content, -1);
    content->setPosition(CCPoint(size.width / 2.f, size.height / 2.f));
    EXPECT_EQ(differingPixels(m_host->fullRedraw(), uncovered), 0);

    // Once the content has left the panel it covers nothing, and nothing refers to it.
    content->removeFromParent();
    m_host->fullRedraw();
    EXPECT_EQ(frame->getDrawnShare(), uncoveredShare);
}

TEST_F(LeanDrawTest, OpaqueSpritesDrawnWithoutBlendingGiveTheSamePixels)
{
    struct Case {
        const char* name;
        CCTexture2D* (*texture)();
        CCPoint position;
        float scale;
        GLubyte opacity;
        ccColor3B tint;
        bool flip;
    } cases[] = {
        {"gradient", opaqueGradient, CCPoint(100, 80), 1.f, 255, ccWHITE, false},
        {"gradient at fractions, scaled, tinted, flipped", opaqueGradient, CCPoint(150.3f, 97.6f), 3.7f, 255,
         ccc3(90, 200, 255), true},
        {"gradient faded", opaqueGradient, CCPoint(150, 100), 2.f, 140, ccWHITE, false},
        {"white tinted", opaqueWhite, CCPoint(201.25f, 133.5f), 4.1f, 255, ccc3(199, 10, 99), false},
    };
    for (const Case& c : cases) {
        CCTexture2D* texture = c.texture();
        ASSERT_NE(texture, nullptr) << c.name;
        CCSprite* s = CCSprite::createWithTexture(texture);
        s->setPosition(c.position);
        s->setScale(c.scale);
        s->setOpacity(c.opacity);
        s->setColor(c.tint);
        s->setFlipX(c.flip);
        m_scene->addChild(s);
        EXPECT_EQ(s->drawsOpaque(), c.opacity == 255) << c.name;
        EXPECT_EQ(leanAgainstWhole({texture}), 0) << c.name;
        EXPECT_FALSE(s->drawsOpaque()) << c.name;
        s->removeFromParent();
    }
}

TEST_F(LeanDrawTest, SpritesLeaveOutTheirClearMarginsForTheSamePixels)
{
    // A picture with wide clear margins around a soft blob, as labels and icons are.
    const auto blob = [] {
        return makeTexture(100, 40, [](int x, int y) {
            const float dx = float(x) - 61.5f, dy = float(y) - 17.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            return d < 9.f ? premultiplied(40, 220, 90, d < 6.f ? 255 : int(255 * (9.f - d) / 3.f)) : Texel{0, 0, 0, 0};
        });
    };
    struct Case {
        const char* name;
        CCPoint position;
        float scale;
        bool flipX, flipY;
        GLubyte opacity;
        float rotation;
    } cases[] = {
        {"as it is", CCPoint(100, 80), 1.f, false, false, 255, 0.f},
        {"at fractions, scaled up", CCPoint(150.3f, 97.6f), 2.7f, false, false, 255, 0.f},
        {"flipped both ways, scaled down", CCPoint(201.5f, 133.25f), 0.43f, true, true, 255, 0.f},
        {"faded", CCPoint(160, 120), 1.5f, true, false, 90, 0.f},
        {"turned", CCPoint(160, 120), 2.f, false, false, 255, 20.f},
        {"half off the window", CCPoint(310, 235), 2.f, false, false, 255, 0.f},
    };
    for (const Case& c : cases) {
        CCTexture2D* texture = blob();
        ASSERT_NE(texture, nullptr) << c.name;
        CCSprite* s = CCSprite::createWithTexture(texture);
        s->setPosition(c.position);
        s->setScale(c.scale);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        s->setOpacity(c.opacity);
        s->setRotation(c.rotation);
        m_scene->addChild(s);
        EXPECT_EQ(leanAgainstWhole({texture}), 0) << c.name;
        s->removeFromParent();
    }

    // A label, and a sprite of clear texels only.
    CCLabelTTF* label = CCLabelTTF::create("Lean 123", "Arial", 18);
    ASSERT_NE(label, nullptr);
    label->setPosition(CCPoint(140.5f, 90.25f));
    label->setColor(ccc3(255, 255, 0));
    m_scene->addChild(label);
    EXPECT_EQ(leanAgainstWhole({label->getTexture()}), 0);
    label->removeFromParent();
    CCTexture2D* clear = allClear();
    CCSprite* nothing = CCSprite::createWithTexture(clear);
    nothing->setPosition(CCPoint(100, 100));
    nothing->setScale(5.f);
    m_scene->addChild(nothing);
    EXPECT_EQ(leanAgainstWhole({clear}), 0);
}

namespace {

// Draws nothing; keeps what the frame told it lies over it, in window points, at each of its draws.
class CoverRecorder : public CCNode {
public:
    static CoverRecorder* create()
    {
        CoverRecorder* node = new CoverRecorder();
        node->init();
        node->setContentSize(CCSize(10, 10));
        node->autorelease();
        return node;
    }
    void draw() override { seen = CCDirector::sharedDirector()->coversDrawnAfter(this); }
    std::vector<CCRect> seen;
};

} // namespace

TEST_F(LeanDrawTest, DrawsCoveringTheWindowOpaquelyAfterANodeAreToldToIt)
{
    struct Case {
        const char* what;
        std::function<CCNode*()> make;  // placed after the recorder, at (40, 30)
        std::vector<CCRect> covers;
    };
    const auto sprite = [](CCTexture2D* t) {
        CCSprite* s = CCSprite::createWithTexture(t);
        s->setAnchorPoint(CCPointZero);
        return s;
    };
    const std::vector<Case> cases = {
        // 64 x 48 from (40, 30), a point in from each side.
        {"an opaque picture", [&] { return sprite(makeTexture(64, 48, [](int, int) { return Texel{9, 9, 9, 255}; })); },
         {CCRect(41, 31, 62, 46)}},
        {"an opaque picture scaled twice", [&] {
             CCSprite* s = sprite(opaqueGradient());
             s->setScale(2.f);
             return s;
         }, {CCRect(41, 31, 62, 62)}},
        {"an opaque colour", [] { return CCLayerColor::create(ccc4(10, 200, 30, 255), 50, 40); },
         {CCRect(41, 31, 48, 38)}},
        {"a colour short of opaque", [] { return CCLayerColor::create(ccc4(10, 200, 30, 254), 50, 40); }, {}},
        {"an opaque picture at less than full opacity", [&] {
             CCSprite* s = sprite(opaqueGradient());
             s->setOpacity(200);
             return s;
         }, {}},
        {"a picture with a see-through texel",
         [&] {
             return sprite(makeTexture(40, 40, [](int x, int y) {
                 return x == 5 && y == 7 ? Texel{0, 0, 0, 0} : Texel{9, 9, 9, 255};
             }));
         }, {}},
        {"an opaque picture turned", [&] {
             CCSprite* s = sprite(opaqueGradient());
             s->setRotation(10.f);
             return s;
         }, {}},
        {"an opaque picture too small to count", [&] { return sprite(opaqueWhite()); }, {}},
        {"an opaque picture hidden", [&] {
             CCSprite* s = sprite(opaqueGradient());
             s->setVisible(false);
             return s;
         }, {}},
        {"an opaque picture in a hidden parent", [&] {
             CCNode* parent = CCNode::create();
             parent->addChild(sprite(opaqueGradient()));
             parent->setVisible(false);
             return parent;
         }, {}},
        {"an opaque picture in a clipping view", [&] {
             CCLayer* container = CCLayer::create();
             container->addChild(sprite(opaqueGradient()));
             return CCScrollView::create(CCSize(20, 20), container);
         }, {}},
        {"an opaque nine-slice, once it has drawn",
         [&] {
             CCScale9Sprite* s = nineSlice(opaqueGradient(), CCRect(8, 8, 16, 16));
             s->setContentSize(CCSize(100, 60));
             s->setAnchorPoint(CCPointZero);
             return s;
         }, {CCRect(41, 31, 98, 58)}},
    };
    for (const Case& c : cases) {
        CoverRecorder* recorder = CoverRecorder::create();
        m_scene->addChild(recorder, 1);
        CCNode* node = c.make();
        node->setPosition(40, 30);
        m_scene->addChild(node, 2);
        m_host->fullRedraw();
        m_host->fullRedraw();
        ASSERT_EQ(recorder->seen.size(), c.covers.size()) << c.what;
        for (size_t i = 0; i < c.covers.size(); ++i)
            EXPECT_TRUE(recorder->seen[i].equals(c.covers[i]))
                << c.what << ": " << recorder->seen[i].origin.x << " " << recorder->seen[i].origin.y << " "
                << recorder->seen[i].size.width << " " << recorder->seen[i].size.height;
        node->removeFromParent();
        recorder->removeFromParent();
    }
}

TEST_F(LeanDrawTest, WhatIsDrawnBeforeANodeOrOutsideAFrameCoversNothing)
{
    CCNode* parent = CCNode::create();
    m_scene->addChild(parent, 1);
    CCSprite* below = CCSprite::createWithTexture(opaqueGradient());
    below->setScale(3.f);
    parent->addChild(below, -1);  // drawn before its parent's recorder child
    CoverRecorder* recorder = CoverRecorder::create();
    parent->addChild(recorder, 0);
    CCSprite* over = CCSprite::createWithTexture(opaqueGradient());
    over->setAnchorPoint(CCPointZero);
    over->setScale(2.f);
    over->setPosition(200, 100);
    parent->addChild(over, 0);  // same z, added later: drawn after
    m_host->fullRedraw();
    ASSERT_EQ(recorder->seen.size(), 1u);
    EXPECT_TRUE(recorder->seen[0].equals(CCRect(201, 101, 62, 62)));
    // Outside a frame, nothing is known to cover anything.
    EXPECT_TRUE(CCDirector::sharedDirector()->coversDrawnAfter(recorder).empty());
}
