// Work left by an earlier run is never thrown away unasked, and a start asks only what it must, in front of
// the tutorial: the real program, killed and started again, each time with the same home.
#include "E2eDocument.h"
#include "E2eFixture.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <cstdlib>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

// Stroke i is drawn at y = kFirstY + kGap * i, so three strokes lie at 260, 380 and 500. Painting
// and checking both use this formula and must change together.
constexpr int kFirstY = 260;
constexpr int kGap = 120;
constexpr char kTutorialTitle[] = "Tavrin Tutorial";

} // namespace

// Each test starts the program several times on one sandbox, so what one process leaves on disk is
// what the next one finds. The helpers that take a ChildProcess look for windows of that pid only,
// while paint works on m_mainWindow, which therefore has to belong to the process under test.
class RecoveryE2eTest : public E2eTest {
protected:
    std::string documents() const { return m_sandbox->root() + "/home/Documents"; }

    // Reads the folder anew on each call, so a caller can poll it and compare the result with an
    // earlier set. A journal beside a document is not counted, since its extension is
    // ".trdb-journal".
    std::set<std::string> recoveredFiles() const
    {
        std::set<std::string> found;
        // The folder may not be there before the first file is kept, and iterating a missing one
        // would throw; it counts as empty instead.
        if (fs::is_directory(documents()))
            for (const auto& entry : fs::directory_iterator(documents())) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("Recovered ", 0) == 0 && entry.path().extension() == ".trdb")
                    found.insert(entry.path().string());
            }
        return found;
    }

    // Paints n strokes and waits until the working document holds them.
    void paint(int n, int already = 0)
    {
        pressKeysIn(m_mainWindow, {});
        for (int i = 0; i < n; ++i)
            dragStroke(sandbox(), kFirstY + kGap * (already + i));
        // The count must match exactly: already is both the number of strokes expected beforehand
        // and the number of rows to skip, so the default 0 needs a document without strokes.
        ASSERT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == already + n; }, 30000))
            << strokesIn(sandbox().workingDocument());
    }

    // SIGKILL cannot be caught, so the program gets no chance to tidy up or save. The wait makes
    // sure the process is gone before a test touches its files or starts the next one.
    void kill(ChildProcess* app)
    {
        app->sendSignal(SIGKILL);
        ExitStatus status;
        ASSERT_TRUE(app->wait(30000, &status));
    }

    // Questions and plain alerts share this window title, so this finds either kind and the caller
    // must know which one is due. An empty result means none came within ms.
    std::string question(ChildProcess* app, int ms = 30000)
    {
        return sandbox().waitForWindow("^Tavrin$", ms, app->pid());
    }

    // A pass takes the whole of ms, because absence is only known once the wait has run out.
    bool noQuestion(ChildProcess* app, int ms) { return question(app, ms).empty(); }

    // Counts as answered once the title no longer leads to the same window. A following alert with
    // another id also satisfies this, as when Escape on the last-file question brings up the
    // notice about the kept file.
    void answer(ChildProcess* app, const std::vector<std::string>& keys)
    {
        const std::string box = question(app);
        ASSERT_FALSE(box.empty()) << "no question";
        pressKeysIn(box, keys);
        ASSERT_TRUE(pollUntil([&] { return sandbox().waitForWindow("^Tavrin$", 1, app->pid()) != box; }, 30000));
    }

    // Looks only at the first n rows, so a further stroke below them goes unnoticed:
    // showsStrokes(1) also accepts a screen with two. Where the absence of a stroke matters,
    // blankAt has to be asked as well.
    bool showsStrokes(int n)
    {
        XwdImage image;
        return sandbox().waitForScreen(
            [&](const XwdImage& shot) {
                for (int i = 0; i < n; ++i)
                    if (!showsStrokeAt(shot, kFirstY + kGap * i, kWhiteAboveOnly))
                        return false;
                return true;
            },
            30000, &image);
    }

    // Unlike launchAndWaitForWindow, this waits for no window and leaves m_mainWindow as it was; a
    // test that goes on to use the window must look it up itself. The tag names the output files,
    // and stderrOf is later asked for the same tag.
    bool startWith(ChildProcess* app, const std::string& tag, const std::string& file)
    {
        return app->start({AppSandbox::bundleProgram(), file}, sandbox().environment(),
                          sandbox().root() + "/" + tag + ".out", sandbox().root() + "/" + tag + ".err");
    }
};

// Nothing is painted after the reopening, so the questions can only come from the recovered
// strokes themselves counting as unsaved work.
TEST_F(RecoveryE2eTest, AReopenedLastRunNeedsSavingBeforeNewOpenOrQuit)
{
    ChildProcess first;
    ASSERT_TRUE(launchAndWaitForWindow(&first, "first"));
    paint(3);
    kill(&first);

    ChildProcess second;
    ASSERT_TRUE(launchAndWaitForWindow(&second, "second"));
    answer(&second, {"Return"});  // Open
    ASSERT_TRUE(showsStrokes(3)) << "the reopened strokes do not show";
    // New asks; Cancel keeps the strokes.
    pressKeysIn(m_mainWindow, {"ctrl+n"});
    // Checked apart from answer, which looks the same window up again, so that a failure names the
    // command that did not ask.
    ASSERT_FALSE(question(&second).empty()) << "New threw the recovered strokes away unasked";
    answer(&second, {"Escape"});
    EXPECT_TRUE(showsStrokes(3));
    // Open of another file asks too.
    pressKeysIn(m_mainWindow, {"ctrl+o"});
    ASSERT_FALSE(question(&second).empty()) << "Open asked nothing";
    answer(&second, {"Escape"});
    // Escape must cancel the whole command, not just close the question, so no file panel may
    // follow.
    EXPECT_TRUE(sandbox().waitForWindow("^Open$", 1000, second.pid()).empty());
    // Quit asks.
    pressKeysIn(m_mainWindow, {"ctrl+q"});
    ASSERT_FALSE(question(&second).empty()) << "Quit asked nothing";
    answer(&second, {"Escape"});
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(showsStrokes(3));
    terminate(&second);
}

// Round 1 paints one stroke and round 2 paints two, so the stroke count tells which run a kept
// file came from. The set before grows from 0 to 1 to 2 files.
TEST_F(RecoveryE2eTest, CancelKeepsTheLastRunInDocumentsAndASecondCancelMakesASecondFile)
{
    std::set<std::string> before;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ChildProcess painter;
        ASSERT_TRUE(launchAndWaitForWindow(&painter, "painter" + std::to_string(round)));
        paint(round);
        kill(&painter);

        ChildProcess next;
        const std::string tag = "cancel" + std::to_string(round);
        ASSERT_TRUE(launchAndWaitForWindow(&next, tag));
        answer(&next, {"Escape"});
        std::set<std::string> now;
        // The lambda stores each reading in now, so after the poll it holds the very set that had
        // one file more than before.
        ASSERT_TRUE(pollUntil([&] { return (now = recoveredFiles()).size() == before.size() + 1; }, 30000));
        std::string added;
        for (const std::string& f : now)
            if (!before.count(f))
                added = f;
        EXPECT_EQ(strokesIn(added), round) << added;
        // An alert names it.
        const std::string notice = question(&next);
        ASSERT_FALSE(notice.empty()) << "no alert about " << added;
        // The test finds the alert by its title alone; the path is looked for in what the program
        // wrote to stderr.
        EXPECT_NE(sandbox().stderrOf(tag).find(added), std::string::npos) << sandbox().stderrOf(tag);
        XwdImage image;
        if (sandbox().screenshot(&image, nullptr))
            image.savePng(screenshotFolder() + "/recovery-kept-" + std::to_string(round) + ".png");
        pressKeysIn(notice, {"Return"});
        // In round 1 before is still empty and nothing is checked. In round 2 it holds the file of
        // round 1, which must still have its single stroke.
        for (const std::string& f : before)
            EXPECT_EQ(strokesIn(f), 1) << "the first kept file changed: " << f;
        before = now;
        // The process has to be gone before its documents and their journals are removed below, or
        // it could still be writing them.
        kill(&next);
        // The killed start's own fresh document holds nothing; it is offered, and kept, like any other.
        for (const std::string& f : {sandbox().workingDocument(), sandbox().lastRunDocument()})
            for (const char* side : {"", "-journal"})
                fs::remove(f + side);
    }
    EXPECT_EQ(before.size(), 2u);
}

// The runs build on each other: each start is judged by how the run before it ended, first by a
// save, then by "Don't save", then by a signal.
TEST_F(RecoveryE2eTest, OnlyARunThatEndedUndecidedIsOfferedAgain)
{
    // Saved, then quit: nothing to ask.
    ChildProcess saved;
    ASSERT_TRUE(launchAndWaitForWindow(&saved, "saved"));
    paint(1);
    pressKeysIn(m_mainWindow, {"ctrl+q"});
    const std::string closeQuestion = question(&saved);
    ASSERT_FALSE(closeQuestion.empty());
    pressKeysIn(closeQuestion, {"Return"});  // Save: the panel
    const std::string panel = sandbox().waitForWindow("^Save$", 30000, saved.pid());
    ASSERT_FALSE(panel.empty());
    sandbox().xdotool({"windowfocus", "--sync", panel});
    // Selects whatever name the panel proposes, so that the typed path replaces it rather than
    // being added to it.
    sandbox().xdotool({"key", "ctrl+a"});
    // Typed without an extension; the check below expects the program to add ".trdb".
    sandbox().xdotool({"type", "--delay", "5", sandbox().root() + "/docs/kept"});
    sandbox().xdotool({"key", "Return"});
    ExitStatus status;
    ASSERT_TRUE(saved.wait(60000, &status)) << "did not quit after the save";
    EXPECT_EQ(strokesIn(sandbox().root() + "/docs/kept.trdb"), 1);
    // With the working document gone, the next start has nothing to offer.
    EXPECT_FALSE(fs::exists(sandbox().workingDocument()));
    ChildProcess afterSave;
    ASSERT_TRUE(launchAndWaitForWindow(&afterSave, "after-save"));
    EXPECT_TRUE(noQuestion(&afterSave, 4000)) << "asked after a saved quit";

    // "Don't save": nothing to ask either.
    paint(1);
    pressKeysIn(m_mainWindow, {"ctrl+q"});
    answer(&afterSave, {"Tab", "space"});  // the second button, "Don't save"
    ASSERT_TRUE(afterSave.wait(60000, &status)) << "did not quit after Don't save";
    ChildProcess afterDiscard;
    ASSERT_TRUE(launchAndWaitForWindow(&afterDiscard, "after-discard"));
    EXPECT_TRUE(noQuestion(&afterDiscard, 4000)) << "asked after Don't save";

    // A signal decides nothing: the next start asks.
    paint(1);
    terminate(&afterDiscard);
    ChildProcess afterSignal;
    ASSERT_TRUE(launchAndWaitForWindow(&afterSignal, "after-signal"));
    EXPECT_FALSE(question(&afterSignal).empty()) << "the work of a run ended by a signal was not offered";
    terminate(&afterSignal);
}

// The start meets two documents at once, the named one and the last run's, and must show the first
// without losing the second.
TEST_F(RecoveryE2eTest, AStartWithADocumentOpensItAndKeepsTheLastRunInDocuments)
{
    ChildProcess painter;
    ASSERT_TRUE(launchAndWaitForWindow(&painter, "painter"));
    paint(2);
    kill(&painter);
    // The document to open: the last run's copy of another home's painter would do; one made here is simpler.
    const std::string named = sandbox().root() + "/docs/named.trdb";
    // Copied once the painter is dead, so nothing writes to it meanwhile. The original stays where
    // it is and is the last run that the next start finds.
    fs::copy_file(sandbox().workingDocument(), named);

    ChildProcess app;
    ASSERT_TRUE(startWith(&app, "named", named));
    EXPECT_FALSE(sandbox().waitForWindow("^named$", 60000, app.pid()).empty()) << sandbox().stderrOf("named");
    std::set<std::string> kept;
    ASSERT_TRUE(pollUntil([&] { return (kept = recoveredFiles()).size() == 1; }, 30000));
    EXPECT_EQ(strokesIn(*kept.begin()), 2);
    const std::string notice = question(&app);
    ASSERT_FALSE(notice.empty()) << "no alert naming the kept file";
    EXPECT_NE(sandbox().stderrOf("named").find(*kept.begin()), std::string::npos);
    pressKeysIn(notice, {"Return"});
    // Waits for this notice to go, so that the check below cannot mistake it for a last-file
    // question.
    ASSERT_TRUE(pollUntil([&] { return sandbox().waitForWindow("^Tavrin$", 1, app.pid()) != notice; }, 30000));
    // And no last-file question after it.
    EXPECT_TRUE(noQuestion(&app, 4000));
    EXPECT_FALSE(sandbox().waitForWindow("^named$", 1000, app.pid()).empty());
    terminate(&app);
}

TEST_F(RecoveryE2eTest, AMissingFileIsSaidAndABadFilesAlertComesBeforeTheTutorial)
{
    ChildProcess missing;
    const std::string path = sandbox().root() + "/docs/nothing-here.trdb";
    ASSERT_TRUE(startWith(&missing, "missing", path));
    ASSERT_FALSE(sandbox().waitForWindow("^Untitled$", 60000, missing.pid()).empty());
    ASSERT_FALSE(question(&missing).empty()) << "the missing file was not said";
    EXPECT_NE(sandbox().stderrOf("missing").find(path), std::string::npos);
    answer(&missing, {"Return"});
    // The window is usable.
    m_mainWindow = sandbox().waitForWindow("^Untitled$", 1000, missing.pid());
    dragStroke(sandbox(), kFirstY);
    EXPECT_TRUE(showsStrokes(1));
    terminate(&missing);
    // Otherwise the next start would find a last run too, and the first alert might be about that
    // instead of the bad file.
    fs::remove(sandbox().workingDocument());

    // With the tutorial on: the bad file's alert first, the tutorial once it is answered.
    std::ofstream(sandbox().root() + "/config/Tavrin/Tavrin.conf") << "[General]\nHideFennickHelpWindow=false\n";
    const std::string bad = sandbox().root() + "/docs/bad.trdb";
    // Plain text has no SQLite header, so it cannot be read as a document. The temporary stream
    // closes at the end of the statement, which puts the text on disk before the program starts.
    std::ofstream(bad) << "not a document at all";
    ChildProcess app;
    ASSERT_TRUE(startWith(&app, "bad", bad));
    ASSERT_FALSE(sandbox().waitForWindow("^Untitled$", 60000, app.pid()).empty());
    ASSERT_FALSE(question(&app).empty()) << "the bad file was not said";
    // Well past the tutorial's time, it still waits behind the alert.
    ::usleep(2500 * 1000);
    XwdImage image;
    if (sandbox().screenshot(&image, nullptr))
        image.savePng(screenshotFolder() + "/recovery-bad-file-first.png");
    // One brief look is enough, as the pause above has already given the tutorial its time to
    // appear.
    EXPECT_TRUE(sandbox().waitForWindow("^" + std::string(kTutorialTitle) + "$", 1, app.pid()).empty())
        << "the tutorial came in front of the alert";
    answer(&app, {"Return"});
    // Now the tutorial.
    EXPECT_FALSE(sandbox().waitForWindow("^" + std::string(kTutorialTitle) + "$", 30000, app.pid()).empty())
        << "no tutorial after the alert";
    if (sandbox().screenshot(&image, nullptr))
        image.savePng(screenshotFolder() + "/recovery-tutorial-after.png");
    terminate(&app);
}

TEST_F(RecoveryE2eTest, HelpShowsTheShippedPageWithoutABrowser)
{
    // A browser stand-in that leaves a mark if anything starts it.
    const std::string bin = sandbox().root() + "/bin";
    fs::create_directories(bin);
    // Kept outside the bin folder; it exists only if one of the scripts below has run.
    const std::string mark = sandbox().root() + "/browser-started";
    for (const char* name : {"xdg-open", "x-www-browser", "sensible-browser", "firefox"}) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\ntouch " << mark << "\n";
        // The scripts need the execute bit, or a search through PATH would pass over them.
        fs::permissions(bin + "/" + name, fs::perms::owner_all);
    }
    ChildProcess app;
    ASSERT_TRUE(sandbox().launch(&app, "help", {"PATH=" + bin + ":" + std::getenv("PATH"), "BROWSER=" + bin + "/firefox"}));
    m_mainWindow = sandbox().waitForWindow("^Untitled$", 60000, app.pid());
    ASSERT_FALSE(m_mainWindow.empty());
    pressKeysIn(m_mainWindow, {"alt+h"});
    ::usleep(300 * 1000);
    // Sent without a window, so it goes to whatever has the focus, here the menu that alt+h
    // opened; the pause before it lets the menu come up.
    sandbox().xdotool({"key", "Return"});
    EXPECT_FALSE(sandbox().waitForWindow("^" + std::string(kTutorialTitle) + "$", 30000, app.pid()).empty())
        << "Help showed nothing";
    ::usleep(500 * 1000);
    XwdImage image;
    if (sandbox().screenshot(&image, nullptr))
        image.savePng(screenshotFolder() + "/recovery-help.png");
    ::usleep(500 * 1000);
    // Checked about a second after the page appeared, so that a browser started late is caught as
    // well.
    EXPECT_FALSE(fs::exists(mark)) << "a browser was started";
    terminate(&app);
}

TEST_F(RecoveryE2eTest, WhenTheLastRunCannotBeMovedItOpensInPlaceAndTheOldCopyStays)
{
    ChildProcess painter;
    ASSERT_TRUE(launchAndWaitForWindow(&painter, "painter"));
    paint(2);
    kill(&painter);
    // A folder where the last-run copy would go refuses the rename.
    fs::create_directories(sandbox().lastRunDocument());
    // The file makes the folder non-empty, so a plain remove fails on it too, and its text shows
    // later that the old content was left alone.
    std::ofstream(sandbox().lastRunDocument() + "/inside") << "kept";

    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "in-place"));
    const std::string notice = question(&app);
    ASSERT_FALSE(notice.empty()) << "no alert";
    EXPECT_NE(sandbox().stderrOf("in-place").find(sandbox().lastRunDocument()), std::string::npos)
        << sandbox().stderrOf("in-place");
    pressKeysIn(notice, {"Return"});
    EXPECT_TRUE(showsStrokes(2)) << "the working copy was not opened in place";
    EXPECT_EQ(readTextFile(sandbox().lastRunDocument() + "/inside"), "kept");
    // Opened in place, it is unsaved work: Quit asks.
    pressKeysIn(m_mainWindow, {"ctrl+q"});
    EXPECT_FALSE(question(&app).empty());
    answer(&app, {"Escape"});
    terminate(&app);
    // Cancelling Quit and then ending by a signal must leave both strokes in the working document,
    // ready for another start.
    EXPECT_EQ(strokesIn(sandbox().workingDocument()), 2);
}

TEST_F(RecoveryE2eTest, AnUndoneStrokeStaysUndoneAfterAKillAndRedoBringsItBack)
{
    ChildProcess first;
    ASSERT_TRUE(launchAndWaitForWindow(&first, "undo-first"));
    paint(2);
    ASSERT_TRUE(showsStrokes(2));
    const std::string working = sandbox().workingDocument();
    // Taken before the undo as the mark to compare with: if it is 40, a history position of 40
    // means nothing is undone yet, and 39 or lower means the undo has been recorded.
    const int last = queryInt(working, "SELECT max(EventIndex) FROM EventDataInfo");
    ASSERT_GT(last, 0);
    pressKeysIn(m_mainWindow, {"ctrl+z"});
    // The kill comes only once the document knows where its history stands: below its last event.
    ASSERT_TRUE(pollUntil(
        [&] {
            const int at = queryInt(working, "SELECT EventIndex FROM HistoryPosition");
            // A negative value does not count as a position, so the poll goes on until a real one
            // is read.
            return at >= 0 && at < last;
        },
        30000))
        << "no history position below event " << last << " was written";
    kill(&first);

    ChildProcess second;
    ASSERT_TRUE(launchAndWaitForWindow(&second, "undo-second"));
    answer(&second, {"Return"});  // Open
    const int secondY = kFirstY + kGap;
    // Row 260 must show its stroke and row 380 must be blank; showsStrokes(1) alone would also
    // pass with both strokes on screen.
    auto firstOnly = [&](const XwdImage& shot) { return showsStrokeAt(shot, kFirstY) && blankAt(shot, secondY); };
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen(firstOnly, 30000, &shot)) << "the reopened document does not show one stroke";
    // Undo moves the history position and leaves the events in place, so the document still counts
    // two strokes while the screen shows one. Redo depends on this.
    EXPECT_EQ(strokesIn(sandbox().workingDocument()), 2) << "the undone stroke is no longer in the document";
    // Not a frame on the way to both strokes: the picture holds.
    usleep(1500 * 1000);
    // waitForScreen is content with the first picture that fits, which could be a passing one
    // while the document is still being drawn; a second look after the pause rules that out.
    ASSERT_TRUE(sandbox().waitForScreen(firstOnly, 5000, &shot)) << "the undone stroke came back by itself";
    shot.savePng(screenshotFolder() + "/recovery-undone.png");
    pressKeysIn(m_mainWindow, {"ctrl+shift+z"});
    EXPECT_TRUE(showsStrokes(2)) << "Redo did not bring the undone stroke back";
    terminate(&second);
}

