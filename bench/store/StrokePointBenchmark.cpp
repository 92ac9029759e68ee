// What syncing the document costs the painter: the main thread's time per stroke point (XRD_StrokeTo's
// work, the drawing it causes included) while the save thread writes behind it with the store's
// "PRAGMA synchronous = FULL", against the same run with an unsynced store, median and 99th percentile.
// The points come as fast as the canvas takes them, faster than a hand paints, so the save thread is never
// idle; the goal is a ratio of 1 within noise. The documents lie in TMPDIR (or /tmp), which should be on
// a disk for the syncs to cost what they do.
#include "CDatabase.h"
#include "PlatformHelpers.h"

#include <GLTestContext.h>
#include <benchmark/benchmark.h>
#include <canvora/canvora.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCanvas = 2048;

bool SetUpEngine()
{
    static bool ok = [] {
        if (!tavrin::test::GLTestContext::shared().ok() || !tavrin::test::GLTestContext::shared().makeCurrent())
            return false;
        CDatabase::ConfigureSQLiteOnce();
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        return XRD_Init((std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat").c_str()) != nullptr;
    }();
    return ok;
}

std::string TempDocument(const std::string& name)
{
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/store-sync-bench-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        return std::string(mkdtemp(buf.data()) ? buf.data() : "/tmp");
    }();
    const std::string path = dir + "/" + name;
    fs::remove(path);
    fs::remove(path + "-journal");
    return path;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

int IgnoreRefresh(int, int) { return 0; }

// Eight strokes of 100 points at radius 50 through the exports, as the application paints; each point's
// time in microseconds.
std::vector<double> PaintSession(bool sync)
{
    CDatabase::SetSyncWrites(sync);
    const std::string path = TempDocument(sync ? "synced.trdb" : "unsynced.trdb");
    TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                             kCanvas, kCanvas, kCanvas);
    CDatabase::SetSyncWrites(true);
    std::vector<double> micros;
    if (!h)
        return micros;
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    XRD_SetBrushParam(h, brush, 3, std::log(50.0f));
    glFinish();
    for (int stroke = 0; stroke < 8; ++stroke) {
        XRD_BeginOneStroke(h);
        for (int i = 0; i < 100; ++i) {
            const int x = -600 + 12 * (stroke % 2 == 0 ? i : 99 - i), y = -600 + 150 * stroke;
            const auto start = Clock::now();
            XRD_StrokeTo(h, brush, 0x0000FFu, x, y, 0.8f, i == 0 ? 5.1f : 0.016f);
            glFinish();
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        XRD_EndOneStroke(h);
    }
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    return micros;
}

struct Figures {
    std::vector<double> synced, unsynced;
};

Figures& Collected()
{
    static Figures figures;
    return figures;
}

// Synced and unsynced sessions alternate, so both meet the same machine load.
void BM_StrokePointsSyncedAndUnsynced(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    for (auto _ : state) {
        for (bool sync : {true, false}) {
            const std::vector<double> run = PaintSession(sync);
            auto& into = sync ? Collected().synced : Collected().unsynced;
            into.insert(into.end(), run.begin(), run.end());
        }
    }
    const Figures& f = Collected();
    state.counters["synced_median_us"] = Percentile(f.synced, 0.5);
    state.counters["unsynced_median_us"] = Percentile(f.unsynced, 0.5);
    state.counters["synced_p99_us"] = Percentile(f.synced, 0.99);
    state.counters["unsynced_p99_us"] = Percentile(f.unsynced, 0.99);
}
BENCHMARK(BM_StrokePointsSyncedAndUnsynced)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = Collected();
    if (f.synced.empty() || f.unsynced.empty())
        return 0;
    const double medianSynced = Percentile(f.synced, 0.5), medianUnsynced = Percentile(f.unsynced, 0.5);
    const double tailSynced = Percentile(f.synced, 0.99), tailUnsynced = Percentile(f.unsynced, 0.99);
    std::printf("stroke point, main thread: synced median %.1f us, p99 %.1f us; unsynced median %.1f us, p99 %.1f us\n",
                medianSynced, tailSynced, medianUnsynced, tailUnsynced);
    std::printf("ratio: stroke point median, synced / unsynced = %.2f (goal 1 within noise)\n",
                medianSynced / medianUnsynced);
    std::printf("ratio: stroke point p99, synced / unsynced = %.2f\n", tailSynced / tailUnsynced);
    return 0;
}
