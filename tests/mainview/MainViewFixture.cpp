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

RecordedShell& shell()
{
    static RecordedShell recorded;
    return recorded;
}

std::vector<ShellCall> callsOf(const std::string& fn)
{
    std::vector<ShellCall> out;
    for (const ShellCall& c : shell().calls) {
        if (c.fn == fn)
            out.push_back(c);
    }
    return out;
}

ShellCall lastArea(const std::string& key)
{
    ShellCall found;
    for (const ShellCall& c : shell().calls) {
        if (c.fn == "addMouseTrackingArea" && c.text == key)
            found = c;
    }
    return found;
}

namespace {

TRContext* g_canvas = nullptr;
std::string g_iconFolder;
std::string g_alphaNormal, g_alphaSelected;

void* toolCreate(void* context, void*)
{
    ++shell().pluginCreates;
    g_canvas = static_cast<TRContext*>(context);
    return &g_canvas;
}
int toolDestroy(void*)
{
    ++shell().pluginDestroys;
    return 0;
}
int toolSlot(void*) { return 0; }
int toolEvent(void*, void*) { return 0; }
bool toolActive(void*) { return false; }
const char* alphaName() { return kAlphaName; }
const char* betaName() { return kBetaName; }
const char* alphaTip() { return "Alpha tool"; }
const char* betaTip() { return "Beta tool"; }
const char* version() { return "1"; }
const char* alphaNormal() { return g_alphaNormal.c_str(); }
const char* alphaSelected() { return g_alphaSelected.c_str(); }
// The second tool's icons do not exist: its button is blank and still works.
const char* betaIcon() { return "/nonexistent/beta.png"; }
int location() { return 0; }

TR_PLUGIN_MODULE g_alpha = {toolCreate, toolDestroy, toolSlot,  toolSlot,      toolEvent,     toolEvent, toolEvent,
                            toolActive, alphaName, version, alphaNormal, alphaSelected, alphaTip, location};
TR_PLUGIN_MODULE g_beta = {toolCreate, toolDestroy, toolSlot, toolSlot, toolEvent, toolEvent, toolEvent,
                           toolActive, betaName, version,  betaIcon, betaIcon, betaTip,   location};

void record(ShellCall call)
{
    shell().calls.push_back(std::move(call));
}

} // namespace

TR_PLUGIN_MODULE* alphaModule()
{
    return &g_alpha;
}

TR_PLUGIN_MODULE* betaModule()
{
    return &g_beta;
}

TRContext* pluginCanvas()
{
    return g_canvas;
}

void writePluginIcons(const std::string& folder)
{
    g_alphaNormal = folder + "/alpha.png";
    g_alphaSelected = folder + "/alpha_selected.png";
    QImage normal(30, 30, QImage::Format_RGBA8888);
    normal.fill(QColor(200, 40, 40));
    normal.save(QString::fromStdString(g_alphaNormal));
    QImage selected(30, 30, QImage::Format_RGBA8888);
    selected.fill(QColor(40, 40, 200));
    selected.save(QString::fromStdString(g_alphaSelected));
}

void MainViewTest::SetUp()
{
    GLTest::SetUp();
    if (HasFatalFailure())
        return;
    tavrin::test::ensureGuiApplication();
    // Documents in the temporary home through the user's folder list, so nothing lands in the real one.
    std::filesystem::create_directories(m_home.file("config"));
    std::filesystem::create_directories(m_home.file("Documents"));
    std::ofstream(m_home.file("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"" << m_home.file("Documents") << "\"\n";
    ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", m_home.file("cache").c_str(), 1);
    std::filesystem::create_directories(m_home.file("icons"));
    writePluginIcons(m_home.file("icons"));
    CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    shell() = RecordedShell{};
    g_canvas = nullptr;
}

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

void MainViewTest::destroyMainView()
{
    if (!m_main)
        return;
    m_main->removeFromParent();
    m_main->release();
    m_main = nullptr;
}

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
    ::unsetenv("XDG_CONFIG_HOME");
}

void MainViewTest::resize(int width, int height)
{
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->setFrameSize(float(width), float(height));
    view->setDesignResolutionSize(float(width), float(height), kResolutionNoBorder);
    m_main->windowDidResize(0, 0, float(width), float(height));
}

void MainViewTest::showFrame()
{
    if (pluginCanvas())
        XRD_WaitRefreshed2(pluginCanvas());
    m_host->step();
}

void MainViewTest::listen(const std::string& name)
{
    if (m_heard.count(name))
        return;
    Heard* heard = new Heard();
    m_heard[name] = heard;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(heard, callfuncO_selector(Heard::heard),
                                                                  name.c_str(), nullptr);
}

CCPoint MainViewTest::centreOf(CCNode* node)
{
    const CCSize size = node->getContentSize();
    return node->convertToWorldSpace(CCPoint(size.width / 2.f, size.height / 2.f));
}

std::vector<int> MainViewTest::attachedTags(const std::vector<int>& tags) const
{
    std::vector<int> out;
    for (int tag : tags) {
        if (m_main->getChildByTag(tag))
            out.push_back(tag);
    }
    return out;
}

} // namespace mainview_test

// The shell's bridges, recorded.
using mainview_test::record;
using mainview_test::shell;
using mainview_test::ShellCall;

void* GetCGLContextObject(void** pixelFormat)
{
    if (pixelFormat)
        *pixelFormat = nullptr;
    return tavrin::test::GLTestContext::shared().nativeContext();
}

void refreshToolTipArea(int id, int enable, float x, float y, float width, float height, std::string text)
{
    record({"refreshToolTipArea", std::move(text), enable * 100000 + id, x, y, width, height});
}

void addMouseTrackingArea(const char* key, float x, float y, float width, float height)
{
    record({"addMouseTrackingArea", key ? key : "", 0, x, y, width, height});
}

void removeMouseTrackingArea(const char* key)
{
    record({"removeMouseTrackingArea", key ? key : "", 0, 0, 0, 0, 0});
}

void closePanel(int panel)
{
    record({"closePanel", "", panel, 0, 0, 0, 0});
}

void setTavrinState(const char* state)
{
    record({"setTavrinState", state ? state : "", 0, 0, 0, 0, 0});
}

void importBackgroundImage()
{
    record({"importBackgroundImage", ""});
}

void clearLayer()
{
    record({"clearLayer", ""});
}

void setWindowTitle(const char* title)
{
    record({"setWindowTitle", title ? title : "", 0, 0, 0, 0, 0});
}

void alertApplyTransform()
{
    record({"alertApplyTransform", ""});
}

void showProperty(bool show)
{
    record({"showProperty", "", show ? 1 : 0, 0, 0, 0, 0});
}

void loadPlugins()
{
    record({"loadPlugins", ""});
    if (MainView* target = shell().target) {
        for (TR_PLUGIN_MODULE* module : shell().modules)
            target->loadPlugin(module, &shell().window);
    }
}

void unloadPlugins()
{
    record({"unloadPlugins", ""});
    ++shell().unloads;
    MainView* target = shell().target;
    if (!target)
        return;
    shell().listAtUnload.clear();
    for (int i = 0; i < target->getPluginCount(); ++i)
        shell().listAtUnload.push_back(target->getPluginAtIndex(i));
    shell().observersAtUnload = CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(target);
}

void exitFromPlayState()
{
    record({"exitFromPlayState", ""});
}
