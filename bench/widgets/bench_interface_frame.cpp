// One 1920 x 1080 frame of the interface's chrome (step, draw, glFinish): a property bar and three panels, one
// holding the colour picker and one a scroll view of 40 rows, against a frame of one full-screen textured
// quad through the same scene graph, in the same run on this machine's renderer.
#include <benchmark/benchmark.h>

#include "CIBar.h"
#include "CIColorPicker.h"
#include "CIPanel.h"
#include "CIScrollView.h"
#include "CocosTestHost.h"
#include "GLBenchContext.h"
#include "RunTimes.h"
#include "TempDir.h"
#include "WidgetStandIns.h"

#include "cocos-ext.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Both benchmarks call this first and return on false, so no host is built and no texture is
// loaded without a current GL context. The Qt application object is ensured only after the context
// is there.
bool ContextReady(benchmark::State& state)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return false;
    tavrin::test::ensureGuiApplication();
    return true;
}

// The panel comes back with a reference taken here by retain, on top of whatever its parent layer
// holds. The caller has to release it, as BM_BarAndThreePanels does once its frames are drawn.
CIPanel* MakePanel(CCLayer* main, int tag, const char* className, CCPoint at, CCSize size, const char* title)
{
    CIPanel* panel = CIPanel::create();
    panel->retain();
    panel->setTag(tag);
    panel->setClassName(className);
    panel->setContentSize(size);
    panel->setTitle(title);
    panel->removeButtonDone();
    panel->setPosition(at.x, at.y);
    panel->setParentLayer(main);
    return panel;
}

// The background panel's picture list: 40 rows of a picture and a name in a 475 x 342 view.
CIScrollView* MakeList()
{
    constexpr int kRows = 40;
    constexpr float kRowHeight = 50.f;
    CCLayer* content = CCLayer::create();
    content->setContentSize(CCSize(475, kRows * kRowHeight));
    for (int i = 0; i < kRows; ++i) {
        // The y axis points up, so the first row gets the greatest y: row 0 starts at 39 * 50 =
        // 1950 and row 39 at 0, in a content 2000 high.
        const float y = (kRows - 1 - i) * kRowHeight;
        CCSprite* picture = CCSprite::create("Icon.png");
        picture->setScale(40.f / 64.f);
        picture->setPosition(CCPoint(40, y + kRowHeight / 2));
        content->addChild(picture);
        char name[32];
        std::snprintf(name, sizeof name, "Background %d", i + 1);
        CCLabelTTF* label = CCLabelTTF::create(name, "Arial", 14);
        label->setColor(ccc3(0, 0, 0));
        label->setPosition(CCPoint(200, y + kRowHeight / 2));
        content->addChild(label);
    }
    CIScrollView* view = CIScrollView::create(CCSize(475, 342), content);
    view->setDirection(kCCScrollViewDirectionVertical);
    // In a CCScrollView the smallest offset is the view's height less the content's, here 342 -
    // 2000 = -1658. That lines up the top edges, so the list shows its first rows.
    view->setContentOffset(view->minContainerOffset());
    view->setVerticalSliderVisible(true);
    return view;
}

// Has to run before the first sprite is created, because sprites look up their picture names along
// this search path.
void StandInPictures(const tavrin::test::TempDir& dir)
{
    widgettest::writeStandIns(dir.path());
    CCFileUtils::sharedFileUtils()->setSearchPaths({dir.path()});
}

// Timing loop shared by both benchmarks, so the chrome and the reference quad are measured in
// exactly the same way.
void Frames(benchmark::State& state, tavrin::test::CocosTestHost& host)
{
    // Three frames outside the timed loop take the first-use work, such as loading textures, out
    // of the measurement.
    host.steps(3);
    for (auto _ : state) {
        // A whole frame, as the window draws when all of it changed.
        CCDirector::sharedDirector()->invalidateAll();
        host.step(1.0 / 60.0);
        // Waits until GL has finished the frame. Without it the loop would mostly time the issuing
        // of commands, not the drawing.
        glFinish();
    }
    // A rate counter is divided by the elapsed time: 120 iterations in 2 s show as 60.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BarAndThreePanels(benchmark::State& state)
{
    if (!ContextReady(state))
        return;
    tavrin::test::TempDir dir;
    StandInPictures(dir);
    {
        // The temporary folder is declared outside this block, so its pictures stay on disk until
        // the host is gone.
        tavrin::test::CocosTestHost host(kWidth, kHeight);
        CCScene* scene = CCScene::create();
        CCLayer* main = CCLayer::create();
        scene->addChild(main);
        CIBar* bar = CIBar::create();
        bar->setContentSize(CCSize(kWidth, 50));
        bar->setPosition(CCPoint(0, kHeight - 50));
        main->addChild(bar, 0, 201);

        CIPanel* colour = MakePanel(main, 102, "ColorPanel", CCPoint(1700, 700), CCSize(200, 270), "Color");
        CIColorPicker* picker = CIColorPicker::create();
        picker->setContentSize(CCSize(200, 157));
        picker->setPosition(CCPoint(0, 60));
        colour->addChild(picker);
        picker->setRGBColor(200, 120, 40);

        CIPanel* layers = MakePanel(main, 103, "LayerPanel", CCPoint(1700, 300), CCSize(200, 320), "Layer");
        CIPanel* backgrounds =
            MakePanel(main, 106, "BackgroundPanel", CCPoint(700, 300), CCSize(475, 400), "Background");
        CIScrollView* list = MakeList();
        list->setPosition(CCPoint(0, 35));
        backgrounds->addChild(list);

        host.run(scene);
        Frames(state, host);
        // Balances the retain in MakePanel, and runs only after Frames, while the scene no longer
        // needs drawing.
        for (CIPanel* p : {colour, layers, backgrounds})
            p->release();
        picker->release();
    }
}
// Wall-clock time counts the wait inside glFinish, which CPU time could leave out. It also
// lengthens the reported name, which Seconds copes with by matching the start of the name.
BENCHMARK(BM_BarAndThreePanels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceFullScreenQuad(benchmark::State& state)
{
    if (!ContextReady(state))
        return;
    tavrin::test::TempDir dir;
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    image.fill(QColor(90, 120, 150));
    image.save(QString::fromStdString(dir.file("screen.png")));
    CCFileUtils::sharedFileUtils()->setSearchPaths({dir.path()});
    {
        tavrin::test::CocosTestHost host(kWidth, kHeight);
        CCScene* scene = CCScene::create();
        CCSprite* quad = CCSprite::create("screen.png");
        // A sprite is placed by its centre by default, so (960, 540) makes the 1920 x 1080 picture
        // cover the window exactly.
        quad->setPosition(CCPoint(kWidth / 2.f, kHeight / 2.f));
        scene->addChild(quad);
        host.run(scene);
        Frames(state, host);
    }
}
BENCHMARK(BM_ReferenceFullScreenQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tavrin::bench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double chrome = reporter.Seconds("BM_BarAndThreePanels");
    const double reference = reporter.Seconds("BM_ReferenceFullScreenQuad");
    // Seconds gives NAN for a benchmark that was filtered out or skipped, and NAN fails both
    // comparisons, so no ratio is printed from half a measurement.
    if (chrome > 0 && reference > 0) {
        std::printf("bar and three panels: %.3f ms, full-screen quad: %.3f ms\n", chrome * 1e3, reference * 1e3);
        // The chrome's frame time as a multiple of the reference's (the goal: at most 1.0).
        std::printf("ratio: %.3f\n", chrome / reference);
    }
    // The ratio is only reported: the exit code stays 0 even when the goal is missed.
    return 0;
}
