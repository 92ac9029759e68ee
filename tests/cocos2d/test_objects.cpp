// Reference counting, the autorelease pool, the boxed values and containers, geometry and the matrix stack.
#include "cocos2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

// Counts its own destructions.
class Probe : public CCObject {
public:
    // The counter belongs to the test and must outlive the probe, including one still waiting in
    // the pool.
    explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
    ~Probe() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

// Holds a reference to another object and autoreleases a fresh one when destroyed.
class Chain : public CCObject {
public:
    // Takes its own reference, given back in the destructor, so the held object lives at least as
    // long as the chain.
    Chain(CCObject* held, int* destroyed) : m_held(held), m_destroyed(destroyed) { held->retain(); }
    // When the pool's drain triggers this, the fresh probe joins a pool that is just being
    // emptied.
    ~Chain() override
    {
        (new Probe(m_destroyed))->autorelease();
        m_held->release();
    }

private:
    CCObject* m_held;
    int* m_destroyed;
};

} // namespace

TEST(CCObjectTest, ReleaseToZeroDestroysOnce)
{
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    // A new object starts with one reference, owned by whoever created it.
    EXPECT_EQ(p->retainCount(), 1u);
    p->retain();
    p->release();
    EXPECT_EQ(destroyed, 0);
    p->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(CCObjectTest, PoolGivesBackOneReferencePerAutorelease)
{
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    p->retain();  // two references
    p->autorelease();
    p->autorelease();
    // The pool keeps one entry per autorelease call, not per object. Were the two merged, one
    // reference would remain and the probe would survive the drain.
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->pendingCount(), 2u);
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->pendingCount(), 0u);
}

TEST(CCObjectTest, RetainedAutoreleasedObjectSurvivesTheDrain)
{
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    p->autorelease();
    p->retain();
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(destroyed, 0);
    // The drain took the reference from construction; the one left is from retain.
    EXPECT_EQ(p->retainCount(), 1u);
    p->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(CCObjectTest, DrainAlsoReleasesWhatDestructorsAutorelease)
{
    int destroyed = 0;
    Probe* inner = new Probe(&destroyed);
    Chain* chain = new Chain(inner, &destroyed);
    inner->autorelease();
    chain->autorelease();
    // The first release leaves inner with the chain's reference. Releasing the chain then queues a
    // new probe and destroys inner, for a count of 1. The same drain must go on to the queued
    // probe, which makes 2.
    CCPoolManager::sharedPoolManager()->pop();
    // inner, chain's own autoreleased probe; the chain itself is not a Probe.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->pendingCount(), 0u);
}

TEST(CCObjectTest, ObjectDestroyedWhilePooledIsForgottenByThePool)
{
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    p->autorelease();
    p->release();  // one release too many: destroyed now, must not be touched by the drain
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->pendingCount(), 0u);
    // Would touch freed memory if the pool still held an entry for the probe.
    CCPoolManager::sharedPoolManager()->pop();
}

TEST(CCObjectTest, LiveObjectCountFollowsConstructionAndDestruction)
{
    // Compared as a difference, because other objects in the process may already be alive.
    const long before = CCObject::liveObjectCount();
    CCObject* o = new CCObject();
    EXPECT_EQ(CCObject::liveObjectCount(), before + 1);
    o->release();
    EXPECT_EQ(CCObject::liveObjectCount(), before);
}

// Expected readings of one text. The three conversions are independent: "abc" is 0 as a number and
// still true.
struct NumberCase {
    const char* text;
    int asInt;
    float asFloat;
    bool asBool;
};

TEST(CCStringTest, LeadingNumbersAndTruthTable)
{
    // Integer parsing stops at the first character that cannot belong to an integer, so "1e3" is 1
    // while the float reading takes the exponent and gives 1000. A number beyond the int range
    // reads as 0. Only the empty text, "0" and "false" count as false here.
    const NumberCase cases[] = {
        {"", 0, 0.f, false},
        {"0", 0, 0.f, false},
        {"false", 0, 0.f, false},
        {"true", 0, 0.f, true},
        {"42", 42, 42.f, true},
        {"  -7px", -7, -7.f, true},
        {"+12", 12, 12.f, true},
        {"3.75", 3, 3.75f, true},
        {"1e3", 1, 1000.f, true},
        {"abc", 0, 0.f, true},
        {"99999999999999999999", 0, 1e20f, true},
    };
    for (const NumberCase& c : cases) {
        CCString s(c.text);
        EXPECT_EQ(s.intValue(), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(s.floatValue(), c.asFloat) << c.text;
        EXPECT_EQ(s.boolValue(), c.asBool) << c.text;
    }
}

TEST(CCStringTest, FormatAndCompare)
{
    CCString* s = CCString::createWithFormat("%s/%d", "layer", 7);
    EXPECT_STREQ(s->getCString(), "layer/7");
    EXPECT_EQ(s->length(), 7u);
    EXPECT_EQ(s->compare("layer/7"), 0);
    EXPECT_TRUE(s->isEqual(CCString::create("layer/7")));
    // Equality depends on the type as well: an integer object never equals this string.
    EXPECT_FALSE(s->isEqual(CCInteger::create(7)));
    CCPoolManager::sharedPoolManager()->pop();
}

TEST(CCDictionaryTest, ValuesAreRetainedReplacedAndReleased)
{
    int destroyed = 0;
    CCDictionary* d = new CCDictionary();
    Probe* a = new Probe(&destroyed);
    Probe* b = new Probe(&destroyed);
    d->setObject(a, "k");
    // The dictionary now holds the only reference, so the counter shows exactly when it lets go.
    a->release();
    EXPECT_EQ(d->objectForKey("k"), a);
    d->setObject(b, "k");  // replaces and releases a
    b->release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(d->count(), 1u);
    EXPECT_EQ(d->objectForKey("missing"), nullptr);
    d->setObject(CCFloat::create(0.5f), "alpha");
    d->setObject(CCString::create("Arial"), "font");
    EXPECT_FLOAT_EQ(static_cast<CCFloat*>(d->objectForKey("alpha"))->getValue(), 0.5f);
    EXPECT_STREQ(d->valueForKey("font")->getCString(), "Arial");
    // A value that is not a string yields an empty string rather than null or "0.5", so the result
    // can be dereferenced.
    EXPECT_STREQ(d->valueForKey("alpha")->getCString(), "");
    CCArray* keys = d->allKeys();
    ASSERT_EQ(keys->count(), 3u);
    // Keys come back in order of first insertion; replacing the value of "k" did not move it.
    EXPECT_STREQ(static_cast<CCString*>(keys->objectAtIndex(0))->getCString(), "k");
    EXPECT_STREQ(static_cast<CCString*>(keys->objectAtIndex(2))->getCString(), "font");
    d->removeObjectForKey("k");
    EXPECT_EQ(destroyed, 2);
    d->release();
    CCPoolManager::sharedPoolManager()->pop();
}

TEST(CCArrayTest, OrderIndexingAndRemovalDuringIteration)
{
    CCArray* a = new CCArray();
    for (int i = 0; i < 5; ++i)
        a->addObject(CCInteger::create(i));
    a->insertObject(CCInteger::create(10), 0);
    // An index past the end appends, which makes the array 10, 0, 1, 2, 3, 4, 11.
    a->insertObject(CCInteger::create(11), 100);
    EXPECT_EQ(a->count(), 7u);
    EXPECT_EQ(static_cast<CCInteger*>(a->objectAtIndex(0))->getValue(), 10);
    EXPECT_EQ(static_cast<CCInteger*>(a->lastObject())->getValue(), 11);
    EXPECT_EQ(a->objectAtIndex(7), nullptr);
    // The search compares pointers, not values: a new integer of 3 is not the one stored.
    EXPECT_EQ(a->indexOfObject(CCInteger::create(3)), CC_INVALID_INDEX);

    // Removing while iterating neither crashes nor reads freed elements.
    std::vector<int> seen;
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(a, obj)
    {
        const int v = static_cast<CCInteger*>(obj)->getValue();
        seen.push_back(v);
        if (v == 1)
            a->removeObject(obj);
    }
    // Only the count and the first element are checked, so the test leaves open whether the
    // element after the removed one is visited.
    EXPECT_EQ(a->count(), 6u);
    EXPECT_EQ(seen.front(), 10);
    a->release();
    CCPoolManager::sharedPoolManager()->pop();
}

TEST(CCSetTest, DistinctMembersAnyObjectAndCopy)
{
    CCSet* s = new CCSet();
    CCInteger* one = CCInteger::create(1);
    EXPECT_EQ(s->anyObject(), nullptr);
    s->addObject(one);
    // Adding the same pointer again changes nothing, hence the count of 2 below.
    s->addObject(one);
    s->addObject(CCInteger::create(2));
    EXPECT_EQ(s->count(), 2);
    EXPECT_EQ(s->anyObject(), one);
    // The copy has its own membership, so removing from the original does not affect it. The
    // caller owns it and must release it.
    CCSet* c = s->copy();
    s->removeObject(one);
    EXPECT_EQ(s->count(), 1);
    EXPECT_TRUE(c->containsObject(one));
    c->release();
    s->release();
    CCPoolManager::sharedPoolManager()->pop();
}

struct TransformCase {
    const char* name;
    CCAffineTransform t;
    CCPoint in;
    CCPoint out;
};

TEST(CCAffineTransformTest, ApplyConcatAndInvert)
{
    // The arguments are a, b, c, d, tx, ty, with x' = a * x + c * y + tx and y' = b * x + d * y +
    // ty.
    const CCAffineTransform translate = CCAffineTransformMake(1, 0, 0, 1, 10, 20);
    const CCAffineTransform scale = CCAffineTransformMake(2, 0, 0, 3, 0, 0);
    // Concat applies its first argument first. Scaling (1, 1) gives (2, 3) and translating then
    // gives (12, 23); the other way round, (11, 21) scales to (22, 63).
    const TransformCase cases[] = {
        {"translate", translate, CCPoint(1, 1), CCPoint(11, 21)},
        {"scale", scale, CCPoint(1, 1), CCPoint(2, 3)},
        {"scale then translate", CCAffineTransformConcat(scale, translate), CCPoint(1, 1), CCPoint(12, 23)},
        {"translate then scale", CCAffineTransformConcat(translate, scale), CCPoint(1, 1), CCPoint(22, 63)},
        {"rotate 90", CCAffineTransformRotate(CCAffineTransformIdentity, float(M_PI / 2)), CCPoint(1, 0),
         CCPoint(0, 1)},
    };
    for (const TransformCase& c : cases) {
        const CCPoint p = CCPointApplyAffineTransform(c.in, c.t);
        EXPECT_NEAR(p.x, c.out.x, 1e-4) << c.name;
        EXPECT_NEAR(p.y, c.out.y, 1e-4) << c.name;
        const CCPoint back = CCPointApplyAffineTransform(p, CCAffineTransformInvert(c.t));
        EXPECT_NEAR(back.x, c.in.x, 1e-4) << c.name;
        EXPECT_NEAR(back.y, c.in.y, 1e-4) << c.name;
    }
    // With a determinant of zero there is no inverse; the identity is expected instead of a
    // division by zero.
    const CCAffineTransform singular = CCAffineTransformMake(0, 0, 0, 0, 5, 5);
    EXPECT_TRUE(CCAffineTransformEqualToTransform(CCAffineTransformInvert(singular), CCAffineTransformIdentity));
}

TEST(CCAffineTransformTest, RectMapsToItsAxisAlignedBoundingBox)
{
    const CCAffineTransform rot = CCAffineTransformRotate(CCAffineTransformIdentity, float(M_PI / 4));
    const CCRect r = CCRectApplyAffineTransform(CCRect(0, 0, 10, 10), rot);
    // The corners of the turned square land near (7.07, 7.07), (-7.07, 7.07) and (0, 14.14). The
    // box is therefore one diagonal wide and high, and starts half a diagonal left of the origin.
    const float d = 10.f * std::sqrt(2.f);
    EXPECT_NEAR(r.size.width, d, 1e-3);
    EXPECT_NEAR(r.size.height, d, 1e-3);
    EXPECT_NEAR(r.origin.x, -d / 2, 1e-3);
    EXPECT_NEAR(r.origin.y, 0, 1e-3);
}

TEST(CCRectTest, ContainsIncludesEdgesAndIntersects)
{
    const CCRect r(10, 20, 30, 40);
    EXPECT_TRUE(r.containsPoint(CCPoint(10, 20)));
    // The far corner, 10 + 30 and 20 + 40, still counts as inside.
    EXPECT_TRUE(r.containsPoint(CCPoint(40, 60)));
    EXPECT_FALSE(r.containsPoint(CCPoint(40.01f, 30)));
    EXPECT_FALSE(r.containsPoint(CCPoint(9.99f, 30)));
    EXPECT_TRUE(r.intersectsRect(CCRect(39, 59, 5, 5)));
    // Starts one unit beyond the right edge at 40.
    EXPECT_FALSE(r.intersectsRect(CCRect(41, 20, 5, 5)));
}

TEST(KazmathTest, MultiplyOrderOrthoAndStack)
{
    kmMat4 ortho, t, product;
    kmMat4OrthographicProjection(&ortho, 0, 200, 0, 100, -1024, 1024);
    kmMat4Translation(&t, 50, 25, 0);
    // The right-hand matrix acts first: the point is translated, then projected. Swapping the two
    // would shift by 50 and 25 clip units instead.
    kmMat4Multiply(&product, &ortho, &t);
    // The origin moved by t lands at (50, 25) of a 200x100 window: clip (-0.5, -0.5).
    const float x = product.mat[12], y = product.mat[13];
    EXPECT_NEAR(x, -0.5f, 1e-6);
    EXPECT_NEAR(y, -0.5f, 1e-6);
    EXPECT_FLOAT_EQ(ortho.mat[0], 2.f / 200.f);
    EXPECT_FLOAT_EQ(ortho.mat[5], 2.f / 100.f);

    // The matrix stacks are global, so they are reset to keep earlier tests from affecting the
    // checks below.
    kmGLFreeAll();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPushMatrix();
    // Changes only the pushed copy, so the pop brings back the identity beneath.
    kmGLTranslatef(3, 4, 0);
    kmMat4 top;
    kmGLGetMatrix(KM_GL_MODELVIEW, &top);
    EXPECT_FLOAT_EQ(top.mat[12], 3.f);
    kmGLPopMatrix();
    kmGLPopMatrix();  // the bottom matrix stays
    kmGLGetMatrix(KM_GL_MODELVIEW, &top);
    kmMat4 identity;
    kmMat4Identity(&identity);
    EXPECT_TRUE(kmMat4AreEqual(&top, &identity));
}

// The log lines go to standard output, which the program points at its log file; standard error, which reaches
// the desktop's journal, stays free of them.
TEST(CCLogTest, LinesGoToStandardOutputNotStandardError)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CCLog("editBox %d DidBegin !", 7);
    // Pushes out text still buffered by stdio before the capture is read.
    std::fflush(stdout);
    // Both captures end before the checks, so a failure message goes to the real streams.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // The logger adds the "cocos2d: " prefix and the newline itself, so callers pass neither.
    EXPECT_EQ(out, "cocos2d: editBox 7 DidBegin !\n");
    EXPECT_EQ(err, "");
}
