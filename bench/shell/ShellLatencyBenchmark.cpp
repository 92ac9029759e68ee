// From a pointer motion to the screen: the real program under its own X server, a drag made with XTest, and
// the time until the first XGetImage poll shows the dab at the new pointer position. The floor is the same
// poll with nothing to wait for, measured in this run. Steps of 10 points are drawn as they come; steps of 40 are
// far enough for the brush to hold each back until the next one, or until the pen has been still for a moment.
#include "CanvasReady.h"
#include "Percentile.h"
#include "X11Session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace tavrin::test;
using Clock = std::chrono::steady_clock;
using tavrin::bench::Percentile;

namespace {

constexpr int kSamples = 200;
constexpr int kPerRow = 100;
constexpr int kX0 = 100;
// The farthest step the brush draws as it comes, and the first sample of a stroke it can hold back.
constexpr int kNearStep = 10;
constexpr int kFirstHeldSample = 4;
constexpr double kGoalMedianMs = 12.0;
constexpr double kGoalP95Ms = 20.0;

bool darkAt(Display* d, Window root, int x, int y)
{
    XImage* image = XGetImage(d, root, x - 1, y - 1, 3, 3, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool dark = false;
    for (int j = 0; j < 3 && !dark; ++j)
        for (int i = 0; i < 3 && !dark; ++i) {
            unsigned long p = XGetPixel(image, i, j);
            dark = ((p >> 16) & 0xff) < 128 && ((p >> 8) & 0xff) < 128 && (p & 0xff) < 128;
        }
    XDestroyImage(image);
    return dark;
}

void BM_MotionToDab(benchmark::State& state)
{
    const int step = int(state.range(0));
    const int perRow = std::min(kPerRow, 1000 / step);
    XvfbDisplay display;
    std::string error;
    if (!display.start(1280, 1024, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    AppSandbox sandbox(display.name());
    ChildProcess app;
    // Another build of the program can be measured in the same set-up, for comparisons on a busy machine.
    const char* other = std::getenv("TAVRIN_LATENCY_PROGRAM");
    const std::string program = other && *other ? std::string(other) : AppSandbox::bundleProgram();
    if (!sandbox.launch(&app, "bench", {}, program) || sandbox.waitForWindow("^Untitled$", 60000, app.pid()).empty()) {
        state.SkipWithError("the program did not show its window");
        return;
    }
    Display* d = XOpenDisplay(display.name().c_str());
    if (!d) {
        state.SkipWithError("cannot open the display");
        return;
    }
    Window root = DefaultRootWindow(d);
    // The window shows before the scene runs: wait for the document and the drawn canvas, then let frames settle.
    const bool ready = tavrin::bench::WaitForBlankCanvas(sandbox);
    if (!ready) {
        XCloseDisplay(d);
        state.SkipWithError("the canvas did not come up");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    std::vector<double> latencies, floors;
    for (auto _ : state) {
        latencies.clear();
        floors.clear();
        for (int row = 0; int(latencies.size()) < kSamples && row < 64; ++row) {
            const int y = 180 + (row * 60) % 780;
            XTestFakeMotionEvent(d, 0, kX0, y, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int i = 1; i <= perRow && int(latencies.size()) < kSamples; ++i) {
                const int x = kX0 + i * step;
                // Where this motion's paint is seen: at the pointer for near steps; for far ones the curve up to
                // the point before, which the brush draws once this motion has come. The first samples of a
                // stroke are drawn at once, and are left out there.
                const bool heldBack = step > kNearStep;
                const int probe = heldBack ? x - step - kNearStep : x;
                if (heldBack && i < kFirstHeldSample) {
                    XTestFakeMotionEvent(d, 0, x, y, 0);
                    XSync(d, False);
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    continue;
                }
                const auto f0 = Clock::now();
                // Paint already there (the pen counted as held still) says nothing of this motion.
                const bool already = darkAt(d, root, probe, y);
                floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
                const auto t0 = Clock::now();
                XTestFakeMotionEvent(d, 0, x, y, 0);
                XSync(d, False);
                bool seen = false;
                while (!seen && Clock::now() - t0 < std::chrono::seconds(2))
                    seen = darkAt(d, root, probe, y);
                if (!already)
                    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                // Off the frame grid, so the samples do not lock to the program's timer.
                std::this_thread::sleep_for(std::chrono::milliseconds(17 + (i * 7) % 23));
            }
            XTestFakeButtonEvent(d, 1, False, 0);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    XCloseDisplay(d);
    // What the screen showed at the end, for a person to look at.
    XwdImage shot;
    if (sandbox.screenshot(&shot, &error))
        shot.savePng(screenshotFolder() + "/latency-bench-" + std::to_string(step) + ".png");
    app.sendSignal(SIGTERM);
    app.wait(30000, nullptr);

    const double median = Percentile(latencies, 0.5), p95 = Percentile(latencies, 0.95);
    const double floor = Percentile(floors, 0.5);
    state.counters["samples"] = double(latencies.size());
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["poll_floor_ms"] = floor;
    state.counters["median_vs_floor"] = median / std::max(floor, 1e-6);
    state.counters["median_vs_goal"] = median / kGoalMedianMs;
    state.counters["p95_vs_goal"] = p95 / kGoalP95Ms;
    std::printf("steps of %d: motion to dab over %zu samples: median %.1f ms (goal %.0f), 95th percentile %.1f ms (goal %.0f), "
                "one poll %.2f ms\n",
                step, latencies.size(), median, kGoalMedianMs, p95, kGoalP95Ms, floor);
}

} // namespace

BENCHMARK(BM_MotionToDab)->Arg(10)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
