// The tools' replay and strokes against the same work done directly, measured in the same run: a class-90
// event replayed through the plug-in on a playback canvas (both sides waiting for the refresh) against the
// same rasteriser and paste called directly, and a brush-selection stroke against the same stroke painted by
// the engine's brush on the layer.
#include "BrushSelectionOptions.h"
#include "BrushSelectionView.h"
#include "GraphicsToBuffer.h"

#include "BenchDocuments.h"
#include "GLBenchContext.h"
#include "RunTimes.h"

#include <canvora/canvora.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The shape plug-in's raster, from its own objects (linked under its names).
int CreateImageBufferFromDrawGraphicRoundRectangle(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                                   const GRAPHIC_STRUCT& shape);
void DestroyImageBufferForDrawGraphic(IMAGE_BUFFER buffer);

namespace {

constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};
constexpr CGRect kRect{-500, -500, 1000, 1000};
constexpr float kFeather = 20;
constexpr int kSide = 1400;

tavrin::bench::RunTimesReporter g_reporter;

int IgnoreRefresh(int, int) { return 0; }

tavrin::bench::BenchFolder& folder()
{
    static tavrin::bench::BenchFolder f("tool-replay-bench");
    return f;
}

// A shipped plug-in's record, opened as the shell opens it.
TR_PLUGIN_MODULE* openPlugin(const char* file)
{
    const std::string path =
        (std::filesystem::path(TAVRIN_BUNDLE_RESOURCES).parent_path() / "PlugIns" / file).string();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    auto get = reinterpret_cast<TR_PLUGIN_MODULE* (*)()>(::dlsym(handle, "GetPlugin"));
    return get ? get() : nullptr;
}

GRAPHIC_STRUCT roundRectangle()
{
    GRAPHIC_STRUCT s{};
    s.nType = 3;
    s.edgeColor = COLOR_STRUCT{0, 255, 0, 255};
    s.fillColor = COLOR_STRUCT{255, 0, 0, 128};
    s.bFill = true;
    s.fEdgeSize = 4;
    s.fCornerRadius = 30;
    s.fLineSize = 1;
    s.nEdgeCount = 3;
    return s;
}

TRContext* openCanvas(const std::string& name)
{
    TRContext* c = XRD_OpenDatabaseAndTable2(folder().Document(name).c_str(), IgnoreRefresh, -kSide / 2, -kSide / 2,
                                             kSide, kSide, kSide, kSide);
    if (c)
        XRD_StartRefreshing(c);
    return c;
}

// The selection's import and its event, as the rectangle tool makes them, or the shape's paste and event.
void recordAction(TRContext* c, bool selection)
{
    IMAGE_BUFFER b{};
    CGPoint o;
    myeventinfo e{};
    e.EventClass = 90;
    e.Para4 = kRect.x;
    e.Para5 = kRect.y;
    e.Para6 = kRect.width;
    e.Para7 = kRect.height;
    if (selection) {
        CreateImageBufferFromRect(b, o, kRect, kWhite, true, kWhite, kFeather);
        XRD_EnableSeletionLayerOperation(c, 0);
        ImportSelectionMaskBuffer(c, b, o);
        e.Para1 = float(XRD_GetSelectionMaskID(c));
        e.Para9 = kFeather;
        e.FileName = "";
        e.FileNameFrom = "Selection";
        XRD_RecordEvent(c, &e);
        return;
    }
    const int layer = XRD_Layer_GetActive(c);
    CreateImageBufferFromDrawGraphicRoundRectangle(b, o, kRect, roundRectangle());
    XRD_LayerPaint_ImportImageData(c, layer, b.pData, b.nWidth, b.nHeight, int(o.x), int(o.y));
    XRD_StartRefreshingActiveLayer(c);
    DestroyImageBufferForDrawGraphic(b);
    e.Para1 = float(layer);
    e.Para3 = 3;
    e.FileName = "0#255#0#255#255#0#0#128#1#4.000000#30.000000";
    e.FileNameFrom = "DrawGraphic";
    XRD_RecordEvent(c, &e);
}

// The recording's class-90 event replayed through the plug-in: the target replays from empty each round.
void BM_ReplayThroughPlugin(benchmark::State& state, bool selection)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    const std::string recording = folder().Document(selection ? "rec-sel.trdb" : "rec-shape.trdb");
    {
        TRContext* c = openCanvas(selection ? "src-sel.trdb" : "src-shape.trdb");
        recordAction(c, selection);
        XRD_SaveDocumentCopy(c, recording.c_str());
        XRD_CloseDatabase(c);
    }
    TR_PLUGIN_MODULE* record =
        openPlugin(selection ? "TavrinPlugin_Selection.so" : "TavrinPlugin_DrawGraphicBundle.so");
    if (!record) {
        state.SkipWithError("no plug-in module");
        return;
    }
    const char* name = selection ? "Selection" : "DrawGraphic";
    TRContext* pb = XRD_PB_OpenDatabaseAndTable2(folder().Document(selection ? "t-sel.trdb" : "t-shape.trdb").c_str(),
                                                 recording.c_str(), IgnoreRefresh, -kSide / 2, -kSide / 2, kSide,
                                                 kSide);
    XRD_RegisterPlugin(pb, record, nullptr);
    XRD_RunPlugin(pb, name);
    const int last = XRD_PB_GetMaxEventIndex(pb);
    for (auto _ : state) {
        state.PauseTiming();
        XRD_PB_PlayAgain(pb);
        // Everything before the action's bracket is played outside the timing.
        int at = 0;
        while (at >= 0 && at < last - 5)
            at = XRD_PB_PlayBackNextEvent(pb, 0);
        XRD_WaitRefreshed2(pb);
        state.ResumeTiming();
        while (XRD_PB_PlayBackNextEvent(pb, 0) >= 0) {
        }
        XRD_WaitRefreshed2(pb);
    }
    XRD_StopPlugin(pb, name);
    XRD_UnregisterPlugin(pb, name);
    XRD_PB_Close_Database(pb);
}

// The same rasteriser and paste called directly, waiting for the refresh.
void BM_DirectRasterAndPaste(benchmark::State& state, bool selection)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    TRContext* c = openCanvas(selection ? "direct-sel.trdb" : "direct-shape.trdb");
    XRD_EnableSeletionLayerOperation(c, 0);
    const int layer = selection ? XRD_GetSelectionMaskID(c) : XRD_Layer_GetActive(c);
    for (auto _ : state) {
        state.PauseTiming();
        XRD_Layer_Clear(c, layer);
        XRD_WaitRefreshed2(c);
        state.ResumeTiming();
        IMAGE_BUFFER b{};
        CGPoint o;
        if (selection) {
            CreateImageBufferFromRect(b, o, kRect, kWhite, true, kWhite, kFeather);
            ImportSelectionMaskBuffer(c, b, o);
        } else {
            CreateImageBufferFromDrawGraphicRoundRectangle(b, o, kRect, roundRectangle());
            XRD_LayerPaint_ImportImageData(c, layer, b.pData, b.nWidth, b.nHeight, int(o.x), int(o.y));
            XRD_StartRefreshingActiveLayer(c);
            DestroyImageBufferForDrawGraphic(b);
        }
        XRD_WaitRefreshed2(c);
    }
    XRD_CloseDatabase(c);
}

BENCHMARK_CAPTURE(BM_ReplayThroughPlugin, selection, true)
    ->Name("selection replayed")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK_CAPTURE(BM_DirectRasterAndPaste, selection, true)
    ->Name("selection direct")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK_CAPTURE(BM_ReplayThroughPlugin, shape, false)
    ->Name("shape replayed")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK_CAPTURE(BM_DirectRasterAndPaste, shape, false)
    ->Name("shape direct")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

constexpr int kStrokeSamples = 200;
// Every timed stroke of the add-mode rounds: the layer's [0] and the tool's [1].
std::vector<double> g_strokeTimes[2];

CGPoint strokePoint(int i)
{
    return CGPoint{float(-400 + 4 * i), float(100 + (i % 40) * 3)};
}

// The engine's brush stroke of the samples, as the brush tool sends it.
void layerStroke(TRContext* c, float radius)
{
    void* brush = XRD_CreateBrushFromPackage(c, "pen_1.bru");
    XRD_SetBrushParam(c, brush, BrushSelectionView::kRadiusSetting, radius);
    XRD_BeginOneStroke(c);
    for (int i = 0; i < kStrokeSamples; ++i) {
        const CGPoint p = strokePoint(i);
        const float seconds = i == 0 ? BrushSelectionView::kFirstInterval
                                     : (i == kStrokeSamples - 1 ? BrushSelectionView::kLastInterval : 0.01f);
        XRD_StrokeTo(c, brush, 0xFFFFFF, int(p.x), int(p.y), 1.f, seconds);
    }
    XRD_EndOneStroke(c);
    XRD_DestroyBursh(c, brush);
}

void toolStroke(BrushSelectionView& view)
{
    view.toolMouseDown(strokePoint(0));
    for (int i = 1; i < kStrokeSamples - 1; ++i)
        view.toolMouseDragged(strokePoint(i));
    view.toolMouseUp(strokePoint(kStrokeSamples - 1));
}

// A brush-selection stroke through the tool view against the same stroke painted with the same brush on the
// layer, both waiting for the refresh. Both sides start alike, after one stroke painted untimed: neither pays
// the canvas's first drawing, and in add mode the mask then exists (a stroke makes it only the first time,
// which is not what a stroke costs). In new mode every stroke deletes and remakes the mask:
// that is timed apart, against the same layer stroke.
void BM_BrushSelectionStroke(benchmark::State& state, bool throughTool, int mode)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    const std::string name = throughTool ? "brush-sel-" + std::to_string(mode) + ".trdb" : "brush-layer.trdb";
    TRContext* c = openCanvas(name);
    BrushSelectionOptions options;
    options.setSelectionMode(mode);
    BrushSelectionView view;
    view.setTRContext(c);
    view.setOptions(&options);
    double now = 0;
    view.setClock([&now] { return now += 0.01; });
    if (throughTool)
        toolStroke(view);
    else
        layerStroke(c, options.getRadius());
    XRD_WaitRefreshed2(c);
    std::vector<double>* strokes = mode == 1 ? &g_strokeTimes[throughTool ? 1 : 0] : nullptr;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (throughTool)
            toolStroke(view);
        else
            layerStroke(c, options.getRadius());
        XRD_WaitRefreshed2(c);
        if (strokes)
            strokes->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    XRD_CloseDatabase(c);
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The two sides in alternate rounds, each round a canvas of its own: a change of the machine's load (other
// builds, the disk) then falls on both alike, where whole runs of one side before the other let it decide the
// ratio. Each side's figure is the median of all its strokes. One stroke here can take half again as long as the
// next, and the two sides differ by a few percent: with 210 strokes a side the ratio stayed within a few percent
// from run to run, with 70 it moved by up to a fifth.
constexpr int kStrokeRounds = 21;
constexpr int kStrokesPerRound = 10;

void registerStrokeRounds()
{
    for (int round = 0; round < kStrokeRounds; ++round) {
        benchmark::RegisterBenchmark("brush selection stroke", BM_BrushSelectionStroke, true, 1)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kStrokesPerRound);
        benchmark::RegisterBenchmark("brush stroke", BM_BrushSelectionStroke, false, 1)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kStrokesPerRound);
    }
    benchmark::RegisterBenchmark("new-mode brush selection stroke", BM_BrushSelectionStroke, true, 0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->Repetitions(3);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
    XRD_Init(package.c_str());
    registerStrokeRounds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&g_reporter);
    benchmark::Shutdown();
    XRD_Exit();
    for (const char* what : {"selection", "shape"}) {
        const double replayed = g_reporter.Seconds(std::string(what) + " replayed");
        const double direct = g_reporter.Seconds(std::string(what) + " direct");
        std::printf("%s event replayed through the plug-in: %.2f ms; the same raster and paste called directly "
                    "%.2f ms: %.2fx (goal: at most 1.1x)\n",
                    what, replayed * 1e3, direct * 1e3, replayed / direct);
    }
    // The median stroke of each side: a stroke now and then held up by the machine (the first of a run pays
    // for warming the caches) moves a round's mean, not the median of every stroke.
    const double tool = medianOf(g_strokeTimes[1]), brush = medianOf(g_strokeTimes[0]);
    std::printf("brush-selection stroke of %d samples: %.2f ms; the same stroke with the brush on the layer %.2f ms: "
                "%.2fx (goal: at most 1.1x)\n",
                kStrokeSamples, tool * 1e3, brush * 1e3, tool / brush);
    const double toolRounds = g_reporter.Seconds("brush selection stroke"), brushRounds = g_reporter.Seconds("brush stroke");
    std::printf("  the medians of the rounds' means: %.2f ms against %.2f ms: %.2fx\n", toolRounds * 1e3,
                brushRounds * 1e3, toolRounds / brushRounds);
    // No goal: the deletion and remaking of the mask are the engine's.
    const double fresh = g_reporter.Seconds("new-mode brush selection stroke");
    std::printf("the same stroke in new mode (the mask deleted and made again first): %.2f ms: %.2fx the layer "
                "stroke\n",
                fresh * 1e3, fresh / brush);
    return 0;
}
