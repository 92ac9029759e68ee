// The document store's costs, each against a reference measured in the same run:
//  (a) save-thread throughput of 16 KiB snapshots, against a plain SQLite loop inserting the same blobs with
//      one prepared statement, committing every 512 rows as the save thread's batches do, with the store's
//      "PRAGMA synchronous = FULL" (goal: at least 0.8 of it); the same loop unsynced is reported beside it;
//  (b) the state of one cell at a stroke id in a document of 100,000 snapshots against one of 1,000
//      (goal: growing no faster than log n). Both documents hold 10 snapshots per cell position, so they
//      differ in painted area, as documents mostly do, and the cells are drawn from a view of 10x10 cells
//      as the display asks for them; the same over the whole large document is printed too, where most
//      reads miss SQLite's page cache;
//  (c) opening the 100,000-snapshot document and computing one layer's max-stroke map, against the same
//      query on a plain SQLite connection.
// The ratios are printed at the end.
#include "CDatabase.h"
#include "RunTimes.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

class BenchDir {
public:
    BenchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/tavrin-store-bench-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

BenchDir& Dir() {
    static BenchDir dir;
    return dir;
}

std::string FreshPath() {
    static int counter = 0;
    std::string path = Dir().File("doc" + std::to_string(++counter) + ".trdb");
    std::filesystem::remove(path);
    return path;
}

// ---- (a) save throughput ----

constexpr int kSnapshots = 2000;

const std::vector<std::vector<unsigned char>>& Blobs() {
    static std::vector<std::vector<unsigned char>> blobs = [] {
        std::vector<std::vector<unsigned char>> b(kSnapshots, std::vector<unsigned char>(CELL_BYTES));
        std::mt19937 rng(1);
        for (auto& cell : b)
            for (auto& byte : cell)
                byte = static_cast<unsigned char>(rng());
        return b;
    }();
    return blobs;
}

// A stroke of 20 cells after another, over a 10x10 patch around the origin.
void KeyOf(int i, int& stroke, int& x, int& y) {
    stroke = 1 + i / 20;
    x = i % 10 - 5;
    y = (i / 10) % 10 - 5;
}

void BM_SaveThread(benchmark::State& state) {
    const auto& blobs = Blobs();
    for (auto _ : state) {
        std::string path = FreshPath();
        {
            CDatabase store(path.c_str(), 8000);
            auto start = Clock::now();
            for (int i = 0; i < kSnapshots; ++i) {
                int s, x, y;
                KeyOf(i, s, x, y);
                store.SaveCellInfo(blobs[i].data(), x, y, s, 1);
            }
            store.WaitFinfishSaving();
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::filesystem::remove(path);
    }
    state.SetItemsProcessed(state.iterations() * kSnapshots);
}

constexpr int kRowsPerCommit = 512;

// range(0): 1 with the store's "PRAGMA synchronous = FULL", 0 unsynced.
void BM_PlainSQLiteLoop(benchmark::State& state) {
    const auto& blobs = Blobs();
    const bool synced = state.range(0) != 0;
    for (auto _ : state) {
        std::string path = FreshPath();
        { CDatabase schema(path.c_str(), 8000); } // the same file layout
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, synced ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA cache_size = 8000", nullptr, nullptr, nullptr);
        auto start = Clock::now();
        sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO StrokesDataInfo(StrokeID,posX,posY,layerID, getData) "
                           "VALUES(?,?,?,?,?);",
                           -1, &st, nullptr);
        for (int i = 0; i < kSnapshots; ++i) {
            int s, x, y;
            KeyOf(i, s, x, y);
            sqlite3_bind_int(st, 1, s);
            sqlite3_bind_int(st, 2, x);
            sqlite3_bind_int(st, 3, y);
            sqlite3_bind_int(st, 4, 1);
            sqlite3_bind_blob(st, 5, blobs[i].data(), static_cast<int>(CELL_BYTES), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
            if ((i + 1) % kRowsPerCommit == 0 && i + 1 < kSnapshots)
                sqlite3_exec(db, "COMMIT; BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        sqlite3_close(db);
        std::filesystem::remove(path);
    }
    state.SetItemsProcessed(state.iterations() * kSnapshots);
}

// ---- (b) and (c): documents of 1,000 and 100,000 snapshots ----

constexpr int kPasses = 10; // snapshots per cell position

// side x side positions, each painted kPasses times; pass k is stroke k + 1, on layer 1 except the left
// half of the last pass, which is layer 2's.
const std::string& Document(int side) {
    static std::map<int, std::string> docs;
    auto it = docs.find(side);
    if (it != docs.end())
        return it->second;
    std::string path = FreshPath();
    { CDatabase schema(path.c_str(), 8000); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO StrokesDataInfo(StrokeID,posX,posY,layerID,getData) VALUES(?,?,?,?,?)", -1,
                       &st, nullptr);
    std::vector<unsigned char> cell(CELL_BYTES, 0x80);
    auto put = [&](int s, int x, int y, int layer) {
        cell[0] = static_cast<unsigned char>(s);
        sqlite3_bind_int(st, 1, s);
        sqlite3_bind_int(st, 2, x);
        sqlite3_bind_int(st, 3, y);
        sqlite3_bind_int(st, 4, layer);
        sqlite3_bind_blob(st, 5, cell.data(), static_cast<int>(CELL_BYTES), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    for (int pass = 0; pass < kPasses; ++pass)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                put(pass + 1, x - side / 2, y - side / 2, pass == kPasses - 1 && x < side / 2 ? 2 : 1);
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return docs[side] = path;
}

// range(0): the document's side in cells; range(1): the side of the window the cells are drawn from.
void BM_CellStateAtStroke(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0)), window = static_cast<int>(state.range(1));
    CDatabase store(Document(side).c_str(), 8000);
    std::vector<unsigned char> dst(CELL_BYTES);
    std::mt19937 rng(5);
    int found = 0;
    for (auto _ : state) {
        int x = static_cast<int>(rng() % window) - window / 2, y = static_cast<int>(rng() % window) - window / 2;
        int s = 1 + static_cast<int>(rng() % kPasses), out = -1;
        found += store.GetCellInfo(dst.data(), x, y, s, 1, &out) == 0;
        benchmark::DoNotOptimize(out);
    }
    if (found != state.iterations())
        state.SkipWithError("a cell was not found");
    state.counters["snapshots"] = side * side * kPasses;
}

void BM_OpenAndMaxStrokeMap(benchmark::State& state) {
    const std::string& path = Document(100);
    std::size_t cells = 0;
    for (auto _ : state) {
        CDatabase store(path.c_str(), 8000);
        MAX_STROKE_MAP map;
        store.GetMaxStrokesInfo(kPasses, map, 1); // the layer's stroke id comes from the canvas
        cells = map.size();
    }
    state.counters["cells"] = static_cast<double>(cells);
}

void BM_PlainOpenAndQuery(benchmark::State& state) {
    const std::string& path = Document(100);
    std::size_t cells = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA cache_size = 8000", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT MAX(StrokeID), posX,  posY FROM StrokesDataInfo WHERE StrokeID <= 10  AND "
                               "layerID = 1 group by posX, posY",
                           -1, &st, nullptr);
        MAX_STROKE_MAP map;
        while (sqlite3_step(st) == SQLITE_ROW)
            map[STROKE_POSXY{sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)}] = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        cells = map.size();
    }
    state.counters["cells"] = static_cast<double>(cells);
}

BENCHMARK(BM_SaveThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PlainSQLiteLoop)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_CellStateAtStroke)->Args({10, 10})->Args({100, 10})->Args({100, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAndMaxStrokeMap)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PlainOpenAndQuery)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    CDatabase::ConfigureSQLiteOnce();
    benchmark::Initialize(&argc, argv);
    tavrin::bench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double save = reporter.Seconds("BM_SaveThread/");
    const double plain = reporter.Seconds("BM_PlainSQLiteLoop/1/");
    const double unsynced = reporter.Seconds("BM_PlainSQLiteLoop/0/");
    const double small = reporter.Seconds("BM_CellStateAtStroke/10/10");
    const double large = reporter.Seconds("BM_CellStateAtStroke/100/10");
    const double scattered = reporter.Seconds("BM_CellStateAtStroke/100/100");
    const double open = reporter.Seconds("BM_OpenAndMaxStrokeMap");
    const double plainOpen = reporter.Seconds("BM_PlainOpenAndQuery");
    std::printf("ratio: save-thread throughput / plain SQLite loop, both synced = %.2f (goal >= 0.80)\n", plain / save);
    std::printf("ratio: save-thread throughput (synced) / plain SQLite loop unsynced = %.2f\n", unsynced / save);
    std::printf("rows/s: save thread %.0f, plain synced %.0f, plain unsynced %.0f\n", kSnapshots / save,
                kSnapshots / plain, kSnapshots / unsynced);
    std::printf("ratio: cell state at 100,000 / at 1,000 snapshots = %.2f (log n bound %.2f)\n", large / small,
                std::log(100000.0) / std::log(1000.0));
    std::printf("ratio: the same over the whole 100,000-snapshot document, beyond SQLite's page cache = %.2f\n",
                scattered / small);
    std::printf("ratio: open + max-stroke map / plain SQLite open + query = %.2f\n", open / plainOpen);
    benchmark::Shutdown();
    return 0;
}
