/*
 * Stands in for the application's shell so a MainView can run in a benchmark, with most shell
 * calls stubbed to do nothing. The view registered through setLoadingView receives a probe plug-in
 * when loadPlugins runs, and the probe's create callback stores the canvas context in g_canvas.
 * canvas and paintLayers then work on that pointer, so the view has to be registered before
 * loadPlugins is called.
 */
#include "MainViewBenchShell.h"

#include "GLTestContext.h"
#include "MainView.h"
#include "PanelBridges.h"
#include "ShellBridge.h"

#include <string>

namespace {

TRContext* g_canvas = nullptr;
MainView* g_loading = nullptr;

void* probeCreate(void* context, void*)
{
    g_canvas = static_cast<TRContext*>(context);
    // The address of the static pointer serves as a non-null instance handle; the other callbacks
    // ignore their arguments.
    return &g_canvas;
}
int probeSlot(void*) { return 0; }
int probeEvent(void*, void*) { return 0; }
bool probeActive(void*) { return false; }
const char* probeName() { return "BenchmarkProbe"; }
const char* probeIcon() { return "tool_move.png"; }
int probeLocation() { return 0; }
// A tool plug-in that hands the bench the canvas the view opened; its button uses a shipped picture.
TR_PLUGIN_MODULE g_probe = {probeCreate, probeSlot, probeSlot, probeSlot,  probeEvent, probeEvent, probeEvent,
                            probeActive, probeName, probeName, probeIcon, probeIcon, probeName, probeLocation};

} // namespace

namespace benchshell {

void setLoadingView(MainView* view)
{
    g_loading = view;
}

TRContext* canvas()
{
    return g_canvas;
}

void paintLayers()
{
    for (int layer = 0; layer < 6; ++layer) {
        // The first pass reuses the active layer, so only five layers are added.
        const int id = layer == 0 ? XRD_Layer_GetActive(g_canvas) : XRD_Layer_Add(g_canvas, layer);
        // The unsigned casts matter from layer 3 on, where 40 + 30 * 3 = 130 shifted by 24 would
        // no longer fit a signed int.
        const unsigned colour = unsigned(40 + 30 * layer) << 24 | unsigned(200 - 25 * layer) << 16 | 0x40u << 8 | 0x80u;
        XRD_SetCellsColor(g_canvas, id, -15 + layer, -8 + layer / 2, colour, 30 - layer, 16 - layer / 2);
    }
    XRD_StartRefreshing(g_canvas);
    XRD_WaitRefreshed2(g_canvas);
}

} // namespace benchshell

// The shell's side, silent: only the plug-in hand-over does anything.
void* GetCGLContextObject(void** pixelFormat)
{
    if (pixelFormat)
        *pixelFormat = nullptr;
    return tavrin::test::GLTestContext::shared().nativeContext();
}
void refreshToolTipArea(int, int, float, float, float, float, std::string) {}
void addMouseTrackingArea(const char*, float, float, float, float) {}
void removeMouseTrackingArea(const char*) {}
void closePanel(int) {}
void setTavrinState(const char*) {}
void importBackgroundImage() {}
void clearLayer() {}
void setWindowTitle(const char*) {}
void alertApplyTransform() {}
void showProperty(bool) {}
void loadPlugins()
{
    // With no view registered nothing is loaded, and canvas() stays null.
    if (g_loading)
        g_loading->loadPlugin(&g_probe, nullptr);
}
void unloadPlugins() {}
void exitFromPlayState() {}
MyColorPanelMac::MyColorPanelMac(int) : m_pColorPanel(nullptr) {}
MyColorPanelMac::MyColorPanelMac(int, unsigned) : m_pColorPanel(nullptr) {}
MyColorPanelMac::~MyColorPanelMac() = default;
void MyColorPanelMac::closeColorPanelMac() {}
MyFontPanelMac::MyFontPanelMac() : m_pFontPanel(nullptr) {}
MyFontPanelMac::~MyFontPanelMac() = default;
void MyFontPanelMac::closeFontPanelMac() {}
