// A full disk under the working document, in the real program: the first failing write is said once, naming
// the picture as the user knows it and what to do; a Save As meanwhile is refused and says why; nothing painted
// meanwhile is lost once there is room again; a quit while the disk is full waits,
// then asks, and "Try Again" with room again quits with everything written.
//
// The caches folder is a small tmpfs of a mount namespace of this test's own, so nothing outside sees it and
// it goes with the test. Where no such mount can be made, the program ends with kSkipCode, which ctest
// counts as skipped.
#include "E2eDocument.h"
#include "E2eFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

constexpr int kSkipCode = 77;
constexpr char kTmpfsOptions[] = "size=16m,mode=0700";
constexpr char kFailureLine[] = "cannot be written: ";
constexpr int kFirstY = 220;
constexpr int kGap = 60;
constexpr int kRows = 10;  // stroke rows on the canvas, used in turn
constexpr int kMaxStrokesUntilFull = 20;

bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of this process's own, with mounts that do not propagate out: directly where the
// process may (root), otherwise inside a user namespace that maps it to root. Must run before any thread.
bool privateMountNamespace(std::string* why)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            *why = std::string("no mount namespace: ") + std::strerror(errno);
            return false;
        }
        (void)writeProcFile("/proc/self/setgroups", "deny");
        if (!writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            *why = "the user namespace's ids cannot be mapped";
            return false;
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("mounts cannot be made private: ") + std::strerror(errno);
        return false;
    }
    // A trial mount: some sandboxes allow the namespace but not tmpfs in it.
    char probe[] = "/tmp/tavrin-tmpfs-probe-XXXXXX";
    if (!::mkdtemp(probe)) {
        *why = "no folder for a trial mount";
        return false;
    }
    const bool mounted = ::mount("tmpfs", probe, "tmpfs", 0, kTmpfsOptions) == 0;
    if (!mounted)
        *why = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
    else
        ::umount(probe);
    ::rmdir(probe);
    return mounted;
}

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace

class FullDiskE2eTest : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        ASSERT_EQ(::mkdir(sandbox().cachesFolder().c_str(), 0700), 0);
        ASSERT_EQ(::mount("tmpfs", sandbox().cachesFolder().c_str(), "tmpfs", 0, kTmpfsOptions), 0)
            << std::strerror(errno);
        m_mounted = true;
    }

    void TearDown() override
    {
        if (m_app.running()) {
            m_app.sendSignal(SIGKILL);
            ExitStatus status;
            m_app.wait(10000, &status);
        }
        if (m_mounted)
            ::umount2(sandbox().cachesFolder().c_str(), MNT_DETACH);
    }

    std::string filler() { return sandbox().cachesFolder() + "/filler"; }

    // Fills what is left of the tmpfs with a file of its own.
    void fillTheDisk()
    {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(64 * 1024, 'x');
        for (size_t size = block.size(); size > 0;) {
            if (::write(fd, block.data(), size) < 0) {
                if (errno != ENOSPC)
                    break;
                size /= 2;  // the last pages, down to the byte
            }
        }
        ::close(fd);
        struct statvfs disk;
        ASSERT_EQ(::statvfs(sandbox().cachesFolder().c_str(), &disk), 0);
        ASSERT_EQ(disk.f_bavail, 0u) << "the disk is not full";
    }

    void freeTheDisk() { ASSERT_EQ(::unlink(filler().c_str()), 0) << std::strerror(errno); }

    // One stroke on the next row of the canvas.
    void paintStroke()
    {
        dragStroke(sandbox(), kFirstY + kGap * (m_painted % kRows));
        ++m_painted;
    }

    int failuresSaid() { return countOf(sandbox().stderrOf("full"), kFailureLine); }

    // The program's windows titled "Tavrin" (its alerts and notes), each once.
    std::vector<std::string> alerts()
    {
        std::vector<std::string> ids;
        std::string out = sandbox().xdotool({"search", "--all", "--onlyvisible", "--pid",
                                             std::to_string(m_app.pid()), "--name", "^Tavrin$"});
        for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
            if (nl > start)
                ids.push_back(out.substr(start, nl - start));
        return ids;
    }

    std::string waitForAlert(int timeoutMs)
    {
        std::string id;
        pollUntil(
            [&] {
                const std::vector<std::string> shown = alerts();
                if (shown.empty())
                    return false;
                id = shown.front();
                return true;
            },
            timeoutMs, 100);
        return id;
    }

    bool alertGone(const std::string& id, int timeoutMs)
    {
        return pollUntil(
            [&] {
                for (const std::string& shown : alerts())
                    if (shown == id)
                        return false;
                return true;
            },
            timeoutMs, 100);
    }

    // Saves the untitled document through the save panel to path (outside the small disk); with Save As's
    // keys, any document.
    void saveAs(const std::string& path, const std::string& keys = "ctrl+s", const std::string& title = "Save")
    {
        pressKeysIn(m_mainWindow, {keys});
        const std::string panel = sandbox().waitForWindow("^" + title + "$", 60000, m_app.pid());
        ASSERT_FALSE(panel.empty()) << "no save panel";
        typeIntoPanel(panel, title, m_app.pid(), path);
    }

    ChildProcess m_app;
    bool m_mounted = false;
    int m_painted = 0;
};

TEST_F(FullDiskE2eTest, AFailingWriteIsSaidOnceNothingIsLostAndAQuitWaitsForTheDisk)
{
    const std::string picture = sandbox().root() + "/docs/picture.trdb";
    const std::string working = sandbox().workingDocument();
    ASSERT_TRUE(launchAndWaitForWindow(&m_app, "full"));
    pressKeysIn(m_mainWindow, {});
    paintStroke();
    ASSERT_TRUE(pollUntil([&] { return strokesIn(working) == 1; }, 30000)) << sandbox().stderrOf("full");
    saveAs(picture);
    ASSERT_TRUE(pollUntil([&] { return strokesIn(picture) == 1; }, 30000)) << sandbox().stderrOf("full");
    ASSERT_FALSE(sandbox().waitForWindow("^picture$", 30000, m_app.pid()).empty());

    // The disk fills: strokes until one cannot be written, and that is said, naming the file.
    fillTheDisk();
    std::string alert;
    for (int i = 0; i < kMaxStrokesUntilFull && alert.empty(); ++i) {
        paintStroke();
        alert = waitForAlert(1500);
    }
    ASSERT_FALSE(alert.empty()) << "no alert after " << m_painted << " strokes on a full disk";
    ASSERT_TRUE(pollUntil([&] { return failuresSaid() == 1; }, 5000)) << sandbox().stderrOf("full");
    // The picture as the user knows it, the reason, and what to do; not the working file the user never saw.
    const std::string said = sandbox().stderrOf("full");
    EXPECT_NE(said.find("\u201cpicture\u201d cannot be written: the disk is full."), std::string::npos) << said;
    EXPECT_NE(said.find("Your work is kept"), std::string::npos) << said;
    EXPECT_NE(said.find("Free some space on the disk mounted at " + sandbox().cachesFolder()), std::string::npos)
        << said;
    EXPECT_EQ(said.find(working), std::string::npos) << said;
    EXPECT_EQ(alerts().size(), 1u);
    {
        XwdImage shot;
        std::string error;
        if (sandbox().screenshot(&shot, &error))
            shot.savePng(screenshotFolder() + "/full-disk-alert.png");
    }
    pressKeysIn(alert, {"Return"});
    ASSERT_TRUE(alertGone(alert, 10000));

    // A Save As to a disk with room is refused while the document's own writes fail, and says so.
    const std::string elsewhere = sandbox().root() + "/docs/elsewhere.trdb";
    saveAs(elsewhere, "ctrl+shift+s");
    const std::string refused = waitForAlert(10000);
    ASSERT_FALSE(refused.empty()) << "the refused Save As said nothing";
    EXPECT_NE(sandbox().stderrOf("full").find("cannot be saved as " + elsewhere +
                                              " while Tavrin cannot write its own copy of it (the disk is full)"),
              std::string::npos)
        << sandbox().stderrOf("full");
    EXPECT_FALSE(fs::exists(elsewhere));
    pressKeysIn(refused, {"Return"});
    ASSERT_TRUE(alertGone(refused, 10000));

    // More strokes while the same failure lasts: painted, kept, and nothing said again.
    for (int i = 0; i < 3; ++i)
        paintStroke();
    ::usleep(2000 * 1000);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(failuresSaid(), 1);
    EXPECT_TRUE(m_app.running());

    // Room again: every stroke reaches the working document, and there is still something to save.
    freeTheDisk();
    EXPECT_TRUE(pollUntil([&] { return strokesIn(working) == m_painted; }, 30000))
        << strokesIn(working) << " of " << m_painted << " strokes written; " << sandbox().stderrOf("full");
    EXPECT_EQ(failuresSaid(), 1);

    // Full again: a later failure is said again; a quit meanwhile waits, then asks.
    fillTheDisk();
    const int saidBefore = failuresSaid();
    std::string again;
    for (int i = 0; i < kMaxStrokesUntilFull && again.empty(); ++i) {
        paintStroke();
        again = waitForAlert(1500);
    }
    ASSERT_FALSE(again.empty()) << "the second failure was not said";
    EXPECT_TRUE(pollUntil([&] { return failuresSaid() == saidBefore + 1; }, 5000));
    pressKeysIn(again, {"Return"});
    ASSERT_TRUE(alertGone(again, 10000));

    pressKeysIn(m_mainWindow, {"ctrl+q"});
    const std::string note = waitForAlert(10000);
    ASSERT_FALSE(note.empty()) << "the quit neither waited nor asked";
    // The note of the wait gives way to the question once the wait is over.
    ASSERT_TRUE(alertGone(note, 20000)) << "the quit never asked";
    const std::string question = waitForAlert(10000);
    ASSERT_FALSE(question.empty()) << "no question after the wait";
    EXPECT_TRUE(m_app.running());
    const std::string named = sandbox().xdotool({"getwindowname", question});
    EXPECT_EQ(named, "Tavrin\n");

    // "Try Again" (the default answer) with room again: the writes go through, the unsaved question follows,
    // and its default, saving, quits with every stroke in the file. A note of the writes still going may come
    // first; its one button only closes it.
    freeTheDisk();
    pressKeysIn(question, {"Return"});
    ExitStatus status;
    bool ended = false;
    for (int i = 0; i < 60 && !ended; ++i) {
        ended = m_app.wait(1000, &status);
        if (!ended)
            for (const std::string& id : alerts())
                if (id != question || i > 2)
                    pressKeysIn(id, {"Return"});
    }
    ASSERT_TRUE(ended) << "did not quit";
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(strokesIn(picture), m_painted);
}

// A disk mounted read-only: a save and an export there fail, and each says why, in the user's words; the
// picture stays open and unsaved.
class ReadOnlyDiskE2eTest : public FullDiskE2eTest {
protected:
    void SetUp() override
    {
        FullDiskE2eTest::SetUp();
        ASSERT_EQ(::mkdir(readOnly().c_str(), 0755), 0);
        ASSERT_EQ(::mount("tmpfs", readOnly().c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
        m_readOnlyMounted = true;
        ASSERT_EQ(::mount(nullptr, readOnly().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    }

    void TearDown() override
    {
        FullDiskE2eTest::TearDown();
        if (m_readOnlyMounted)
            ::umount2(readOnly().c_str(), MNT_DETACH);
    }

    std::string readOnly() { return sandbox().root() + "/ro"; }
    bool m_readOnlyMounted = false;
};

TEST_F(ReadOnlyDiskE2eTest, ASaveOrAnExportThatCannotBeWrittenSaysWhy)
{
    ASSERT_TRUE(launchAndWaitForWindow(&m_app, "full"));
    pressKeysIn(m_mainWindow, {});
    paintStroke();
    ASSERT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == 1; }, 30000));
    struct Case {
        const char* what;
        const char* keys;
        const char* panel;
        std::string path;
        std::string said;
    } cases[] = {
        {"save", "ctrl+s", "Save", readOnly() + "/picture.trdb",
         "The picture could not be saved as " + readOnly() + "/picture.trdb: the disk is read-only."},
        {"export", "ctrl+e", "Export", readOnly() + "/picture.png",
         "The picture could not be exported to " + readOnly() + "/picture.png: the disk is read-only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        saveAs(c.path, c.keys, c.panel);
        const std::string alert = waitForAlert(10000);
        ASSERT_FALSE(alert.empty()) << "nothing said";
        EXPECT_NE(sandbox().stderrOf("full").find(c.said), std::string::npos) << sandbox().stderrOf("full");
        XwdImage shot;
        std::string error;
        if (sandbox().screenshot(&shot, &error))
            shot.savePng(screenshotFolder() + "/read-only-" + c.what + ".png");
        pressKeysIn(alert, {"Return"});
        ASSERT_TRUE(alertGone(alert, 10000));
        EXPECT_FALSE(fs::exists(c.path));
    }
    // Still the unsaved picture: its window keeps its name.
    EXPECT_FALSE(sandbox().waitForWindow("^Untitled$", 5000, m_app.pid()).empty());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!privateMountNamespace(&why)) {
        std::printf("[  SKIPPED ] the working document cannot be put on a small disk here: %s\n", why.c_str());
        return kSkipCode;
    }
    return RUN_ALL_TESTS();
}
