// The program among the desktop's other programs, as a user meets it with a fresh home: files handed over while
// a question is open all open in turn, a logout with nothing unsaved leaves nothing to recover, the program's own
// files stay out of Documents (and an earlier version's are moved, its working document still offered), and
// standard output stays quiet while the log holds the lines.
#include "E2eDocument.h"
#include "E2eFixture.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

constexpr int kStrokeY = 320;
constexpr int kSecondStrokeY = 480;

const char kWorkingName[] = "1374142160.064110.trdb";

// The files of a folder, by name; none when it is missing.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(folder, none))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string all;
    for (const std::string& n : names)
        all += n + " ";
    return all;
}

} // namespace

class DesktopCitizenE2eTest : public E2eTest {
protected:
    void TearDown() override
    {
        for (ChildProcess* app : m_started)
            if (app->running()) {
                app->sendSignal(SIGKILL);
                ExitStatus status;
                app->wait(10000, &status);
            }
    }

    bool startWith(ChildProcess* app, const std::string& tag, const std::vector<std::string>& files,
                   const std::vector<std::string>& extraEnv = {})
    {
        std::vector<std::string> argv = {AppSandbox::bundleProgram()};
        argv.insert(argv.end(), files.begin(), files.end());
        m_started.push_back(app);
        return app->start(argv, sandbox().environment(extraEnv), sandbox().root() + "/" + tag + ".out",
                          sandbox().root() + "/" + tag + ".err");
    }

    // A later start that hands files to the running one; it ends at once with 0.
    void handOver(const std::string& tag, const std::vector<std::string>& files)
    {
        ChildProcess later;
        ASSERT_TRUE(startWith(&later, tag, files));
        ExitStatus status;
        ASSERT_TRUE(later.wait(30000, &status)) << "the later start did not end";
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0) << sandbox().stderrOf(tag);
    }

    // A stroke at row y, waited for on the screen and in the working document (n strokes then).
    void paint(int y, int n)
    {
        pressKeysIn(m_mainWindow, {});
        dragStroke(sandbox(), y);
        XwdImage image;
        EXPECT_TRUE(sandbox().waitForScreen([&](const XwdImage& i) { return showsStrokeAt(i, y); }, 30000, &image))
            << "the stroke does not show";
        EXPECT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == n; }, 30000))
            << strokesIn(sandbox().workingDocument()) << " strokes in the working document";
    }

    // A document of one stroke, painted by a run that is then killed; its working copy becomes the document.
    std::string paintedDocument(const std::string& name)
    {
        ChildProcess painter;
        if (!launchAndWaitForWindow(&painter, "painter"))
            return {};
        paint(kStrokeY, 1);
        painter.sendSignal(SIGKILL);
        ExitStatus status;
        painter.wait(30000, &status);
        const std::string document = sandbox().root() + "/" + name;
        fs::copy_file(sandbox().workingDocument(), document);
        for (const std::string& f : {sandbox().workingDocument(), sandbox().lastRunDocument()})
            for (const char* side : {"", "-journal", "-wal", "-shm"})
                fs::remove(f + side);
        return document;
    }

    std::string question(ChildProcess* app, int ms = 30000)
    {
        return sandbox().waitForWindow("^Tavrin$", ms, app->pid());
    }

    void answer(ChildProcess* app, const std::vector<std::string>& keys)
    {
        const std::string box = question(app);
        ASSERT_FALSE(box.empty()) << "no question";
        // Keys pressed while the box is still being mapped go nowhere.
        ::usleep(700 * 1000);
        pressKeysIn(box, keys);
        ASSERT_TRUE(pollUntil([&] { return sandbox().waitForWindow("^Tavrin$", 1, app->pid()) != box; }, 30000));
    }

    bool titled(ChildProcess* app, const std::string& title)
    {
        return !sandbox().waitForWindow("^" + title + "$", 30000, app->pid()).empty();
    }

    // The documents the log says were opened, in order.
    std::vector<std::string> openedInLog()
    {
        std::vector<std::string> opened;
        std::istringstream lines(sandbox().logText());
        // Some lines of the engine end in "\n\r": the next one may start with the return.
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("opened ");
            if (at <= 1)
                opened.push_back(fs::path(line.substr(at + 7)).filename().string());
        }
        return opened;
    }

    std::vector<ChildProcess*> m_started;
};

TEST_F(DesktopCitizenE2eTest, FilesHandedOverWhileTheQuestionIsOpenAllOpenInTurn)
{
    const std::string painted = paintedDocument("a.trdb");
    ASSERT_FALSE(painted.empty());
    const std::string b = sandbox().root() + "/b.trdb", c = sandbox().root() + "/c.trdb";
    fs::copy_file(painted, b);
    fs::copy_file(painted, c);

    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "main"));
    m_started.push_back(&app);
    paint(kSecondStrokeY, 1);

    // One file, then another while its question is open: "Don't save", and both open, one after the other.
    handOver("give-a", {painted});
    const std::string asked = question(&app);
    ASSERT_FALSE(asked.empty()) << "no unsaved question for the handed-over file";
    handOver("give-b", {b});
    answer(&app, {"Tab", "space"});  // the second button, "Don't save"
    EXPECT_TRUE(titled(&app, "b")) << sandbox().logText();
    EXPECT_EQ(joined(openedInLog()), "a.trdb b.trdb ") << sandbox().logText();

    // Unsaved again, and one hand-over of two files: each opens in turn, nothing is dropped.
    paint(kSecondStrokeY, 2);
    handOver("give-ac", {painted, c});
    answer(&app, {"Tab", "space"});
    EXPECT_TRUE(titled(&app, "c")) << sandbox().logText();
    EXPECT_EQ(joined(openedInLog()), "a.trdb b.trdb a.trdb c.trdb ");
    EXPECT_TRUE(question(&app, 2000).empty()) << "asked again although nothing was unsaved";
    terminate(&app);
}

TEST_F(DesktopCitizenE2eTest, ALogoutWithNothingUnsavedLeavesNothingToRecover)
{
    // Untouched: the session's SIGTERM is a quit.
    {
        ChildProcess app;
        ASSERT_TRUE(launchAndWaitForWindow(&app, "untouched"));
        m_started.push_back(&app);
        ASSERT_TRUE(pollUntil([&] { return fs::exists(sandbox().workingDocument()); }, 30000));
        terminate(&app);
        EXPECT_FALSE(fs::exists(sandbox().workingDocument()));
    }
    {
        ChildProcess next;
        ASSERT_TRUE(launchAndWaitForWindow(&next, "after-untouched"));
        m_started.push_back(&next);
        EXPECT_TRUE(question(&next, 4000).empty()) << "asked about a document nobody touched";
        // Painted: the stroke is kept for the next start.
        paint(kStrokeY, 1);
        terminate(&next);
        EXPECT_TRUE(fs::exists(sandbox().workingDocument())) << "the painted stroke was not kept";
    }
    ChildProcess last;
    ASSERT_TRUE(launchAndWaitForWindow(&last, "after-painted"));
    m_started.push_back(&last);
    EXPECT_FALSE(question(&last, 10000).empty()) << "the painted stroke was not offered back";
    EXPECT_EQ(joined(filesIn(sandbox().documentsFolder())), "") << "a Recovered copy nobody asked for";
    last.sendSignal(SIGKILL);
}

TEST_F(DesktopCitizenE2eTest, AFreshHomeGetsNothingInDocumentsThatTheUserDidNotSave)
{
    const std::string picture = sandbox().root() + "/photo.png";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));

    ChildProcess app;
    ASSERT_TRUE(startWith(&app, "fresh", {picture}));
    ASSERT_FALSE(sandbox().waitForWindow("^Untitled$", 60000, app.pid()).empty()) << sandbox().stderrOf("fresh");
    m_mainWindow = sandbox().waitForWindow("^Untitled$", 1000, app.pid());
    // The import is copied for the program's own use, into its own folder.
    EXPECT_TRUE(pollUntil(
        [&] {
            for (const std::string& name : filesIn(sandbox().dataFolder()))
                if (fs::path(name).extension() == ".png")
                    return true;
            return false;
        },
        30000))
        << joined(filesIn(sandbox().dataFolder()));
    EXPECT_TRUE(pollUntil([&] { return fs::exists(sandbox().dataFolder() + "/favouritebrushconfig.txt"); }, 30000))
        << joined(filesIn(sandbox().dataFolder()));
    EXPECT_TRUE(fs::exists(sandbox().workingDocument()));
    EXPECT_EQ(joined(filesIn(sandbox().documentsFolder())), "");
    // Nothing in the cache folder, which cleaning tools empty.
    EXPECT_EQ(joined(filesIn(sandbox().oldCachesFolder())), "");
    terminate(&app);
    EXPECT_EQ(joined(filesIn(sandbox().documentsFolder())), "");
}

TEST_F(DesktopCitizenE2eTest, AnEarlierVersionsFilesAreMovedAndItsWorkingDocumentOfferedBack)
{
    const std::string painted = paintedDocument("earlier.trdb");
    ASSERT_FALSE(painted.empty());
    fs::remove_all(sandbox().dataFolder());
    // Where an earlier version left them.
    fs::create_directories(sandbox().oldCachesFolder());
    fs::copy_file(painted, sandbox().oldCachesFolder() + "/" + kWorkingName);
    fs::create_directories(sandbox().documentsFolder());
    const std::string favourites = "pen_2\nbrush_1\npen_1\nbrush_2\npencil_1\nbrush_3\nbrush_4\nBlur_1\n";
    std::ofstream(sandbox().documentsFolder() + "/favouritebrushconfig.txt") << favourites;

    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "upgraded"));
    m_started.push_back(&app);
    EXPECT_FALSE(fs::exists(sandbox().oldCachesFolder() + "/" + kWorkingName));
    answer(&app, {"Return"});  // "Open" the last file
    XwdImage shot;
    EXPECT_TRUE(sandbox().waitForScreen([&](const XwdImage& i) { return showsStrokeAt(i, kStrokeY); }, 30000, &shot))
        << "the earlier version's stroke is not back";
    shot.savePng(screenshotFolder() + "/desktop-earlier-version-offered-back.png");
    EXPECT_EQ(readTextFile(sandbox().dataFolder() + "/favouritebrushconfig.txt"), favourites);
    EXPECT_EQ(joined(filesIn(sandbox().documentsFolder())), "");
    terminate(&app);
}

TEST_F(DesktopCitizenE2eTest, StandardOutputStaysQuietAndTheLogHoldsTheLines)
{
    struct Case {
        const char* tag;
        const char* debug;
    };
    for (const Case& c : {Case{"quiet", "0"}, Case{"debug", "1"}}) {
        SCOPED_TRACE(c.tag);
        const std::string saved = sandbox().root() + "/docs/" + c.tag + ".trdb";
        // A line of an earlier run, which the start empties away.
        fs::create_directories(sandbox().cachesFolder());
        std::ofstream(sandbox().cachesFolder() + "/tavrin.log", std::ios::app) << "a line of an earlier run\n";
        ChildProcess app;
        ASSERT_TRUE(sandbox().launch(&app, c.tag, {std::string("TAVRIN_DEBUG=") + c.debug}));
        m_started.push_back(&app);
        m_mainWindow = sandbox().waitForWindow("^Untitled$", 60000, app.pid());
        ASSERT_FALSE(m_mainWindow.empty()) << sandbox().stderrOf(c.tag);
        paint(kStrokeY, 1);
        pressKeysIn(m_mainWindow, {"ctrl+s"});
        const std::string panel = sandbox().waitForWindow("^Save$", 60000, app.pid());
        ASSERT_FALSE(panel.empty()) << "no save panel";
        typeIntoPanel(panel, "Save", app.pid(), saved);
        ASSERT_TRUE(titled(&app, c.tag));
        pressKeysIn(m_mainWindow, {"ctrl+q"});
        ExitStatus status;
        ASSERT_TRUE(app.wait(30000, &status)) << "did not quit";
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(strokesIn(saved), 1);

        EXPECT_EQ(sandbox().stdoutOf(c.tag), "");
        const std::string log = sandbox().logText();
        EXPECT_NE(log.find("CreateCanvas = "), std::string::npos) << log;
        EXPECT_EQ(log.find("a line of an earlier run"), std::string::npos) << "the log was not emptied at the start";
        const bool onStderr = sandbox().stderrOf(c.tag).find("CreateCanvas = ") != std::string::npos;
        EXPECT_EQ(onStderr, c.debug == std::string("1")) << sandbox().stderrOf(c.tag);
    }
}
