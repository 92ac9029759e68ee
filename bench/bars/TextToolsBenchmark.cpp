// The text and filter tools' bars and panels on the real main view, each cost against its reference measured in
// the same run, interleaved: (a) a key typed into a 200-character text through the text bar's edit box, to the
// frame that shows it, against DrawView::setLayerText and that frame (goal at most 1.1x, medians); (b) a filter
// slider step through the image filter bar to its frame against DrawView::layerSetFilterParam and its frame
// (goal at most 1.1x); (c) a frame of the whole interface at 1920 x 1080 with the text bar and both text panels
// open against the canvas view alone (goals: at most 1.5x, the interface's median at most 33 ms).
#include "CCFileUtils.h"
#include "CCMyControlSlider.h"
#include "CocosTestHost.h"
#include "DrawView.h"
#include "ImageFiltersBar.h"
#include "MainView.h"
#include "MainViewBenchShell.h"
#include "PointBezierPathPanel.h"
#include "TempDir.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"
#include "extensions/CCEditBoxImpl.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;
using namespace benchshell;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kRounds = 80;
// The edit box's native field: the keys typed, one change report each.
class BenchField : public CCEditBoxImpl {
public:
    explicit BenchField(CCEditBox* owner) : CCEditBoxImpl(owner) {}
    void setText(const std::string& text) override { m_text = text; }
    // Replaces the last character, as typing over it would.
    void retype(char key)
    {
        m_text.back() = key;
        getOwner()->fieldTextChanged(m_text);
    }

private:
    std::string m_text;
};

struct Counter : CCObject {
    void heard(CCObject*) { ++count; }
    int count = 0;
};

// The main view at 1920 x 1080 with its text bar, image filter bar and two text panels; caches in a folder of its
// own.
struct Stage {
    Stage()
    {
        tavrin::test::GLTestContext::shared().makeCurrent();
        tavrin::test::ensureGuiApplication();
        ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
        CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
        CCEditBoxImpl::setFactory([this](CCEditBox* owner) {
            auto field = std::make_unique<BenchField>(owner);
            this->field = field.get();
            return field;
        });
        host = std::make_unique<tavrin::test::CocosTestHost>(kWidth, kHeight);
        CCScene* scene = CCScene::create();
        host->run(scene);
        main = MainView::create();
        setLoadingView(main);
        scene->addChild(main);
        host->steps(3);
        centre()->addObserver(&refreshes, callfuncO_selector(Counter::heard), "notificationTableViewReload", nullptr);
        text = main->getTextBar();
        filters = main->getImageFiltersBar();
        path = main->getPointBezierPathPanel();
        effects = main->getTextAdvancedFeaturesPanel();
        host->steps(2);
    }
    ~Stage()
    {
        centre()->removeAllObservers(&refreshes);
        main->removeFromParent();
        main->release();
        setLoadingView(nullptr);
        host.reset();
        CCEditBoxImpl::setFactory(nullptr);
    }
    static CCNotificationCenter* centre() { return CCNotificationCenter::sharedNotificationCenter(); }
    // Host frames until the one that shows the write: the view posts the table reload for the finished refresh.
    bool frame()
    {
        const int before = refreshes.count;
        for (int i = 0; i < 500; ++i) {
            host->step();
            glFinish();
            if (refreshes.count != before)
                return true;
        }
        return false;
    }

    tavrin::test::TempDir dir;
    std::unique_ptr<tavrin::test::CocosTestHost> host;
    MainView* main = nullptr;
    TextBar* text = nullptr;
    ImageFiltersBar* filters = nullptr;
    PointBezierPathPanel* path = nullptr;
    TextAdvancedFeaturesPanel* effects = nullptr;
    BenchField* field = nullptr;
    Counter refreshes;
};

void report(benchmark::State& state, const char* what, const std::vector<double>& through,
            const std::vector<double>& reference, double goal)
{
    const double t = median(through), r = median(reference);
    state.counters["through_ms"] = t * 1e3;
    state.counters["reference_ms"] = r * 1e3;
    state.counters["ratio"] = t / r;
    std::printf("%s: median %.3f ms, reference %.3f ms; %.3fx, goal at most %.1fx\n", what, t * 1e3, r * 1e3, t / r,
                goal);
}

// Each round one write through the interface and one straight to the reference, each to its frame.
template <typename Through, typename Reference>
void interleave(benchmark::State& state, Stage& stage, const char* what, Through through, Reference reference)
{
    std::vector<double> throughTimes, referenceTimes;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            auto start = Clock::now();
            through(i);
            bool shown = stage.frame();
            throughTimes.push_back(seconds(Clock::now() - start));
            start = Clock::now();
            reference(i);
            shown = stage.frame() && shown;
            referenceTimes.push_back(seconds(Clock::now() - start));
            if (!shown) {
                state.SkipWithError("a write never reached a frame");
                return;
            }
        }
    }
    report(state, what, throughTimes, referenceTimes, 1.1);
}

void BM_KeyThroughTheTextBar(benchmark::State& state)
{
    Stage stage;
    stage.main->toolText();
    DrawView* view = stage.main->getDrawView();
    stage.host->tap(600, 500);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += char('a' + i % 26);
    view->setLayerText(CCString::create(text));
    stage.field->setText(text);
    if (XRD_Layer_GetType(canvas(), XRD_Layer_GetActive(canvas())) != 1) {
        state.SkipWithError("no text layer was made");
        return;
    }
    stage.frame();
    interleave(
        state, stage, "key through the text bar into a 200-character text, to its frame",
        [&](int i) { stage.field->retype(char('A' + (2 * i) % 26)); },
        [&](int i) {
            text.back() = char('A' + (2 * i + 1) % 26);
            view->setLayerText(CCString::create(text));
        });
}
BENCHMARK(BM_KeyThroughTheTextBar)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SliderStepThroughTheFilterBar(benchmark::State& state)
{
    Stage stage;
    DrawView* view = stage.main->getDrawView();
    const int layer = XRD_Layer_GetActive(canvas());
    XRD_SetCellsColor(canvas(), layer, -10, -6, 0xFF4080C0u, 20, 12);
    stage.main->toolImage();
    view->layerChangeFilter("Brightness");
    auto* slider = dynamic_cast<CCMyControlSlider*>(
        stage.filters->getParamContainer()->getChildByTag(kImageFiltersBarSlider));
    if (!slider) {
        state.SkipWithError("the filter bar has no slider");
        return;
    }
    stage.frame();
    const float low = slider->getMinimumValue(), span = slider->getMaximumValue() - low;
    auto valueAt = [&](int step) { return low + span * float(step % 40) / 40.f; };
    interleave(
        state, stage, "filter slider step through the bar, to its frame",
        [&](int i) { slider->setValue(valueAt(2 * i)); },
        [&](int i) {
            VARIABLE_VALUE value = {};
            value.fValue = valueAt(2 * i + 1);
            view->layerSetFilterParam(0, value, false);
        });
}
BENCHMARK(BM_SliderStepThroughTheFilterBar)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a frame shows: the whole interface with the text tools open, the interface without them (the main view's
// own bound), or the canvas view alone.
enum class Shown { Everything, WithoutTextTools, CanvasAlone };

void show(Stage& stage, Shown what)
{
    CCObject* child = nullptr;
    CCARRAY_FOREACH(stage.main->getChildren(), child)
    {
        auto* node = static_cast<CCNode*>(child);
        const bool textTool = node == stage.text || node == stage.path || node == stage.effects;
        if (node != stage.main->getDrawView())
            node->setVisible(what == Shown::Everything || (what == Shown::WithoutTextTools && !textTool));
    }
}

void BM_InterfaceFrameWithTheTextTools(benchmark::State& state)
{
    Stage stage;
    paintLayers();
    stage.main->toolText();
    stage.path->enable(true);
    stage.effects->enable(true);
    stage.host->steps(5);

    std::map<Shown, std::vector<double>> times;
    const Shown order[] = {Shown::Everything, Shown::WithoutTextTools, Shown::CanvasAlone};
    for (auto _ : state) {
        for (int i = 0; i < 120; ++i) {
            for (int k = 0; k < 3; ++k) {
                const Shown what = order[(i + k) % 3];
                show(stage, what);
                const auto start = Clock::now();
                stage.host->step();
                glFinish();
                times[what].push_back(seconds(Clock::now() - start));
            }
        }
    }
    show(stage, Shown::Everything);
    stage.path->enable(false);
    stage.effects->enable(false);
    const double f = median(times[Shown::Everything]), m = median(times[Shown::WithoutTextTools]),
                 a = median(times[Shown::CanvasAlone]);
    state.counters["interface_ms"] = f * 1e3;
    state.counters["without_text_tools_ms"] = m * 1e3;
    state.counters["canvas_alone_ms"] = a * 1e3;
    state.counters["ratio"] = f / a;
    std::printf("frame at 1920x1080 with the text bar and both text panels: %.3f ms, canvas view alone %.3f ms; "
                "%.3fx (goal at most 1.5x), median goal at most 33 ms; the interface without them %.3f ms, %.3fx\n",
                f * 1e3, a * 1e3, f / a, m * 1e3, m / a);
}
BENCHMARK(BM_InterfaceFrameWithTheTextTools)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
