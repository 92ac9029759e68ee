// A frame of the whole interface (director step, draw, glFinish) at 1920 x 1080, with the tool, colour, layer and
// background panels and the zoom bar shown, against a frame of the canvas view alone, in the same scene and run:
// the main view's other children are hidden for the second kind of frame, interleaved with the first. Each frame
// is drawn whole, as the window is when the canvas changes whole (a zoom, a scroll, a playback's frame); the
// panels, unchanged, are drawn from the pictures they keep. Goals: ratio of the medians at most 1.5, the
// interface's median at most 33 ms. The same frames with every panel drawn afresh (as in the first frame after a
// panel changes) are measured too, for reference. Then, at 1600 x 1000, the frame that shows one
// dab of radius 10 of a stroke over the canvas (only its box drawn) against the frame that shows the next dab drawn
// whole, in turns (goal at most 0.3x).
#include "CCFileUtils.h"
#include "CCRetainedDrawing.h"
#include "CocosTestHost.h"
#include "DrawView.h"
#include "MainView.h"
#include "MainViewBenchShell.h"
#include "TempDir.h"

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
using namespace benchshell;

namespace {

// The whole interface over an engine canvas in a headless host of the given size, made as the shell makes it,
// in a cache folder of its own.
struct InterfaceScene {
    InterfaceScene(int width, int height)
    {
        tavrin::test::GLTestContext::shared().makeCurrent();
        tavrin::test::ensureGuiApplication();
        ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
        CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
        host = std::make_unique<tavrin::test::CocosTestHost>(width, height);
        CCScene* scene = CCScene::create();
        host->run(scene);
        main = MainView::create();
        setLoadingView(main);
        scene->addChild(main);
        host->steps(3);
    }
    ~InterfaceScene() { tearDown(); }
    bool built() const { return main && main->getToolPanel() && canvas(); }
    void tearDown()
    {
        if (main) {
            main->removeFromParent();
            main->release();
            main = nullptr;
        }
        setLoadingView(nullptr);
        host.reset();
    }

    tavrin::test::TempDir dir;
    std::unique_ptr<tavrin::test::CocosTestHost> host;
    MainView* main = nullptr;
};

constexpr int kWidth = 1920, kHeight = 1080;
void showInterface(MainView* main, bool show)
{
    CCObject* child = nullptr;
    CCARRAY_FOREACH(main->getChildren(), child)
    {
        auto* node = static_cast<CCNode*>(child);
        if (node != main->getDrawView())
            node->setVisible(show);
    }
}

void BM_InterfaceFrame(benchmark::State& state)
{
    InterfaceScene built(kWidth, kHeight);
    if (!built.built()) {
        state.SkipWithError("the interface was not built");
        return;
    }
    tavrin::test::CocosTestHost* host = built.host.get();
    MainView* main = built.main;
    // Every docked and floating panel of the interface shown, and a property bar.
    main->toolCanvasZoom();
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelOpen");
    paintLayers();
    host->steps(5);

    CCDirector* director = CCDirector::sharedDirector();
    CCRetainedDrawings* kept = director->retainedDrawings();
    std::vector<double> full, alone, afresh;
    unsigned int least = ~0u;
    for (auto _ : state) {
        for (int i = 0; i < 180; ++i) {
            // Interleaved: the interface, the canvas alone, and every third round the interface drawn afresh.
            for (int kind : {0, 1, 2}) {
                if (kind == 2 && i % 3 != 0)
                    continue;
                showInterface(main, kind != 1);
                kept->setEnabled(kind != 2);
                director->invalidateAll();
                const auto start = Clock::now();
                host->step();
                glFinish();
                const double took = seconds(Clock::now() - start);
                (kind == 0 ? full : kind == 1 ? alone : afresh).push_back(took);
                if (kind == 0 && i > 0)
                    least = std::min(least, kept->keptDrawnInLastFrame());
            }
        }
    }
    kept->setEnabled(true);
    showInterface(main, true);
    built.tearDown();

    const double f = median(full), a = median(alone), fresh = median(afresh);
    state.counters["interface_ms"] = f * 1e3;
    state.counters["canvas_alone_ms"] = a * 1e3;
    state.counters["ratio"] = f / a;
    state.counters["afresh_ratio"] = fresh / a;
    std::printf("frame at 1920x1080: whole interface %.3f ms, canvas view alone %.3f ms; %.3fx (goal at most 1.5x),"
                " median goal at most 33 ms; panels drawn from their pictures: at least %u of 5 in every frame\n",
                f * 1e3, a * 1e3, f / a, least);
    std::printf("  the same with every panel drawn afresh: %.3f ms, %.3fx\n", fresh * 1e3, fresh / a);
}
BENCHMARK(BM_InterfaceFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kDabWidth = 1600, kDabHeight = 1000;
constexpr float kDabRadius = 10.0f;
constexpr int kRadiusSetting = 3;  // the brush's logarithmic radius
constexpr int kDabFrames = 150;

void BM_DabFrame(benchmark::State& state)
{
    InterfaceScene built(kDabWidth, kDabHeight);
    if (!built.built()) {
        state.SkipWithError("the interface was not built");
        return;
    }
    tavrin::test::CocosTestHost* host = built.host.get();
    MainView* main = built.main;
    main->toolBrush();
    paintLayers();
    main->getDrawView()->setBrushProperty(kRadiusSetting, std::log(kDabRadius));
    host->steps(5);

    CCDirector* director = CCDirector::sharedDirector();
    std::vector<double> dab, whole;
    int partial = 0;
    float x = 500, y = 500;
    host->touchBegin(x, y);
    host->step();
    for (auto _ : state) {
        for (int i = 0; i < kDabFrames; ++i) {
            x += 3;
            host->touchMove(x, y);
            auto start = Clock::now();
            host->step();
            glFinish();
            dab.push_back(seconds(Clock::now() - start));
            partial += director->wasLastRedrawFull() ? 0 : 1;

            x += 3;
            host->touchMove(x, y);
            director->invalidateAll();
            start = Clock::now();
            host->step();
            glFinish();
            whole.push_back(seconds(Clock::now() - start));
        }
    }
    host->touchEnd(x, y);
    host->step();
    built.tearDown();

    const double d = median(dab), w = median(whole);
    state.counters["dab_ms"] = d * 1e3;
    state.counters["whole_ms"] = w * 1e3;
    state.counters["ratio"] = d / w;
    std::printf("frame showing one dab of radius %.0f in the interface at %dx%d: %.3f ms (%d of %d partial), drawn"
                " whole %.3f ms; %.3fx (goal at most 0.3x)\n",
                double(kDabRadius), kDabWidth, kDabHeight, d * 1e3, partial, kDabFrames, w * 1e3, d / w);
}
BENCHMARK(BM_DabFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
