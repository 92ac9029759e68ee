// What a still window costs: the real program under its own X server with an empty document and no input, its
// CPU time read from /proc/<pid>/stat over 10 s (goal at most 1 % of one core), then the same with the text
// tool's caret blinking on the canvas (goal at most 5 %), and for comparison 10 s of painting. The frames each
// phase drew come from the program's frame count file.
#include "CanvasReady.h"
#include "X11Session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavrin::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeconds = 10;
constexpr double kIdleGoalPercent = 1.0;
constexpr double kCaretGoalPercent = 5.0;
// The tool panel's text and brush buttons and a point on the canvas, in screen pixels of the 1280 x 1024
// display, where the panel stands at the start.
constexpr int kToolX = 29, kTextToolY = 718, kBrushToolY = 546;
constexpr int kCanvasX = 700, kCanvasY = 500;

// User plus system time of the process, in clock ticks; -1 when it cannot be read.
long long cpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The command name is in parentheses and may hold spaces: fields are counted after its end.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return utime + stime;
}

// The frames the program drew, and of them those that drew the whole window.
std::pair<long, long> framesIn(const std::string& path)
{
    const std::string text = readTextFile(path);
    char* end = nullptr;
    const long all = text.empty() ? -1 : std::strtol(text.c_str(), &end, 10);
    const long full = end ? std::strtol(end, nullptr, 10) : -1;
    return {all, full};
}

struct Phase {
    double percent = 0;
    long frames = 0;
    long fullFrames = 0;
};

// CPU of the process over kSeconds, in percent of one core, while work() runs (if any) on this thread.
Phase measure(pid_t pid, const std::string& counter, const std::function<void()>& work = {})
{
    const long long t0 = cpuTicks(pid);
    const auto f0 = framesIn(counter);
    const auto start = Clock::now();
    if (work)
        work();
    std::this_thread::sleep_until(start + std::chrono::seconds(kSeconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const long long t1 = cpuTicks(pid);
    Phase p;
    p.percent = 100.0 * double(t1 - t0) / double(sysconf(_SC_CLK_TCK)) / wall;
    const auto f1 = framesIn(counter);
    p.frames = f1.first - f0.first;
    p.fullFrames = f1.second - f0.second;
    return p;
}

void BM_StillWindow(benchmark::State& state)
{
    XvfbDisplay display;
    std::string error;
    if (!display.start(1280, 1024, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    AppSandbox sandbox(display.name());
    const std::string counter = sandbox.root() + "/frames.txt";
    ChildProcess app;
    const char* other = std::getenv("TAVRIN_LATENCY_PROGRAM");
    const std::string program = other && *other ? std::string(other) : AppSandbox::bundleProgram();
    if (!sandbox.launch(&app, "bench", {"TAVRIN_FRAME_COUNT_FILE=" + counter}, program) ||
        sandbox.waitForWindow("^Untitled$", 60000, app.pid()).empty()) {
        state.SkipWithError("the program did not show its window");
        return;
    }
    const bool ready = tavrin::bench::WaitForBlankCanvas(sandbox);
    if (!ready) {
        state.SkipWithError("the canvas did not come up");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));

    Phase idle, caret, painting;
    for (auto _ : state) {
        idle = measure(app.pid(), counter);
        sandbox.xdotool({"mousemove", std::to_string(kToolX), std::to_string(kTextToolY), "click", "1"});
        sandbox.xdotool({"mousemove", std::to_string(kCanvasX), std::to_string(kCanvasY), "click", "1"});
        // The pointer rests off the window's bars, where nothing else reacts to it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        caret = measure(app.pid(), counter);
        sandbox.xdotool({"key", "Escape"});
        // The brush again, then strokes back and forth for the whole phase.
        sandbox.xdotool({"mousemove", std::to_string(kToolX), std::to_string(kBrushToolY), "click", "1"});
        painting = measure(app.pid(), counter, [&] {
            const auto end = Clock::now() + std::chrono::seconds(kSeconds - 1);
            for (int row = 0; Clock::now() < end; ++row) {
                const int y = 250 + (row % 5) * 100;
                std::vector<std::string> args = {"mousemove", "200", std::to_string(y), "mousedown", "1"};
                for (int i = 1; i <= 60; ++i)
                    args.insert(args.end(), {"mousemove", std::to_string(200 + 10 * i), std::to_string(y),
                                             "sleep", "0.016"});
                args.insert(args.end(), {"mouseup", "1"});
                sandbox.xdotool(args);
            }
        });
    }
    XwdImage shot;
    if (sandbox.screenshot(&shot, &error))
        shot.savePng(screenshotFolder() + "/idle-bench.png");
    app.sendSignal(SIGTERM);
    app.wait(30000, nullptr);

    state.counters["idle_cpu_percent"] = idle.percent;
    state.counters["idle_frames"] = double(idle.frames);
    state.counters["caret_cpu_percent"] = caret.percent;
    state.counters["caret_frames"] = double(caret.frames);
    state.counters["painting_cpu_percent"] = painting.percent;
    state.counters["painting_frames"] = double(painting.frames);
    state.counters["idle_vs_goal"] = idle.percent / kIdleGoalPercent;
    state.counters["caret_vs_goal"] = caret.percent / kCaretGoalPercent;
    std::printf("still window over %d s: %.2f %% of one core (goal at most %.0f %%), %ld frames; caret blinking"
                " %.2f %% (goal at most %.0f %%), %ld frames (%ld whole); painting %.1f %%, %ld frames (%ld whole)\n",
                kSeconds, idle.percent, kIdleGoalPercent, idle.frames, caret.percent, kCaretGoalPercent,
                caret.frames, caret.fullFrames, painting.percent, painting.frames, painting.fullFrames);
}

} // namespace

BENCHMARK(BM_StillWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
