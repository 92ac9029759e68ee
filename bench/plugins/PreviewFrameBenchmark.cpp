// A shape drag's preview frame against the same drag with the plug-in stopped, in process with the whole
// application under a private X server: the shape plug-in loaded from the bundle and run as its tool button
// runs it, its line tool dragging a preview over the canvas, against the same drag painted by the canvas
// view's brush. Each drag step is one mouse move at the same window position on both sides; the time runs
// from the move to the window's next frameSwapped. The ratio of the medians is printed (goal: at most 1.2x).
#include "AppController.h"
#include "AppDelegate.h"
#include "CIEAGLView.h"
#include "DrawView.h"
#include "MainView.h"
#include "ShellTestSupport.h"
#include "X11Session.h"

#include "CCFileUtils.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavrin::test;

namespace {

constexpr const char* kShapePlugin = "DrawGraphic";
constexpr int kOverlayDelayMs = 1000;
constexpr int kFrameTimeoutMs = 2000;
// The steps come this far apart, more than the GL view's gap between input frames, so that neither side waits
// for the frame before.
constexpr int kStepGapMs = 25;
constexpr int kSteps = 40;

struct Scene {
    XvfbDisplay display;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<AppController> controller;
    QElapsedTimer clock;
    qint64 lastSwapNs = 0;
    unsigned swaps = 0;
    std::string error;
};

std::map<std::string, std::vector<double>> g_steps;  // seconds per drag step: "running", "stopped"

Scene& scene()
{
    static Scene* made = [] {
        auto* s = new Scene;
        if (!s->display.start(1280, 1024, &s->error))
            return s;
        ::setenv("DISPLAY", s->display.name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        s->dir = std::make_unique<TempDir>();
        for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
            ::setenv(name, (s->dir->path() + "/" + name).c_str(), 1);
        shelltest::app();
        QSettings().setValue(QStringLiteral("HideFennickHelpWindow"), true);
        cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
        AppController::setStartupMessageBoxes(false);
        AppController::setPlugInsFolder(
            (std::filesystem::path(TAVRIN_BUNDLE_RESOURCES).parent_path() / "PlugIns").string());
        AppController::Environment env;
        env.cachesFolder = s->dir->path() + "/XDG_CACHE_HOME/Tavrin";
        env.brushPackagePath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        env.settingsPath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/canvora.conf";
        env.visibleFrame = QRect(0, 0, 1280, 1024);
        s->controller = std::make_unique<AppController>();
        if (s->controller->applicationDidFinishLaunching(env) != 0) {
            s->error = "the controller did not start";
            return s;
        }
        if (!QTest::qWaitFor([] { return s_sharedApplication.getMainView()->getToolPanel() != nullptr; }, 10000)) {
            s->error = "the interface did not come";
            return s;
        }
        s->clock.start();
        QObject::connect(s->controller->getGLView(), &CIEAGLView::frameSwapped, s->controller->getGLView(), [s] {
            s->lastSwapNs = s->clock.nsecsElapsed();
            ++s->swaps;
        });
        return s;
    }();
    return *made;
}

CIEAGLView* glView()
{
    return scene().controller->getGLView();
}

// A point of the drag in the GL view: across the middle of the canvas, away from the bars and panels.
QPoint dragPoint(int step)
{
    const QPoint start(glView()->width() / 2 - 150, glView()->height() / 2 - 100);
    return start + QPoint(6 * (step % kSteps), 4 * (step % kSteps));
}

// The mouse event at a GL view position, sent to the widget there (the tool view when the plug-in runs).
void send(QEvent::Type type, QPoint inView)
{
    QWidget* target = glView()->childAt(inView);
    if (!target)
        target = glView();
    const QPoint at = target->mapFrom(glView(), inView);
    QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Waits for the next frameSwapped after `after` swaps; its time in ns, or -1 when none came.
qint64 nextSwap(Scene& s, unsigned after)
{
    QElapsedTimer waited;
    waited.start();
    while (s.swaps == after && waited.elapsed() < kFrameTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    return s.swaps == after ? -1 : s.lastSwapNs;
}

// One drag, step by step: the shape plug-in running (its line tool's preview) or stopped (the brush).
void BM_DragStep(benchmark::State& state, bool pluginRunning)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    DrawView* canvas = s_sharedApplication.getMainView()->getDrawView();
    if (pluginRunning) {
        canvas->setCurPluginName(kShapePlugin);
        canvas->setTavrinState(kTavrinStatePlugin);
        idle(kOverlayDelayMs);
        if (!glView()->childAt(dragPoint(0))) {
            state.SkipWithError("the shape plug-in laid no overlay on the view");
            return;
        }
    } else {
        canvas->setTavrinState(kTavrinStateDraw);
        idle(kOverlayDelayMs);
        if (glView()->childAt(dragPoint(0))) {
            state.SkipWithError("the overlay stayed on the view");
            return;
        }
    }
    std::vector<double>& steps = g_steps[pluginRunning ? "running" : "stopped"];
    send(QEvent::MouseButtonPress, dragPoint(0));
    nextSwap(s, s.swaps);
    int i = 0;
    for (auto _ : state) {
        idle(kStepGapMs);
        ++i;
        const unsigned before = s.swaps;
        const qint64 sent = s.clock.nsecsElapsed();
        send(QEvent::MouseMove, dragPoint(i));
        const qint64 swapped = nextSwap(s, before);
        if (swapped < 0) {
            state.SkipWithError("no frame followed a drag step");
            break;
        }
        const double seconds = double(swapped - sent) * 1e-9;
        state.SetIterationTime(seconds);
        steps.push_back(seconds);
    }
    send(QEvent::MouseButtonRelease, dragPoint(i));
    idle(1500);
}

// The rounds alternate, so that a change of the machine's load moves both sides alike.
BENCHMARK_CAPTURE(BM_DragStep, running, true)
    ->Name("drag step, plug-in running")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSteps);
BENCHMARK_CAPTURE(BM_DragStep, stopped, false)
    ->Name("drag step, plug-in stopped")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSteps);
BENCHMARK_CAPTURE(BM_DragStep, running, true)
    ->Name("drag step, plug-in running")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSteps);
BENCHMARK_CAPTURE(BM_DragStep, stopped, false)
    ->Name("drag step, plug-in stopped")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSteps);
BENCHMARK_CAPTURE(BM_DragStep, running, true)
    ->Name("drag step, plug-in running")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSteps);
BENCHMARK_CAPTURE(BM_DragStep, stopped, false)
    ->Name("drag step, plug-in stopped")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSteps);

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Scene& s = scene();
    if (s.controller)
        s.controller->shutdown();
    const double running = median(g_steps["running"]), stopped = median(g_steps["stopped"]);
    std::printf("drag step to the next frame, median: %.2f ms with the shape preview; %.2f ms with the plug-in "
                "stopped (the brush painting): %.2fx (goal: at most 1.2x)\n",
                running * 1e3, stopped * 1e3, stopped > 0 ? running / stopped : 0.0);
    return 0;
}
