// A scene with every kind of node, timer, action, touch handler and observer, built and torn down a thousand
// times, leaves nothing behind: the live object count comes back to where it was, and LeakSanitizer (in the
// sanitizer build) finds nothing at exit.
#include "CocosTestHost.h"
#include "TempDir.h"

#include "cocos-ext.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace cocos2d;
using namespace cocos2d::extension;
using tavrin::test::CocosTestHost;
using tavrin::test::GLTest;
using tavrin::test::TempDir;

namespace {

class Busy : public CCLayer {
public:
    static Busy* create()
    {
        Busy* b = new Busy();
        b->init();
        b->autorelease();
        return b;
    }
    bool init() override
    {
        CCLayer::init();
        setTouchMode(kCCTouchesOneByOne);
        setTouchPriority(-1);
        setTouchEnabled(true);
        schedule(schedule_selector(Busy::tick), 0.f);
        scheduleOnce(schedule_selector(Busy::tick), 10.f);  // still pending at teardown
        runAction(CCRepeatForever::create(CCBlink::create(0.5f, 1)));
        runAction(CCSequence::create(CCDelayTime::create(0.01f), CCCallFunc::create(this, callfunc_selector(Busy::done)),
                                     NULL));
        CCNotificationCenter::sharedNotificationCenter()->addObserver(this, callfuncO_selector(Busy::heard),
                                                                      "memory.ping", nullptr);
        return true;
    }
    ~Busy() override { CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this); }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        CCNotificationCenter::sharedNotificationCenter()->postNotification("memory.ping", CCInteger::create(1));
        return true;
    }
    void tick(float)
    {
        CCDictionary* d = CCDictionary::create();
        d->setObject(CCFloat::create(0.5f), "v");
        d->setObject(CCString::create("text"), "s");
        CCArray* a = CCArray::create();
        a->addObject(d);
    }
    void done() {}
    void heard(CCObject*) {}
};

constexpr int kParkedTag = 77;

// Detaches the parked child without cleanup, so its action and timer pause; the parent keeps it.
void park(CCScene* scene)
{
    CCNode* busy = static_cast<CCNode*>(scene->getChildren()->objectAtIndex(0));
    busy->removeChildByTag(kParkedTag, false);
}

// Attaches it again, so the teardown of the scene reaches it.
void unpark(CCScene* scene)
{
    CCNode* busy = static_cast<CCNode*>(scene->getChildren()->objectAtIndex(0));
    busy->addChild(static_cast<CCNode*>(busy->getUserObject()));
}

CCScene* buildScene(const std::string& image, int i)
{
    CCScene* scene = CCScene::create();
    Busy* busy = Busy::create();
    scene->addChild(busy);
    busy->addChild(CCLayerColor::create(ccc4(10, 20, 30, 255), 50, 50));
    busy->addChild(CCSprite::create(image.c_str()));
    CCScale9Sprite* nine = CCScale9Sprite::create(image.c_str(), CCRect(0, 0, 16, 16), CCRect(4, 4, 8, 8));
    nine->setPreferredSize(CCSize(40, 30));
    busy->addChild(nine);
    busy->addChild(CCLabelTTF::create(i % 2 ? "odd" : "even", "Arial", 12));
    // A child with its own action and timer that spends a frame detached without cleanup.
    CCNode* parked = CCNode::create();
    parked->runAction(CCMoveTo::create(1.f, CCPoint(1, 1)));
    parked->scheduleOnce(schedule_selector(Busy::tick), 5.f);
    busy->addChild(parked, 0, kParkedTag);
    busy->setUserObject(parked);
    return scene;
}

} // namespace

TEST_F(GLTest, ThousandScenesBuiltAndTornDownLeaveNothingBehind)
{
    tavrin::test::ensureGuiApplication();
    TempDir dir;
    QImage image(16, 16, QImage::Format_RGBA8888);
    image.fill(QColor(200, 100, 50, 128));
    const std::string path = dir.file("tile.png");
    ASSERT_TRUE(image.save(QString::fromStdString(path)));

    const long before = CCObject::liveObjectCount();
    long afterFirst = -1;
    {
        CocosTestHost host(128, 96);
        host.run(buildScene(path, 0));
        host.steps(2);
        for (int i = 1; i <= 1000; ++i) {
            CCScene* scene = buildScene(path, i);
            CCDirector::sharedDirector()->replaceScene(scene);
            host.step();
            host.tap(20.f, 20.f);
            park(scene);
            host.step();
            unpark(scene);
            if (i == 1)
                afterFirst = CCObject::liveObjectCount();
        }
        // Steady state: the same objects alive after the last scene as after the first.
        EXPECT_EQ(CCObject::liveObjectCount(), afterFirst);
    }
    EXPECT_EQ(CCObject::liveObjectCount(), before);
}
