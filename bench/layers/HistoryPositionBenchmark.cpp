// Reopening a document whose user stood 1,000 steps down its history: the open walks back to that position,
// and that walk may cost at most what the 1,000 undo steps cost the user. Measured in the same run on the same
// document of 1,000 strokes:
//  - the reference: 1,000 XRD_UndoStroke calls on the open document, until its picture is shown again;
//  - the walk: the open of the undone document until its picture is shown, minus the open of the same document
//    saved at the top of its history.
// The goal is a ratio of at most 1.0. Each figure is the median of its rounds.
#include "BenchDocuments.h"
#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <canvora/canvora.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using tavrin::bench::IgnoreRefresh;
using tavrin::bench::SetUpEngine;

namespace {

constexpr int kCanvas = 1024;
constexpr int kSteps = 1000;
constexpr int kRounds = 3;
constexpr int kPointsPerStroke = 12;

std::map<std::string, std::vector<double>>& Rounds()
{
    static std::map<std::string, std::vector<double>> values;
    return values;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const tavrin::bench::BenchFolder& Folder()
{
    static const tavrin::bench::BenchFolder folder("history-bench");
    return folder;
}

TRContext* Open(const std::string& path)
{
    return XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas,
                                     kCanvas, kCanvas);
}

// The picture shown: every layer refreshed and drawn.
void Shown(TRContext* h)
{
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    XRD_CanvasDisplayPrepare(h);
    glFinish();
}

// A document of kSteps short strokes spread over the canvas, closed at the top of its history.
bool MakeDocument(const std::string& path)
{
    TRContext* h = Open(path);
    if (!h)
        return false;
    Shown(h);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    if (!brush) {
        XRD_CloseDatabase(h);
        return false;
    }
    for (int stroke = 0; stroke < kSteps; ++stroke) {
        const int x0 = -450 + (stroke * 97) % 800, y = -450 + (stroke * 53) % 900;
        XRD_BeginOneStroke(h);
        for (int i = 0; i < kPointsPerStroke; ++i)
            XRD_StrokeTo(h, brush, unsigned(stroke * 2654435761u) & 0xFFFFFFu, x0 + i * 8, y + (i % 3) * 4, 0.6f,
                         i == 0 ? 5.1f : (i + 1 == kPointsPerStroke ? -1.0f : 0.016f));
        XRD_EndOneStroke(h);
    }
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    return true;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ReopenAtHistoryPosition(benchmark::State& state)
{
    if (!SetUpEngine(TAVRIN_BUNDLE_RESOURCES)) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    const std::string top = Folder().Document("top.trdb"), undone = Folder().Document("undone.trdb");
    if (!MakeDocument(top)) {
        state.SkipWithError("the document could not be made");
        return;
    }
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // The reference, on a fresh copy of the document at its top; the copy, closed, is the undone one.
            std::filesystem::copy_file(top, undone, std::filesystem::copy_options::overwrite_existing);
            TRContext* h = Open(undone);
            if (!h) {
                state.SkipWithError("the copy does not open");
                return;
            }
            Shown(h);
            const int before = XRD_GetEventIndex(h);
            auto start = Clock::now();
            for (int step = 0; step < kSteps; ++step)
                XRD_UndoStroke(h);
            Shown(h);
            Rounds()["undo"].push_back(SecondsSince(start));
            // Every step really was one undo: the walk at the open has as far to go.
            const int position = XRD_GetEventIndex(h);
            if (position >= before) {
                XRD_CloseDatabase(h);
                state.SkipWithError("the undo steps did not move the history");
                return;
            }
            XRD_CloseDatabase(h);

            for (const bool atTop : {true, false}) {
                start = Clock::now();
                TRContext* reopened = Open(atTop ? top : undone);
                if (!reopened) {
                    state.SkipWithError("the document does not reopen");
                    return;
                }
                Shown(reopened);
                Rounds()[atTop ? "open at top" : "open at position"].push_back(SecondsSince(start));
                // The open walked back to where the user stood, not further and not less.
                const int at = XRD_GetEventIndex(reopened);
                XRD_CloseDatabase(reopened);
                if (at != (atTop ? before : position)) {
                    state.SkipWithError("the document reopens elsewhere in its history");
                    return;
                }
            }
        }
        state.SetIterationTime(Median(Rounds()["open at position"]));
    }
}
BENCHMARK(BM_ReopenAtHistoryPosition)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& r = Rounds();
    if (!r["undo"].empty() && !r["open at top"].empty() && !r["open at position"].empty()) {
        const double undo = Median(r["undo"]), top = Median(r["open at top"]), at = Median(r["open at position"]);
        std::printf("reopen %d steps down the history: open at the top %.1f ms, at the position %.1f ms, the walk "
                    "%.1f ms; %d undo steps %.1f ms (%.2fx); goal <= 1.0x\n",
                    kSteps, top * 1e3, at * 1e3, (at - top) * 1e3, kSteps, undo * 1e3, (at - top) / undo);
    }
    return 0;
}
