// Start-up of the real program: one instance per user, and the folders and resources it refuses to work
// without.
#include "E2eFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin::test;
namespace fs = std::filesystem;

namespace {

// Waits for the start-up message on stderr, answers its box and returns the exit status.
ExitStatus expectStartupFailure(E2eTest* test, AppSandbox& box, ChildProcess* app, const std::string& tag,
                                const std::string& text)
{
    ExitStatus status;
    // The wait also ends when the process dies, so a crash that prints nothing does not use up the
    // whole minute.
    bool said = pollUntil([&] { return box.stderrOf(tag).find(text) != std::string::npos || !app->running(); },
                          60000);
    // Failures here are recorded without stopping: the fatal assertions of the test library need a
    // void function, and this one returns the status.
    EXPECT_TRUE(said);
    // The wait may have ended only because the process did, so the text is looked for once more.
    EXPECT_NE(box.stderrOf(tag).find(text), std::string::npos) << box.stderrOf(tag);
    std::string window = box.waitForWindow("^Tavrin$", 30000, app->pid());
    EXPECT_FALSE(window.empty()) << "no message box";
    if (!window.empty()) {
        // The key goes to whichever window has the focus, so the box must have it before Return is
        // pressed.
        box.xdotool({"windowfocus", "--sync", window});
        box.xdotool({"key", "Return"});
    }
    EXPECT_TRUE(app->wait(30000, &status)) << "still running after the message was answered";
    (void)test;
    return status;
}

// A copy of the bundle whose Resources can be spoiled; the libraries are shared with the build's bundle.
std::string copyBundle(const std::string& root)
{
    // The program lies in the bundle's bin folder, so its second parent is the bundle's root.
    fs::path source = fs::path(AppSandbox::bundleProgram()).parent_path().parent_path();
    fs::path target = fs::path(root) / "bundle";
    fs::create_directories(target / "bin");
    fs::copy_file(source / "bin" / "tavrin", target / "bin" / "tavrin");
    // A relative link target would be resolved from the new bundle's folder, so the library
    // folder's absolute path is used.
    fs::create_directory_symlink(fs::canonical(source / "lib"), target / "lib");
    // A full copy, so removing or overwriting a resource in it leaves the build's own bundle as it
    // was.
    fs::copy(source / "Resources", target / "Resources", fs::copy_options::recursive);
    return (target / "bin" / "tavrin").string();
}

} // namespace

TEST_F(E2eTest, SecondStartHandsOverToTheFirstAndLeavesItAlone)
{
    ChildProcess first;
    ASSERT_TRUE(launchAndWaitForWindow(&first, "first"));
    const std::string lock = sandbox().cachesFolder() + "/instance.lock";
    ASSERT_TRUE(pollUntil([&] { return fs::exists(lock); }, 60000));
    struct stat before;
    ASSERT_EQ(::stat(lock.c_str(), &before), 0);

    ChildProcess second;
    ASSERT_TRUE(sandbox().launch(&second, "second"));
    // The running one takes the start over: the second ends at once, without a box, and works on nothing.
    ExitStatus status;
    ASSERT_TRUE(second.wait(30000, &status)) << sandbox().stderrOf("second");
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0) << sandbox().stderrOf("second");
    EXPECT_EQ(sandbox().stderrOf("second").find("Tavrin is already running"), std::string::npos);

    EXPECT_TRUE(first.running());
    // Only one window may carry the title, and it must still be the first program's.
    EXPECT_EQ(sandbox().waitForWindow("^Untitled$", 1000), m_mainWindow);
    struct stat after;
    ASSERT_EQ(::stat(lock.c_str(), &after), 0);
    // A lock file deleted and made anew would have the same path, so the inode numbers are
    // compared to show that the first one's file was kept.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(sandbox().lastRunDocument()));
    terminate(&first);
}

TEST_F(E2eTest, CacheFolderThatIsAFileOrCannotBeMadeStopsTheStart)
{
    // Tavrin's folder is a file; then the cache home itself is a file, so the folder cannot be made.
    std::ofstream(sandbox().cachesFolder()) << "not a folder";
    ChildProcess app;
    ASSERT_TRUE(sandbox().launch(&app, "file"));
    ExitStatus status = expectStartupFailure(this, sandbox(), &app, "file", sandbox().cachesFolder());
    EXPECT_EQ(status.code, 1);
    // The file in the folder's place must be neither replaced nor written to.
    EXPECT_EQ(readTextFile(sandbox().cachesFolder()), "not a folder");

    std::string blocked = sandbox().root() + "/blocked";
    std::ofstream(blocked) << "x";
    ChildProcess app2;
    ASSERT_TRUE(sandbox().launch(&app2, "nofolder", {"XDG_STATE_HOME=" + blocked}));
    // The message must name the folder inside the blocked path, not just the path given in the
    // environment.
    status = expectStartupFailure(this, sandbox(), &app2, "nofolder", blocked + "/Tavrin");
    EXPECT_EQ(status.code, 1);
}

TEST_F(E2eTest, UnwritableCacheFolderStopsTheStartWithoutTouchingIt)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directories(sandbox().cachesFolder());
    // Written before the folder loses its write permission, since mode 0500 forbids new files in
    // it. The file's own mode is unaffected, so the program could still overwrite it, which the
    // content check below would show.
    std::ofstream(sandbox().workingDocument()) << "old";
    ::chmod(sandbox().cachesFolder().c_str(), 0500);
    ChildProcess app;
    ASSERT_TRUE(sandbox().launch(&app, "ro"));
    // The helper's checks do not end the test, so the folder gets its write permission back even
    // when one of them fails.
    ExitStatus status = expectStartupFailure(this, sandbox(), &app, "ro", sandbox().cachesFolder());
    ::chmod(sandbox().cachesFolder().c_str(), 0700);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(readTextFile(sandbox().workingDocument()), "old");
    EXPECT_FALSE(fs::exists(sandbox().lastRunDocument()));
}

TEST_F(E2eTest, MissingOrDamagedResourcesAreNamedAndNothingIsTouched)
{
    struct Case {
        // Both the file to spoil and the text that the start-up message must contain.
        const char* resource;
        bool remove;  // else it is overwritten with junk
    } cases[] = {{"brush.dat", true}, {"brush.dat", false}, {"canvora.conf", true}, {"canvora.conf", false}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own tag, res0 to res3, so a message from an earlier start cannot pass
        // for this one's.
        std::string tag = "res" + std::to_string(n++);
        fs::path bundleRoot = fs::path(sandbox().root()) / "bundle";
        // The copy needs an empty place: the file copy and the link both fail when their target
        // exists. Removal deletes the link to the libraries, not what it points to.
        fs::remove_all(bundleRoot);
        std::string program = copyBundle(sandbox().root());
        fs::path resource = bundleRoot / "Resources" / c.resource;
        if (c.remove)
            fs::remove(resource);
        else
            std::ofstream(resource, std::ios::trunc) << "damaged\n";
        fs::create_directories(sandbox().cachesFolder());
        std::ofstream(sandbox().workingDocument()) << "earlier work";

        ChildProcess app;
        ASSERT_TRUE(sandbox().launch(&app, tag, {}, program));
        ExitStatus status = expectStartupFailure(this, sandbox(), &app, tag, c.resource);
        EXPECT_EQ(status.code, 1) << c.resource;
        EXPECT_EQ(readTextFile(sandbox().workingDocument()), "earlier work") << c.resource;
        EXPECT_FALSE(fs::exists(sandbox().lastRunDocument())) << c.resource;
    }
}

TEST_F(E2eTest, RelativeStateHomeIsIgnoredAndTheFolderIsPrivate)
{
    ChildProcess app;
    ASSERT_TRUE(sandbox().launch(&app, "rel", {"XDG_STATE_HOME=relative/state"}));
    std::string home = sandbox().root() + "/home";
    std::string folder = home + "/.local/state/Tavrin";
    // The lock file lies inside the folder, so once it is there the folder's mode can be read.
    EXPECT_TRUE(pollUntil([&] { return fs::exists(folder + "/instance.lock"); }, 60000))
        << sandbox().stderrOf("rel");
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits: a folder open to others, with mode 040755, would give
    // 0755 and fail.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(fs::path(home) / "relative"));
    EXPECT_FALSE(sandbox().waitForWindow("^Untitled$", 60000).empty());
    terminate(&app);
}

TEST_F(E2eTest, EndSignalsCloseTheDocumentAndExitCleanly)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ChildProcess app;
        std::string tag = "sig" + std::to_string(sig);
        ASSERT_TRUE(launchAndWaitForWindow(&app, tag));
        // The document must have existed before the signal, or its absence at the end would prove
        // nothing.
        ASSERT_TRUE(pollUntil([&] { return fs::exists(sandbox().workingDocument()); }, 60000));
        app.sendSignal(sig);
        ExitStatus status;
        ASSERT_TRUE(app.wait(60000, &status)) << "signal " << sig;
        // A signal left to its default action would kill the process, so a normal exit with code 0
        // shows that the program handled it.
        EXPECT_TRUE(status.exited) << "signal " << sig;
        EXPECT_EQ(status.code, 0) << "signal " << sig;
        // Nothing was unsaved: as after a quit, nothing is left to offer at the next start.
        EXPECT_FALSE(fs::exists(sandbox().workingDocument())) << "signal " << sig;
        EXPECT_FALSE(fs::exists(sandbox().lastRunDocument())) << "signal " << sig;
    }
}
