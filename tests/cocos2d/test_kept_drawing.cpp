// Nodes that keep their drawing (panels): after every kind of change, under a background that changes every
// frame, the host's buffer holds exactly what drawing everything as usual gives; and the kept pictures are really
// drawn once the panel has stood still, and not where they could not give the same pixels.
#include "CocosTestHost.h"

#include "CCRetainedDrawing.h"
#include "cocos-ext.h"
#include "cocos2d.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

using tavrin::test::makeTexture;

// Uneven opaque colours, so that a pixel taken from the wrong frame or blended twice shows.
CCTexture2D* noise(int w, int h, unsigned seed)
{
    return makeTexture(w, h, [seed](int x, int y) {
        const unsigned v = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (seed * 83492791u);
        return ccc4(GLubyte(v), GLubyte(v >> 8), GLubyte(v >> 16), 255);
    });
}

// A soft shadow around a clear middle, as panel frames have: blended over whatever lies under the panel.
CCTexture2D* shadow()
{
    return makeTexture(40, 40, [](int x, int y) {
        const int d = std::max({12 - x, x - 27, 12 - y, y - 27, 0});
        const GLubyte a = d == 0 ? 0 : GLubyte(std::max(0, 120 - d * 10));
        return ccc4(GLubyte(a / 4), GLubyte(a / 5), GLubyte(a / 3), a);
    });
}

// Draws itself with its own GL, as the engine's views do: it cannot be kept in a picture.
class OwnGL : public CCNode {
public:
    static OwnGL* create()
    {
        auto* node = new OwnGL();
        node->setContentSize(CCSize(10, 10));
        node->autorelease();
        return node;
    }
    void draw() override {}
};

// A panel as the interface builds them: a shadow, an opaque body at a position off whole pixels, a title, a
// half-clear picture, a strip along the body's lower edge and a see-through handle reaching out of the body.
struct Panel {
    CCNode* root = nullptr;
    CCLayerColor* body = nullptr;
    CCLayerColor* strip = nullptr;
    CCLabelTTF* title = nullptr;
    CCSprite* picture = nullptr;

    static Panel make(CCNode* parent, const CCPoint& at, int z)
    {
        Panel p;
        p.root = CCNode::create();
        p.root->setRetainsDrawing(true);
        p.root->setPosition(at);
        parent->addChild(p.root, z);
        CCScale9Sprite* frame = CCScale9Sprite::create();
        frame->initWithTexture(shadow(), CCRectZero, CCRect(12, 12, 16, 16));
        frame->setAnchorPoint(CCPointZero);
        frame->setContentSize(CCSize(124, 104));
        frame->setPosition(CCPoint(-12, -12));
        p.root->addChild(frame, -10);
        p.body = CCLayerColor::create(ccc4(205, 210, 220, 255), 100, 80.5f);
        p.body->setPosition(CCPoint(0, 0.333f));
        p.root->addChild(p.body, -1);
        p.strip = CCLayerColor::create(ccc4(90, 120, 200, 255), 100, 12);
        p.strip->setPosition(CCPoint(0, 0));
        p.root->addChild(p.strip, 1);
        // A handle half out of the body, over the shadow: drawn as usual there, from the picture inside.
        CCLayerColor* handle = CCLayerColor::create(ccc4(240, 200, 40, 160), 10, 10);
        handle->setPosition(CCPoint(-5.5f, 20));
        p.root->addChild(handle, 1);
        p.title = CCLabelTTF::create("Layers", "Helvetica", 14);
        p.title->setPosition(CCPoint(50, 66));
        p.root->addChild(p.title, 1);
        p.picture = CCSprite::createWithTexture(makeTexture(24, 24, [](int x, int y) {
            return (x + y) % 3 == 0 ? ccc4(0, 0, 0, 0) : ccc4(GLubyte(x * 10), 80, GLubyte(y * 10), 255);
        }));
        p.picture->setPosition(CCPoint(30.25f, 36.5f));
        p.root->addChild(p.picture, 2);
        return p;
    }
};

class KeptDrawingTest : public tavrin::test::CocosTest {
protected:
    void SetUp() override
    {
        tavrin::test::ensureGuiApplication();
        CocosTest::SetUp();
        if (HasFatalFailure())
            return;
        for (unsigned i = 0; i < 2; ++i) {
            m_backgrounds[i] = noise(m_host->width(), m_host->height(), i + 1);
            m_backgrounds[i]->retain();
        }
        m_background = CCSprite::createWithTexture(m_backgrounds[0]);
        m_background->setAnchorPoint(CCPointZero);
        m_scene->addChild(m_background, -100);
        m_panel = Panel::make(m_scene, CCPoint(190, 120), 1);
    }
    void TearDown() override
    {
        m_host.reset();
        for (CCTexture2D* t : m_backgrounds)
            CC_SAFE_RELEASE(t);
    }

    CCRetainedDrawings* kept() { return CCDirector::sharedDirector()->retainedDrawings(); }

    // A frame in which the background changes whole, as when the canvas zooms or scrolls.
    void stepWithNewBackground()
    {
        m_flip = !m_flip;
        m_background->setTexture(m_backgrounds[m_flip ? 1 : 0]);
        m_host->step();
    }

    // Whole frames until the panel is drawn from its picture; false when it never is.
    bool settle(int frames = 4)
    {
        for (int i = 0; i < frames; ++i) {
            stepWithNewBackground();
            const bool drawnFromPicture = kept()->keptDrawnInLastFrame() > 0;
            EXPECT_EQ(m_host->differingFromUsual(), 0) << "settling frame " << i;
            if (drawnFromPicture)
                return true;
        }
        return false;
    }

    CCTexture2D* m_backgrounds[2] = {nullptr, nullptr};
    CCSprite* m_background = nullptr;
    Panel m_panel;
    bool m_flip = false;
};

} // namespace

TEST_F(KeptDrawingTest, AStillPanelIsDrawnFromItsPictureWithTheSamePixels)
{
    ASSERT_TRUE(settle());
    for (int i = 0; i < 3; ++i) {
        stepWithNewBackground();
        EXPECT_EQ(kept()->keptDrawnInLastFrame(), 1u);
        EXPECT_EQ(m_host->differingFromUsual(), 0) << "frame " << i;
    }
}

TEST_F(KeptDrawingTest, EveryChangeShowsAtOnceAndThePictureComesBack)
{
    ASSERT_TRUE(settle());
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"title text", [&] { m_panel.title->setString("Colours"); }},
        {"body colour", [&] { m_panel.body->setColor(ccc3(40, 60, 80)); }},
        {"picture moved", [&] { m_panel.picture->setPosition(CCPoint(60.5f, 20.75f)); }},
        {"picture's pixels", [&] {
             const std::vector<GLubyte> red(24 * 24 * 4, 200);
             m_panel.picture->getTexture()->updateWithData(red.data(), 24, 0, 0);
         }},
        {"strip hidden", [&] { m_panel.strip->setVisible(false); }},
        {"child added", [&] {
             CCLayerColor* dot = CCLayerColor::create(ccc4(250, 20, 20, 255), 6, 6);
             dot->setPosition(CCPoint(10, 50));
             m_panel.root->addChild(dot, 3);
         }},
        {"child removed", [&] { m_panel.picture->removeFromParent(); }},
        {"panel moved", [&] { m_panel.root->setPosition(CCPoint(150.5f, 90)); }},
        {"panel's parent moved", [&] { m_scene->setPosition(CCPoint(-7, 3)); }},
    };
    for (const Change& change : changes) {
        change.make();
        stepWithNewBackground();
        EXPECT_EQ(m_host->differingFromUsual(), 0) << change.what;
        EXPECT_EQ(kept()->keptDrawnInLastFrame(), 0u) << change.what << ": the old picture was drawn";
        EXPECT_TRUE(settle()) << change.what;
    }
}

TEST_F(KeptDrawingTest, PartialFramesHidingAndPopupsKeepThePixels)
{
    ASSERT_TRUE(settle());
    // A small change over the panel's shadow and body: a partial frame, the picture drawn within its box.
    CCLayerColor* spot = CCLayerColor::create(ccc4(10, 250, 10, 120), 20, 20);
    spot->setPosition(CCPoint(180, 110));
    m_scene->addChild(spot, 5);
    m_host->step();
    EXPECT_FALSE(CCDirector::sharedDirector()->wasLastRedrawFull());
    EXPECT_EQ(kept()->keptDrawnInLastFrame(), 1u);
    EXPECT_EQ(m_host->differingFromUsual(), 0);

    // An opaque popup over the panel, then gone again.
    CCLayerColor* popup = CCLayerColor::create(ccc4(30, 30, 30, 255), 80, 60);
    popup->setPosition(CCPoint(200, 130));
    m_scene->addChild(popup, 10);
    stepWithNewBackground();
    EXPECT_EQ(m_host->differingFromUsual(), 0);
    popup->removeFromParent();
    stepWithNewBackground();
    EXPECT_EQ(m_host->differingFromUsual(), 0);

    // Hidden and shown again: the picture still holds what the panel draws.
    m_panel.root->setVisible(false);
    stepWithNewBackground();
    EXPECT_EQ(m_host->differingFromUsual(), 0);
    m_panel.root->setVisible(true);
    stepWithNewBackground();
    EXPECT_EQ(kept()->keptDrawnInLastFrame(), 1u);
    EXPECT_EQ(m_host->differingFromUsual(), 0);
}

TEST_F(KeptDrawingTest, PanelsThatCannotBeKeptAreDrawnAsUsual)
{
    struct Case {
        const char* what;
        std::function<void(Panel&)> spoil;
    };
    const std::vector<Case> cases = {
        {"a child drawing its own GL", [](Panel& p) { p.root->addChild(OwnGL::create(), 1); }},
        {"a body turned", [](Panel& p) { p.body->setRotation(10); }},
        {"a body seen through", [](Panel& p) { p.body->setOpacity(200); }},
        {"many children reaching out", [](Panel& p) {
             for (int i = 0; i < 10; ++i) {
                 CCLayerColor* tab = CCLayerColor::create(ccc4(40, 200, 90, 255), 8, 8);
                 tab->setPosition(CCPoint(-20.f - 10.f * float(i % 5), 70.f - 20.f * float(i)));
                 p.root->addChild(tab, 1);
             }
         }},
    };
    for (const Case& c : cases) {
        c.spoil(m_panel);
        for (int i = 0; i < 3; ++i) {
            stepWithNewBackground();
            EXPECT_EQ(kept()->keptDrawnInLastFrame(), 0u) << c.what;
            EXPECT_EQ(m_host->differingFromUsual(), 0) << c.what;
        }
        m_panel.root->removeFromParent();
        m_panel = Panel::make(m_scene, CCPoint(190, 120), 1);
    }
}

TEST_F(KeptDrawingTest, OverlappingPanelsShareNoPixelsOfTheirPictures)
{
    Panel other = Panel::make(m_scene, CCPoint(140, 90), 2);
    unsigned int drawnFromPictures = 0;
    for (int i = 0; i < 5; ++i) {
        stepWithNewBackground();
        drawnFromPictures = kept()->keptDrawnInLastFrame();
        EXPECT_EQ(m_host->differingFromUsual(), 0) << "frame " << i;
    }
    EXPECT_EQ(drawnFromPictures, 1u);
    // One moves away: both are kept then, each right.
    other.root->setPosition(CCPoint(10, 10));
    for (int i = 0; i < 4; ++i) {
        stepWithNewBackground();
        drawnFromPictures = kept()->keptDrawnInLastFrame();
        EXPECT_EQ(m_host->differingFromUsual(), 0) << "apart, frame " << i;
    }
    EXPECT_EQ(drawnFromPictures, 2u);
}
