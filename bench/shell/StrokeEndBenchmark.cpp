// From a pointer release to the stroke's end on its way to the disk: the real program under its own X server, on a
// machine this benchmark makes busy itself (a spinning thread on every core, beside whatever else runs there),
// drags made with XTest, and the time from the release until the stroke's end event is in the working document.
// The save thread writes what is queued at once, so this bounds the time until the end was queued from above; a
// program that lags behind its input shows here as a release handled late. The reference is the same drags
// on the machine without the added load, measured in the same run.
// The software renderer compiles each kind of draw when the program first meets it and keeps what it compiled
// on disk: a first start on a machine compiles, a later one reads. The program meets a stroke's kinds of frame
// right after its canvas is first drawn, so that neither start makes the first strokes wait. The loaded drags
// are measured both ways: in a later start (the renderer's cache the reference run filled) and in a first one
// (a cache of its own, empty).
#include "CanvasReady.h"
#include "MachineLoad.h"
#include "Percentile.h"
#include "X11Session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavrin::test;
using Clock = std::chrono::steady_clock;
using tavrin::bench::Percentile;

namespace {

constexpr int kStep = 3;
constexpr int kRowLength = 500;
constexpr int kStrokeEndEvent = 11;
constexpr double kGoalP99Ms = 50.0;

// Spinning threads on every core, until destroyed.
class BusyCores {
public:
    BusyCores()
    {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The stroke ends in the document beyond the row last seen; reads only when the file changed since the last look,
// so the polls stay off the save thread's way.
class EndWatcher {
public:
    explicit EndWatcher(std::string path) : m_path(std::move(path)) {}
    ~EndWatcher() { sqlite3_close(m_db); }

    int newEnds()
    {
        struct stat st = {};
        if (::stat(m_path.c_str(), &st) != 0)
            return 0;
        const long long stamp = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        if (stamp == m_stamp && st.st_size == m_size)
            return 0;
        if (!m_db && sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return 0;
        }
        sqlite3_stmt* st2 = nullptr;
        int ends = 0;
        bool read = false;
        if (sqlite3_prepare_v2(m_db, "SELECT rowid, EventClass FROM EventDataInfo WHERE rowid > ?", -1, &st2,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(st2, 1, m_lastRow);
            int rc;
            while ((rc = sqlite3_step(st2)) == SQLITE_ROW) {
                m_lastRow = sqlite3_column_int64(st2, 0);
                ends += sqlite3_column_int(st2, 1) == kStrokeEndEvent;
            }
            read = rc == SQLITE_DONE;
        }
        sqlite3_finalize(st2);
        // A file busy with a write is looked at again at the next poll.
        if (read) {
            m_stamp = stamp;
            m_size = st.st_size;
        }
        return ends;
    }

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_int64 m_lastRow = 0;
    long long m_stamp = -1;
    long long m_size = -1;
};

struct Figures {
    std::vector<double> latencies;
    int lost = 0;
    std::string load;
};

bool measure(bool busy, const std::string& rendererCache, int motions, int strokes, int gapMs, Figures* out,
             std::string* error)
{
    XvfbDisplay display;
    if (!display.start(1280, 1024, error))
        return false;
    AppSandbox sandbox(display.name());
    ChildProcess app;
    if (!sandbox.launch(&app, busy ? "busy" : "quiet", {"MESA_SHADER_CACHE_DIR=" + rendererCache}) ||
        sandbox.waitForWindow("^Untitled$", 60000, app.pid()).empty()) {
        *error = "the program did not show its window";
        return false;
    }
    Display* d = XOpenDisplay(display.name().c_str());
    if (!d) {
        *error = "cannot open the display";
        return false;
    }
    const bool ready = tavrin::bench::WaitForBlankCanvas(sandbox);
    if (!ready) {
        XCloseDisplay(d);
        *error = "the canvas did not come up";
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EndWatcher watcher(sandbox.workingDocument());
    while (watcher.newEnds() > 0) {
    }
    {
        std::unique_ptr<BusyCores> load;
        if (busy) {
            load = std::make_unique<BusyCores>();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // Strokes follow each other as a quick hand makes them: the next press does not wait for the end of
        // the last one to be saved. Each end seen is the next release's.
        std::vector<Clock::time_point> releases;
        size_t ended = 0;
        auto look = [&] {
            for (int n = watcher.newEnds(); n > 0 && ended < releases.size(); --n, ++ended)
                out->latencies.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - releases[ended]).count());
        };
        auto waitLooking = [&](int ms) {
            const auto until = Clock::now() + std::chrono::milliseconds(ms);
            do {
                look();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            } while (Clock::now() < until);
        };
        for (int stroke = 0; stroke < strokes; ++stroke) {
            const int y = 180 + (stroke * 23) % 760;
            const int x0 = 120 + (stroke * 37) % 300;
            XTestFakeMotionEvent(d, 0, x0, y, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XSync(d, False);
            for (int i = 1; i <= motions; ++i) {
                if (gapMs > 0) {
                    XSync(d, False);
                    waitLooking(gapMs);
                }
                // Back and forth along the row, so long drags stay on the canvas.
                const int along = (i * kStep) % (2 * kRowLength);
                XTestFakeMotionEvent(d, 0, x0 + std::min(along, 2 * kRowLength - along), y, 0);
            }
            XTestFakeButtonEvent(d, 1, False, 0);
            XSync(d, False);
            releases.push_back(Clock::now());
            // Off any frame grid, so the releases do not lock to the program's timer.
            waitLooking(20 + (stroke * 13) % 37);
        }
        const auto last = Clock::now();
        while (ended < releases.size() && Clock::now() - last < std::chrono::seconds(10))
            waitLooking(1);
        out->lost = int(releases.size() - ended);
        out->load = tavrin::bench::MachineLoad();
    }
    XCloseDisplay(d);
    app.sendSignal(SIGTERM);
    app.wait(30000, nullptr);
    return true;
}

void BM_ReleaseToStrokeEnd(benchmark::State& state)
{
    Figures quiet, busy, first;
    for (auto _ : state) {
        std::string error;
        const int motions = int(state.range(0)), strokes = int(state.range(1)), gap = int(state.range(2));
        TempDir shared, own;
        if (!measure(false, shared.path(), motions, strokes, gap, &quiet, &error) ||
            !measure(true, shared.path(), motions, strokes, gap, &busy, &error) ||
            !measure(true, own.path(), motions, strokes, gap, &first, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const double median = Percentile(busy.latencies, 0.5), p99 = Percentile(busy.latencies, 0.99);
    const double quietMedian = Percentile(quiet.latencies, 0.5), quietP99 = Percentile(quiet.latencies, 0.99);
    const double firstMedian = Percentile(first.latencies, 0.5), firstP99 = Percentile(first.latencies, 0.99);
    state.counters["strokes"] = double(busy.latencies.size());
    state.counters["not_seen"] = double(busy.lost + quiet.lost + first.lost);
    state.counters["first_start_median_ms"] = firstMedian;
    state.counters["first_start_p99_ms"] = firstP99;
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["quiet_median_ms"] = quietMedian;
    state.counters["quiet_p99_ms"] = quietP99;
    state.counters["p99_vs_quiet_p99"] = p99 / std::max(quietP99, 1e-6);
    state.counters["p99_vs_goal"] = p99 / kGoalP99Ms;
    state.counters["first_start_p99_vs_goal"] = firstP99 / kGoalP99Ms;
    std::printf("release to stroke end in the file, %zu strokes under %u spinning threads (load %s): median %.1f ms, "
                "99th percentile %.1f ms (goal %.0f); in a first start, the renderer compiling (load %s): median "
                "%.1f ms, 99th percentile %.1f ms (goal %.0f); without the added load (load %s): median %.1f ms, 99th "
                "percentile %.1f ms; not seen within 10 s: %d\n",
                busy.latencies.size(), std::max(1u, std::thread::hardware_concurrency()), busy.load.c_str(), median,
                p99, kGoalP99Ms, first.load.c_str(), firstMedian, firstP99, kGoalP99Ms, quiet.load.c_str(), quietMedian, quietP99,
                busy.lost + quiet.lost + first.lost);
}

} // namespace

// Motions per drag, drags, ms between motions: short drags at a hand's pace, long ones, and bursts of motions
// (as xdotool sends them in the end-to-end tests) with the next drag begun at once.
BENCHMARK(BM_ReleaseToStrokeEnd)
    ->Args({24, 120, 8})
    ->Args({250, 30, 8})
    ->Args({100, 60, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
