// The fuzzer's bytes as a class-90 event of a tool plug-in (built once for each, FUZZ_SELECTION choosing the
// selection tools), handed to the plug-in's replay handler as the playback canvas hands it: the event's layer,
// tool, geometry and feather from the first bytes, its parameter text from the rest. The plug-in's overlay is
// made once, over canvases on the headless context; each input gets a new document.
#include "FuzzSupport.h"
#include "GLCurrentHook.h"
#include "HeadlessGL.h"
#ifdef FUZZ_SELECTION
#include "SelectionMainView.h"
using ToolOverlay = SelectionMainView;
constexpr const char* kPluginName = "Selection";
#else
#include "DrawGraphicMainView.h"
using ToolOverlay = DrawGraphicMainView;
constexpr const char* kPluginName = "DrawGraphic";
#endif

#include <canvora/canvora.h>

#include <QApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr int kCanvas = 1000;

QApplication* g_app = nullptr;
PluginOverlayView* g_view = nullptr;

int IgnorePair(int, int) { return 0; }

// Geometry mostly within the canvas, now and then a value no tool should take.
float Coordinate(uint8_t b)
{
    static const float edges[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e9f, -3e9f, 0.5f};
    if (b >= 248)
        return edges[b - 248];
    return float(int(b) * 4 - 500);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's own event loop rather than GLib's, whose main context keeps memory the leak check cannot follow.
    setenv("QT_NO_GLIB", "1", 0);
    fuzzsupport::NeedGL();
    tavrin::setGLCurrentHook([] { tavrin::headless::HeadlessGLContext::shared().makeCurrent(); });
    g_app = new QApplication(*argc, *argv);
    FUZZ_CHECK(XRD_Init(TAVRIN_BUNDLE_RESOURCES "/brush.dat") != nullptr);
    g_view = new ToolOverlay(QSize(800, 600));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    fuzzsupport::NeedGL();
    const std::string path = fuzzsupport::WorkFile("plugin.trdb");
    fuzzsupport::RemoveDocument(path);
    TRContext* canvas = XRD_OpenDatabaseAndTable2(path.c_str(), IgnorePair, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                                  kCanvas, kCanvas, kCanvas);
    if (!canvas)
        return 0;
    PluginOverlayView* view = g_view;
    view->setTRContext(canvas);
    const int layer = XRD_Layer_GetActive(canvas);

    const std::string text(reinterpret_cast<const char*>(data) + 7, size - 7);
    myeventinfo e{};
    e.EventClass = 90;
    e.Para1 = (data[0] & 1) ? float(layer) : float(int(data[0] >> 1) - 8);
    e.Para3 = float(int(data[1] % 8) - 1) + ((data[1] & 0x80) ? 0.5f : 0.f);
    e.Para4 = Coordinate(data[2]);
    e.Para5 = Coordinate(data[3]);
    e.Para6 = Coordinate(data[4]);
    e.Para7 = Coordinate(data[5]);
    e.Para9 = float(int(data[6]) - 20);
    e.FileName = text.c_str();
    e.FileNameFrom = kPluginName;
    view->dealPlay(&e);
    QCoreApplication::processEvents();
    view->setTRContext(nullptr);
    fuzzsupport::NeedGL();
    XRD_CloseDatabase(canvas);
    fuzzsupport::RemoveDocument(path);
    return 0;
}
