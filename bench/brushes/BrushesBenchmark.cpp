// The brushes' two interface paths against what they cannot avoid: (a) a favourite pressed on the brush bar up
// to the first dab of the next stroke (the press through the touch dispatcher and the bar, setBrush and the four
// sliders, then the stroke's first touch), against DrawView::setBrush and that same first touch alone (median
// per press; goal at most 1.1x); (b) opening the brush selector as the main view opens it the first time (made,
// laid out, titled and attached, with none of its pictures in the texture cache, only the panel frame that the
// main view's own panels loaded at start) up to the end of the first frame that shows it whole, the preview
// strip's canvas drawn and done refreshing, against loading those pictures alone into textures through the same
// cache (median; goal at most 1.3x). The opening includes the preview strip's private
// engine canvas, which the pictures do not; that canvas opened and shown alone is measured too, and the ratio
// without it printed beside. All sides in the same run, interleaved.
#include "AddBrushPanel.h"
#include "BenchCanvasSupport.h"
#include "BrushListFile.h"
#include "BrushesBar.h"
#include "FileHelpers.h"
#include "ShowBrushView.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

using tavrin::bench::CanvasStage;
using tavrin::bench::Clock;
using tavrin::bench::percentile;
using tavrin::bench::seconds;

namespace {

constexpr int kWidth = 1280, kHeight = 800;

// Documents in the stage's own folder, so the favourites file is the bundle's fresh copy.
struct Stage : CanvasStage {
    Stage() : CanvasStage(kWidth, kHeight)
    {
        std::filesystem::create_directories(dir.file("config"));
        std::filesystem::create_directories(dir.file("Documents"));
        std::ofstream(dir.file("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"" << dir.file("Documents") << "\"\n";
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        host->step();
    }
    ~Stage() { ::unsetenv("XDG_CONFIG_HOME"); }
};

// The first touch of a stroke in the middle of the view, timed; its end follows untimed.
double firstDab(Stage& stage, float y)
{
    const auto start = Clock::now();
    stage.host->touchBegin(640, y);
    glFinish();
    const double elapsed = seconds(Clock::now() - start);
    stage.host->touchEnd(640, y);
    return elapsed;
}

void BM_FavouriteToFirstDab(benchmark::State& state)
{
    Stage stage;
    BrushesBar* bar = new BrushesBar();
    bar->setPosition(CCPoint(0, kHeight - 50));
    bar->setContentSize(CCSize(2048, 50));
    bar->setBrushDelegate(stage.view);
    stage.parent->addChild(bar, 1);
    stage.host->step();
    const std::vector<std::string>& names = bar->getFavouriteNames();
    // Two favourites in turn, so every press changes the brush.
    const int tags[2] = {0, 5};
    std::vector<double> barTimes, aloneTimes;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i, ++round) {
            const int tag = tags[round % 2];
            const float y = 200.f + float(round % 300);
            auto throughBar = [&] {
                const CCPoint at = bar->convertToWorldSpace(bar->getButtonWithTag(tag)->getPosition());
                const auto start = Clock::now();
                stage.host->touchBegin(at.x, at.y);
                stage.host->touchEnd(at.x, at.y);
                const double press = seconds(Clock::now() - start);
                barTimes.push_back(press + firstDab(stage, y));
            };
            auto alone = [&] {
                const auto start = Clock::now();
                stage.view->setBrush(names[size_t(tag)].c_str());
                const double set = seconds(Clock::now() - start);
                aloneTimes.push_back(set + firstDab(stage, y));
            };
            if (round % 4 < 2) {
                throughBar();
                alone();
            } else {
                alone();
                throughBar();
            }
        }
    }
    bar->removeFromParentAndCleanup(true);
    bar->release();
    const double barMedian = percentile(barTimes, 0.5), aloneMedian = percentile(aloneTimes, 0.5);
    state.counters["bar_median_us"] = barMedian * 1e6;
    state.counters["alone_median_us"] = aloneMedian * 1e6;
    state.counters["ratio"] = barMedian / aloneMedian;
    std::printf("favourite to first dab: median %.1f us through the bar, %.1f us setBrush and the dab alone "
                "(%.3fx); goal at most 1.1x\n",
                barMedian * 1e6, aloneMedian * 1e6, barMedian / aloneMedian);
}
BENCHMARK(BM_FavouriteToFirstDab)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every picture the selector shows: the previews of the five lists and of the strip.
std::vector<std::string> selectorPictures()
{
    std::vector<std::string> files;
    for (const char* list : {"brush", "pen", "blur", "decoration", "other"})
        for (const std::string& name : BrushListFile::read(getPathForResource(list, "txt")))
            files.push_back(name + "_prev.png");
    for (const std::string& name : BrushListFile::read(configFavouriteBrushFile()))
        files.push_back(name + "_prev.png");
    for (const char* file : {"replacebrush_bottom.png", "replacebrush_done.png", "replacebrush_brush.png",
                             "replacebrush_pen.png", "replacebrush_blur.png", "replacebrush_decoration.png",
                             "replacebrush_pencil.png", "arrow.png"})
        files.push_back(file);
    return files;
}

struct NoOwner : CIPanelDelegate {
    void closePanel(CCNode*) override {}
    void minimizePanel(CCNode*) override {}
    void resizePanel(CCNode*) override {}
    void donePanel(CCNode*) override {}
};

// The texture cache as the selector finds it at its first opening: none of its own pictures, but the frame,
// title bar and close button pictures that the panels the main view shows from the start have loaded.
void emptyCacheButPanelFrames(CIPanelDelegate& owner)
{
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    CIPanel* other = new CIPanel();
    other->setContentSize(CCSize(300, 480));
    other->setPanelDelegate(&owner);
    other->setTitle("Tool");
    other->release();
}

// Frames until the scene asks for no further one (the preview's canvas has finished its refresh), the last one
// finished on the GPU.
void firstCompleteFrame(Stage& stage)
{
    constexpr int kMostFrames = 30;
    for (int i = 0; i < kMostFrames; ++i) {
        stage.host->step();
        if (!CCDirector::sharedDirector()->needsRedraw())
            break;
    }
    glFinish();
}

void BM_OpenSelector(benchmark::State& state)
{
    Stage stage;
    NoOwner owner;
    const std::vector<std::string> pictures = selectorPictures();
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    std::vector<double> openTimes, aloneTimes, previewTimes;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i, ++round) {
            auto preview = [&] {
                const auto start = Clock::now();
                ShowBrushView* view = new ShowBrushView();
                view->setContentSize(CCSize(300, 120));
                stage.parent->addChild(view, 1);
                firstCompleteFrame(stage);
                previewTimes.push_back(seconds(Clock::now() - start));
                view->removeFromParentAndCleanup(true);
                view->release();
                stage.host->step();
            };
            auto open = [&] {
                emptyCacheButPanelFrames(owner);
                const auto start = Clock::now();
                AddBrushPanel* panel = new AddBrushPanel();
                panel->setContentSize(CCSize(300, 480));
                panel->setTag(102);
                panel->setPanelDelegate(&owner);
                panel->setTitle("Favorite Brushes Selector");
                panel->setParentLayer(stage.parent);
                firstCompleteFrame(stage);
                openTimes.push_back(seconds(Clock::now() - start));
                panel->removeFromParentAndCleanup(true);
                panel->release();
                stage.host->step();
            };
            auto alone = [&] {
                cache->removeAllTextures();
                const auto start = Clock::now();
                for (const std::string& file : pictures)
                    cache->addImage(file.c_str());
                glFinish();
                aloneTimes.push_back(seconds(Clock::now() - start));
            };
            if (round % 2) {
                open();
                alone();
                preview();
            } else {
                preview();
                alone();
                open();
            }
        }
    }
    const double previewMedian = percentile(previewTimes, 0.5);
    // The opening less the preview canvas of the same round: a paired difference, steadier than one of medians.
    std::vector<double> withoutPreview;
    for (size_t i = 0; i < openTimes.size() && i < previewTimes.size(); ++i)
        withoutPreview.push_back(openTimes[i] - previewTimes[i]);
    const double withoutMedian = percentile(withoutPreview, 0.5);
    const double openMedian = percentile(openTimes, 0.5), aloneMedian = percentile(aloneTimes, 0.5);
    state.counters["open_median_ms"] = openMedian * 1e3;
    state.counters["pictures_median_ms"] = aloneMedian * 1e3;
    state.counters["preview_canvas_median_ms"] = previewMedian * 1e3;
    state.counters["ratio"] = openMedian / aloneMedian;
    state.counters["ratio_without_preview_canvas"] = withoutMedian / aloneMedian;
    std::printf("selector opening: median %.2f ms with every tab's previews, %.2f ms the %zu pictures alone "
                "(%.3fx); goal at most 1.3x. The preview's own canvas alone: %.2f ms; the opening without it "
                "%.3fx the pictures\n",
                openMedian * 1e3, aloneMedian * 1e3, pictures.size(), openMedian / aloneMedian, previewMedian * 1e3,
                withoutMedian / aloneMedian);
}
BENCHMARK(BM_OpenSelector)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The shell's bridges the panels call; the benchmark has no shell.
void refreshToolTipArea(int, int, float, float, float, float, std::string) {}
void addMouseTrackingArea(const char*, float, float, float, float) {}
void removeMouseTrackingArea(const char*) {}
void closePanel(int) {}

BENCHMARK_MAIN();
