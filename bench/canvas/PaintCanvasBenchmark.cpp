// The canvas's costs, each against a reference measured in the same run:
//  (a) one stroke point (XRD_StrokeTo's work) at radius 10, 50 and 200, median and 99th percentile, against
//      the brush engine painting the same points into a bare cell cache: the ratio is the canvas's overhead
//      per point (drawing the touched cells, queueing their snapshots and the event). Both paths must paint
//      the same dabs: the cells each point changed and the finished pictures are compared;
//  (b) undo and redo of one stroke in documents of 10, 1,000 and 10,000 strokes, against the 10-stroke
//      document: the goal is a ratio near 1 (flat in the length of the history);
//  (c) frames per second of Display2 with 10 layers, against one full-size texture draw into the same view;
//  (d) the display frame that brings in the cells of the points painted since the last frame, at 200 points
//      per second and 60 frames per second at radius 50, against an idle frame (nothing painted);
//  (e) undo and redo of one stroke at radius 50, each with the refresh step that brings its cells in, against
//      painting that stroke and the step that brings its cells in, in documents of 10 and 100 painted strokes
//      (the drawing of the view, the same for both, is measured by (d));
//  (f) undo and redo of filter-chain events (a filter added, then removed, many times over), the call alone
//      and with the refresh it starts, each step after the last one's refresh or back to back as a held key
//      sends them, against the undo of a painted stroke in the same document; the longest call of each walk
//      is the longest the main thread stood still.
#include "BenchDocuments.h"
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CPaintLayer.h"
#include "CPaintCanvas.h"
#include "CTRContextInfo.h"
#include "PlatformHelpers.h"
#include "XRBrushLayer.h"

#include <GLTestContext.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCanvas = 2048;
constexpr unsigned kRed = 0x0000FFu;

std::map<std::string, double>& Ratios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}

bool SetUpEngine()
{
    static bool ok = [] {
        if (!tavrin::test::GLTestContext::shared().ok() || !tavrin::test::GLTestContext::shared().makeCurrent())
            return false;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        return XR_Init((std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat").c_str()) != nullptr;
    }();
    return ok;
}

std::string TempDocument(const std::string& name)
{
    static const tavrin::bench::BenchFolder folder("canvas-bench");
    return folder.Document(name);
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// A zigzag over the middle of the canvas, 4 pixels between points, strokes of 100 points.
std::vector<std::pair<int, int>> StrokePath()
{
    std::vector<std::pair<int, int>> points;
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 100; ++i)
            points.emplace_back(-600 + 4 * (row % 2 == 0 ? i : 99 - i) * 3, -600 + 150 * row);
    return points;
}

void SetRadius(void* brush, int radius) { XR_SetBrushParam(nullptr, brush, 3, std::log(float(radius))); }

// One run of the stroke path: each point's time, the cells it changed, and a digest of the finished picture.
struct PointRun {
    std::vector<double> micros;
    std::vector<int> cells;
    std::string picture;
};

// Every cell of the cache's picture with its position, FNV-1a: two paths that painted the same dabs agree.
std::string PictureDigest(CCellBufferCache& cache)
{
    MAX_STROKE_MAP cells;
    cache.GetMaxStrokesInfo(cells);
    std::vector<unsigned char> buffer(CELL_BYTES);
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    for (const auto& entry : cells) {
        if (cache.GetCellBuffer(entry.first.posX, entry.first.posY, -1, buffer.data()) != 0)
            continue;
        mix(reinterpret_cast<const unsigned char*>(&entry.first), sizeof entry.first);
        mix(buffer.data(), buffer.size());
    }
    return std::to_string(cells.size()) + " cells, " + std::to_string(hash);
}

// (a) The brush engine alone: the same brush and points into a cell cache over an empty document, with the
// cache moved to each stroke's id as the paint layer does, so the tile requests are the same too.
PointRun EngineOnlyPoints(int radius)
{
    CDatabase store(TempDocument("engine.trdb").c_str(), 8000);
    CCellBufferCache cache(&store, 1, 1, 256, 0, 0);
    void* canvas = XR_CreateCanvas();
    XR_SetContext(canvas, &cache);
    void* brush = XR_CreateBrushFromPackage(nullptr, "brush_1.bru");
    SetRadius(brush, radius);
    PointRun run;
    const auto path = StrokePath();
    for (size_t i = 0; i < path.size(); ++i) {
        if (i % 100 == 0) {
            cache.SetCacheForPainting(int(1 + i / 100));
            XR_BeginOneStroke(canvas);
        }
        const auto start = Clock::now();
        XR_StrokeTo(canvas, brush, kRed, path[i].first, path[i].second, 0.8f, i % 100 == 0 ? 5.1f : 0.016f);
        const int cells = XR_GetDirtyCellCount(canvas);
        // What the canvas does with the dirty cells is its overhead; the engine's own bookkeeping is not.
        XR_ClearDirty(canvas);
        run.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        run.cells.push_back(cells);
        if (i % 100 == 99)
            XR_EndOneStroke(canvas);
    }
    XR_DestroyBursh(nullptr, brush);
    XR_DestroyCanvas(canvas);
    run.picture = PictureDigest(cache);
    return run;
}

// The canvas path; glFinish is timed too, so the drawing a point causes is billed to that point.
PointRun CanvasPoints(int radius)
{
    XR_RECT view{-1024, -1024, 2048, 2048};
    CPaintCanvas canvas(TempDocument("points.trdb").c_str(), view, nullptr, kCanvas, kCanvas);
    canvas.WaitRefreshedOnly();
    void* brush = canvas.CreateBrushFromPackage("brush_1.bru");
    canvas.SetBrushParam(brush, 3, std::log(float(radius)));
    // The clears of the canvas's targets are the open's work, not the first point's.
    glFinish();
    PointRun run;
    const auto path = StrokePath();
    for (size_t i = 0; i < path.size(); ++i) {
        if (i % 100 == 0) {
            canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
            canvas.BeginOneStroke();
        }
        STROKE_POS_MAP touched;
        const auto start = Clock::now();
        canvas.StrokeTo(brush, kRed, path[i].first, path[i].second, 0.8f, i % 100 == 0 ? 5.1f : 0.016f, touched);
        glFinish();
        run.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        run.cells.push_back(int(touched.size()));
        if (i % 100 == 99)
            canvas.EndOneStroke();
    }
    canvas.DestroyBursh(brush);
    auto* layer = dynamic_cast<CPaintLayer*>(canvas.GetRealActiveLayer());
    run.picture = layer ? PictureDigest(*layer->GetCellBufferCache()) : "no paint layer";
    return run;
}

std::vector<double> Pick(const std::vector<double>& values, const std::vector<size_t>& indexes)
{
    std::vector<double> out;
    for (size_t i : indexes)
        out.push_back(values[i]);
    return out;
}

double Sum(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum;
}

// With wide dabs most points of the path paint nothing (the brush places dabs by distance in radii), so the
// medians over all points compare two empty calls. The ratio is taken over the points that painted, which
// are the same points in both paths (checked), and over the whole path's time.
void BM_StrokePoint(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    const int radius = int(state.range(0));
    PointRun engine, canvas;
    for (auto _ : state) {
        engine = EngineOnlyPoints(radius);
        canvas = CanvasPoints(radius);
    }
    if (engine.cells != canvas.cells || engine.picture != canvas.picture) {
        std::printf("r=%d: reference %s, canvas %s\n", radius, engine.picture.c_str(), canvas.picture.c_str());
        state.SkipWithError("the canvas and the reference painted different dabs");
        return;
    }
    std::vector<size_t> painting;
    std::vector<double> cellsPerPoint;
    for (size_t i = 0; i < canvas.cells.size(); ++i) {
        if (canvas.cells[i] > 0) {
            painting.push_back(i);
            cellsPerPoint.push_back(canvas.cells[i]);
        }
    }
    const std::vector<double> canvasDabs = Pick(canvas.micros, painting), engineDabs = Pick(engine.micros, painting);
    const double median = Percentile(canvasDabs, 0.5), engineMedian = Percentile(engineDabs, 0.5);
    const double ratio = engineMedian > 0 ? median / engineMedian : 0.0;
    const double total = Sum(engine.micros), totalRatio = total > 0 ? Sum(canvas.micros) / total : 0.0;
    state.counters["points"] = double(canvas.micros.size());
    state.counters["painting_points"] = double(painting.size());
    state.counters["cells_per_painting_point"] = Percentile(cellsPerPoint, 0.5);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = Percentile(canvasDabs, 0.99);
    state.counters["engine_median_us"] = engineMedian;
    state.counters["engine_p99_us"] = Percentile(engineDabs, 0.99);
    state.counters["all_points_median_us"] = Percentile(canvas.micros, 0.5);
    state.counters["all_points_p99_us"] = Percentile(canvas.micros, 0.99);
    state.counters["ratio"] = ratio;
    state.counters["total_ratio"] = totalRatio;
    const std::string r = "stroke point r=" + std::to_string(radius);
    Ratios()[r + " (canvas / brush engine, median of the points that paint)"] = ratio;
    Ratios()[r + " (canvas / brush engine, whole path)"] = totalRatio;
}
BENCHMARK(BM_StrokePoint)->Arg(10)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// (b) A document of n strokes written straight into the file: each stroke has its three events and one
// snapshot, on eight cells in turn, so the picture stays small while the history grows.
void WriteHistory(const std::string& path, int strokes)
{
    { CDatabase create(path.c_str(), 8000); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "INSERT INTO Layer VALUES(1, 0, 1.0, 1, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0);"
                 "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, Para2, Para3, "
                 "Para4, Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(1, 0, 30, 0, '', 1, 0, 0, 0, 0, 0, "
                 "0, 0, 0, '');"
                 "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, Para2, Para3, "
                 "Para4, Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(2, 0, 3, 1, 'brush_1.bru', 0, 0, 0, "
                 "0, 0, 0, 0, 0, 0, '');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* event = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID, FileName, Para1, Para2, "
                       "Para3, Para4, Para5, Para6, Para7, Para8, Para9, FileNameFrom) VALUES(?, 0, ?, ?, '', 1, 255, "
                       "0, 0, 0.5, 0, 0, 0, 0, '')",
                       -1, &event, nullptr);
    sqlite3_stmt* cell = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO StrokesDataInfo VALUES(?, ?, 0, 1, ?)", -1, &cell, nullptr);
    std::vector<unsigned char> data(CELL_BYTES);
    int index = 3;
    for (int s = 1; s <= strokes; ++s) {
        for (int eventClass : {10, 5, 11}) {
            sqlite3_bind_int(event, 1, index++);
            sqlite3_bind_int(event, 2, eventClass);
            sqlite3_bind_int(event, 3, s);
            sqlite3_step(event);
            sqlite3_reset(event);
        }
        std::fill(data.begin(), data.end(), static_cast<unsigned char>(s & 0xFF));
        sqlite3_bind_int(cell, 1, s);
        sqlite3_bind_int(cell, 2, s % 8);
        sqlite3_bind_blob(cell, 3, data.data(), int(data.size()), SQLITE_STATIC);
        sqlite3_step(cell);
        sqlite3_reset(cell);
    }
    sqlite3_finalize(event);
    sqlite3_finalize(cell);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double UndoRedoMicros(int strokes)
{
    const std::string path = TempDocument("history" + std::to_string(strokes) + ".trdb");
    WriteHistory(path, strokes);
    XR_RECT view{-1024, -1024, 2048, 2048};
    CPaintCanvas canvas(path.c_str(), view, nullptr, kCanvas, kCanvas);
    canvas.StartRefreshing(false);
    canvas.WaitRefreshedOnly();
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        const auto start = Clock::now();
        canvas.UndoStroke();
        canvas.WaitRefreshedOnly();
        canvas.RedoStroke();
        canvas.WaitRefreshedOnly();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return Percentile(times, 0.5);
}

void BM_UndoRedo(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    const int strokes = int(state.range(0));
    double reference = 0.0, measured = 0.0;
    for (auto _ : state) {
        reference = UndoRedoMicros(10);
        measured = UndoRedoMicros(strokes);
    }
    state.counters["median_us"] = measured;
    state.counters["reference_10_strokes_us"] = reference;
    state.counters["ratio"] = reference > 0 ? measured / reference : 0.0;
    Ratios()["undo+redo with " + std::to_string(strokes) + " strokes (against 10 strokes)"] =
        reference > 0 ? measured / reference : 0.0;
}
BENCHMARK(BM_UndoRedo)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The registry objects the view hands over before its frames: the projection and the view window's size.
void HandOverView(CPaintCanvas& canvas)
{
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(&canvas);
    const float ortho[16] = {2.0f / kCanvas, 0, 0, 0, 0, 2.0f / kCanvas, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    float* matrix = new float[16];
    std::copy(ortho, ortho + 16, matrix);
    CTRContextInfo::GetCTRContextInfo()->Save(
        OBJECT_INFO_SAVE{OBJECT_MVP_MATRIX, nullptr, matrix, [](void* p) { delete[] static_cast<float*>(p); }});
    CTRContextInfo::GetCTRContextInfo()->Save(OBJECT_INFO_SAVE{OBJECT_SCREENVIEW_SIZE, nullptr,
                                                               new int[2]{kCanvas, kCanvas},
                                                               [](void* p) { delete[] static_cast<int*>(p); }});
}

// One frame as the view draws it, finished, in microseconds.
double FrameMicros(CPaintCanvas& canvas, const tavrin::test::OffscreenTarget& target)
{
    const trpoint origin{0, 0}, corner{float(kCanvas), float(kCanvas)};
    const auto start = Clock::now();
    canvas.ContinueRefresh();
    target.bind();
    glViewport(0, 0, kCanvas, kCanvas);
    glClear(GL_COLOR_BUFFER_BIT);
    canvas.Display2(origin, corner, origin, corner);
    glFinish();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// (d) Frames while painting at 200 points per second, against idle frames of the same canvas.
void BM_PaintingFrame(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    XR_RECT view{-1024, -1024, 2048, 2048};
    CPaintCanvas canvas(TempDocument("frames.trdb").c_str(), view, nullptr, kCanvas, kCanvas);
    canvas.WaitRefreshedOnly();
    void* brush = canvas.CreateBrushFromPackage("brush_1.bru");
    canvas.SetBrushParam(brush, 3, std::log(50.0f));
    tavrin::test::OffscreenTarget target(kCanvas, kCanvas);
    HandOverView(canvas);
    const auto path = StrokePath();
    std::vector<double> idle, painting;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i)
            idle.push_back(FrameMicros(canvas, target));
        size_t next = 0;
        for (int frame = 0; next < path.size(); ++frame) {
            // 200 points a second at 60 frames a second: 3 or 4 points before each frame.
            const size_t until = std::min(path.size(), size_t((frame + 1) * 200 / 60));
            for (; next < until; ++next) {
                if (next % 100 == 0) {
                    canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
                    canvas.BeginOneStroke();
                }
                STROKE_POS_MAP touched;
                canvas.StrokeTo(brush, kRed, path[next].first, path[next].second, 0.8f,
                                next % 100 == 0 ? 5.1f : 0.005f, touched);
                if (next % 100 == 99)
                    canvas.EndOneStroke();
            }
            painting.push_back(FrameMicros(canvas, target));
        }
    }
    canvas.DestroyBursh(brush);
    const double idleMedian = Percentile(idle, 0.5), paintingMedian = Percentile(painting, 0.5);
    state.counters["idle_frame_us"] = idleMedian;
    state.counters["painting_frame_us"] = paintingMedian;
    state.counters["painting_frame_p99_us"] = Percentile(painting, 0.99);
    state.counters["ratio"] = idleMedian > 0 ? paintingMedian / idleMedian : 0.0;
    Ratios()["frame while painting 200 points/s at r=50 (against an idle frame, median)"] =
        idleMedian > 0 ? paintingMedian / idleMedian : 0.0;
}
BENCHMARK(BM_PaintingFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The refresh step of a frame, which brings in the changed cells, finished.
void BringIn(CPaintCanvas& canvas)
{
    canvas.ContinueRefresh();
    glFinish();
}

// (e) Painting strokes of 100 points, each brought in by one refresh step, then undoing and redoing the last
// one. Steps during a stroke are left out: they would make painting look dearer than it is.
void BM_UndoRedoAgainstPainting(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    const int strokes = int(state.range(0));
    XR_RECT view{-1024, -1024, 2048, 2048};
    CPaintCanvas canvas(TempDocument("paint-undo" + std::to_string(strokes) + ".trdb").c_str(), view, nullptr,
                        kCanvas, kCanvas);
    canvas.WaitRefreshedOnly();
    void* brush = canvas.CreateBrushFromPackage("brush_1.bru");
    canvas.SetBrushParam(brush, 3, std::log(50.0f));
    const auto path = StrokePath();
    std::vector<double> paint, undo, redo;
    for (auto _ : state) {
        for (int s = 0; s < strokes; ++s) {
            const size_t row = size_t(s % 8) * 100;
            const auto start = Clock::now();
            canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
            canvas.BeginOneStroke();
            for (size_t i = 0; i < 100; ++i) {
                STROKE_POS_MAP touched;
                const auto& point = path[row + i];
                // Each stroke a little lower than the last of its row, so strokes overlap.
                canvas.StrokeTo(brush, kRed + unsigned(s), point.first, point.second + 7 * (s / 8) % 120, 0.8f,
                                i == 0 ? 5.1f : 0.016f, touched);
            }
            canvas.EndOneStroke();
            BringIn(canvas);
            paint.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        for (int i = 0; i < 10; ++i) {
            for (auto [times, step] : {std::pair{&undo, &CPaintCanvas::UndoStroke}, {&redo, &CPaintCanvas::RedoStroke}}) {
                const auto start = Clock::now();
                (canvas.*step)();
                canvas.WaitRefreshedOnly();
                BringIn(canvas);
                times->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        }
    }
    canvas.DestroyBursh(brush);
    const double paintMedian = Percentile(paint, 0.5);
    const double undoRatio = paintMedian > 0 ? Percentile(undo, 0.5) / paintMedian : 0.0;
    const double redoRatio = paintMedian > 0 ? Percentile(redo, 0.5) / paintMedian : 0.0;
    state.counters["paint_stroke_us"] = paintMedian;
    state.counters["undo_us"] = Percentile(undo, 0.5);
    state.counters["redo_us"] = Percentile(redo, 0.5);
    state.counters["undo_ratio"] = undoRatio;
    state.counters["redo_ratio"] = redoRatio;
    const std::string name = " of one r=50 stroke in " + std::to_string(strokes) + " strokes (against painting it)";
    Ratios()["undo" + name] = undoRatio;
    Ratios()["redo" + name] = redoRatio;
}
BENCHMARK(BM_UndoRedoAgainstPainting)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// (c) Display2 with 10 layers of content, against one full-size texture draw.
void BM_Display2TenLayers(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    XR_RECT view{-1024, -1024, 2048, 2048};
    CPaintCanvas canvas(TempDocument("display.trdb").c_str(), view, nullptr, kCanvas, kCanvas);
    void* brush = canvas.CreateBrushFromPackage("brush_1.bru");
    for (int layer = 0; layer < 10; ++layer) {
        if (layer > 0)
            canvas.Layer_Add(layer, PAINT_LAYER, -1, -1, -1);
        canvas.WaitRefreshedOnly();
        canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
        canvas.BeginOneStroke();
        STROKE_POS_MAP touched;
        for (int x = -900; x <= 900; x += 8)
            canvas.StrokeTo(brush, kRed, x, -900 + 180 * layer, 0.8f, 0.016f, touched);
        canvas.EndOneStroke();
    }
    canvas.DestroyBursh(brush);
    canvas.StartRefreshing(false);
    canvas.WaitRefreshedOnly();

    tavrin::test::OffscreenTarget target(kCanvas, kCanvas);
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(&canvas);
    const float ortho[16] = {2.0f / kCanvas, 0, 0, 0, 0, 2.0f / kCanvas, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    float* matrix = new float[16];
    std::copy(ortho, ortho + 16, matrix);
    CTRContextInfo::GetCTRContextInfo()->Save(
        OBJECT_INFO_SAVE{OBJECT_MVP_MATRIX, nullptr, matrix, [](void* p) { delete[] static_cast<float*>(p); }});
    CTRContextInfo::GetCTRContextInfo()->Save(OBJECT_INFO_SAVE{OBJECT_SCREENVIEW_SIZE, nullptr,
                                                               new int[2]{kCanvas, kCanvas},
                                                               [](void* p) { delete[] static_cast<int*>(p); }});
    target.bind();
    glViewport(0, 0, kCanvas, kCanvas);
    const trpoint origin{0, 0}, corner{float(kCanvas), float(kCanvas)};
    auto frames = [&](auto draw) {
        const int count = 60;
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            glClear(GL_COLOR_BUFFER_BIT);
            draw();
            glFinish();
        }
        return double(count) / std::chrono::duration<double>(Clock::now() - start).count();
    };
    double fps = 0.0, referenceFps = 0.0;
    for (auto _ : state) {
        referenceFps = frames([&] {
            canvas.GetActiveTexture()->Draw(0, 0, float(kCanvas), float(kCanvas), 0.0f, 1.0f, 0.0f, 1.0f);
        });
        fps = frames([&] {
            canvas.ContinueRefresh();
            canvas.Display2(origin, corner, origin, corner);
        });
    }
    state.counters["fps"] = fps;
    state.counters["reference_fps"] = referenceFps;
    state.counters["ratio"] = fps > 0 ? referenceFps / fps : 0.0;
    Ratios()["Display2 frame with 10 layers (against one full-size draw)"] = fps > 0 ? referenceFps / fps : 0.0;
}
BENCHMARK(BM_Display2TenLayers)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kWalkStrokes = 30;
constexpr int kFilterEvents = 300;

double Millis(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

struct Walk {
    std::vector<double> call;        // the undo or redo call alone
    std::vector<double> withRefresh; // and the refresh it started, to its end
};

// n steps of undo (or redo): each call timed alone and with its refresh; back to back, as a held key sends
// them, the next call follows at once with one refresh step (a frame) between.
Walk Steps(CPaintCanvas& canvas, int n, bool undo, bool backToBack = false)
{
    Walk walk;
    for (int i = 0; i < n; ++i) {
        const auto start = Clock::now();
        if ((undo ? canvas.UndoStroke() : canvas.RedoStroke()) != 0)
            break;
        walk.call.push_back(Millis(start));
        if (backToBack)
            canvas.ContinueRefresh();
        else
            canvas.WaitRefreshedOnly();
        walk.withRefresh.push_back(Millis(start));
    }
    canvas.WaitRefreshedOnly();
    return walk;
}

void Report(benchmark::State& state, const std::string& name, const Walk& walk, const Walk& reference)
{
    const double median = Percentile(walk.call, 0.5), referenceMedian = Percentile(reference.call, 0.5);
    const double longest = walk.call.empty() ? 0.0 : *std::max_element(walk.call.begin(), walk.call.end());
    state.counters[name + "_median_ms"] = median;
    state.counters[name + "_with_refresh_median_ms"] = Percentile(walk.withRefresh, 0.5);
    state.counters[name + "_longest_stall_ms"] = longest;
    state.counters[name + "_stroke_reference_ms"] = referenceMedian;
    Ratios()[name + " step (against a stroke's undo step, goal <= 1)"] =
        referenceMedian > 0 ? median / referenceMedian : 0.0;
    std::printf("%s: median %.2f ms, with refresh %.2f ms, longest call %.2f ms; stroke %.2f ms (with refresh "
                "%.2f ms)\n",
                name.c_str(), median, Percentile(walk.withRefresh, 0.5), longest, referenceMedian,
                Percentile(reference.withRefresh, 0.5));
}

void BM_FilterChainWalk(benchmark::State& state)
{
    if (!SetUpEngine()) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    for (auto _ : state) {
        const std::string path = TempDocument("filters.trdb");
        XR_RECT view{-1024, -1024, 2048, 2048};
        CPaintCanvas canvas(path.c_str(), view, nullptr, kCanvas, kCanvas);
        canvas.StartRefreshing(false);
        canvas.WaitRefreshedOnly();
        void* brush = canvas.CreateBrushFromPackage("brush_1.bru");
        const int layer = canvas.Layer_GetActive();
        for (int s = 0; s < kWalkStrokes; ++s) {
            STROKE_POS_MAP touched;
            canvas.BeginOneStroke();
            for (int i = 0; i < 40; ++i)
                canvas.StrokeTo(brush, kRed, -400 + 20 * i, -600 + 40 * s, 0.8f, i == 0 ? 5.1f : 0.016f, touched);
            canvas.StrokeTo(brush, kRed, 400, -600 + 40 * s, 0.8f, -1.0f, touched);
            canvas.EndOneStroke();
        }
        for (int i = 0; i < kFilterEvents / 2; ++i) {
            canvas.Layer_AddImageFilter(layer, "Negative");
            canvas.Layer_RemoveImageFilter(layer, 0);
        }
        canvas.WaitRefreshedOnly();
        const Walk filterUndo = Steps(canvas, kFilterEvents / 2, true);
        const Walk filterUndoHeld = Steps(canvas, kFilterEvents / 2, true, true);
        const Walk strokeUndo = Steps(canvas, kWalkStrokes - 1, true);
        Steps(canvas, kWalkStrokes - 1, false);
        const Walk filterRedo = Steps(canvas, kFilterEvents / 2, false);
        const Walk filterRedoHeld = Steps(canvas, kFilterEvents / 2, false, true);
        Report(state, "undo", filterUndo, strokeUndo);
        Report(state, "redo", filterRedo, strokeUndo);
        Report(state, "held-key undo", filterUndoHeld, strokeUndo);
        Report(state, "held-key redo", filterRedoHeld, strokeUndo);
        canvas.DestroyBursh(brush);
    }
}
BENCHMARK(BM_FilterChainWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, ratio] : Ratios())
        std::printf("ratio: %.2f  %s\n", ratio, name.c_str());
    return 0;
}
