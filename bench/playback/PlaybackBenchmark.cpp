// Playback's speed against painting, measured in the same run through canvora.h: a recording of 100 strokes
// of 100 points at radius 30 is painted through XRD_StrokeTo (the reference), then replayed into new
// documents with live replay off (strokes shown from their recorded cells) and on (every point painted
// again). Goals: non-live replay at least 5 times faster than painting, live replay at most 1.2 times the
// painting time. Printed as events per second and as ratios: the medians of several rounds of all three, so
// one round that another program slows down does not decide.
#include "BenchDocuments.h"

#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdint>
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

// ---- Seeks through documents written row by row ----

// An empty document of the engine's own making, for rows to be added to.
std::string EmptyDocument(const std::string& name)
{
    const std::string path = TempDocument(name);
    TRContext* h = XRD_OpenDatabaseAndTable(path.c_str(), IgnoreRefresh, -512, -512, 1024, 1024);
    if (!h)
        return "";
    XRD_CloseDatabase(h);
    return path;
}

// Appends events after the document's own: class, stroke, Para1, Para2, Para3 and FileName per row.
struct EventRow {
    int eventClass;
    int stroke;
    float para1;
    float para2;
    float para3;
    std::string file;
};
bool AppendEvents(const std::string& path, const std::vector<EventRow>& rows)
{
    tavrin::test::RawDb db(path);
    int index = std::stoi(db.TextRows("SELECT COALESCE(MAX(EventIndex), 0) FROM EventDataInfo").front());
    db.Exec("BEGIN");
    for (const EventRow& r : rows)
        db.Exec("INSERT INTO EventDataInfo (EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, "
                "Para5, Para6, Para7, Para8, Para9, FileName, FileNameFrom) VALUES (" +
                std::to_string(++index) + ", 0, " + std::to_string(r.eventClass) + ", " + std::to_string(r.stroke) +
                ", " + std::to_string(r.para1) + ", " + std::to_string(r.para2) + ", " + std::to_string(r.para3) +
                ", 0, 0, 0, 0, 0, 0, '" + r.file + "', '')");
    db.Exec("COMMIT");
    return true;
}

// The seconds of one seek to index (or to the end for a negative index) on a new playback of the recording.
double SeekSeconds(const std::string& recording, int index, int& reached)
{
    TRContext* pb = XRD_PB_OpenDatabaseAndTable(TempDocument("seek-target.trdb").c_str(), recording.c_str(),
                                                IgnoreRefresh);
    if (!pb)
        return -1.0;
    XRD_WaitRefreshed2(pb);
    const int to = index < 0 ? XRD_PB_GetMaxEventIndex(pb) : index;
    const auto start = Clock::now();
    reached = XRD_PB_PlayBackSeekTo(pb, to);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    XRD_PB_Close_Database(pb);
    return reached == to ? seconds : -1.0;
}

constexpr int kBackgroundEvents = 10000;
const char* const kPapers[] = {"bg_canvas.png", "bg_cream.png", "bg_linen.png", "bg_kraft.png"};

// A seek to the end of a document that changed its background 10,000 times against the same seek of one
// that set it once: goal at most 2x.
void BM_SeekPastManyBackgrounds(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    const std::string once = EmptyDocument("one-background.trdb");
    const std::string often = EmptyDocument("many-backgrounds.trdb");
    std::vector<EventRow> rows;
    for (int i = 0; i < kBackgroundEvents; ++i)
        rows.push_back(EventRow{12, 1, 0, 1, float(i % 2), kPapers[i % 4]});
    const EventRow last = rows.back();
    if (once.empty() || often.empty() || !AppendEvents(often, rows) || !AppendEvents(once, {last})) {
        state.SkipWithError("the documents could not be made");
        return;
    }
    std::vector<double> one, many;
    for (auto _ : state) {
        for (int r = 0; r < 9; ++r) {
            int reached = 0;
            one.push_back(SeekSeconds(once, -1, reached));
            many.push_back(SeekSeconds(often, -1, reached));
            if (one.back() < 0 || many.back() < 0) {
                state.SkipWithError("a seek failed");
                return;
            }
        }
    }
    // A seek of a few milliseconds is easily stretched by the other programs: the best of several runs each.
    const double bestOne = *std::min_element(one.begin(), one.end());
    const double bestMany = *std::min_element(many.begin(), many.end());
    const double ratio = bestMany / bestOne;
    state.counters["one_ms"] = bestOne * 1e3;
    state.counters["many_ms"] = bestMany * 1e3;
    state.counters["ratio"] = ratio;
    std::printf("ratio: %.2f  seek to the end past %d background events %.1f ms / past one %.1f ms, best of %zu "
                "(medians %.1f / %.1f ms; goal <= 2)\n",
                ratio, kBackgroundEvents, bestMany * 1e3, bestOne * 1e3, one.size(), Median(many) * 1e3,
                Median(one) * 1e3);
}
BENCHMARK(BM_SeekPastManyBackgrounds)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kSnapshotStrokes = 10000;
constexpr int kCellsPerStroke = 10;
constexpr int kPointsPerStroke = 3;

// A seek to 5 % of a document of 100,000 cell snapshots: 10,000 strokes of 10 cells each, spread over a
// painting 64 cells across, each bracket with its points. Goal: within one second.
void BM_SeekIntoManySnapshots(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    static const std::string recording = [] {
        const std::string path = EmptyDocument("snapshots.trdb");
        if (path.empty())
            return path;
        std::vector<EventRow> rows;
        for (int s = 0; s < kSnapshotStrokes; ++s) {
            const int stroke = s + 2;
            rows.push_back(EventRow{10, stroke, 1, 0, 0, ""});
            for (int p = 0; p < kPointsPerStroke; ++p)
                rows.push_back(EventRow{5, stroke, 0, 255, float(p * 10), ""});
            rows.push_back(EventRow{11, stroke, 1, 0, 0, ""});
        }
        AppendEvents(path, rows);
        tavrin::test::RawDb db(path);
        db.Exec("BEGIN");
        std::vector<unsigned char> cell(16384);
        for (int s = 0; s < kSnapshotStrokes; ++s) {
            // A short run of cells somewhere in the painting, in a colour of its own.
            const int x0 = (s * 37) % 64 - 32, y0 = (s * 53) % 64 - 32;
            for (size_t i = 0; i < cell.size(); i += 4) {
                cell[i] = uint8_t(s * 7);
                cell[i + 1] = uint8_t(s * 13);
                cell[i + 2] = uint8_t(i / 256);
                cell[i + 3] = 255;
            }
            for (int c = 0; c < kCellsPerStroke; ++c)
                db.InsertCell(s + 2, x0 + c, y0 + c / 4, 1, cell);
        }
        db.Exec("COMMIT");
        return path;
    }();
    if (recording.empty()) {
        state.SkipWithError("the document could not be made");
        return;
    }
    const int events = kSnapshotStrokes * (kPointsPerStroke + 2);
    std::vector<double> times;
    for (auto _ : state) {
        for (int r = 0; r < 3; ++r) {
            int reached = 0;
            times.push_back(SeekSeconds(recording, events / 20, reached));
            if (times.back() < 0) {
                state.SkipWithError("the seek failed");
                return;
            }
        }
    }
    state.counters["seek_ms"] = Median(times) * 1e3;
    std::printf("seek to 5 %% of %d snapshots: %.0f ms (median of %zu; goal <= 1000 ms)\n",
                kSnapshotStrokes * kCellsPerStroke, Median(times) * 1e3, times.size());
}
BENCHMARK(BM_SeekIntoManySnapshots)->Iterations(1)->Unit(benchmark::kMillisecond);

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
