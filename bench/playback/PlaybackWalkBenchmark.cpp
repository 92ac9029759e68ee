// The long walks of playback over large documents, each against a plain open of the same document measured in
// the same run: a seek back to the start and Play Again after replaying 100,000 cells spread far apart, and
// "edit from here" (the edit export and the editing open of the target) after 10,000 background events.
// Goals: each within 5 s. Printed as ratios against the open, with the longest single call (the main thread
// is held for that long) and the machine's load.
#include "BenchDocuments.h"
#include "MachineLoad.h"
#include "RunTimes.h"

#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreRefresh(int, int) { return 0; }

const tavrin::bench::BenchFolder& Folder()
{
    static const tavrin::bench::BenchFolder folder("playback-walk-bench");
    return folder;
}

bool SetUpEngine()
{
    static const bool ok = tavrin::test::GLTestContext::shared().ok() &&
                           tavrin::test::GLTestContext::shared().makeCurrent() &&
                           XRD_Init((std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat").c_str()) != nullptr;
    return ok;
}

// The engine ready and the recording made, else the benchmark skips with the reason.
bool Ready(benchmark::State& state, const std::string& recording)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return false;
    }
    if (recording.empty()) {
        state.SkipWithError("the recording could not be made");
        return false;
    }
    return true;
}

// Times calls one by one: their sum and the longest of them.
struct Calls {
    double total = 0;
    double longest = 0;
    template <typename F>
    auto operator()(F&& call)
    {
        const auto start = Clock::now();
        auto result = call();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        total += s;
        longest = std::max(longest, s);
        return result;
    }
};

// An empty document of the engine's own making, for rows to be added to.
std::string EmptyDocument(const std::string& name)
{
    const std::string path = Folder().Document(name);
    TRContext* h = XRD_OpenDatabaseAndTable(path.c_str(), IgnoreRefresh, -512, -512, 1024, 1024);
    if (!h)
        return "";
    XRD_CloseDatabase(h);
    return path;
}

// The seconds of opening the document for editing, its first refresh and closing it.
double PlainOpen(const std::string& path)
{
    const auto start = Clock::now();
    TRContext* h = XRD_OpenDatabaseAndTable(path.c_str(), IgnoreRefresh, -1024, -1024, 2048, 2048);
    if (!h)
        return -1;
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    XRD_CloseDatabase(h);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kFarCells = 100000;
constexpr int kCellsPerStroke = 100;
constexpr int kCellSpacing = 5;
constexpr int kColumns = 400;

// Strokes of cells spread over a painting 2000 cells across, one bracket each without points (shown from the
// cells). The snapshots are short blobs, which stand for empty cells: the recording stays a few megabytes.
std::string FarCellsRecording()
{
    static const std::string path = [] {
        const std::string p = EmptyDocument("far-cells.trdb");
        if (p.empty())
            return p;
        tavrin::test::RawDb db(p);
        const std::string strokes = std::to_string(kFarCells / kCellsPerStroke);
        db.Exec("BEGIN");
        db.Exec("WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < " + strokes +
                "), base(b) AS (SELECT COALESCE(MAX(EventIndex), 0) FROM EventDataInfo) "
                "INSERT INTO EventDataInfo (EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, "
                "Para5, Para6, Para7, Para8, Para9, FileName, FileNameFrom) "
                "SELECT b + 2 * n + k, 0, 9 + k, n + 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, '', '' FROM s, base, "
                "(SELECT 1 AS k UNION ALL SELECT 2)");
        db.Exec("WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < " +
                std::to_string(kFarCells) + ") INSERT INTO StrokesDataInfo (StrokeID, posX, posY, layerID, getData) "
                "SELECT n / " + std::to_string(kCellsPerStroke) + " + 2, (n % " + std::to_string(kColumns) + ") * " +
                std::to_string(kCellSpacing) + " - 1000, (n / " + std::to_string(kColumns) + ") * " +
                std::to_string(kCellSpacing) + " - 600, 1, x'00' FROM c");
        db.Exec("COMMIT");
        return p;
    }();
    return path;
}

enum class Walk { SeekToStart, PlayAgain };

// Waits until the save thread has written rows snapshots into the target (the replay has queued them).
bool WaitForRows(const std::string& target, int rows)
{
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    while (Clock::now() < deadline) {
        if (tavrin::test::QueryFirstInt(target, "SELECT COUNT(*) FROM StrokesDataInfo") >= rows)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Replays the whole recording into a new target, then walks back to its start; the walk's seconds (the call and
// the refresh it starts) and its longest call.
bool WalkBack(const std::string& recording, Walk walk, bool saved, double& seconds, double& longest, double& toEnd)
{
    const std::string target = Folder().Document("far-target.trdb");
    TRContext* pb = XRD_PB_OpenDatabaseAndTable2(target.c_str(), recording.c_str(), IgnoreRefresh, -1024, -1024,
                                                 2048, 2048);
    if (!pb)
        return false;
    XRD_WaitRefreshed2(pb);
    const int last = XRD_PB_GetMaxEventIndex(pb);
    auto start = Clock::now();
    const bool reachedEnd = XRD_PB_PlayBackSeekTo(pb, last) == last;
    toEnd = std::chrono::duration<double>(Clock::now() - start).count();
    // As after a replay watched to its end: the target holds what it replayed.
    if (saved && !WaitForRows(target, kFarCells)) {
        XRD_PB_Close_Database(pb);
        return false;
    }
    Calls calls;
    calls([&] { return walk == Walk::SeekToStart ? XRD_PB_PlayBackSeekTo(pb, 0) : XRD_PB_PlayAgain(pb); });
    calls([&] { return XRD_WaitRefreshed2(pb); });
    // The first tick of the replay after the walk.
    const int next = calls([&] { return XRD_PB_PlayBackNextEvent(pb, 0); });
    seconds = calls.total;
    longest = calls.longest;
    XRD_PB_Close_Database(pb);
    return reachedEnd && next > 0;
}

struct Figures {
    std::vector<double> open, walk, longest, toEnd;
};

void Report(const char* what, const Figures& f, double goal)
{
    const double open = tavrin::bench::MedianOf(f.open), walk = tavrin::bench::MedianOf(f.walk);
    std::printf("ratio: %.2f  %s %.3f s / plain open %.3f s (medians of %zu; goal within %.0f s); longest call "
                "%.3f s; replay to the end before it %.2f s; load %s\n",
                walk / open, what, walk, open, f.walk.size(), goal, tavrin::bench::MedianOf(f.longest),
                tavrin::bench::MedianOf(f.toEnd), tavrin::bench::MachineLoad().c_str());
}

void RunWalk(benchmark::State& state, Walk walk, bool saved, const char* what)
{
    const std::string recording = SetUpEngine() ? FarCellsRecording() : "";
    if (!Ready(state, recording))
        return;
    Figures f;
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r) {
            double seconds = 0, longest = 0, toEnd = 0;
            f.open.push_back(PlainOpen(recording));
            if (f.open.back() < 0 || !WalkBack(recording, walk, saved, seconds, longest, toEnd)) {
                state.SkipWithError("the walk failed");
                return;
            }
            f.walk.push_back(seconds);
            f.longest.push_back(longest);
            f.toEnd.push_back(toEnd);
        }
    }
    state.counters["walk_s"] = tavrin::bench::MedianOf(f.walk);
    state.counters["ratio"] = tavrin::bench::MedianOf(f.walk) / tavrin::bench::MedianOf(f.open);
    Report(what, f, 5);
}

// Right after the replay (its cells still queued), and once the target holds them all.
void BM_SeekToStartOverFarCells(benchmark::State& state)
{
    const bool saved = state.range(0) != 0;
    RunWalk(state, Walk::SeekToStart, saved,
            saved ? "seek to 0 after 100,000 far-apart cells, all written"
                  : "seek to 0 right after replaying 100,000 far-apart cells");
}
BENCHMARK(BM_SeekToStartOverFarCells)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlayAgainOverFarCells(benchmark::State& state)
{
    const bool saved = state.range(0) != 0;
    RunWalk(state, Walk::PlayAgain, saved,
            saved ? "play again after 100,000 far-apart cells, all written"
                  : "play again right after replaying 100,000 far-apart cells");
}
BENCHMARK(BM_PlayAgainOverFarCells)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kBackgrounds = 10000;

// A recording that changes its background 10,000 times, both forms in turn.
std::string BackgroundsRecording()
{
    static const std::string path = [] {
        const std::string p = EmptyDocument("backgrounds.trdb");
        if (p.empty())
            return p;
        tavrin::test::RawDb db(p);
        db.Exec("BEGIN");
        db.Exec("WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < " +
                std::to_string(kBackgrounds) +
                "), base(b) AS (SELECT COALESCE(MAX(EventIndex), 0) FROM EventDataInfo) "
                "INSERT INTO EventDataInfo (EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, "
                "Para5, Para6, Para7, Para8, Para9, FileName, FileNameFrom) "
                "SELECT b + n + 1, 0, CASE n % 2 WHEN 0 THEN 6 ELSE 12 END, 1, 0, 1, n % 2, 0, 0, 0, 0, 0, 0, "
                "CASE n % 4 WHEN 0 THEN 'bg_canvas.png' WHEN 1 THEN 'bg_cream.png' WHEN 2 THEN 'bg_linen.png' "
                "ELSE 'bg_kraft.png' END, '' FROM s, base");
        db.Exec("COMMIT");
        return p;
    }();
    return path;
}

void BM_EditFromHereAfterBackgrounds(benchmark::State& state)
{
    const std::string recording = SetUpEngine() ? BackgroundsRecording() : "";
    if (!Ready(state, recording))
        return;
    Figures f;
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r) {
            f.open.push_back(PlainOpen(recording));
            const std::string target = Folder().Document("edit-target.trdb");
            TRContext* pb = XRD_PB_OpenDatabaseAndTable2(target.c_str(), recording.c_str(), IgnoreRefresh, -1024,
                                                         -1024, 2048, 2048);
            if (!pb || f.open.back() < 0) {
                state.SkipWithError("a document could not be opened");
                return;
            }
            XRD_WaitRefreshed2(pb);
            // The replay as the play view's timer runs it, a tick per event.
            Calls play;
            const auto start = Clock::now();
            while (play([&] { return XRD_PB_PlayBackNextEvent(pb, 1); }) != -1) {
            }
            f.toEnd.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            Calls edit;
            int x = 0, y = 0, w = 0, h = 0;
            char brush[512] = {};
            float settings[5] = {};
            edit([&] { return XRD_PB_EnterEdit(pb, target.c_str(), &x, &y, &w, &h, brush, settings); });
            edit([&] {
                XRD_PB_Close_Database(pb);
                return 0;
            });
            TRContext* editing = edit([&] {
                return XRD_OpenDatabaseAndTable(target.c_str(), IgnoreRefresh, x, y, w, h);
            });
            if (!editing) {
                state.SkipWithError("the target could not be opened for editing");
                return;
            }
            edit([&] {
                XRD_StartRefreshing(editing);
                return XRD_WaitRefreshed2(editing);
            });
            XRD_CloseDatabase(editing);
            f.walk.push_back(edit.total);
            f.longest.push_back(std::max(edit.longest, play.longest));
        }
    }
    state.counters["edit_s"] = tavrin::bench::MedianOf(f.walk);
    state.counters["ratio"] = tavrin::bench::MedianOf(f.walk) / tavrin::bench::MedianOf(f.open);
    Report("edit from here after 10,000 background events", f, 5);
}
BENCHMARK(BM_EditFromHereAfterBackgrounds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (getenv("TAVRIN_KEEP_FIXTURE") && SetUpEngine()) {
        std::system(("cp " + FarCellsRecording() + " /tmp/i52b/far.trdb").c_str());
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
