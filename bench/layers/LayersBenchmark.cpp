// The layers' costs, each against a reference measured in the same run:
//  (a) opening a document of 10, 100 and 1,000 paint layers and showing its first full frame (the refresh
//      run to its end, as the view does after an open); the goal is at most 2 s for 1,000 layers and a time
//      per layer that stays flat (printed as the ratio of each count's time per layer to the 10-layer one);
//  (b) XRD_Layer_Add_ImageData of a 2048 x 2048 picture and XRD_Layer_CopyToImageBuf of it, against a plain
//      copy of the same bytes into 64 x 64 cells: the goal is at most 3x each (the snapshots' writing, which
//      the save thread does, is waited for outside the timing). The process's first import is printed
//      apart: it faults in the memory that later imports find kept.
#include "BenchDocuments.h"
#include "BenchEngine.h"
#include "MachineLoad.h"
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "PlatformHelpers.h"
#include "TRContextCell.h"

#include <GLTestContext.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <canvora/canvora.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using tavrin::bench::IgnoreRefresh;
using tavrin::bench::SetUpEngine;

namespace {

constexpr int kCanvas = 2048;
constexpr int kPicture = 2048;

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> values;
    return values;
}

std::string TempDocument(const std::string& name)
{
    static const tavrin::bench::BenchFolder folder("layers-bench");
    return folder.Document(name);
}

// A document of count paint layers, the top one active, each with four cells of its own in view.
std::string LayeredDocument(int count)
{
    const std::string path = TempDocument("layers" + std::to_string(count) + ".trdb");
    { CDatabase made(path.c_str(), 100); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<unsigned char> cell(CELL_BYTES, 0);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO StrokesDataInfo VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr);
    int stroke = 0;
    for (int id = 1; id <= count; ++id) {
        const std::string row = "INSERT INTO Layer VALUES(" + std::to_string(id) + ", 0, " + std::to_string(id) +
                                ".0, 1, 0, 0, 255, 0, " + (id == count ? "1" : "0") + ", 0, 0, 0, 0, 0)";
        sqlite3_exec(db, row.c_str(), nullptr, nullptr, nullptr);
        for (int c = 0; c < 4; ++c) {
            std::fill(cell.begin(), cell.end(), static_cast<unsigned char>(id + c));
            sqlite3_bind_int(insert, 1, ++stroke);
            sqlite3_bind_int(insert, 2, (id % 16) - 8 + c % 2);
            sqlite3_bind_int(insert, 3, (id / 16) % 16 - 8 + c / 2);
            sqlite3_bind_int(insert, 4, id);
            sqlite3_bind_blob(insert, 5, cell.data(), int(cell.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

void BM_OpenToFirstFrame(benchmark::State& state)
{
    if (!SetUpEngine(TAVRIN_BUNDLE_RESOURCES)) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    const int count = int(state.range(0));
    const std::string path = LayeredDocument(count);
    // The first canvas of the process also builds the shared GL programs and brush state; one untimed open
    // keeps that out of the 10-layer figure that the others are compared with.
    static const bool warmed = [&] {
        XR_RECT view{-kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas};
        CPaintCanvas warm(path.c_str(), view, IgnoreRefresh, kCanvas, kCanvas);
        warm.StartRefreshing(false);
        warm.WaitRefreshedOnly();
        return true;
    }();
    (void)warmed;
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        XR_RECT view{-kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas};
        auto canvas = std::make_unique<CPaintCanvas>(path.c_str(), view, IgnoreRefresh, kCanvas, kCanvas);
        const double made = std::chrono::duration<double>(Clock::now() - start).count();
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
        Seconds()["made " + std::to_string(count)] = made;
        state.PauseTiming();
        canvas.reset();
        state.ResumeTiming();
    }
    Seconds()["open " + std::to_string(count)] = total / runs;
}
BENCHMARK(BM_OpenToFirstFrame)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The calling thread's page faults so far: an import into fresh memory faults in every page it writes.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

std::vector<unsigned char>& PictureBytes()
{
    static std::vector<unsigned char> rgba = [] {
        std::vector<unsigned char> bytes(size_t(kPicture) * kPicture * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
        for (size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = 255;
        return bytes;
    }();
    return rgba;
}

// The reference: the same bytes into 64 x 64 cells, rows flipped as the cells keep them.
void BM_PlainCellCopy(benchmark::State& state)
{
    const auto& rgba = PictureBytes();
    const int cells = kPicture / CELL_SIDE;
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    for (int i = 0; i < cells * cells; ++i)
        buffers.emplace_back(new unsigned char[CELL_BYTES]);
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int cy = 0; cy < cells; ++cy)
            for (int cx = 0; cx < cells; ++cx) {
                unsigned char* cell = buffers[size_t(cy) * cells + cx].get();
                for (int r = 0; r < CELL_SIDE; ++r) {
                    const size_t src = (size_t(kPicture - 1 - (cy * CELL_SIDE + r)) * kPicture + size_t(cx) * CELL_SIDE) * 4;
                    std::memcpy(cell + size_t(r) * CELL_SIDE * 4, &rgba[src], CELL_SIDE * 4);
                }
            }
        benchmark::DoNotOptimize(buffers.front().get());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        // The first copy touches fresh memory, as the process's first import does: each is set beside its like.
        (runs == 0 ? Seconds()["first plain"] : Seconds()["later plain"]) += seconds;
        ++runs;
    }
    Seconds()["plain"] = total / runs;
    if (runs > 1)
        Seconds()["later plain"] /= runs - 1;
}
// As many rounds as the import's, so the one round that faults its memory in weighs the same in both averages.
constexpr int kCopyRounds = 5;
BENCHMARK(BM_PlainCellCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kCopyRounds);

void BM_ImportAndCopyOut(benchmark::State& state)
{
    if (!SetUpEngine(TAVRIN_BUNDLE_RESOURCES)) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    auto& rgba = PictureBytes();
    std::vector<unsigned char> out(rgba.size());
    double importTotal = 0.0, copyTotal = 0.0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = TempDocument("import.trdb");
        TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                                 kCanvas, kCanvas, kCanvas);
        XRD_WaitRefreshed2(h);
        state.ResumeTiming();
        const long faultsBefore = MinorFaults();
        auto start = Clock::now();
        XRD_Layer_Add_ImageData(h, 1, rgba.data(), kPicture, kPicture, -kPicture / 2, -kPicture / 2);
        const double import = std::chrono::duration<double>(Clock::now() - start).count();
        const long faults = MinorFaults() - faultsBefore;
        state.PauseTiming();
        // The queued snapshots' writing is the save thread's, off the main thread.
        CanvasFromHandle(h)->GetDatabase()->WaitFinfishSaving();
        state.ResumeTiming();
        int w = kPicture, hh = kPicture;
        start = Clock::now();
        XRD_Layer_CopyToImageBuf(h, CanvasFromHandle(h)->Layer_GetActive(), out.data(), &w, &hh);
        const double copy = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(import + copy);
        importTotal += import;
        (runs == 0 ? Seconds()["first import"] : Seconds()["later imports"]) += import;
        (runs == 0 ? Seconds()["first import faults"] : Seconds()["later imports faults"]) += double(faults);
        copyTotal += copy;
        ++runs;
        state.PauseTiming();
        if (out != rgba)
            state.SkipWithError("the copy-out differs from the picture");
        XRD_CloseDatabase(h);
        state.ResumeTiming();
    }
    Seconds()["import"] = importTotal / runs;
    if (runs > 1) {
        Seconds()["later imports"] /= runs - 1;
        Seconds()["later imports faults"] /= runs - 1;
    }
    Seconds()["copy-out"] = copyTotal / runs;
}
BENCHMARK(BM_ImportAndCopyOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kCopyRounds);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = Seconds();
    if (s.count("open 10") && s.count("open 1000")) {
        const double per10 = s["open 10"] / 10.0;
        for (int count : {10, 100, 1000}) {
            const std::string key = "open " + std::to_string(count);
            if (s.count(key))
                std::printf("open to first frame, %4d layers: %.3f s, per layer %.2f ms, ratio per layer to 10 layers "
                            "%.2f (goal: 1000 layers <= 2 s, ratio near 1)\n",
                            count, s[key], s[key] / count * 1000.0, s[key] / count / per10);
        }
        for (int count : {10, 100, 1000})
            std::printf("  of which opening the document, %4d layers: %.3f s\n", count, s["made " + std::to_string(count)]);
    }
    if (s.count("plain") && s.count("import"))
        std::printf("2048x2048: plain cell copy %.1f ms; import %.1f ms (%.2fx), copy-out %.1f ms (%.2fx); goal <= 3x; "
                    "load %s\n",
                    s["plain"] * 1e3, s["import"] * 1e3, s["import"] / s["plain"], s["copy-out"] * 1e3,
                    s["copy-out"] / s["plain"], tavrin::bench::MachineLoad().c_str());
    if (s.count("first import") && s.count("later imports"))
        std::printf("  of which the process's first import %.1f ms (%.0f page faults; %.2fx the first copy), each later "
                    "one %.1f ms (%.0f; %.2fx a later copy)\n",
                    s["first import"] * 1e3, s["first import faults"], s["first import"] / s["first plain"],
                    s["later imports"] * 1e3, s["later imports faults"], s["later imports"] / s["later plain"]);
    return 0;
}
