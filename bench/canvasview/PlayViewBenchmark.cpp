// The playback view's own cost per replayed event: 2,000 events of a recording made on the canvas view, replayed
// through PlayView at speed 32 with one host step each (scheduler, replay step, progress post, scene drawing with
// the canvas view hidden), against a second playback canvas on a copy of the same recording stepped by
// XRD_PB_PlayBackNextEvent(h, 1) with the same display calls into the same target (median and 99th percentile
// per event, each side ending with glFinish; goal at most 1.2x). Both run in the same process, interleaved event
// by event.
#include "CCFileUtils.h"
#include "CocosTestHost.h"
#include "DrawView.h"
#include "DrawViewParent.h"
#include "FileHelpers.h"
#include "PlayView.h"
#include "ShellBridge.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace cocos2d;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kEvents = 2000;
constexpr int kTexture = 2048;
TRContext* g_canvas = nullptr;

void* pluginCreate(void* context, void* window)
{
    // The canvas view's canvas only: the playback registers the same list without a window.
    if (window)
        g_canvas = static_cast<TRContext*>(context);
    return &g_canvas;
}
int pluginSlot(void*) { return 0; }
int pluginEvent(void*, void*) { return 0; }
bool pluginActive(void*) { return false; }
const char* pluginName() { return "BenchmarkProbe"; }
int pluginLocation() { return 0; }
TR_PLUGIN_MODULE g_probe = {pluginCreate, pluginSlot, pluginSlot, pluginSlot, pluginEvent, pluginEvent, pluginEvent,
                            pluginActive, pluginName, pluginName, pluginName, pluginName, pluginName, pluginLocation};
int g_window = 0;

class Parent : public CCLayer, public DrawViewParent {
public:
    void toolBrush() override {}
    void toolText() override {}
    void setColor(int, int, int) override {}
    int getPluginCount() override { return 1; }
    TR_PLUGIN_MODULE* getPluginAtIndex(int) override { return &g_probe; }
    void* getPluginMainWindow() override { return &g_window; }
    // Nothing here types text.
    void addFocusOnCanvas(CCPoint) override {}
    void removeFocusOnCanvas() override {}
    bool getFocusOnCanvas(CCPoint*) override { return false; }
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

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
    XRD_CanvasDisplayPrepare(h);
    kmMat4 projection, modelView, product;
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);
    kmMat4Multiply(&product, &projection, &modelView);
    XRD_Set_GLShaderMatrix(h, 0, projection.mat);
    XRD_Set_GLShaderMatrix(h, 1, modelView.mat);
    XRD_Set_GLShaderMatrix(h, 2, product.mat);
    XRD_Set_ViewWindowSize(h, int(double(W) + 0.0001), int(double(H) + 0.0001));
    const float sx = (kTexture - W) * 0.5f, sy = (kTexture - H) * 0.5f;
    XRD_CanvasDisplay2(h, trpoint{sx, sy}, trpoint{W + sx, H + sy}, trpoint{0, 0}, trpoint{W, H});
}

void BM_PlaybackEvent(benchmark::State& state)
{
    tavrin::test::GLTestContext::shared().makeCurrent();
    tavrin::test::ensureGuiApplication();
    tavrin::test::TempDir dir;
    ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    auto host = std::make_unique<tavrin::test::CocosTestHost>(kWidth, kHeight);
    CCScene* scene = CCScene::create();
    host->run(scene);
    Parent* parent = new Parent();
    parent->init();
    scene->addChild(parent);
    parent->release();
    DrawView* view = DrawView::create();
    parent->addChild(view);
    view->registPlugin();
    host->step();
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
            host->step();
            glFinish();
            viewTimes.push_back(seconds(Clock::now() - start));
            if (play->getCurrentEventIndex() == before) {
                state.SkipWithError("the playback view did not advance");
                break;
            }

            start = Clock::now();
            host->target().bind();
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
    view->unRegistPlugin();
    view->removeFromParentAndCleanup(true);
    view->release();
    host.reset();
}
BENCHMARK(BM_PlaybackEvent)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

void* GetCGLContextObject(void** pixelFormat)
{
    if (pixelFormat)
        *pixelFormat = nullptr;
    return tavrin::test::GLTestContext::shared().nativeContext();
}

void alertApplyTransform() {}

BENCHMARK_MAIN();
