// The document commands' own cost, in process with the real scene under a private X server:
//  (a) Save of a document of 2,000 strokes into an existing file, against a plain copy of the same working file
//      with an fsync, in the same run (goal: at most 1.5x);
//  (b) Export's work once the engine has filled its 2048 x 2048 buffer (the PNG with straight alpha, written in
//      place), against QImage's own PNG write of those pixels (goal: at most 1.3x).
#include "AppController.h"
#include "AppDelegate.h"
#include "CIEAGLView.h"
#include "ShellTestSupport.h"
#include "RunTimes.h"
#include "StartupChecks.h"
#include "X11Session.h"

#include "CCFileUtils.h"

#include <QImage>
#include <QMouseEvent>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace tavrin::test;

namespace {

constexpr int kStrokes = 2000;
constexpr int kSide = 2048;

// One prepared document that the four benchmarks share. A non-empty error means setup stopped
// early; picture, width and height are filled only when the export has succeeded, so check error
// before using them. The controller can be set even when error is.
struct Scene {
    XvfbDisplay display;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<AppController> controller;
    std::vector<unsigned char> picture;  // the engine's export of the document, premultiplied
    int width = 0, height = 0;
    std::string error;
};

// Drags the left button 120 points to the right in four events. The start follows from i alone, so
// each run paints the same document: i = 100 gives y = 120 + 700 % 700 = 120 and x0 = 100 + 1300 %
// 600 = 200. Starts repeat after 600 strokes, so later ones paint over earlier ones.
void stroke(CIEAGLView* view, int i)
{
    const int y = 120 + (i * 7) % 700;
    const int x0 = 100 + (i * 13) % 600;
    for (auto [type, x] : {std::pair{QEvent::MouseButtonPress, x0}, {QEvent::MouseMove, x0 + 40},
                           {QEvent::MouseMove, x0 + 80}, {QEvent::MouseButtonRelease, x0 + 120}}) {
        QPointF pos(x, y);
        // Qt's convention: a move names no changed button but still reports the left one as held,
        // while a release names the button and reports none held.
        QMouseEvent e(type, pos, view->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the event can live on the stack and
        // the strokes keep their order.
        QApplication::sendEvent(view, &e);
    }
}

// Builds the scene on the first call and returns the same one afterwards, so the strokes are
// painted once for all benchmarks. A failed setup is kept too: each later caller finds the same
// error and skips.
Scene& scene()
{
    static Scene* s = [] {
        auto* sc = new Scene;
        if (!sc->display.start(1280, 1024, &sc->error))
            return sc;
        ::setenv("DISPLAY", sc->display.name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        sc->dir = std::make_unique<TempDir>();
        // Set before the application starts and before QSettings writes below, so that settings,
        // caches and temporary files land in the temporary folder and not in the user's own. Each
        // variable names its own subfolder; cachesFolder below relies on that for XDG_CACHE_HOME.
        for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
            ::setenv(name, (sc->dir->path() + "/" + name).c_str(), 1);
        shelltest::app();
        QSettings().setValue(QStringLiteral("HideFennickHelpWindow"), true);
        cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
        AppController::setStartupMessageBoxes(false);
        AppController::Environment env;
        env.cachesFolder = sc->dir->path() + "/XDG_CACHE_HOME/Tavrin";
        env.brushPackagePath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        env.settingsPath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/canvora.conf";
        env.visibleFrame = QRect(0, 0, 1280, 1024);
        sc->controller = std::make_unique<AppController>();
        if (sc->controller->applicationDidFinishLaunching(env) != 0) {
            sc->error = "the controller did not start";
            return sc;
        }
        CIEAGLView* view = sc->controller->getGLView();
        for (int i = 0; i < kStrokes; ++i) {
            stroke(view, i);
            // The strokes bypass the event queue, so it is emptied here every 50 strokes, 40 times
            // in all, to let queued work run during the painting.
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        view->makeCurrent();
        // The engine exports the painted part; tiled, it fills the 2048 x 2048 picture that is written.
        constexpr int kCapacity = 8192;
        std::vector<unsigned char> exported(size_t(kCapacity) * kCapacity * 4, 0xFF);
        int w = kCapacity, h = kCapacity;
        const char* temp = nullptr;
        // w and h go in as the buffer's capacity and come back as the size of the exported
        // picture.
        if (s_sharedApplication.saveImage(exported.data(), &w, &h, &temp) != 0 || w <= 0 || h <= 0) {
            sc->error = "the engine's export failed";
            return sc;
        }
        sc->width = sc->height = kSide;
        sc->picture.resize(size_t(kSide) * kSide * 4);
        // Repeats the export in both directions. Its rows lie w pixels apart, not kCapacity: with
        // an 800 x 700 export, the pixel at (1000, 750) comes from (200, 50).
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                std::memcpy(&sc->picture[(size_t(y) * kSide + x) * 4], &exported[(size_t(y % h) * w + x % w) * 4], 4);
        std::printf("engine export %dx%d, tiled to %dx%d\n", w, h, kSide, kSide);
        // The save target exists, so Save writes there without a panel.
        const std::string target = sc->dir->path() + "/saved.trdb";
        std::fclose(std::fopen(target.c_str(), "w"));
        s_sharedApplication.setSaveFilePath(target.c_str());
        return sc;
    }();
    return *s;
}

void BM_SaveDocument(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        // The call gives no result here, so success is read from lastProblem(), which must be
        // empty after each save.
        s.controller->saveButtonPressed();
        if (!s.controller->lastProblem().isEmpty()) {
            state.SkipWithError("the save failed");
            return;
        }
    }
}

void BM_PlainCopyAndFsync(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const std::string source = s_sharedApplication.getTempFilePath();
    const std::string target = s.dir->path() + "/plain.trdb";
    // Allocated once, outside the timed loop, so the copy's time holds only file work.
    std::vector<char> chunk(1 << 20);
    size_t bytes = 0;
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Reset for each copy, so the counter gives the size of one document and not the sum over
        // the iterations.
        bytes = 0;
        ssize_t n;
        while ((n = ::read(in, chunk.data(), chunk.size())) > 0) {
            if (::write(out, chunk.data(), size_t(n)) != n)
                break;
            bytes += size_t(n);
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
    state.counters["document_bytes"] = double(bytes);
}

void BM_ExportWrite(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const QString path = QString::fromStdString(s.dir->path() + "/export.png");
    for (auto _ : state) {
        QString error;
        // Starts from the pixels prepared in scene(), so the engine's own export stays out of the
        // measured time.
        if (!AppController::writePremultipliedPng(s.picture.data(), s.width, s.height, path, &error)) {
            state.SkipWithError("the export write failed");
            return;
        }
    }
}

void BM_QImagePngWrite(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const QString path = QString::fromStdString(s.dir->path() + "/reference.png");
    for (auto _ : state) {
        // This constructor wraps the pixels without copying them, so s.picture must outlive the
        // image. A row is 2048 * 4 = 8192 bytes.
        const QImage image(s.picture.data(), s.width, s.height, qsizetype(s.width) * 4,
                           QImage::Format_RGBA8888_Premultiplied);
        if (!image.save(path, "PNG")) {
            state.SkipWithError("QImage could not write");
            return;
        }
    }
}

// Five rounds each, run in turns with the others (random interleaving), and the ratios of the medians: a change
// of the machine's load, or the disk still writing back an earlier Save, then moves a measure and its reference
// alike.
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Repetitions(5);
// Real time matters because waiting for the disk in fsync uses hardly any CPU time.
BENCHMARK(BM_PlainCopyAndFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Repetitions(5);
BENCHMARK(BM_ExportWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Repetitions(5);
BENCHMARK(BM_QImagePngWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    // strstr returns a itself only when the argument begins with the flag, so a choice made on the
    // command line is kept.
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strstr(a, "--benchmark_enable_random_interleaving") == a; }))
        args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    // Ends the list with a null pointer as argv does; count was taken before, so it leaves this
    // entry out.
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    tavrin::bench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the benchmark functions registered above.
    const double save = reporter.Seconds("BM_SaveDocument");
    const double copy = reporter.Seconds("BM_PlainCopyAndFsync");
    const double exportWrite = reporter.Seconds("BM_ExportWrite");
    const double qimage = reporter.Seconds("BM_QImagePngWrite");
    // A save of 300 ms against a copy of 200 ms prints 1.50. The goals are only printed: missing
    // one does not change the exit code.
    std::printf("ratio: Save of %d strokes / plain copy + fsync of the same file = %.2f (medians; goal <= 1.50)\n",
                kStrokes, save / copy);
    std::printf("ratio: Export's write of %dx%d / QImage's PNG write = %.2f (medians; goal <= 1.30)\n", kSide, kSide,
                exportWrite / qimage);
    // The scene is never deleted, so the controller is shut down here, while the X server still
    // runs. It is null when the display did not start.
    if (scene().controller)
        scene().controller->shutdown();
    benchmark::Shutdown();
    return 0;
}
