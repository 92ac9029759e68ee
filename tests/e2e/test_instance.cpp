// One instance that opens what it is given: a later start hands its files to the running program and ends,
// the running one shows them (after the unsaved question) or just comes to the front; a crashed run's socket
// does not stop the next start, and a running one that never answers is given up after 2 s.
#include "E2eDocument.h"
#include "E2eFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

// The limit is used from both sides: a start that gets its answer must end in less, scaled for
// slow machines, while one facing a silent peer must take at least this long before it reports.
constexpr int kHandOverMs = 2000;
constexpr int kStrokeY = 320;
// Far enough from the first row that a check at one height cannot be met by the stroke at the
// other, so the unsaved stroke can be told from the one in the document.
constexpr int kSecondStrokeY = 560;

} // namespace

// Drives several real processes in one sandbox, where the socket, the lock and the working
// document are shared between runs. The usual path is to bring up a first program, start later
// ones with handOver, and judge the result by exit status, window titles, screen pixels and
// stacking order. Every start needs its own tag, because the tag names its output files and a
// failed check prints the error output of that start.
class InstanceE2eTest : public E2eTest {
protected:
    bool startWith(ChildProcess* app, const std::string& tag, const std::vector<std::string>& files)
    {
        std::vector<std::string> argv = {AppSandbox::bundleProgram()};
        argv.insert(argv.end(), files.begin(), files.end());
        return app->start(argv, sandbox().environment(), sandbox().root() + "/" + tag + ".out",
                          sandbox().root() + "/" + tag + ".err");
    }

    // Starts a later instance and waits for its end; the milliseconds it took.
    long handOver(const std::string& tag, const std::vector<std::string>& files, ExitStatus* status)
    {
        // A failed start or a missing end is recorded with EXPECT, since ASSERT cannot be used in
        // a function that returns a value. The caller still gets a time, so it must check the
        // status as well.
        ChildProcess later;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(startWith(&later, tag, files));
        EXPECT_TRUE(later.wait(30000, status)) << "the later start did not end";
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
    }

    // A document of one stroke, painted by a run that is then killed; its working copy is the document.
    std::string paintedDocument()
    {
        ChildProcess painter;
        if (!launchAndWaitForWindow(&painter, "painter"))
            return {};
        XwdImage image;
        dragStroke(sandbox(), kStrokeY);
        EXPECT_TRUE(sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, kStrokeY); }, 60000,
                                            &image));
        // The stroke on the screen does not prove it is in the file. SIGKILL leaves the program no
        // chance to write, so the kill has to wait until the working document itself holds the
        // stroke.
        EXPECT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == 1; }, 30000));
        painter.sendSignal(SIGKILL);
        ExitStatus status;
        painter.wait(30000, &status);
        const std::string document = sandbox().root() + "/stroke.trdb";
        fs::copy_file(sandbox().workingDocument(), document);
        // Both documents go, together with the side files SQLite keeps next to a database, so the
        // next start finds nothing of the painter's. Removing a file that does not exist is no
        // error here.
        for (const std::string& f : {sandbox().workingDocument(), sandbox().lastRunDocument()})
            for (const char* side : {"", "-journal", "-wal", "-shm"})
                fs::remove(f + side);
        return document;
    }

    // The top-level windows of the display, bottom first.
    std::vector<std::string> stacking()
    {
        int status = -1;
        std::vector<uint8_t> out = runCapture({"xwininfo", "-root", "-children"}, sandbox().environment(), &status);
        std::istringstream lines(std::string(out.begin(), out.end()));
        std::vector<std::string> ids;
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("0x");
            // The hexadecimal id becomes decimal text, the form in which xdotool prints ids, so
            // both can be compared as strings: 0x1e00007 becomes 31457287.
            if (at != std::string::npos && line.find("children") == std::string::npos)
                ids.push_back(std::to_string(std::stoul(line.substr(at, line.find(' ', at) - at), nullptr, 16)));
        }
        std::reverse(ids.begin(), ids.end());  // xwininfo lists the top first
        return ids;
    }

    // A higher index means nearer the front. An id that is not listed gives -1 and so ranks below
    // every listed window.
    static int indexOf(const std::vector<std::string>& ids, const std::string& id)
    {
        auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : int(it - ids.begin());
    }
};

TEST_F(InstanceE2eTest, LaterStartsHandTheirFilesToTheRunningOneAndEndAtOnce)
{
    const std::string document = paintedDocument();
    ASSERT_FALSE(document.empty());

    ChildProcess first;
    ASSERT_TRUE(launchAndWaitForWindow(&first, "first"));
    ASSERT_TRUE(fs::exists(sandbox().cachesFolder() + "/instance.socket"));

    // With a document: the later start ends with 0 within the hand-over time, the first shows the document.
    ExitStatus status;
    long ms = handOver("with-file", {document}, &status);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0) << sandbox().stderrOf("with-file");
    EXPECT_LT(ms, scaledTimeout(kHandOverMs));
    // Asking for the first program's pid proves that the running instance took the document, not
    // that the later one opened a window of its own. The title is the file name without its
    // extension.
    EXPECT_FALSE(sandbox().waitForWindow("^stroke$", 30000, first.pid()).empty()) << sandbox().stderrOf("first");
    XwdImage image;
    ASSERT_TRUE(
        sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, kStrokeY); }, 30000, &image))
        << "the handed-over document does not show";
    image.savePng(screenshotFolder() + "/instance-handed-over.png");

    // With changes: the question comes first; Cancel keeps what was painted.
    pressKeysIn(m_mainWindow, {});
    dragStroke(sandbox(), kSecondStrokeY);
    ASSERT_TRUE(
        sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, kSecondStrokeY); }, 30000, &image));
    // The later start must end with 0 while the question is still open: its exit tells that the
    // files were handed over, not that they were opened.
    ms = handOver("with-changes", {document}, &status);
    EXPECT_EQ(status.code, 0) << sandbox().stderrOf("with-changes");
    const std::string question = sandbox().waitForWindow("^Tavrin$", 30000, first.pid());
    ASSERT_FALSE(question.empty()) << "no unsaved question before the handed-over document";
    ASSERT_TRUE(sandbox().screenshot(&image, nullptr));
    image.savePng(screenshotFolder() + "/instance-question.png");
    pressKeysIn(question, {"Escape"});
    // The 1 ms limit makes each call a single quick look, and pollUntil does the waiting for the
    // question to disappear.
    EXPECT_TRUE(pollUntil([&] { return sandbox().waitForWindow("^Tavrin$", 1, first.pid()).empty(); }, 30000));
    ASSERT_TRUE(
        sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, kSecondStrokeY); }, 30000, &image))
        << "Cancel lost the new stroke";

    // Without a file: the window comes to the front, above a window that covered it.
    ChildProcess cover;
    ASSERT_TRUE(cover.start({"/usr/bin/xlogo", "-geometry", "1200x900+20+20"}, sandbox().environment(),
                            sandbox().root() + "/cover.out", sandbox().root() + "/cover.err"));
    std::string coverWindow;
    pollUntil(
        [&] {
            std::istringstream found(sandbox().xdotool({"search", "--onlyvisible", "--class", "xlogo"}));
            std::getline(found, coverWindow);
            return !coverWindow.empty();
        },
        30000);
    ASSERT_FALSE(coverWindow.empty()) << readTextFile(sandbox().root() + "/cover.err");
    // The main window is put below the cover and seen there first. Without this step the later
    // check could pass although nothing had raised the window.
    sandbox().xdotool({"windowlower", m_mainWindow});
    ASSERT_TRUE(pollUntil([&] { return indexOf(stacking(), m_mainWindow) < indexOf(stacking(), coverWindow); },
                          10000));
    handOver("no-file", {}, &status);
    EXPECT_EQ(status.code, 0) << sandbox().stderrOf("no-file");
    EXPECT_TRUE(pollUntil([&] { return indexOf(stacking(), m_mainWindow) > indexOf(stacking(), coverWindow); },
                          10000))
        << "the running window was not raised";
    EXPECT_TRUE(first.running());
    cover.sendSignal(SIGTERM);
    cover.wait(10000, &status);
    terminate(&first);
}

TEST_F(InstanceE2eTest, AKilledRunsSocketDoesNotStopTheNextStartAndASilentPeerIsGivenUp)
{
    ChildProcess killed;
    ASSERT_TRUE(launchAndWaitForWindow(&killed, "killed"));
    const std::string socketPath = sandbox().cachesFolder() + "/instance.socket";
    ASSERT_TRUE(fs::exists(socketPath));
    killed.sendSignal(SIGKILL);
    ExitStatus status;
    ASSERT_TRUE(killed.wait(30000, &status));
    // A Unix socket's file outlives its process, so after SIGKILL it must still be there. If it
    // were gone, the next start would meet no leftover and the test would prove nothing.
    ASSERT_TRUE(fs::exists(socketPath)) << "nothing stale to clean";

    ChildProcess next;
    ASSERT_TRUE(launchAndWaitForWindow(&next, "next"));
    EXPECT_TRUE(next.running());
    // Its own socket answers a later start.
    handOver("after-kill", {}, &status);
    EXPECT_EQ(status.code, 0) << sandbox().stderrOf("after-kill");
    // The death of this run frees its lock, which the test takes for itself below.
    next.sendSignal(SIGKILL);
    ASSERT_TRUE(next.wait(30000, &status));

    // A holder of the lock that takes the connection and never answers.
    const std::string lock = sandbox().cachesFolder() + "/instance.lock";
    // Close-on-exec matters because a flock belongs to the open file, and a child that inherited
    // the descriptor would share the lock.
    const int lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    // bind fails on a path that already exists, so the socket file left by the killed run has to
    // go first.
    fs::remove(socketPath);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // Strictly less leaves room for the closing zero byte, which the zeroed address already holds.
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), addr.sun_path);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The kernel completes connections into the backlog without any accept, so the program
    // connects successfully and then waits for an answer that never comes.
    ASSERT_EQ(::listen(server, 4), 0);

    ChildProcess hung;
    // Taken before the launch, so start-up time counts too; the lower bound below therefore suits
    // a program that waits the full time.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(sandbox().launch(&hung, "hung"));
    ASSERT_TRUE(pollUntil(
        [&] { return sandbox().stderrOf("hung").find("Tavrin is already running") != std::string::npos; }, 30000))
        << sandbox().stderrOf("hung");
    const long ms = long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    EXPECT_GE(ms, kHandOverMs);
    const std::string box = sandbox().waitForWindow("^Tavrin$", 30000, hung.pid());
    ASSERT_FALSE(box.empty()) << "no message box";
    // The program stays until its message box is dismissed, so the key must come before the wait
    // for its end.
    pressKeysIn(box, {"Return"});
    ASSERT_TRUE(hung.wait(30000, &status));
    EXPECT_TRUE(status.exited);
    // Code 1 sets giving up apart from a successful hand-over, which ends with 0.
    EXPECT_EQ(status.code, 1);
    ::close(server);
    ::close(lockFd);
}
