// What a frame costs when only a dab changed: the canvas view at 1600 x 1000 on a painted canvas, a stroke of
// dabs of radius 10, and the frame that shows a dab (the changed box only), against the frame that shows the next
// dab drawn whole, in the same run (goal at most 0.3x). Both sides include glFinish, in turns frame by frame.
#include "BenchCanvasSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace cocos2d;

using tavrin::bench::CanvasStage;
using tavrin::bench::Clock;
using tavrin::bench::g_canvas;
using tavrin::bench::percentile;
using tavrin::bench::seconds;

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kFrames = 150;
constexpr float kDabRadius = 10.0f;
// The brush's logarithmic radius setting.
constexpr int kRadiusSetting = 3;
constexpr double kGoal = 0.3;

// A painted layer under the stroke, so the frames show a real picture.
void paintLayer()
{
    const int id = XRD_Layer_GetActive(g_canvas);
    XRD_SetCellsColor(g_canvas, id, -13, -8, 0x80406080u, 26, 16);
    XRD_StartRefreshing(g_canvas);
    XRD_WaitRefreshed2(g_canvas);
}

void BM_DabFrame(benchmark::State& state)
{
    CanvasStage stage(kWidth, kHeight);
    stage.host->step();
    paintLayer();
    stage.view->setBrush("brush_1");
    stage.view->setBrushProperty(kRadiusSetting, std::log(kDabRadius));
    stage.host->steps(5);
    CCDirector* director = CCDirector::sharedDirector();
    std::vector<double> dabTimes, fullTimes;
    int partial = 0;
    float x = 300, y = 500;
    stage.host->touchBegin(x, y);
    stage.host->step();
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            // One dab a few points on; its frame is timed alone.
            x += 3;
            stage.host->touchMove(x, y);
            auto start = Clock::now();
            stage.host->step();
            glFinish();
            dabTimes.push_back(seconds(Clock::now() - start));
            partial += director->wasLastRedrawFull() ? 0 : 1;

            // The next dab, its frame drawn whole.
            x += 3;
            stage.host->touchMove(x, y);
            director->invalidateAll();
            start = Clock::now();
            stage.host->step();
            glFinish();
            fullTimes.push_back(seconds(Clock::now() - start));
        }
    }
    stage.host->touchEnd(x, y);
    stage.host->step();
    const double dab = percentile(dabTimes, 0.5), full = percentile(fullTimes, 0.5);
    state.counters["dab_ms"] = dab * 1e3;
    state.counters["full_ms"] = full * 1e3;
    state.counters["ratio"] = dab / full;
    std::printf("frame showing one dab of radius %.0f at %dx%d: %.3f ms (%d of %d frames partial), full redraw"
                " %.3f ms; %.3fx, goal at most %.1fx\n",
                double(kDabRadius), kWidth, kHeight, dab * 1e3, partial, kFrames, full * 1e3, dab / full, kGoal);
}
BENCHMARK(BM_DabFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
