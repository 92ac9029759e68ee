#pragma once
// Shared by the widget tests: images drawn in code, a recorder of control events, a handler that shows whether
// a touch went past a widget, and pixel comparison.
#include "CocosTestHost.h"
#include "TempDir.h"

#include "cocos-ext.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace extest {

using namespace cocos2d;
using namespace cocos2d::extension;

// An RGBA image file in the folder, each pixel from the function (y from the top row).
inline std::string writeImage(const tavrin::test::TempDir& dir, const std::string& name, int w, int h,
                              const std::function<QColor(int x, int y)>& pixel)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, pixel(x, y));
    }
    const std::string path = dir.file(name);
    image.save(QString::fromStdString(path));
    return path;
}

inline std::string writeSolid(const tavrin::test::TempDir& dir, const std::string& name, int w, int h, QColor c)
{
    return writeImage(dir, name, w, h, [c](int, int) { return c; });
}

// Every control event a control sends, with the control's value where it has one.
class EventLog : public CCObject {
public:
    void onEvent(CCObject* sender, CCControlEvent event)
    {
        events.push_back(event);
        if (CCControlSlider* slider = dynamic_cast<CCControlSlider*>(sender))
            values.push_back(slider->getValue());
        if (hook)
            hook(sender, event);
    }
    void listenTo(CCControl* control, CCControlEvent events = 0x1ff)
    {
        control->addTargetWithActionForControlEvents(this, cccontrol_selector(EventLog::onEvent), events);
    }
    std::vector<CCControlEvent> events;
    std::vector<float> values;
    std::function<void(CCObject*, CCControlEvent)> hook;
};

// A targeted layer that claims every touch at its priority, swallowing or not, and counts what it sees.
class Catcher : public CCLayer {
public:
    static Catcher* create(int priority, bool swallows = true)
    {
        Catcher* c = new Catcher();
        c->init();
        c->m_swallows = swallows;
        c->setTouchMode(kCCTouchesOneByOne);
        c->setTouchPriority(priority);
        c->setTouchEnabled(true);
        c->autorelease();
        return c;
    }
    void registerWithTouchDispatcher() override
    {
        CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority, m_swallows);
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        ++began;
        return true;
    }
    void ccTouchMoved(CCTouch*, CCEvent*) override { ++moved; }
    void ccTouchEnded(CCTouch*, CCEvent*) override { ++ended; }
    int began = 0;
    int moved = 0;
    int ended = 0;

private:
    bool m_swallows = true;
};

struct Pixel {
    int r, g, b;
};

inline Pixel unpack(uint32_t c)
{
    return Pixel{int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)};
}

inline ::testing::AssertionResult near(uint32_t actual, Pixel expected, int tolerance = 3)
{
    const Pixel a = unpack(actual);
    if (std::abs(a.r - expected.r) <= tolerance && std::abs(a.g - expected.g) <= tolerance &&
        std::abs(a.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << a.r << ", " << a.g << ", " << a.b << ") expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// A scene on a black background whose image files live in a folder of the test's own.
class ExtTest : public tavrin::test::CocosTest {
protected:
    void SetUp() override
    {
        CocosTest::SetUp();
        if (HasFatalFailure())
            return;
        CCFileUtils::sharedFileUtils()->setSearchPaths({m_dir.path()});
        m_scene->addChild(CCLayerColor::create(ccc4(0, 0, 0, 255)), -100);
    }
    std::string solid(const std::string& name, int w, int h, QColor c) { return writeSolid(m_dir, name, w, h, c); }
    CCScale9Sprite* nine(const std::string& name, int w, int h, QColor c)
    {
        return CCScale9Sprite::create(solid(name, w, h, c).c_str());
    }
    CCSprite* sprite(const std::string& name, int w, int h, QColor c)
    {
        return CCSprite::create(solid(name, w, h, c).c_str());
    }
    tavrin::test::TempDir m_dir;
};

} // namespace extest
