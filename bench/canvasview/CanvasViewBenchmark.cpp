// The canvas view's own cost on the two paths that run most: (a) a stroke point from an injected touch move
// through the touch dispatcher and the view, against XRD_StrokeTo alone on the same points, brush entry and
// document (median and 99th percentile per point; goal at most 1.2x); (b) a host frame over 10 painted layers
// at 1600 x 1000, against XRD_CanvasDisplayPrepare and XRD_CanvasDisplay2 alone into the same target (frame
// time; goal at most 1.1x); (c) a full reload of a layer table of 10 rows with their thumbnails, against the 10
// thumbnail read-backs (XRD_Layer_GetThumbSize and XRD_Layer_GetThumbData) alone (goal at most 1.3x), and for
// information the first draw of the reloaded table, where rows take their new pixels. Both sides are measured in
// the same run, interleaved.
#include "BenchCanvasSupport.h"
#include "CITableView.h"
#include "FileHelpers.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace cocos2d;

using tavrin::bench::CanvasStage;
using tavrin::bench::Clock;
using tavrin::bench::g_canvas;
using tavrin::bench::percentile;
using tavrin::bench::seconds;

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

// The view in the host at 1600 x 1000 with its working document in a private Caches folder, one frame run.
struct Stage : CanvasStage {
    Stage() : CanvasStage(kWidth, kHeight) { host->step(); }
};

// A zig-zag of touch points over the middle of the view, 3 points apart.
std::vector<std::pair<float, float>> strokePath(int count)
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < count; ++i) {
        const float t = float(i % 200) / 200.0f;
        const float x = 400 + 800 * ((i / 200) % 2 ? 1 - t : t);
        points.push_back({x, 300 + 400 * t});
    }
    return points;
}

// One stroke through the view: a touch per point, each move timed.
void strokeThroughView(Stage& stage, const std::vector<std::pair<float, float>>& path, std::vector<double>* times)
{
    stage.host->touchBegin(path[0].first, path[0].second);
    for (size_t i = 1; i < path.size(); ++i) {
        const auto start = Clock::now();
        stage.host->touchMove(path[i].first, path[i].second);
        if (times)
            times->push_back(seconds(Clock::now() - start));
    }
    stage.host->touchEnd(path.back().first, path.back().second);
}

// The same stroke straight to the engine: at 100 % one view point is one canvas pixel and the view's centre is
// the canvas's; the times between points are real ones, as the view sends them.
void strokeAlone(void* brush, const std::vector<std::pair<float, float>>& path, std::vector<double>* times)
{
    auto logical = [](std::pair<float, float> p) { return std::pair{int(p.first) - kWidth / 2, kHeight / 2 - int(p.second)}; };
    XRD_BeginOneStroke(g_canvas);
    auto [x0, y0] = logical(path[0]);
    XRD_StrokeTo(g_canvas, brush, 0, x0, y0, 0.5f, 5.1f);
    double last = getTimeSince1970();
    for (size_t i = 1; i < path.size(); ++i) {
        const auto [x, y] = logical(path[i]);
        const double now = getTimeSince1970();
        const float dt = float(now - last);
        last = now;
        const auto start = Clock::now();
        XRD_StrokeTo(g_canvas, brush, 0, x, y, 0.5f, dt);
        if (times)
            times->push_back(seconds(Clock::now() - start));
    }
    const auto [x1, y1] = logical(path.back());
    XRD_StrokeTo(g_canvas, brush, 0, x1, y1, 0.5f, -1.0f);
    XRD_EndOneStroke(g_canvas);
}

void BM_StrokePoint(benchmark::State& state)
{
    Stage stage;
    void* brush = XRD_CreateBrushFromPackage(g_canvas, "brush_1.bru");
    const auto path = strokePath(1200);
    std::vector<double> viewTimes, aloneTimes;
    // The cells under the path exist before anything is timed, so neither side pays for making them.
    strokeAlone(brush, path, nullptr);
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            if (round % 2) {
                strokeThroughView(stage, path, &viewTimes);
                strokeAlone(brush, path, &aloneTimes);
            } else {
                strokeAlone(brush, path, &aloneTimes);
                strokeThroughView(stage, path, &viewTimes);
            }
        }
    }
    XRD_DestroyBursh(g_canvas, brush);
    const double viewMedian = percentile(viewTimes, 0.5), aloneMedian = percentile(aloneTimes, 0.5);
    const double view99 = percentile(viewTimes, 0.99), alone99 = percentile(aloneTimes, 0.99);
    state.counters["view_median_us"] = viewMedian * 1e6;
    state.counters["alone_median_us"] = aloneMedian * 1e6;
    state.counters["ratio_median"] = viewMedian / aloneMedian;
    state.counters["ratio_p99"] = view99 / alone99;
    std::printf("stroke point: median %.2f us through the view, %.2f us alone (%.3fx); 99th %.2f / %.2f us (%.3fx);"
                " goal at most 1.2x\n",
                viewMedian * 1e6, aloneMedian * 1e6, viewMedian / aloneMedian, view99 * 1e6, alone99 * 1e6,
                view99 / alone99);
}
BENCHMARK(BM_StrokePoint)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ten layers, each with a translucent block of cells over the visible part of the canvas.
void paintLayers()
{
    for (int layer = 0; layer < 10; ++layer) {
        const int id = layer == 0 ? XRD_Layer_GetActive(g_canvas) : XRD_Layer_Add(g_canvas, layer);
        const unsigned colour = unsigned(40 + 20 * layer) << 24 | unsigned(200 - 15 * layer) << 16 | 0x40u << 8 | 0x80u;
        XRD_SetCellsColor(g_canvas, id, -13 + layer, -8 + layer / 2, colour, 26 - layer, 16 - layer / 2);
    }
    XRD_StartRefreshing(g_canvas);
    XRD_WaitRefreshed2(g_canvas);
}

void BM_HostFrame(benchmark::State& state)
{
    Stage stage;
    paintLayers();
    stage.host->steps(5);
    const float vw = kWidth, vh = kHeight;
    const float sx = (2048 - vw) / 2, sy = (2048 - vh) / 2;
    std::vector<double> frameTimes, aloneTimes;
    for (auto _ : state) {
        // Alternating frame by frame, so that a change in the machine's load falls on both sides alike.
        for (int i = 0; i < 150; ++i) {
            // A whole frame, as the window draws when all of it changed.
            CCDirector::sharedDirector()->invalidateAll();
            auto start = Clock::now();
            stage.host->step();
            glFinish();
            frameTimes.push_back(seconds(Clock::now() - start));

            // The same calls into the same target with the matrices and size the view left there.
            stage.host->target().bind();
            start = Clock::now();
            XRD_CanvasDisplayPrepare(g_canvas);
            XRD_CanvasDisplay2(g_canvas, trpoint{sx, sy}, trpoint{sx + vw, sy + vh}, trpoint{0, 0}, trpoint{vw, vh});
            glFinish();
            aloneTimes.push_back(seconds(Clock::now() - start));
        }
    }
    const double frame = percentile(frameTimes, 0.5), alone = percentile(aloneTimes, 0.5);
    state.counters["host_fps"] = 1.0 / frame;
    state.counters["alone_fps"] = 1.0 / alone;
    state.counters["ratio_frame_time"] = frame / alone;
    std::printf("frame over 10 layers at 1600x1000: host %.1f fps (%.3f ms), display calls alone %.1f fps (%.3f ms);"
                " %.3fx, goal at most 1.1x\n",
                1.0 / frame, frame * 1e3, 1.0 / alone, alone * 1e3, frame / alone);
}
BENCHMARK(BM_HostFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LayerTableReload(benchmark::State& state)
{
    Stage stage;
    paintLayers();
    stage.view->setTableViewCellSize(CCSize(200, 50));
    CITableView* table = CITableView::create(stage.view, CCSize(200, 500));
    table->setDirection(extension::kCCScrollViewDirectionVertical);
    table->setVerticalFillOrder(extension::kCCTableViewFillTopDown);
    table->setDelegate(stage.view);
    table->reloadData();
    table->setContentOffset(CCPoint(0, 0));
    if (XRD_Layer_GetCount(g_canvas) != 10 || !table->cellAtIndex(0) || !table->cellAtIndex(9)) {
        state.SkipWithError("the table does not show the 10 layers");
        table->release();
        return;
    }
    std::vector<unsigned char> thumb;
    std::vector<double> reloadTimes, aloneTimes;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            auto start = Clock::now();
            table->reloadData();
            glFinish();
            reloadTimes.push_back(seconds(Clock::now() - start));

            start = Clock::now();
            for (int order = 0; order < 10; ++order) {
                const int id = XRD_Layer_GetIDWithOrder(g_canvas, order);
                int w = 0, h = 0;
                XRD_Layer_GetThumbSize(g_canvas, id, &w, &h);
                thumb.resize(size_t(w) * size_t(h) * 4);
                XRD_Layer_GetThumbData(g_canvas, id, thumb.data());
            }
            glFinish();
            aloneTimes.push_back(seconds(Clock::now() - start));
        }
    }
    // Rows whose picture keeps its size take their new pixels when they are drawn: what the frame after a
    // reload pays for that, shown beside the goal.
    std::vector<double> drawTimes;
    for (int i = 0; i < 20; ++i) {
        table->reloadData();
        stage.host->target().bind();
        const auto start = Clock::now();
        table->visit();
        glFinish();
        drawTimes.push_back(seconds(Clock::now() - start));
    }
    table->release();
    const double reload = percentile(reloadTimes, 0.5), alone = percentile(aloneTimes, 0.5);
    const double draw = percentile(drawTimes, 0.5);
    state.counters["reload_ms"] = reload * 1e3;
    state.counters["readbacks_ms"] = alone * 1e3;
    state.counters["ratio"] = reload / alone;
    state.counters["draw_after_reload_ms"] = draw * 1e3;
    std::printf("layer table reload of 10 rows: %.3f ms, the 10 thumbnail read-backs alone %.3f ms; %.3fx, goal at"
                " most 1.3x; drawing the reloaded table %.3f ms\n",
                reload * 1e3, alone * 1e3, reload / alone, draw * 1e3);
}
BENCHMARK(BM_LayerTableReload)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
