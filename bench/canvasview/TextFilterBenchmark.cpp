// The canvas view's own cost on the text and filter tools' hottest paths, each to its frame: (a) a typed
// character into a 200-character text layer (the edit box's whole text handed to the view, then a host frame),
// against XRD_LayerText_SetText, the active layer's refresh and the two display calls alone; (b) a live filter
// value from the filter bar (the view's write, then a host frame), against XRD_Layer_SetFilterParam, the refresh
// and the display calls alone. Both sides run on the same document and target in the same run, interleaved;
// the goal is at most 1.2x (median).
#include "BenchCanvasSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace tavrin::bench;

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

struct Stage : CanvasStage {
    Stage() : CanvasStage(kWidth, kHeight)
    {
        CCNotificationCenter::sharedNotificationCenter()->addObserver(
            &refreshes, callfuncO_selector(Counter::heard), "notificationTableViewReload", nullptr);
        host->step();
    }
    ~Stage() { CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(&refreshes); }
    // Host frames, back to back, until the one that shows the write: the engine reports the finished refresh
    // from inside the frame's display preparation, and the view posts the table reload for it.
    bool frame()
    {
        const int before = refreshes.count;
        for (int i = 0; i < kMaxFrames; ++i) {
            host->step();
            glFinish();
            if (refreshes.count != before)
                return true;
        }
        return false;
    }
    // The engine's display calls alone into the same target, with the matrices and size the view left there,
    // until the refresh has finished.
    bool displayAlone()
    {
        const int before = refreshes.count;
        host->target().bind();
        const float vw = kWidth, vh = kHeight, sx = (2048 - vw) / 2, sy = (2048 - vh) / 2;
        for (int i = 0; i < kMaxFrames; ++i) {
            XRD_CanvasDisplayPrepare(g_canvas);
            XRD_CanvasDisplay2(g_canvas, trpoint{sx, sy}, trpoint{sx + vw, sy + vh}, trpoint{0, 0}, trpoint{vw, vh});
            glFinish();
            if (refreshes.count != before)
                return true;
        }
        return false;
    }
    struct Counter : CCObject {
        void heard(CCObject*) { ++count; }
        int count = 0;
    };
    static constexpr int kMaxFrames = 500;
    Counter refreshes;
};

void report(benchmark::State& state, const char* what, const std::vector<double>& view,
            const std::vector<double>& alone)
{
    const double viewMedian = percentile(view, 0.5), aloneMedian = percentile(alone, 0.5);
    state.counters["view_median_ms"] = viewMedian * 1e3;
    state.counters["alone_median_ms"] = aloneMedian * 1e3;
    state.counters["ratio_median"] = viewMedian / aloneMedian;
    std::printf("%s: median %.3f ms through the view, %.3f ms alone; %.3fx, goal at most 1.2x\n", what,
                viewMedian * 1e3, aloneMedian * 1e3, viewMedian / aloneMedian);
}

// 80 writes through the view, each to its frame, interleaved with 80 straight to the engine, each refreshed and
// displayed alone; next() makes each write's value before its clock starts. Reports the medians, or an error
// when a write never reached a frame.
template <typename Next, typename ViewWrite, typename AloneWrite>
void interleave(benchmark::State& state, Stage& stage, const char* what, Next next, ViewWrite viewWrite,
                AloneWrite aloneWrite)
{
    std::vector<double> viewTimes, aloneTimes;
    for (auto _ : state) {
        for (int i = 0; i < 80; ++i) {
            const auto viewValue = next();
            auto start = Clock::now();
            viewWrite(viewValue);
            bool shown = stage.frame();
            viewTimes.push_back(seconds(Clock::now() - start));

            const auto aloneValue = next();
            start = Clock::now();
            aloneWrite(aloneValue);
            XRD_StartRefreshingActiveLayer(g_canvas);
            shown = stage.displayAlone() && shown;
            aloneTimes.push_back(seconds(Clock::now() - start));
            if (!shown) {
                state.SkipWithError("a write never reached a frame");
                return;
            }
        }
    }
    report(state, what, viewTimes, aloneTimes);
}

void BM_TypedCharacter(benchmark::State& state)
{
    Stage stage;
    // A text layer the way the user makes one: the text tool, a tap, the first text.
    stage.view->setTavrinState(kTavrinStateText);
    stage.host->tap(300, 700);
    std::string text;
    for (int i = 0; i < 199; ++i)
        text += char('a' + i % 26);
    stage.view->setLayerText(CCString::create(text + "x"));
    const int layer = XRD_Layer_GetActive(g_canvas);
    if (XRD_Layer_GetType(g_canvas, layer) != 1) {
        state.SkipWithError("no text layer was made");
        return;
    }
    stage.frame();
    // Each write changes the last character, as typing over it would.
    int typed = 0;
    interleave(
        state, stage, "typed character, 200-character text, to its frame",
        [&] { return text + char('A' + typed++ % 26); },
        [&](const std::string& t) { stage.view->setLayerText(CCString::create(t)); },
        [&](const std::string& t) { XRD_LayerText_SetText(g_canvas, layer, t.c_str()); });
}
BENCHMARK(BM_TypedCharacter)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LiveFilterValue(benchmark::State& state)
{
    Stage stage;
    const int layer = XRD_Layer_GetActive(g_canvas);
    XRD_SetCellsColor(g_canvas, layer, -10, -6, 0xFF4080C0u, 20, 12);
    stage.view->setTavrinState(kTavrinStateImage);
    stage.view->layerChangeFilter("Brightness");
    if (XRD_Layer_GetImageFiltersCount(g_canvas, layer) != 1) {
        state.SkipWithError("the filter was not added");
        return;
    }
    stage.frame();
    int step = 0;
    interleave(
        state, stage, "live filter value to its frame",
        [&] {
            VARIABLE_VALUE v = {};
            v.fValue = -0.5f + float(step++ % 100) / 100.0f;
            return v;
        },
        [&](const VARIABLE_VALUE& v) { stage.view->layerSetFilterParam(0, v, false); },
        [&](const VARIABLE_VALUE& v) { XRD_Layer_SetFilterParam(g_canvas, layer, 0, 0, v, 0); });
}
BENCHMARK(BM_LiveFilterValue)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
