// A Wayland session: the program runs on Qt's Wayland platform under a headless compositor, opens the
// document it is given and ends cleanly.
#include "E2eDocument.h"
#include "E2eFixture.h"

#include <sqlite3.h>

#include <filesystem>
#include <sys/stat.h>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

// The test has two runs of the program in one sandbox. The first paints a stroke under X to get a
// real document, which is then moved away from the working document's place. The second runs as a
// Wayland client with that file as its argument, and the stroke turning up in the working document
// again shows that the file was opened. The compositor must be listening before the second run
// starts and is stopped only after it has ended.
constexpr char kWeston[] = "/usr/bin/weston";
constexpr char kWaylandPlugin[] = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-egl.so";
constexpr char kSocket[] = "tavrin-test-wayland";

} // namespace

TEST_F(E2eTest, RunsUnderAWaylandCompositorOpensADocumentAndQuitsCleanly)
{
    if (!fs::exists(kWeston) || !fs::exists(kWaylandPlugin))
        GTEST_SKIP() << "weston or qt6-wayland is not installed (scripts/setup installs them)";

    // A document of one stroke, painted on X.
    ChildProcess painter;
    ASSERT_TRUE(launchAndWaitForWindow(&painter, "painter"));
    pressKeysIn(m_mainWindow, {});
    dragStroke(sandbox(), 300);
    ASSERT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == 1; }, 30000));
    terminate(&painter);
    const std::string document = sandbox().root() + "/docs/stroke.trdb";
    fs::copy_file(sandbox().workingDocument(), document);
    // Both runs use the same working document path. Left in place, the painter's own stroke would
    // already give the count of 1 that the second run waits for.
    fs::remove(sandbox().workingDocument());

    // The compositor's socket is awaited in this folder. The XDG rules want a runtime directory
    // open to its owner alone, hence mode 0700.
    const std::string runtime = sandbox().root() + "/runtime";
    ::chmod(runtime.c_str(), 0700);
    ChildProcess compositor;
    ASSERT_TRUE(compositor.start({kWeston, "--backend=headless-backend.so", std::string("--socket=") + kSocket,
                                  "--width=1280", "--height=1024", "--idle-time=0"},
                                 sandbox().environment({"DISPLAY="}), sandbox().root() + "/weston.out",
                                 sandbox().root() + "/weston.err"));
    ASSERT_TRUE(pollUntil([&] { return fs::exists(runtime + "/" + kSocket); }, 30000))
        << readTextFile(sandbox().root() + "/weston.err");

    ChildProcess app;
    // With DISPLAY empty and the platform named, Qt cannot end up on the X server that the painter
    // used.
    ASSERT_TRUE(app.start({AppSandbox::bundleProgram(), document},
                          sandbox().environment({"DISPLAY=", "QT_QPA_PLATFORM=wayland",
                                                 std::string("WAYLAND_DISPLAY=") + kSocket}),
                          sandbox().root() + "/wayland.out", sandbox().root() + "/wayland.err"));
    // Opening a document makes it the working document: its stroke arrives there.
    EXPECT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == 1 || !app.running(); }, 60000));
    // The wait above also ends when the program exits, so this check tells an early exit from a
    // stroke that arrived.
    EXPECT_TRUE(app.running()) << sandbox().stderrOf("wayland");
    EXPECT_EQ(strokesIn(sandbox().workingDocument()), 1) << sandbox().stderrOf("wayland");
    terminate(&app);
    // Read after the program has ended, so messages from its shutdown count too. The search is
    // case-sensitive, hence both spellings of "failed".
    const std::string err = sandbox().stderrOf("wayland");
    for (const char* trouble : {"qt.qpa", "Could not", "cannot", "Failed", "failed"})
        EXPECT_EQ(err.find(trouble), std::string::npos) << err;
    compositor.sendSignal(SIGTERM);
    ExitStatus status;
    compositor.wait(30000, &status);
}
