/*
 * Runs the main view inside a test host, with its documents, settings and caches kept in a
 * temporary home. SetUp prepares the environment, start builds the host, scene and view, and
 * TearDown takes them apart in reverse. The other methods drive the view by touches, wheel
 * notifications and resizing, or read back what it shows. They rely on start having run, because
 * they use the host, the view or its canvas without creating them.
 */
#include "MainViewFixture.h"

#include "CCFileUtils.h"
#include "ShellBridge.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace cocos2d;

namespace mainview_test {

void MainViewTest::SetUp()
{
    GLTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure())
        return;
    tavrin::test::ensureGuiApplication();
    // Documents in the temporary home through the user's folder list, so nothing lands in the real one.
    std::filesystem::create_directories(m_home.file("config"));
    std::filesystem::create_directories(m_home.file("Documents"));
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything looks up the folder.
    std::ofstream(m_home.file("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"" << m_home.file("Documents") << "\"\n";
    ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", m_home.file("cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", m_home.file("cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    std::filesystem::create_directories(m_home.file("icons"));
    writePluginIcons(m_home.file("icons"));
    CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    resetRecordedShell();
}

// The modules must be in the shell before the view is created, and the view must be its target
// before the first frame runs. A failed assertion returns only from this method, so the calling
// test goes on unless it checks.
void MainViewTest::start(int width, int height, std::vector<TR_PLUGIN_MODULE*> modules)
{
    m_host = std::make_unique<tavrin::test::CocosTestHost>(width, height);
    m_scene = CCScene::create();
    m_host->run(m_scene);
    shell().modules = std::move(modules);
    m_main = MainView::create();
    ASSERT_NE(m_main, nullptr);
    shell().target = m_main;
    m_scene->addChild(m_main);
    m_host->steps(2);
    ASSERT_NE(m_main->getToolPanel(), nullptr) << "the first frame builds the interface";
}

// Removing the view from its parent gives up the scene's reference, and release gives up the one
// held besides it. The pointer is then cleared, so a test may call this early and TearDown does
// nothing more.
void MainViewTest::destroyMainView()
{
    if (!m_main)
        return;
    m_main->removeFromParent();
    m_main->release();
    m_main = nullptr;
}

// The view goes before the host it runs in. Each listener is unregistered before its release,
// because the notification centre does not keep its observers alive.
void MainViewTest::TearDown()
{
    destroyMainView();
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    for (auto& [name, heard] : m_heard) {
        centre->removeAllObservers(heard);
        heard->release();
    }
    m_heard.clear();
    m_host.reset();
    shell().target = nullptr;
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

void MainViewTest::resize(int width, int height)
{
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->setFrameSize(float(width), float(height));
    // The design size equals the frame size, so one design unit stays one pixel after the resize.
    view->setDesignResolutionSize(float(width), float(height), kResolutionNoBorder);
    m_main->windowDidResize(0, 0, float(width), float(height));
}

void MainViewTest::showFrame()
{
    // Waits for the canvas to finish refreshing, so that the next frame draws the current picture.
    // Without a canvas there is just the frame.
    if (pluginCanvas())
        XRD_WaitRefreshed2(pluginCanvas());
    m_host->step();
}

// A second call for the same name keeps the first listener and what it has heard. The map owns the
// listener until TearDown.
void MainViewTest::listen(const std::string& name)
{
    if (m_heard.count(name))
        return;
    Heard* heard = new Heard();
    m_heard[name] = heard;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(heard, callfuncO_selector(Heard::heard),
                                                                  name.c_str(), nullptr);
}

void MainViewTest::wheel(float x, float y, float dx, float dy)
{
    CCDictionary* info = CCDictionary::create();
    info->setObject(CCFloat::create(x), "MousePositionX");
    info->setObject(CCFloat::create(y), "MousePositionY");
    info->setObject(CCFloat::create(dx), "WheelDeltaX");
    info->setObject(CCFloat::create(dy), "WheelDeltaY");
    // Observers are called before this returns, so the effect can be checked at once.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationScrollWheel", info);
}

// Moves in steps of 4 and always ends exactly at x1: from 10 to 20 the touch moves to 14 and 18
// and is lifted at 20. If x1 is less than 4 beyond x0, there are no moves.
void MainViewTest::stroke(float x0, float x1, float y)
{
    m_host->touchBegin(x0, y);
    for (float x = x0 + 4.f; x <= x1; x += 4.f)
        m_host->touchMove(x, y);
    m_host->touchEnd(x1, y);
    m_host->steps(3);
    showFrame();
}

CCPoint MainViewTest::centreOf(CCNode* node)
{
    const CCSize size = node->getContentSize();
    return node->convertToWorldSpace(CCPoint(size.width / 2.f, size.height / 2.f));
}

// Looks at direct children only and keeps the order of the given tags.
std::vector<int> MainViewTest::attachedTags(const std::vector<int>& tags) const
{
    std::vector<int> out;
    for (int tag : tags) {
        if (m_main->getChildByTag(tag))
            out.push_back(tag);
    }
    return out;
}

int MainViewTest::engineText(const char* text, float canvasX, float canvasY)
{
    const int layer = XRD_Layer_Add2(pluginCanvas(), XRD_Layer_GetCount(pluginCanvas()), 1);
    EXPECT_GE(layer, 0);
    DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(pluginCanvas(), layer);
    // The shift is fixed before any corner changes, so the whole quad moves unscaled and its
    // corner 0 lands on the given point. With BPx0 at 30 and a target of 100, every x grows by 70.
    const float dx = canvasX - f.BPx0, dy = canvasY - f.BPy0;
    f.BPx0 += dx, f.BPx1 += dx, f.BPx2 += dx, f.BPx3 += dx;
    f.BPy0 += dy, f.BPy1 += dy, f.BPy2 += dy, f.BPy3 += dy;
    EXPECT_EQ(XRD_LayerText_SetDrawingTextFormat(pluginCanvas(), layer, &f, 1), 0);
    EXPECT_EQ(XRD_LayerText_SetText(pluginCanvas(), layer, text), 0);
    XRD_Layer_SetActive(pluginCanvas(), layer);
    XRD_StartRefreshing(pluginCanvas());
    XRD_WaitRefreshed2(pluginCanvas());
    return layer;
}

} // namespace mainview_test
