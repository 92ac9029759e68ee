// The layer panel and the playback bar against their references, in the real main view at 1920 x 1080, each pair
// measured interleaved in the same run:
// - a reload of the layer panel and the next frame with 100 layers against 5 layers (goal: at most 1.3x);
// - frames of a playback of 2,000 events at X32 with the playback bar shown against the same playback without it
//   (goal: at most 1.1x).
#include "CCFileUtils.h"
#include "CocosTestHost.h"
#include "DrawView.h"
#include "LayerPanel.h"
#include "MainView.h"
#include "PlayBar.h"
#include "PlayView.h"
#include "ShellBridge.h"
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
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFewLayers = 5, kManyLayers = 100;
constexpr int kPlaybackEvents = 2000;
MainView* g_loading = nullptr;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The main view in a headless host, its first frames run; the caches in a folder of their own.
struct Interface {
    tavrin::test::TempDir dir;
    std::unique_ptr<tavrin::test::CocosTestHost> host;
    MainView* main = nullptr;

    bool start()
    {
        tavrin::test::GLTestContext::shared().makeCurrent();
        tavrin::test::ensureGuiApplication();
        ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
        CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
        host = std::make_unique<tavrin::test::CocosTestHost>(kWidth, kHeight);
        CCScene* scene = CCScene::create();
        host->run(scene);
        main = MainView::create();
        g_loading = main;
        scene->addChild(main);
        host->steps(3);
        return main->getLayerPanel() && main->getPlayBar();
    }
    ~Interface()
    {
        if (main) {
            main->removeFromParent();
            main->release();
        }
        g_loading = nullptr;
        host.reset();
    }
    void frame()
    {
        host->step();
        glFinish();
    }
};

// One reload of the layer panel (as the engine's refresh posts it) and the frame that shows it.
double reloadAndFrame(Interface& ui)
{
    const auto start = Clock::now();
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTableViewReload");
    ui.frame();
    return seconds(Clock::now() - start);
}

void BM_LayerPanelReload(benchmark::State& state)
{
    // Two interfaces side by side would share one director; one interface changes its layer count instead,
    // taking the rounds of each count in turn.
    Interface ui;
    if (!ui.start()) {
        state.SkipWithError("the interface was not built");
        return;
    }
    DrawView* view = ui.main->getDrawView();
    std::vector<double> few, many;
    for (auto _ : state) {
        for (int round = 0; round < 6; ++round) {
            for (int count : {kFewLayers, kManyLayers}) {
                while (view->getLayerCount() < count)
                    view->addLayer();
                while (view->getLayerCount() > count)
                    view->deleteLayer();
                ui.frame();
                ui.frame();
                for (int i = 0; i < 20; ++i)
                    (count == kFewLayers ? few : many).push_back(reloadAndFrame(ui));
            }
        }
    }
    const double f = median(few), m = median(many);
    state.counters["few_ms"] = f * 1e3;
    state.counters["many_ms"] = m * 1e3;
    state.counters["ratio"] = m / f;
    std::printf("layer panel reload and next frame: %d layers %.3f ms, %d layers %.3f ms; %.3fx (goal at most 1.3x)\n",
                kManyLayers, m * 1e3, kFewLayers, f * 1e3, m / f);
}
BENCHMARK(BM_LayerPanelReload)->Iterations(1)->Unit(benchmark::kMillisecond);

void paintEvents(Interface& ui, int events)
{
    ui.main->toolBrush();
    // Each motion of a stroke is one event; a stroke's begin and end add two.
    int made = 0, row = 0;
    while (made < events) {
        const float y = 150.f + float(row % 40) * 20.f;
        const float x0 = 200.f + float(row / 40) * 40.f;
        ui.host->touchBegin(x0, y);
        for (int i = 1; i <= 48; ++i)
            ui.host->touchMove(x0 + 12.f * float(i), y);
        ui.host->touchEnd(x0 + 12.f * 48.f, y);
        made += 52;
        ++row;
        ui.host->step();
    }
    ui.host->steps(5);
}

void BM_PlaybackWithTheBar(benchmark::State& state)
{
    Interface ui;
    if (!ui.start()) {
        state.SkipWithError("the interface was not built");
        return;
    }
    paintEvents(ui, kPlaybackEvents);
    std::vector<double> withBar, without;
    int events = 0;
    for (auto _ : state) {
        ui.main->toolPlay();
        PlayView* play = ui.main->getPlayView();
        PlayBar* bar = ui.main->getPlayBar();
        if (!play || !play->isOpen()) {
            state.SkipWithError("the playback did not open");
            return;
        }
        events = play->getLastEventIndex();
        // Every other frame without the bar, so both kinds see the same stretch of the recording.
        for (int frame = 0; play->getProgress() < 1.f && frame < 4 * kPlaybackEvents; ++frame) {
            const bool shown = frame % 2 == 0;
            if (shown && !bar->getParent())
                ui.main->addChild(bar, 2);
            else if (!shown && bar->getParent())
                ui.main->removeChild(bar, false);
            const auto start = Clock::now();
            ui.frame();
            (shown ? withBar : without).push_back(seconds(Clock::now() - start));
        }
        if (!bar->getParent())
            ui.main->addChild(bar, 2);
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPlayExit");
    }
    const double w = median(withBar), o = median(without);
    state.counters["events"] = events;
    state.counters["with_bar_ms"] = w * 1e3;
    state.counters["without_ms"] = o * 1e3;
    state.counters["ratio"] = w / o;
    std::printf("playback of %d events at X32, a frame: with the bar %.3f ms, without %.3f ms; %.3fx (goal at most "
                "1.1x)\n",
                events, w * 1e3, o * 1e3, w / o);
}
BENCHMARK(BM_PlaybackWithTheBar)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
