#pragma once
// The widget tests' scene: an 800 x 600 headless host on the manual clock, a dark blue background, the stand-in
// pictures in a folder of the test's own, the shell's bridges recorded, and helpers for pixels and touches.
#include "CocosTestHost.h"
#include "RecordingShell.h"
#include "TempDir.h"
#include "WidgetStandIns.h"

#include "cocos-ext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace widgettest {

using namespace cocos2d;
using namespace cocos2d::extension;

constexpr int kHostWidth = 800;
constexpr int kHostHeight = 600;
const ccColor3B kBackground = {0, 0, 90};

struct Rgb {
    int r, g, b;
};

inline ::testing::AssertionResult pixelNear(uint32_t actual, Rgb expected, int tolerance = 3)
{
    const int r = int(actual & 0xff), g = int((actual >> 8) & 0xff), b = int((actual >> 16) & 0xff);
    if (std::abs(r - expected.r) <= tolerance && std::abs(g - expected.g) <= tolerance &&
        std::abs(b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << r << ", " << g << ", " << b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

inline ::testing::AssertionResult rectNear(const CCRect& a, const CCRect& b, float tolerance = 0.01f)
{
    if (std::abs(a.origin.x - b.origin.x) <= tolerance && std::abs(a.origin.y - b.origin.y) <= tolerance &&
        std::abs(a.size.width - b.size.width) <= tolerance && std::abs(a.size.height - b.size.height) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect (" << a.origin.x << ", " << a.origin.y << ", " << a.size.width
                                         << ", " << a.size.height << "), expected (" << b.origin.x << ", "
                                         << b.origin.y << ", " << b.size.width << ", " << b.size.height << ")";
}

inline std::vector<std::string>& touchLog();

// Every control event a control sends.
class EventLog : public CCObject {
public:
    void onEvent(CCObject*, CCControlEvent event) { events.push_back(event); }
    void listenTo(CCControl* control, CCControlEvent mask = 0x1ff)
    {
        control->addTargetWithActionForControlEvents(this, cccontrol_selector(EventLog::onEvent), mask);
    }
    std::vector<CCControlEvent> events;
};

// A standard (all-at-once) handler over the whole window, as the canvas view is.
class Canvas : public CCLayer {
public:
    static Canvas* create()
    {
        Canvas* c = new Canvas();
        c->init();
        c->setTouchEnabled(true);
        c->autorelease();
        return c;
    }
    void ccTouchesBegan(CCSet*, CCEvent*) override
    {
        ++began;
        touchLog().push_back("canvas");
    }
    int began = 0;
};

// Which handlers claimed a press, in the order they did.
inline std::vector<std::string>& touchLog()
{
    static std::vector<std::string> log;
    return log;
}

// Names a control's touch-down in the touch log.
class TouchDownLog : public CCObject {
public:
    explicit TouchDownLog(std::string name) : m_name(std::move(name)) {}
    void onTouchDown(CCObject*, CCControlEvent) { touchLog().push_back(m_name); }
    void listenTo(CCControl* control)
    {
        control->addTargetWithActionForControlEvents(this, cccontrol_selector(TouchDownLog::onTouchDown),
                                                     CCControlEventTouchDown);
    }

private:
    std::string m_name;
};

class WidgetTest : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        tavrin::test::ensureGuiApplication();
        shellCalls().clear();
        touchLog().clear();
        writePictures();
        CCFileUtils::sharedFileUtils()->setSearchPaths({m_dir.path()});
        m_host = std::make_unique<tavrin::test::CocosTestHost>(kHostWidth, kHostHeight);
        m_scene = CCScene::create();
        CCLayerColor* background = CCLayerColor::create(ccc4(kBackground.r, kBackground.g, kBackground.b, 255));
        m_scene->addChild(background, -100);
        m_host->run(m_scene);
        m_host->step();
        ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), m_scene);
    }
    void TearDown() override
    {
        m_host.reset();
        shellCalls().clear();
    }
    // The pictures the test starts with; a test of missing pictures writes fewer.
    virtual void writePictures() { writeStandIns(m_dir.path()); }

    void draw() { m_host->step(); }
    uint32_t pixel(float x, float y) { return m_host->pixel(int(x), int(y)); }

    tavrin::test::TempDir m_dir;
    std::unique_ptr<tavrin::test::CocosTestHost> m_host;
    CCScene* m_scene = nullptr;
};

} // namespace widgettest
