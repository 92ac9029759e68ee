// Playback's speed against painting, measured in the same run through canvora.h: a recording of 100 strokes
// of 100 points at radius 30 is painted through XRD_StrokeTo (the reference), then replayed into new
// documents with live replay off (strokes shown from their recorded cells) and on (every point painted
// again). Goals: non-live replay at least 5 times faster than painting, live replay at most 1.2 times the
// painting time. Printed as events per second and as ratios: the medians of several rounds of all three, so
// one round that another program slows down does not decide.
#include "BenchDocuments.h"

#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// The calling thread's processor time, which the other programs on a loaded machine do not stretch.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

namespace {

constexpr int kStrokes = 100;
constexpr int kPoints = 100;
constexpr float kRadius = 30.0f;

int IgnoreRefresh(int, int) { return 0; }

std::string TempDocument(const std::string& name)
{
    static const tavrin::bench::BenchFolder folder("playback-bench");
    return folder.Document(name);
}

bool SetUpEngine()
{
    static bool ok = [] {
        if (!tavrin::test::GLTestContext::shared().ok() || !tavrin::test::GLTestContext::shared().makeCurrent())
            return false;
        return XRD_Init((std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat").c_str()) != nullptr;
    }();
    return ok;
}

// Paints the strokes into a new document; the seconds the stroke calls took (and the thread's processor
// seconds in cpu).
double PaintRecording(const std::string& path, double& cpu)
{
    TRContext* h = XRD_OpenDatabaseAndTable(path.c_str(), IgnoreRefresh, -512, -512, 1024, 1024);
    if (!h)
        return -1.0;
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    XRD_SetBrushParam(h, brush, 3, std::log(kRadius));
    const auto start = Clock::now();
    const double cpuStart = ThreadSeconds();
    for (int s = 0; s < kStrokes; ++s) {
        const double angle = s * 0.7;
        const int cx = int(std::cos(angle * 1.3) * 250), cy = int(std::sin(angle) * 250);
        const double dx = std::cos(angle) * 3.0, dy = std::sin(angle * 0.5 + 1.0) * 3.0;
        XRD_BeginOneStroke(h);
        for (int p = 0; p < kPoints; ++p) {
            const int x = cx + int(dx * (p - kPoints / 2)), y = cy + int(dy * (p - kPoints / 2));
            XRD_StrokeTo(h, brush, 0x3060C0u, x, y, 0.8f, p == 0 ? 5.0f : (p == kPoints - 1 ? -1.0f : 0.016f));
        }
        XRD_EndOneStroke(h);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = ThreadSeconds() - cpuStart;
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    return seconds;
}

// Replays the whole recording; the seconds it took and the events replayed.
double Replay(const std::string& recording, const std::string& target, bool live, int& events, double& cpu)
{
    TRContext* pb = XRD_PB_OpenDatabaseAndTable(target.c_str(), recording.c_str(), IgnoreRefresh);
    if (!pb)
        return -1.0;
    events = XRD_PB_GetMaxEventIndex(pb);
    // Opened as the painting reference is: its first refresh done before the clock starts.
    XRD_WaitRefreshed2(pb);
    const auto start = Clock::now();
    const double cpuStart = ThreadSeconds();
    while (XRD_PB_PlayBackNextEvent(pb, live ? 1 : 0) != -1) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = ThreadSeconds() - cpuStart;
    XRD_PB_Close_Database(pb);
    return seconds;
}

constexpr int kRounds = 5;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Seconds and main-thread processor seconds of painting, non-live and live replay, per round.
struct Round {
    double paint, still, live, paintCpu, stillCpu, liveCpu;
};
std::vector<Round> g_rounds;
int g_events = 0;

void BM_PlaybackAgainstPainting(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            // Each round paints a new recording.
            const std::string recording = TempDocument("recording.trdb");
            Round round{};
            round.paint = PaintRecording(recording, round.paintCpu);
            round.still = Replay(recording, TempDocument("still.trdb"), false, g_events, round.stillCpu);
            round.live = Replay(recording, TempDocument("live.trdb"), true, g_events, round.liveCpu);
            if (round.paint <= 0 || round.still <= 0 || round.live <= 0) {
                g_rounds.clear();
                state.SkipWithError("a document could not be opened");
                return;
            }
            g_rounds.push_back(round);
        }
    }
    std::vector<double> paint, still, live;
    for (const Round& r : g_rounds) {
        paint.push_back(r.paint);
        still.push_back(r.still);
        live.push_back(r.live);
    }
    state.counters["events"] = g_events;
    state.counters["paint_s"] = Median(paint);
    state.counters["still_events_per_s"] = g_events / Median(still);
    state.counters["live_events_per_s"] = g_events / Median(live);
    state.counters["paint_events_per_s"] = g_events / Median(paint);
}
BENCHMARK(BM_PlaybackAgainstPainting)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_rounds.empty()) {
        // Each ratio is taken within its round, whose three runs met the same load.
        std::vector<double> paint, still, live, stillRatio, liveRatio, stillCpuRatio, liveCpuRatio;
        for (const Round& r : g_rounds) {
            paint.push_back(r.paint);
            still.push_back(r.still);
            live.push_back(r.live);
            stillRatio.push_back(r.paint / r.still);
            liveRatio.push_back(r.live / r.paint);
            if (r.stillCpu > 0 && r.paintCpu > 0) {
                stillCpuRatio.push_back(r.paintCpu / r.stillCpu);
                liveCpuRatio.push_back(r.liveCpu / r.paintCpu);
            }
        }
        std::printf("rounds: %zu; painting / non-live replay per round:", g_rounds.size());
        for (double v : stillRatio)
            std::printf(" %.2f", v);
        std::printf("\n");
        std::printf("events: %d; painting %.3f s, non-live replay %.3f s, live replay %.3f s (medians)\n", g_events,
                    Median(paint), Median(still), Median(live));
        std::printf("ratio: %.2f  painting time / non-live replay time (goal >= 5)\n", Median(stillRatio));
        std::printf("ratio: %.2f  live replay time / painting time (goal <= 1.2)\n", Median(liveRatio));
        if (!stillCpuRatio.empty())
            std::printf("ratio: %.2f  painting / non-live replay, main thread processor time\n"
                        "ratio: %.2f  live replay / painting, main thread processor time\n",
                        Median(stillCpuRatio), Median(liveCpuRatio));
    }
    return 0;
}
