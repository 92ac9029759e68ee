// The playback view's own cost per replayed event: 2,000 events of a recording made on the canvas view, replayed
// through PlayView at speed 32 with one host step each (scheduler, replay step, progress post, scene drawing with
// the canvas view hidden), against a second playback canvas on a copy of the same recording stepped by
// XRD_PB_PlayBackNextEvent(h, 1) with the same display calls into the same target (median and 99th percentile
// per event, each side ending with glFinish; goal at most 1.2x). Both run in the same process, interleaved event
// by event.
#include "BenchCanvasSupport.h"
#include "CanvasDisplay.h"
#include "PlayView.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace tavrin::bench;

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kEvents = 2000;
constexpr int kTexture = 2048;
// The canvas view's window; the playback registers the same plug-in list without one.
int g_window = 0;

int ignoreRefresh(int, int)
{
    return 0;
}

// Strokes of 60 points each over the middle of the canvas until the document holds more than count events.
void recordStrokes(int count)
{
    void* brush = XRD_CreateBrushFromPackage(g_canvas, "brush_1.bru");
    for (int stroke = 0; XRD_GetEventIndex(g_canvas) <= count; ++stroke) {
        XRD_BeginOneStroke(g_canvas);
        const int y = -400 + (stroke * 37) % 800;
        for (int i = 0; i < 60; ++i)
            XRD_StrokeTo(g_canvas, brush, unsigned(stroke * 2654435761u) & 0xFFFFFFu, -600 + i * 20, y + (i % 7) * 5,
                         0.6f, i == 0 ? 5.1f : (i == 59 ? -1.0f : 0.016f));
        XRD_EndOneStroke(g_canvas);
    }
    XRD_DestroyBursh(g_canvas, brush);
}

// The display calls the view makes each frame, straight to the engine, into the host's target.
void displayAlone(TRContext* h)
{
    const CCSize visible = CCDirector::sharedDirector()->getVisibleSize();
    const float W = visible.width, H = visible.height;
    prepareCanvasDisplay(h, visible);
    const float sx = (kTexture - W) * 0.5f, sy = (kTexture - H) * 0.5f;
    XRD_CanvasDisplay2(h, trpoint{sx, sy}, trpoint{W + sx, H + sy}, trpoint{0, 0}, trpoint{W, H});
}

void BM_PlaybackEvent(benchmark::State& state)
{
    CanvasStage stage(kWidth, kHeight, &g_window);
    tavrin::test::TempDir& dir = stage.dir;
    BenchParent* parent = stage.parent;
    DrawView* view = stage.view;
    stage.host->step();
    recordStrokes(kEvents + 20);
    const std::string recording = dir.file("recording.trdb");
    view->saveDocumentCopy(recording.c_str());

    int x = 0, y = 0, w = 0, h = 0;
    view->getBoundsRect(&x, &y, &w, &h);
    PlayView* play = new PlayView(view, x, y, w, h);
    play->setPosition(CCPoint(0, 0));
    play->setContentSize(CCDirector::sharedDirector()->getVisibleSize());
    parent->addChild(play, 2);
    view->setVisible(false);
    TRContext* alone = XRD_PB_OpenDatabaseAndTable2(dir.file("alone-output.trdb").c_str(), recording.c_str(),
                                                   ignoreRefresh, -1024, -1024, 2048, 2048);
    if (!play->isOpen() || !alone) {
        state.SkipWithError("no playback canvas");
        return;
    }

    std::vector<double> viewTimes, aloneTimes;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            const int before = play->getCurrentEventIndex();
            auto start = Clock::now();
            stage.host->step();
            glFinish();
            viewTimes.push_back(seconds(Clock::now() - start));
            if (play->getCurrentEventIndex() == before) {
                state.SkipWithError("the playback view did not advance");
                break;
            }

            start = Clock::now();
            stage.host->target().bind();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            kmGLPushMatrix();
            XRD_PB_PlayBackNextEvent(alone, 1);
            displayAlone(alone);
            kmGLPopMatrix();
            glFinish();
            aloneTimes.push_back(seconds(Clock::now() - start));
        }
    }
    const double viewMedian = percentile(viewTimes, 0.5), aloneMedian = percentile(aloneTimes, 0.5);
    const double view99 = percentile(viewTimes, 0.99), alone99 = percentile(aloneTimes, 0.99);
    state.counters["view_median_us"] = viewMedian * 1e6;
    state.counters["alone_median_us"] = aloneMedian * 1e6;
    state.counters["ratio_median"] = viewMedian / aloneMedian;
    state.counters["ratio_p99"] = view99 / alone99;
    std::printf("playback event: median %.1f us through the view, %.1f us alone (%.3fx); 99th %.1f / %.1f us "
                "(%.3fx); goal at most 1.2x\n",
                viewMedian * 1e6, aloneMedian * 1e6, viewMedian / aloneMedian, view99 * 1e6, alone99 * 1e6,
                view99 / alone99);

    XRD_PB_Close_Database(alone);
    play->unRegistPlugin();
    play->removeFromParentAndCleanup(true);
    play->release();
}
BENCHMARK(BM_PlaybackEvent)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
