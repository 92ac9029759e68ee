/*
 * Implements the shell's bridge functions and panel classes so that they log their calls instead
 * of showing anything. Apart from GetCGLContextObject, they go through record into shell().calls,
 * which callsOf and lastArea search. clearLayer, loadPlugins and unloadPlugins also act on the
 * main view in shell().target, so a test sets target and modules before it triggers them. The two
 * plug-in modules share their create and destroy callbacks, which keep counts and the last canvas.
 */
#include "RecordingBridges.h"

#include "GLTestContext.h"
#include "MainView.h"
#include "PanelBridges.h"
#include "ShellBridge.h"

#include <QColor>
#include <QImage>

#include <string>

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

// Later matches overwrite earlier ones. Removals are not looked at, so an area can still be found
// after removeMouseTrackingArea.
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
// The icon callbacks return pointers into these strings, so the strings live as long as the
// process, and a new writePluginIcons call can invalidate pointers fetched before.
std::string g_alphaNormal, g_alphaSelected;

// Returns the address of g_canvas merely as a non-null instance pointer; it is the same for both
// tools, and the other callbacks ignore it.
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

// Red for the normal icon and blue for the selected one, so the state shows in the pixels.
// QImage::save makes no folders, so folder must exist.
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

// The fresh struct also drops target and modules, which must be set again; the icon paths stay.
void resetRecordedShell()
{
    shell() = RecordedShell{};
    g_canvas = nullptr;
}

} // namespace mainview_test

// The shell's bridges, recorded.
using mainview_test::record;
using mainview_test::shell;
using mainview_test::ShellCall;

// Hands out the headless context's EGL handle, or null when it could not be created. There is no
// pixel format to give, so the caller's pointer is cleared.
void* GetCGLContextObject(void** pixelFormat)
{
    if (pixelFormat)
        *pixelFormat = nullptr;
    return tavrin::test::GLTestContext::shared().nativeContext();
}

// Packs two numbers into value: enable 1 with id 42 gives 100042, so ids must stay below 100000 to
// be told apart.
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
    // Logged before the forward, so that bridge calls the main view makes while clearing come
    // after this one.
    record({"clearLayer", ""});
    // The shell clears the active layer through the application delegate before the bridge returns.
    if (shell().target)
        shell().target->clearLayer();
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
    // Without a target only the call is logged.
    if (MainView* target = shell().target) {
        for (TR_PLUGIN_MODULE* module : shell().modules)
            target->loadPlugin(module, &shell().window);
    }
}

void unloadPlugins()
{
    record({"unloadPlugins", ""});
    ++shell().unloads;
    // With no target the call still counts, but listAtUnload and observersAtUnload keep their
    // earlier values.
    MainView* target = shell().target;
    if (!target)
        return;
    shell().listAtUnload.clear();
    for (int i = 0; i < target->getPluginCount(); ++i)
        shell().listAtUnload.push_back(target->getPluginAtIndex(i));
    // removeAllObservers returns how many it removed; -1 remains as the mark that no unload with a
    // target has happened.
    shell().observersAtUnload = CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(target);
}

void exitFromPlayState()
{
    record({"exitFromPlayState", ""});
}

// The system colour and font panels, recorded: the bars open and close them by these owners.
MyColorPanelMac::MyColorPanelMac(int tag) : m_pColorPanel(nullptr)
{
    record({"MyColorPanelMac", "", tag, 0, 0, 0, 0});
}

// The colour the dialog opens on, as its decimal number.
MyColorPanelMac::MyColorPanelMac(int tag, unsigned colour) : m_pColorPanel(nullptr)
{
    // A colour of 0xFF0000 is logged as "16711680".
    record({"MyColorPanelMac", std::to_string(colour), tag, 0, 0, 0, 0});
}

MyColorPanelMac::~MyColorPanelMac()
{
    record({"~MyColorPanelMac", ""});
}

void MyColorPanelMac::closeColorPanelMac()
{
    record({"closeColorPanelMac", ""});
}

MyFontPanelMac::MyFontPanelMac() : m_pFontPanel(nullptr)
{
    record({"MyFontPanelMac", ""});
}

MyFontPanelMac::~MyFontPanelMac()
{
    record({"~MyFontPanelMac", ""});
}

void MyFontPanelMac::closeFontPanelMac()
{
    record({"closeFontPanelMac", ""});
}
