// The node tree: transforms and spaces, z order, tags, enter/exit, removal with and without cleanup.
#include "CocosTestHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using tavrin::test::CocosTest;

namespace {

// Checks the node tree in a live scene: bounding boxes and coordinate conversions, draw order,
// tags, enter and exit, refused attachments and the matrices visible while drawing. Recorder nodes
// append "name:event" strings through this shared pointer, which NodeTest aims at its own vector
// in SetUp and resets in TearDown. Tests compare the complete vector, so a wrong order, a missing
// event and a doubled one all fail alike.
std::vector<std::string>* g_events = nullptr;

class Recorder : public CCNode {
public:
    static Recorder* create(const std::string& name)
    {
        // The object starts with one reference, which autorelease hands to the pool. A caller that
        // needs the node after the next drain must attach it to a parent or retain it.
        Recorder* r = new Recorder();
        r->m_name = name;
        r->autorelease();
        return r;
    }
    void onEnter() override
    {
        // Logged before the base call, because the base call is what reaches the children; this
        // puts "p:enter" ahead of "c:enter".
        log("enter");
        CCNode::onEnter();
        // Comes after the base call, so the extra child enters behind the existing ones. The
        // pointer is cleared before addChild so that entering a second time does not attach the
        // same node again.
        if (m_addOnEnter) {
            Recorder* extra = m_addOnEnter;
            m_addOnEnter = nullptr;
            addChild(extra);
        }
    }
    void onExit() override
    {
        log("exit");
        CCNode::onExit();
    }
    void draw() override { log("draw"); }
    // Not retained here: the node must stay alive until this one enters, which holds for a freshly
    // created one if no drain comes between.
    Recorder* m_addOnEnter = nullptr;

private:
    void log(const char* what)
    {
        // Null outside the span between SetUp and TearDown; events are then dropped.
        if (g_events)
            g_events->push_back(m_name + ":" + what);
    }
    std::string m_name;
};

// One row of settings for a node of 100 by 50, with the box expected in its parent's coordinates.
struct BoxCase {
    const char* name;
    CCPoint position;
    CCPoint anchor;
    bool ignoreAnchor;
    float scaleX, scaleY;
    float rotation;
    CCRect box;
};

class NodeTest : public CocosTest {
protected:
    void SetUp() override
    {
        CocosTest::SetUp();
        g_events = &m_events;
    }
    void TearDown() override
    {
        // Detached before the base teardown, so anything recorders log during that step is
        // dropped.
        g_events = nullptr;
        CocosTest::TearDown();
    }
    // Runs one frame and returns the names of the nodes that drew, in order. Events logged earlier
    // are discarded, so a test must check those before calling this.
    std::vector<std::string> drawOrder()
    {
        m_events.clear();
        m_host->step();
        std::vector<std::string> draws;
        for (const std::string& e : m_events) {
            // The suffix ":draw" has five characters. Asking for more than five requires a name in
            // front and keeps the unsigned subtraction from wrapping; "root:draw" yields "root".
            if (e.size() > 5 && e.compare(e.size() - 5, 5, ":draw") == 0)
                draws.push_back(e.substr(0, e.size() - 5));
        }
        return draws;
    }
    std::vector<std::string> m_events;
};

void expectRect(const CCRect& r, const CCRect& expected, const char* name)
{
    EXPECT_NEAR(r.origin.x, expected.origin.x, 1e-3) << name;
    EXPECT_NEAR(r.origin.y, expected.origin.y, 1e-3) << name;
    EXPECT_NEAR(r.size.width, expected.size.width, 1e-3) << name;
    EXPECT_NEAR(r.size.height, expected.size.height, 1e-3) << name;
}

} // namespace

TEST_F(NodeTest, BoundingBoxFromPositionAnchorScaleAndRotation)
{
    // With a centre anchor the point (50, 25) of the node sits at (10, 20), so the box starts at
    // (-40, -5). Doubling the scale doubles that offset: (10 - 100, 20 - 50) gives (-90, -30).
    // Turning 90 degrees clockwise about the corner sends the width downwards, so y runs from 20
    // to -80.
    const BoxCase cases[] = {
        {"corner anchor", {10, 20}, {0, 0}, false, 1, 1, 0, {10, 20, 100, 50}},
        {"centre anchor", {10, 20}, {0.5f, 0.5f}, false, 1, 1, 0, {-40, -5, 100, 50}},
        {"anchor ignored for position", {10, 20}, {0.5f, 0.5f}, true, 1, 1, 0, {10, 20, 100, 50}},
        {"scaled about the anchor", {10, 20}, {0.5f, 0.5f}, false, 2, 2, 0, {-90, -30, 200, 100}},
        {"scaled x only from the corner", {0, 0}, {0, 0}, false, 3, 1, 0, {0, 0, 300, 50}},
        {"rotated clockwise about the corner", {10, 20}, {0, 0}, false, 1, 1, 90, {10, -80, 50, 100}},
        {"rotated about the centre", {0, 0}, {0.5f, 0.5f}, false, 1, 1, 90, {-25, -50, 50, 100}},
    };
    for (const BoxCase& c : cases) {
        CCNode* n = CCNode::create();
        n->setContentSize(CCSize(100, 50));
        n->setAnchorPoint(c.anchor);
        n->ignoreAnchorPointForPosition(c.ignoreAnchor);
        n->setPosition(c.position);
        n->setScaleX(c.scaleX);
        n->setScaleY(c.scaleY);
        n->setRotation(c.rotation);
        expectRect(n->boundingBox(), c.box, c.name);
        // World and node space are inverse to each other.
        m_scene->addChild(n);
        const CCPoint w = n->convertToWorldSpace(CCPoint(7, 3));
        const CCPoint back = n->convertToNodeSpace(w);
        EXPECT_NEAR(back.x, 7, 1e-3) << c.name;
        EXPECT_NEAR(back.y, 3, 1e-3) << c.name;
        // Leaves the scene empty for the next row.
        n->removeFromParent();
    }
}

TEST_F(NodeTest, NestedSpacesAndAnchorRelativeConversions)
{
    CCNode* parent = CCNode::create();
    parent->setPosition(CCPoint(100, 100));
    parent->setScale(2);
    CCNode* child = CCNode::create();
    child->setPosition(CCPoint(10, 10));
    child->setContentSize(CCSize(20, 10));
    child->setAnchorPoint(CCPoint(0.5f, 0.5f));
    parent->addChild(child);
    m_scene->addChild(parent);
    // The child's corner is at 10 - 10, 10 - 5 in the parent, doubled from (100, 100).
    const CCPoint corner = child->convertToWorldSpace(CCPointZero);
    EXPECT_FLOAT_EQ(corner.x, 100.f);
    EXPECT_FLOAT_EQ(corner.y, 110.f);
    // The AR variants measure from the anchor instead of the corner. The anchor lies at the
    // child's position, (10, 10) in the parent, hence 100 + 2 * 10 = 120 on both axes.
    const CCPoint centre = child->convertToWorldSpaceAR(CCPointZero);
    EXPECT_FLOAT_EQ(centre.x, 120.f);
    EXPECT_FLOAT_EQ(centre.y, 120.f);
    // Two world units right of the anchor are one local unit, since the parent doubles everything.
    const CCPoint local = child->convertToNodeSpaceAR(CCPoint(122, 120));
    EXPECT_FLOAT_EQ(local.x, 1.f);
    EXPECT_FLOAT_EQ(local.y, 0.f);
    const CCRect world = CCRectApplyAffineTransform(CCRect(0, 0, 20, 10), child->nodeToWorldTransform());
    expectRect(world, CCRect(100, 110, 40, 20), "world rect of the child");
}

TEST_F(NodeTest, LayersAndScenesCoverTheWindowFromTheirCorner)
{
    CCLayer* layer = CCLayer::create();
    EXPECT_FLOAT_EQ(layer->getContentSize().width, 320.f);
    EXPECT_FLOAT_EQ(layer->getContentSize().height, 240.f);
    // With the anchor ignored, the position places the lower left corner, so (5, 6) is also the
    // origin of the box below.
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    layer->setPosition(CCPoint(5, 6));
    expectRect(layer->boundingBox(), CCRect(5, 6, 320, 240), "layer");
    expectRect(m_scene->boundingBox(), CCRect(0, 0, 320, 240), "scene");
}

TEST_F(NodeTest, DrawOrderFollowsZThenArrivalAndReorder)
{
    Recorder* root = Recorder::create("root");
    m_scene->addChild(root);
    Recorder* a = Recorder::create("a");
    root->addChild(a, 0);
    root->addChild(Recorder::create("b"), -1);
    root->addChild(Recorder::create("c"), 1);
    root->addChild(Recorder::create("d"), 0);
    // A negative z draws before the parent itself, zero and above after it; a and d share z 0 and
    // keep their order of arrival.
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"b", "root", "a", "d", "c"}));
    root->reorderChild(a, 0);  // same z, now the newest of its z
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"b", "root", "d", "a", "c"}));
    a->setZOrder(2);
    EXPECT_EQ(a->getZOrder(), 2);
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"b", "root", "d", "c", "a"}));
    a->setVisible(false);
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"b", "root", "d", "c"}));
    // Hiding the root silences the whole subtree, including b, which draws ahead of it.
    root->setVisible(false);
    EXPECT_TRUE(drawOrder().empty());
}

TEST_F(NodeTest, TagsFindAndRemoveChildren)
{
    CCNode* parent = CCNode::create();
    m_scene->addChild(parent);
    CCNode* a = CCNode::create();
    CCNode* b = CCNode::create();
    parent->addChild(a, 0, 101);
    parent->addChild(b, 0, 102);
    EXPECT_EQ(parent->getChildByTag(102), b);
    EXPECT_EQ(parent->getChildByTag(103), nullptr);
    // Keeps b valid while it has no parent, independently of the pool.
    b->retain();
    parent->removeChildByTag(102, false);
    EXPECT_EQ(parent->getChildByTag(102), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
    parent->removeChildByTag(999);  // absent: nothing
    parent->addChild(b);  // keeps its tag
    EXPECT_EQ(parent->getChildByTag(102), b);
    b->release();
    EXPECT_EQ(parent->getChildrenCount(), 2u);
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtreeOnce)
{
    Recorder* p = Recorder::create("p");
    Recorder* c = Recorder::create("c");
    p->addChild(c);
    // Attaching to a parent that is not running fires nothing; the events come once the parent
    // itself enters the scene.
    EXPECT_TRUE(m_events.empty());
    m_scene->addChild(p);
    EXPECT_EQ(m_events, (std::vector<std::string>{"p:enter", "c:enter"}));
    EXPECT_TRUE(p->isRunning());
    EXPECT_TRUE(c->isRunning());
    m_events.clear();
    // The node is detached and attached again below, so the test holds its own reference in
    // between.
    p->retain();
    p->removeFromParentAndCleanup(false);
    EXPECT_EQ(m_events, (std::vector<std::string>{"p:exit", "c:exit"}));
    EXPECT_FALSE(c->isRunning());
    m_events.clear();
    // A child attached by an onEnter handler enters as well.
    p->m_addOnEnter = Recorder::create("late");
    m_scene->addChild(p);
    EXPECT_EQ(m_events, (std::vector<std::string>{"p:enter", "c:enter", "late:enter"}));
    p->release();
}

TEST_F(NodeTest, AddingRefusesSecondParentsAndCycles)
{
    CCNode* a = CCNode::create();
    CCNode* b = CCNode::create();
    CCNode* c = CCNode::create();
    m_scene->addChild(a);
    a->addChild(b);
    b->addChild(c);
    m_scene->addChild(b);  // already has a parent
    EXPECT_EQ(b->getParent(), a);
    c->addChild(a);  // already has a parent
    // Removes the parent that caused the previous refusal, leaving only the ancestor check to stop
    // the next call. The pool still holds a, so it must not drain before the last use.
    a->removeFromParentAndCleanup(false);
    c->addChild(a);  // a is c's ancestor
    EXPECT_EQ(a->getParent(), nullptr);
    c->addChild(c);
    EXPECT_EQ(c->getChildrenCount(), 0u);
    // Also shows that the refused attempt to add b left no entry in the scene.
    EXPECT_EQ(m_scene->getChildrenCount(), 0u);
}

TEST_F(NodeTest, ModelViewInsideDrawCarriesTheNodeTransform)
{
    // Copies both matrices from inside draw, while the node's own transform is on the stack. The
    // members hold nothing meaningful until a frame has run.
    class Probe : public CCNode {
    public:
        kmMat4 p, mv;
        void draw() override
        {
            kmGLGetMatrix(KM_GL_PROJECTION, &p);
            kmGLGetMatrix(KM_GL_MODELVIEW, &mv);
        }
    };
    Probe* probe = new Probe();
    probe->autorelease();
    probe->setPosition(CCPoint(40, 30));
    m_scene->addChild(probe);
    m_host->step();
    kmMat4 ortho;
    kmMat4OrthographicProjection(&ortho, 0, 320, 0, 240, -1024, 1024);
    EXPECT_TRUE(kmMat4AreEqual(&probe->p, &ortho));
    // Matrices are stored by column, so elements 12 and 13 are the x and y translation.
    EXPECT_FLOAT_EQ(probe->mv.mat[12], 40.f);
    EXPECT_FLOAT_EQ(probe->mv.mat[13], 30.f);
    // What the canvas views hand the engine: P x MV maps the node's origin to its window position.
    kmMat4 mvp;
    kmMat4Multiply(&mvp, &probe->p, &probe->mv);
    // Clip space runs from -1 to 1 across 320 units, so x = 40 gives 40 / 160 - 1 = -0.75; y = 30
    // of 240 gives -0.75 as well.
    EXPECT_NEAR(mvp.mat[12], 40.f / 160.f - 1.f, 1e-6);
    EXPECT_NEAR(mvp.mat[13], 30.f / 120.f - 1.f, 1e-6);
}
