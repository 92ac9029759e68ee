// The document commands in process: the question dispatcher, the title rule, files handed over by the system,
// the save states, Copy and Export files, bad input of every kind, the recent-files list and the tutorial.
// A recording document stands in for the canvas where none is needed; the rows about real documents use
// the scene's own.
#include "AppController.h"
#include "AppDelegate.h"
#include "CIEAGLView.h"
#include "DocumentTarget.h"
#include "PanelDialogs.h"
#include "RecentDocuments.h"
#include "ShellResources.h"
#include "ShellTestSupport.h"
#include "StartupChecks.h"
#include "TempDir.h"
#include "TutorialWindow.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QXmlStreamReader>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// can be read back straight away. An existing file is replaced.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A small SQLite file of several pages, as a document file looks from outside.
void writeSqliteFile(const std::string& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Forty blobs of 500 bytes make about 20000 bytes, some twenty pages of 1024 or more. Half of
    // such a file still has a valid header but lacks pages, which the truncated case relies on.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA page_size=1024; CREATE TABLE t(a BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40) "
                           "INSERT INTO t SELECT randomblob(500) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// The pixels matter little here; callers use this for the file's size, for its name, or as valid
// PNG bytes to damage.
void writePng(const std::string& path, int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// Stands in for the canvas view: records every call, with whether the view's context was current.
struct RecordingDocument : DocumentTarget {
    // Holds the actions in order, each with its arguments. Plain queries such as doesNeedSave are
    // not recorded, so tests can compare the entire list without caring how often the controller
    // asks.
    std::vector<std::string> calls;
    // Once set it stays set for the rest of the test, so one check at the end covers the recorded
    // calls before it.
    bool contextMissed = false;
    // Filled in by launch. While it is null, note skips the context check.
    CIEAGLView* view = nullptr;
    bool needSave = false;
    std::string savePath;
    // The default lies in a folder that does not exist, so no real file is involved unless a test
    // gives a path of its own.
    std::string tempPath = "/nonexistent/working.trdb";
    // This and the three results below follow one rule: 0 is success, and tests use -1 for
    // failure.
    int openResult = 0;
    int saveCopyResult = 0;
    int saveImageResult = 0;
    int copyResult = 0;
    // When empty, the buffer and the size are left as the controller passed them. It runs even
    // when the result is a failure, so the caller must go by the result and not by the buffer.
    std::function<void(unsigned char*, int*, int*)> picture;  // fills saveImage's and copy's buffer

    // Every recorded call passes through here, which is why tests drop the context first: a
    // controller that forgot to make the view's context current would be caught on its next call.
    void note(const std::string& call)
    {
        calls.push_back(call);
        if (view && QOpenGLContext::currentContext() != view->context())
            contextMissed = true;
    }
    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    // rfind with position 0 can match only at the very start, so this is a prefix test. It serves
    // where the path after the command does not matter.
    bool calledStartingWith(const std::string& prefix) const
    {
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // Also forgets the save path, so a Save after New has nowhere to write without a panel. The
    // dispatcher test sets the path again for each row for this reason.
    void newImage() override
    {
        note("newImage");
        needSave = false;
        savePath.clear();
    }
    // A failed open keeps the unsaved flag. The save path is left alone either way, so a change to
    // it in a test comes from the controller or the test itself.
    int openImage(const char* path) override
    {
        note(std::string("openImage ") + path);
        if (openResult == 0)
            needSave = false;
        return openResult;
    }
    // The suffix makes the flag visible in the recorded text: files handed over by the system are
    // expected with "drop", those picked in the import panel with "centre".
    void importImage(const char* path, bool atDropPoint) override
    {
        note(std::string("importImage ") + path + (atDropPoint ? " drop" : " centre"));
    }
    void importBackgroundImage(const char* path) override { note(std::string("importBackgroundImage ") + path); }
    int saveImage(unsigned char* buffer, int* width, int* height, const char**) override
    {
        note("saveImage");
        if (picture)
            picture(buffer, width, height);
        return saveImageResult;
    }
    int copy(unsigned char* buffer, int* width, int* height) override
    {
        note("copy");
        if (picture)
            picture(buffer, width, height);
        return copyResult;
    }
    int paste(const char* path) override
    {
        note(std::string("paste ") + path);
        return 0;
    }
    void clearLayer() override { note("clearLayer"); }
    void applyTransform(bool apply) override { note(apply ? "applyTransform 1" : "applyTransform 0"); }
    bool doesNeedSave() override { return needSave; }
    void setNeedSave(bool value) override
    {
        note(value ? "setNeedSave 1" : "setNeedSave 0");
        needSave = value;
    }
    // The pointer refers to the member string, so it goes stale when a test assigns a new path.
    // The same holds for the save path.
    const char* getTempFilePath() override { return tempPath.c_str(); }
    const char* getSaveFilePath() override { return savePath.c_str(); }
    void setSaveFilePath(const char* path) override
    {
        note(std::string("setSaveFilePath ") + path);
        savePath = path;
    }
    // Tests change this number directly to make the disk fail or recover; the controller finds out
    // by asking, not by being told.
    int failing = 0;  // writes the disk refuses now
    int failedWriteCount() override { return failing; }
    // Only a successful save leaves a file behind, with fixed text that tells it from the "old"
    // contents tests put there first. A failure leaves the target untouched.
    int saveDocumentCopy(const char* path) override
    {
        note(std::string("saveDocumentCopy ") + path);
        if (saveCopyResult == 0)
            writeFile(path, "saved document");
        return saveCopyResult;
    }
};

class DocumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        // Several tests close the main window. Without this Qt would quit the application, which
        // later tests in the same process still use.
        QApplication::setQuitOnLastWindowClosed(false);
        // Each test gets its own folders below m_dir, so settings, caches, the recent-files list
        // and temporary files do not carry over from one test to the next.
        for (const char* name : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
            ::setenv(name, (m_dir.path() + "/" + name).c_str(), 1);
        // A temporary folder has to exist before anything is created in it. The XDG folders are
        // only named here.
        fs::create_directories(m_dir.path() + "/TMPDIR");
        fs::create_directories(files());
        useTestDocumentsFolder(m_dir.path() + "/XDG_CONFIG_HOME", m_dir.path() + "/Documents");
        quietStartup();
        // Shortens the delay before a save from the question starts to 10 ms, so the waits of 60
        // and 80 ms in the tests are enough to see it. TearDown puts 500 ms back, because the
        // setting is static and outlives the controller.
        AppController::setDelayedSaveMs(10);
    }

    void TearDown() override
    {
        // Questions a test left open are closed first, while the controller they report to still
        // exists. The value 0 is no button's answer.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->done(0);
        // Null when the test never launched the program, as in the tutorial test. Detaching the
        // document first means that shutdown cannot call into m_doc any more.
        if (m_controller) {
            m_controller->setDocumentTarget(nullptr);
            m_controller->shutdown();
        }
        // Destroyed before the variables are unset, so anything it still writes goes to the test's
        // folders.
        m_controller.reset();
        for (const char* name : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
            ::unsetenv(name);
        AppController::setDelayedSaveMs(500);
    }

    std::string files() const { return m_dir.path() + "/files"; }
    std::string file(const std::string& name) const { return files() + "/" + name; }
    // Named for caches, but the folder lies under XDG_STATE_HOME.
    std::string caches() const { return m_dir.path() + "/XDG_STATE_HOME/Tavrin"; }
    std::string working() const { return workingDocumentPath(caches()); }

    // With recording false the scene's own document stays in place, for tests that need real files
    // written and read. An ASSERT failing in here only leaves this helper, not the test that
    // called it.
    void launch(bool recording = true)
    {
        m_controller = std::make_unique<AppController>();
        ASSERT_EQ(m_controller->applicationDidFinishLaunching(launchEnvironment(caches())), 0);
        // From here on note can compare contexts. It is set before the document is handed over, so
        // even the first call is checked.
        m_doc.view = m_controller->getGLView();
        if (recording)
            m_controller->setDocumentTarget(&m_doc);
        // Lets events queued during startup run before the test begins to count calls.
        QTest::qWait(30);
    }

    QMainWindow* window() const { return m_controller->mainWindow(); }
    QString title() const { return window()->windowTitle(); }

    // Leaves no context current, so that a completion has to make the view's current itself.
    void dropContext() { m_controller->getGLView()->doneCurrent(); }

    // Waits up to five seconds for a visible panel. The outcome of the wait is ignored, so callers
    // get null when no panel came, and should check for that before use.
    QFileDialog* panel()
    {
        (void)QTest::qWaitFor([&] { return m_controller->currentPanel() && m_controller->currentPanel()->isVisible(); },
                              5000);
        return m_controller->currentPanel();
    }

    // Chooses path in the open panel and waits for it to go.
    void choose(const std::string& path)
    {
        QFileDialog* p = panel();
        ASSERT_NE(p, nullptr) << "no panel";
        // With its own confirmation on, the panel would ask about an existing file and not close.
        // Turning it off amounts to the user having agreed in the panel.
        p->setOption(QFileDialog::DontConfirmOverwrite);
        // Dropped at the last moment, since showing the panel can run events that make a context
        // current.
        dropContext();
        p->selectFile(QString::fromStdString(path));
        // QFileDialog declares accept as protected, while in QDialog it is a public slot. The call
        // is virtual, so the file dialog's version still runs.
        static_cast<QDialog*>(p)->accept();
        // The controller clears its panel pointer when it is done with the panel, so this waits
        // for more than the window to vanish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->currentPanel(); }, 5000));
    }

    // Like choose it drops the context first, because a cancelled panel can still lead to further
    // steps, such as closing the window.
    void cancelPanel()
    {
        QFileDialog* p = panel();
        ASSERT_NE(p, nullptr) << "no panel";
        dropContext();
        p->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->currentPanel(); }, 5000));
    }

    // Clicks the button of that title; the dispatcher runs when the question ends.
    void answer(QMessageBox* box, const QString& button)
    {
        // Callers wrap this in ASSERT_NO_FATAL_FAILURE where they must stop on a missing question,
        // as the ASSERTs here only leave the helper.
        ASSERT_NE(box, nullptr) << "no question";
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
        QAbstractButton* target = nullptr;
        // The text must match exactly, apostrophes and capitals included. No match leaves target
        // null and fails with the name of the button that was sought.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button)
                target = b;
        ASSERT_NE(target, nullptr) << button.toStdString();
        dropContext();
        target->click();
        // The answer is carried out after the click returns. 60 ms covers that and the 10 ms save
        // delay set in SetUp.
        QTest::qWait(60);
    }

    // The warning the commands show; closed so the next one can come.
    QString takeWarning()
    {
        // Stays empty when no warning appears within three seconds. A test that expects no warning
        // therefore takes the full three seconds.
        QString text;
        (void)QTest::qWaitFor(
            [&] {
                // A message box is a window of its own even when it has a parent, so it is found
                // among the top-level widgets. Visibility and the icon keep out boxes already
                // closed and the questions that are still open.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() &&
                                                                   box->icon() == QMessageBox::Warning) {
                        text = box->text();
                        // Closing it here keeps the next call from reading the same warning again.
                        box->done(0);
                        return true;
                    }
                return false;
            },
            3000);
        return text;
    }

    // Declared first and so destroyed last, after the controller and the document that use paths
    // inside it.
    tavrin::test::TempDir m_dir;
    std::unique_ptr<AppController> m_controller;
    // Destroyed before m_controller, as it is declared after it. That is harmless only because
    // TearDown has detached it and reset the controller by then.
    RecordingDocument m_doc;
};

} // namespace

TEST(DocumentTitles, NameUpToItsFirstDot)
{
    // The dot in the folder "b.c" must not count, so the folder is cut off before the name is
    // searched. A name that begins with a dot has nothing before its first one and gives an empty
    // title.
    struct Case { const char* path; const char* title; } cases[] = {
        {"/a/picture.backup.trdb", "picture"}, {"/a/name", "name"}, {"/a/b.c/name.trdb", "name"},
        {"picture.trdb", "picture"},           {"/a/PICTURE.TRDB", "PICTURE"}, {"/a/.hidden.trdb", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppController::titleForPath(QString::fromUtf8(c.path)).toStdString(), c.title) << c.path;
}

TEST_F(DocumentsTest, DispatcherCarriesOutEveryAnswer)
{
    launch();
    // The file has to exist as well as be named: with a save path whose file is gone, Save would
    // open a panel and not write.
    m_doc.savePath = file("saved.trdb");
    writeFile(m_doc.savePath, "old");
    struct Case {
        const char* question;
        const char* button;
        std::vector<std::string> expected;  // calls in this order; none others
        bool windowStays;
    } cases[] = {
        {"new", "Save", {"saveDocumentCopy " + file("saved.trdb"), "setNeedSave 0"}, true},
        {"new", "Don't save", {"newImage"}, true},
        {"new", "Cancel", {}, true},
        // Saved, the document asked for opens.
        {"open", "Save", {"saveDocumentCopy " + file("saved.trdb"), "setNeedSave 0", "openImage " + file("other.trdb")},
         true},
        {"open", "Don't save", {"openImage " + file("other.trdb")}, true},
        {"open", "Cancel", {}, true},
        {"apply", "Apply", {"applyTransform 1"}, true},
        {"apply", "Don't Apply", {"applyTransform 0"}, true},
        {"close", "Cancel", {}, true},
        {"close", "Save", {"saveDocumentCopy " + file("saved.trdb"), "setNeedSave 0"}, false},
    };
    writeSqliteFile(file("other.trdb"));
    // Flag, path, title and calls are set afresh for each row, because the answers change them: a
    // save clears the flag and newImage clears the path.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.question) + " / " + c.button);
        window()->setWindowTitle(QStringLiteral("before"));
        m_doc.calls.clear();
        m_doc.needSave = true;
        m_doc.savePath = file("saved.trdb");
        QMessageBox* box = nullptr;
        const std::string q = c.question;
        if (q == "new") {
            m_controller->newButtonPressed();
            box = m_controller->newImageAlert();
        } else if (q == "open") {
            // True although nothing has opened yet: the file was accepted and waits for the
            // answer.
            EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("other.trdb"))));
            box = m_controller->openDocumentAlert();
        } else if (q == "apply") {
            m_controller->alertIsApplyTransform();
            // This question has no accessor on the controller, so it is found by its wording.
            // Hidden ones are passed over, since a box answered in an earlier row may still be a
            // child of the window.
            for (QMessageBox* b : window()->findChildren<QMessageBox*>())
                if (b->informativeText().contains(QStringLiteral("apply the transform")) && !b->isHidden())
                    box = b;
        } else {
            // close returns false because the close is refused while the question is open. The
            // answer decides later whether the window goes.
            EXPECT_FALSE(window()->close());
            box = m_controller->closeWindowAlert();
        }
        ASSERT_NO_FATAL_FAILURE(answer(box, QString::fromUtf8(c.button)));
        // Added to the 60 ms in answer, so a call that should not come would have had time to show
        // up in the list.
        QTest::qWait(80);  // the delayed save
        // The recent-files list and the window title are not document calls.
        EXPECT_EQ(m_doc.calls, c.expected);
        EXPECT_EQ(window()->isVisible(), c.windowStays);
        EXPECT_FALSE(m_doc.contextMissed);
        if (q == "new" && std::string(c.button) == "Don't save") {
            EXPECT_EQ(title(), QStringLiteral("Untitled"));
        }
        if (q == "open" && std::string(c.button) == "Don't save") {
            EXPECT_EQ(title(), QStringLiteral("other"));
        }
        // The last row closes the window; showing it again leaves the window as a further row
        // would need it.
        if (!window()->isVisible())
            window()->show();
    }
}

TEST_F(DocumentsTest, QuestionsTakeReturnAsTheDefaultAndEscapeAsCancel)
{
    launch();
    m_doc.needSave = true;
    m_controller->newButtonPressed();
    QMessageBox* box = m_controller->newImageAlert();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    EXPECT_EQ(box->text(), QStringLiteral("Alert"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Do you want to save?"));
    // Escape must act as Cancel: no document call, and the controller lets go of the question, so
    // a later New can ask again.
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::qWait(60);
    EXPECT_TRUE(m_doc.calls.empty());
    EXPECT_EQ(m_controller->newImageAlert(), nullptr);

    // A second New while the question is open raises no second one.
    m_controller->newButtonPressed();
    box = m_controller->newImageAlert();
    m_controller->newButtonPressed();
    // The same pointer proves that the second press reused the open question.
    EXPECT_EQ(m_controller->newImageAlert(), box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    // Return presses the default button, Save. No save path was set in this test, so the outcome
    // is a save panel.
    QTest::keyClick(box, Qt::Key_Return);
    QTest::qWait(80);
    // Save with no save path: the save panel, and still no new picture.
    EXPECT_FALSE(m_doc.called("newImage"));
    ASSERT_NE(panel(), nullptr);
    ASSERT_NO_FATAL_FAILURE(cancelPanel());

    // Without unsaved changes New asks nothing.
    m_doc.needSave = false;
    // newImage is recorded for the first time here, which also confirms that the answers above did
    // not make a new picture.
    m_controller->newButtonPressed();
    EXPECT_EQ(m_controller->newImageAlert(), nullptr);
    EXPECT_TRUE(m_doc.called("newImage"));
    EXPECT_EQ(title(), QStringLiteral("Untitled"));
}

TEST_F(DocumentsTest, FilesFromTheSystemOpenOrImportByTheirName)
{
    launch();
    // Capital letters on purpose, here and in "x.PNG": the kind of file is decided without regard
    // to case, while the title keeps the name as written.
    writeSqliteFile(file("PICTURE.TRDB"));
    writePng(file("x.PNG"), 4, 3);
    writeFile(file("x.txt"), "text");

    EXPECT_FALSE(m_controller->applicationOpenFile(QString::fromStdString(file("missing.trdb"))));
    EXPECT_TRUE(m_doc.calls.empty());
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(file("missing.trdb"))));

    EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("PICTURE.TRDB"))));
    EXPECT_EQ(m_doc.calls, std::vector<std::string>{"openImage " + file("PICTURE.TRDB")});
    // The recording document does not set a path when it opens, so this shows that the controller
    // did not set one through setSaveFilePath either.
    EXPECT_EQ(m_doc.savePath, "");
    EXPECT_EQ(title(), QStringLiteral("PICTURE"));
    EXPECT_FALSE(m_doc.contextMissed);

    m_doc.calls.clear();
    // The open above left the view's context current, so it is dropped again for the import to
    // prove itself.
    dropContext();
    EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("x.PNG"))));
    EXPECT_EQ(m_doc.calls, std::vector<std::string>{"importImage " + file("x.PNG") + " drop"});
    EXPECT_FALSE(m_doc.contextMissed);

    m_doc.calls.clear();
    EXPECT_FALSE(m_controller->applicationOpenFile(QString::fromStdString(file("x.txt"))));
    EXPECT_TRUE(m_doc.calls.empty());
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(file("x.txt"))));
    // The title still belongs to the document opened earlier: neither the imported picture nor the
    // refused text file changed it.
    EXPECT_EQ(title(), QStringLiteral("PICTURE"));
}

TEST_F(DocumentsTest, BadFilesAreRefusedWithTheirNameAndChangeNothing)
{
    launch();
    const std::string png = file("real.png");
    writePng(png, 8, 8);
    const std::string pngBytes = readFile(png);
    std::string randomBytes(4096, '\0');
    // A fixed formula gives the same bytes on each run. For i = 0 it gives 0, so the file cannot
    // start with the header of an SQLite or PNG file.
    for (size_t i = 0; i < randomBytes.size(); ++i)
        randomBytes[i] = char((i * 2654435761u) >> 13);
    writeSqliteFile(file("whole.trdb"));
    const std::string whole = readFile(file("whole.trdb"));

    // Each row makes its own file at the path it is given. The damaged PNG loses 30 bytes: the
    // closing chunk takes 12, so the cut also reaches into the chunk before it. The oversized one
    // is a valid picture, one pixel too wide.
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"random.trdb", [&](const std::string& p) { writeFile(p, randomBytes); }},
        {"truncated.trdb", [&](const std::string& p) { writeFile(p, whole.substr(0, whole.size() / 2)); }},
        {"renamed-png.trdb", [&](const std::string& p) { writeFile(p, pngBytes); }},
        {"empty.trdb", [&](const std::string& p) { writeFile(p, ""); }},
        {"damaged.png", [&](const std::string& p) { writeFile(p, pngBytes.substr(0, pngBytes.size() - 30)); }},
        {"oversized.png", [&](const std::string& p) { writePng(p, 16385, 1); }},
        {"not-an-image.jpg", [&](const std::string& p) { writeFile(p, "just text"); }},
        {"folder.png", [&](const std::string& p) { fs::create_directory(p); }},
        {"folder", [&](const std::string& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name);
        c.make(path);
        // A folder has no bytes to compare, so it gets an empty string and the comparison below is
        // skipped for it.
        const std::string before = fs::is_directory(path) ? std::string() : readFile(path);
        window()->setWindowTitle(QStringLiteral("kept"));
        m_doc.calls.clear();
        EXPECT_FALSE(m_controller->applicationOpenFile(QString::fromStdString(path)));
        // The streamed text is evaluated only when the check fails, and then the list is not
        // empty, so front is valid.
        EXPECT_TRUE(m_doc.calls.empty()) << m_doc.calls.front();
        EXPECT_TRUE(takeWarning().contains(QString::fromStdString(path)));
        EXPECT_EQ(title(), QStringLiteral("kept"));
        if (!fs::is_directory(path)) {
            EXPECT_EQ(readFile(path), before);
        }
    }
    // A picture exactly at the limit is taken.
    writePng(file("limit.png"), 16384, 1);
    // 16384 pixels wide passes, while 16385 in the table above is refused, which pins the limit
    // from both sides.
    EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("limit.png"))));
    EXPECT_EQ(m_doc.calls.size(), 1u);
}

TEST_F(DocumentsTest, SaveStates)
{
    launch();
    // An existing save path: written there without a panel.
    m_doc.savePath = file("kept.trdb");
    // Save writes without asking only if the file at the save path is still there, so it is
    // created first.
    writeFile(m_doc.savePath, "old");
    m_doc.needSave = true;
    m_controller->saveButtonPressed();
    EXPECT_EQ(m_controller->currentPanel(), nullptr);
    EXPECT_EQ(m_doc.calls, (std::vector<std::string>{"saveDocumentCopy " + file("kept.trdb"), "setNeedSave 0"}));

    // Deleted since: the panel; a name without suffix gets ".trdb", which becomes the title and save path.
    fs::remove(m_doc.savePath);
    m_doc.calls.clear();
    // The save above cleared the flag, so it is set again for this step.
    m_doc.needSave = true;
    m_controller->saveButtonPressed();
    EXPECT_EQ(m_controller->saveFormat(), QStringLiteral("trdb"));
    ASSERT_NO_FATAL_FAILURE(choose(file("picture")));
    // The order matters: the path is taken over only after the copy was written, so a failed save
    // cannot leave the document pointing at a file that does not exist.
    EXPECT_EQ(m_doc.calls, (std::vector<std::string>{"saveDocumentCopy " + file("picture.trdb"), "setNeedSave 0",
                                                     "setSaveFilePath " + file("picture.trdb")}));
    EXPECT_EQ(title(), QStringLiteral("picture"));
    EXPECT_FALSE(m_doc.contextMissed);

    // A failed save: an alert naming the file; the flag, the save path and the window stay.
    m_doc.calls.clear();
    m_doc.needSave = true;
    // From here each save reports failure until the result is put back to 0 further down.
    m_doc.saveCopyResult = -1;
    m_controller->saveButtonPressed();
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(file("picture.trdb"))));
    // setNeedSave must not have been called: a document that was not written still counts as
    // unsaved.
    EXPECT_TRUE(m_doc.needSave);
    EXPECT_EQ(m_doc.savePath, file("picture.trdb"));

    // ... also when the close question started it.
    EXPECT_FALSE(window()->close());
    ASSERT_NO_FATAL_FAILURE(answer(m_controller->closeWindowAlert(), QStringLiteral("Save")));
    QTest::qWait(80);
    EXPECT_FALSE(takeWarning().isEmpty());
    // A close that began with Save is given up when the save fails, as otherwise the work would go
    // with the window.
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(m_doc.needSave);

    // Save As always shows the panel; its failure keeps the old save path.
    m_doc.calls.clear();
    m_controller->saveAsButtonPressed();
    ASSERT_NO_FATAL_FAILURE(choose(file("other")));
    // A single call: after the failed copy neither the flag nor the save path is touched.
    EXPECT_EQ(m_doc.calls, std::vector<std::string>{"saveDocumentCopy " + file("other.trdb")});
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(file("other.trdb"))));
    EXPECT_EQ(m_doc.savePath, file("picture.trdb"));
    EXPECT_EQ(title(), QStringLiteral("picture"));

    // Close, Save, and the panel cancelled: the window closes without a save.
    m_doc.saveCopyResult = 0;
    // Without a path the answer Save has to ask for a name, which gives the panel to cancel.
    m_doc.savePath.clear();
    m_doc.calls.clear();
    EXPECT_FALSE(window()->close());
    ASSERT_NO_FATAL_FAILURE(answer(m_controller->closeWindowAlert(), QStringLiteral("Save")));
    ASSERT_NO_FATAL_FAILURE(cancelPanel());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(m_doc.calledStartingWith("saveDocumentCopy"));
}

TEST_F(DocumentsTest, SavingOverTheWorkingFilesIsRefused)
{
    // The scene's own document is needed, because the refusal depends on the real working file on
    // disk.
    launch(false);
    AppDelegate& scene = s_sharedApplication;
    // Copied into a string, so that the comparisons below do not depend on how long the scene
    // keeps its pointer valid.
    const std::string p = scene.getTempFilePath();
    ASSERT_FALSE(p.empty());
    m_controller->saveAsButtonPressed();
    ASSERT_NO_FATAL_FAILURE(choose(p));
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(p)));
    EXPECT_EQ(std::string(scene.getSaveFilePath()), "");
    // The refusal must also not have removed or moved the working file, which the open document
    // still needs.
    EXPECT_TRUE(fs::exists(p));

    // So is the last run's copy beside it.
    const std::string q = lastRunDocumentPath(fs::path(p).parent_path().string());
    m_controller->saveAsButtonPressed();
    ASSERT_NO_FATAL_FAILURE(choose(q));
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(q)));
    // The file does not exist beforehand, so it is refused by its path alone, and the refused save
    // must not create it.
    EXPECT_FALSE(fs::exists(q));
    EXPECT_EQ(std::string(scene.getSaveFilePath()), "");

    // A folder that cannot be written to: refused, nothing left there, no save path. The superuser writes
    // into any folder whatever its mode, so there the kernel's own read-only folder stands in.
    const bool superuser = ::geteuid() == 0;
    const std::string locked = superuser ? "/sys" : file("locked");
    if (!superuser) {
        fs::create_directory(locked);
        // Read and search rights stay, so the folder can still be listed; only writing is taken
        // away.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    m_controller->saveAsButtonPressed();
    ASSERT_NO_FATAL_FAILURE(choose(locked + "/picture.trdb"));
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(locked + "/picture.trdb")));
    EXPECT_FALSE(fs::exists(locked + "/picture.trdb"));
    if (!superuser) {
        EXPECT_TRUE(fs::is_empty(locked));
        // The owner's rights are given back, as the files of the test could not be cleaned up in a
        // folder closed to writing.
        fs::permissions(locked, fs::perms::owner_all);
    }
    EXPECT_EQ(std::string(scene.getSaveFilePath()), "");

    // And a real save: the file opens with SQLite and holds the document's tables.
    m_controller->saveAsButtonPressed();
    ASSERT_NO_FATAL_FAILURE(choose(file("real")));
    EXPECT_EQ(std::string(scene.getSaveFilePath()), file("real.trdb"));
    sqlite3* db = nullptr;
    // Opened read-only, because SQLite would otherwise create a missing file and hide that nothing
    // was saved.
    ASSERT_EQ(sqlite3_open_v2(file("real.trdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Counting fails unless the table exists, so this tells a real document from an empty
    // database.
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM EventDataInfo", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(title(), QStringLiteral("real"));
}

TEST_F(DocumentsTest, ADocumentThatDoesNotOpenLeavesTheCurrentOne)
{
    launch(false);
    AppDelegate& scene = s_sharedApplication;
    m_controller->saveAsButtonPressed();
    // Gives the document a save path and a title, which the failed open further down must leave as
    // they are.
    ASSERT_NO_FATAL_FAILURE(choose(file("current")));
    const std::string workingBefore = readFile(scene.getTempFilePath());

    // A file with SQLite's header whose pages are not a database.
    std::string fake = "SQLite format 3";
    // The name and this zero byte make up the 16 bytes of SQLite's header string. It is added
    // separately because the string built from the literal stops before its own terminator.
    fake.push_back('\0');
    fake += std::string(4096 - fake.size(), '\x5a');
    // The page size is stored high byte first, so 0x04 0x00 reads as 1024. A check of the header
    // alone would accept the file, and the error comes up only when its pages are read.
    fake[16] = 0x04;  // page size 1024
    fake[17] = 0x00;
    writeFile(file("fake.trdb"), fake);
    m_controller->openButtonPressed();
    ASSERT_NO_FATAL_FAILURE(choose(file("fake.trdb")));
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(file("fake.trdb"))));
    EXPECT_EQ(std::string(scene.getSaveFilePath()), file("current.trdb"));
    EXPECT_EQ(title(), QStringLiteral("current"));
    // The working file is compared byte for byte, since a failed open must not have started to
    // overwrite it.
    EXPECT_EQ(readFile(scene.getTempFilePath()), workingBefore);
    EXPECT_EQ(readFile(file("fake.trdb")), fake);

    // The saved one opens through the panel and becomes the save path.
    m_controller->openButtonPressed();
    ASSERT_NO_FATAL_FAILURE(choose(file("current.trdb")));
    EXPECT_EQ(std::string(scene.getSaveFilePath()), file("current.trdb"));
    // An empty result means that three seconds went by without a warning, so this open really
    // succeeded.
    EXPECT_TRUE(takeWarning().isEmpty());
}

TEST_F(DocumentsTest, CopyReversesTheRowsAndExportKeepsThem)
{
    launch();
    // Three rows of two pixels; row r is (r * 100, 0, 0) at half alpha, premultiplied, and the top-left pixel
    // is (128, 0, 0, 128).
    m_doc.picture = [](unsigned char* buffer, int* w, int* h) {
        *w = 2;
        *h = 3;
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < 2; ++x) {
                // The buffer is tightly packed at four bytes a pixel: row 2, column 1 starts at
                // byte (2 * 2 + 1) * 4 = 20.
                unsigned char* p = buffer + (r * 2 + x) * 4;
                // The stored reds are 128, 50 and 100. Divided by the alpha of 128 they come out
                // as 255, about 100 and about 199, which are the values expected from the files.
                p[0] = r == 0 ? 128 : (unsigned char)(r * 50);
                p[1] = 0;
                // Blue changes from column to column, so a picture mirrored sideways or with red
                // and blue swapped would be noticed.
                p[2] = (unsigned char)(x * 64);
                p[3] = 128;
            }
    };
    const auto rowRed = [](const QImage& image, int row) { return qRed(image.pixel(0, row)); };

    m_controller->copy();
    const QString copyPath = AppController::copyFilePath();
    ASSERT_FALSE(copyPath.isEmpty());
    EXPECT_TRUE(copyPath.endsWith(QStringLiteral("/copy.png")));
    // The folder of the copy must be open to its owner alone, with no rights for group or others.
    EXPECT_EQ(fs::status(fs::path(copyPath.toStdString()).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    QImage copied(copyPath);
    ASSERT_EQ(copied.size(), QSize(2, 3));
    EXPECT_EQ(rowRed(copied, 2), 255);  // the buffer's first row comes last
    // The file's first row is the buffer's last: 100 * 255 / 128 is 199.2, so one step either way
    // is allowed for rounding.
    EXPECT_NEAR(rowRed(copied, 0), 200, 1);
    EXPECT_EQ(qAlpha(copied.pixel(0, 2)), 128);

    m_controller->exportImage();
    EXPECT_EQ(m_controller->saveFormat(), QStringLiteral("png"));
    ASSERT_NO_FATAL_FAILURE(choose(file("picture")));
    QImage exported(QString::fromStdString(file("picture.png")));
    ASSERT_EQ(exported.size(), QSize(2, 3));
    // Exact here, because a premultiplied 128 at alpha 128 is full red without any rounding.
    EXPECT_EQ(exported.pixel(0, 0), qRgba(255, 0, 0, 128));
    EXPECT_NEAR(rowRed(exported, 1), 100, 1);
    EXPECT_NEAR(rowRed(exported, 2), 200, 1);
    // The second pixel holds blue 64, and 64 * 255 / 128 is 127.5.
    EXPECT_NEAR(qBlue(exported.pixel(1, 0)), 128, 1);
    EXPECT_FALSE(m_doc.contextMissed);

    // A failed export writes nothing and says so.
    m_doc.saveImageResult = -1;
    // The panel still appears, as the picture is only asked for once a name is chosen. The failure
    // then has to name the completed file.
    m_controller->exportImage();
    ASSERT_NO_FATAL_FAILURE(choose(file("failed")));
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(file("failed.png"))));
    EXPECT_FALSE(fs::exists(file("failed.png")));

    // A failed copy: "Copy Failed!", the old copy.png kept.
    const std::string copyBefore = readFile(copyPath.toStdString());
    m_doc.copyResult = -1;
    m_controller->copy();
    EXPECT_EQ(m_controller->lastProblem(), QStringLiteral("Copy Failed!"));
    EXPECT_EQ(readFile(copyPath.toStdString()), copyBefore);
    // It carries the alerts' own icon, "Icon.png".
    QMessageBox* failed = nullptr;
    // The warning is found by its text among the window's boxes, visible or not.
    for (QMessageBox* box : window()->findChildren<QMessageBox*>())
        if (box->informativeText() == QStringLiteral("Copy Failed!"))
            failed = box;
    ASSERT_NE(failed, nullptr);
    const QImage shown = failed->iconPixmap().toImage();
    ASSERT_FALSE(shown.isNull()) << "no icon";
    ASSERT_TRUE(QFileInfo::exists(shellResourcePath(QStringLiteral("Icon.png"))));
    EXPECT_EQ(shown.size(), QSize(64, 64));
    // Both are converted to one format first, so the comparison is about pixels and not about how
    // each picture is stored.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              AppController::alertIcon().toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(DocumentsTest, PasteTakesOnlyAWholeCopyFile)
{
    launch();
    const std::string copyPath = AppController::copyFilePath().toStdString();
    // There is no copy file yet, so Paste has nothing to do and must not reach the document.
    m_controller->paste();
    EXPECT_TRUE(m_doc.calls.empty());

    // The first eight bytes are a valid PNG signature, so the file has to be decoded, not just
    // recognised, to be refused.
    writeFile(copyPath, "\x89PNG\r\n\x1a\n garbage");
    m_controller->paste();
    EXPECT_TRUE(m_doc.calls.empty());
    EXPECT_TRUE(takeWarning().contains(QString::fromStdString(copyPath)));

    writePng(copyPath, 5, 5);
    m_controller->paste();
    EXPECT_EQ(m_doc.calls, std::vector<std::string>{"paste " + copyPath});

    // While a text field is edited Copy and Paste leave the canvas alone.
    auto* field = new QLineEdit(window());
    field->show();
    field->setFocus();
    // A widget has the application's focus only in the active window, so the window is made active
    // before waiting for the field.
    QApplication::setActiveWindow(window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 3000));
    m_doc.calls.clear();
    m_controller->copy();
    // The file at copyPath is now whole and was pasted just before, so only the focus in the text
    // field can hold this one back.
    m_controller->paste();
    EXPECT_TRUE(m_doc.calls.empty());
    // The field belongs to the window and would live on with the focus, so it is removed by hand.
    delete field;
}

TEST_F(DocumentsTest, ImportsAndClearLayerReachTheDocument)
{
    launch();
    writePng(file("layer.png"), 3, 3);
    m_controller->importImage();
    ASSERT_NO_FATAL_FAILURE(choose(file("layer.png")));
    m_controller->importBackgroundImage();
    ASSERT_NO_FATAL_FAILURE(choose(file("layer.png")));
    // clearLayer opens no panel, so the context that choose would have dropped has to be dropped
    // here.
    dropContext();
    m_controller->clearLayer();
    // "centre" means that the import panel passes atDropPoint as false, unlike a file handed over
    // by the system.
    EXPECT_EQ(m_doc.calls, (std::vector<std::string>{"importImage " + file("layer.png") + " centre",
                                                     "importBackgroundImage " + file("layer.png"), "clearLayer"}));
    EXPECT_FALSE(m_doc.contextMissed);
}

TEST_F(DocumentsTest, RecentFilesKeepOtherEntriesAndALisThatDoesNotParse)
{
    launch();
    const std::string list = m_dir.path() + "/XDG_DATA_HOME/recently-used.xbel";
    // The path must follow XDG_DATA_HOME as set in SetUp; otherwise the test would write to the
    // list of the user running it.
    EXPECT_EQ(recentdocs::recentFilesPath().toStdString(), list);
    fs::create_directories(fs::path(list).parent_path());
    // An entry of another program. It is later searched for as one piece of text, so even its
    // spacing must survive the rewriting of the list.
    const std::string other = "  <bookmark href=\"file:///elsewhere/notes.txt\" added=\"2020-01-01T00:00:00Z\" "
                              "modified=\"2020-01-01T00:00:00Z\" visited=\"2020-01-01T00:00:00Z\">\n"
                              "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type "
                              "type=\"text/plain\"/></metadata></info>\n  </bookmark>\n";
    writeFile(list, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
                    "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                    "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                        other + "</xbel>\n");
    writeSqliteFile(file("a b.trdb"));
    EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("a b.trdb"))));
    // Opened twice on purpose: the second time must update the entry and not add another, so the
    // count below is 1.
    EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("a b.trdb"))));

    const std::string text = readFile(list);
    EXPECT_NE(text.find(other), std::string::npos);
    // Parsing the result proves that it is still well-formed, which the text searches alone would
    // not show.
    QXmlStreamReader xml(QString::fromStdString(text));
    std::map<std::string, int> hrefs;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("bookmark"))
            ++hrefs[xml.attributes().value(QLatin1String("href")).toString().toStdString()];
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The address is encoded, so the space in "a b.trdb" becomes %20. The raw path would not match
    // the entry.
    const std::string href = QUrl::fromLocalFile(QString::fromStdString(file("a b.trdb"))).toEncoded().toStdString();
    EXPECT_EQ(hrefs, (std::map<std::string, int>{{"file:///elsewhere/notes.txt", 1}, {href, 1}}));
    EXPECT_NE(text.find("application/x-tavrin-document"), std::string::npos);

    // A list that does not parse is left as it is; the document opens all the same.
    const std::string broken = "<xbel version=\"1.0\"><bookmark href=\"file:///x\">";
    writeFile(list, broken);
    m_doc.calls.clear();
    // The recent-files list is secondary: a failure to update it must not stop the document from
    // opening.
    EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("a b.trdb"))));
    EXPECT_EQ(m_doc.calls.size(), 1u);
    EXPECT_EQ(readFile(list), broken);
    QString error;
    // Called directly because the open above hides the failure. The error has to name the list,
    // not the document.
    EXPECT_FALSE(recentdocs::addRecentDocument(QString::fromStdString(file("a b.trdb")), QStringLiteral("x/y"), &error));
    EXPECT_TRUE(error.contains(QString::fromStdString(list)));
}

TEST_F(DocumentsTest, TutorialShowsTheShippedPageAndItsBoxWritesAtOnce)
{
    // Sets a known start, since the check box is expected to be clear when the window opens.
    QSettings().setValue(QStringLiteral("HideFennickHelpWindow"), false);
    // Must outlive the handler, which keeps a reference to it. The handler is static, so it is
    // reset before the test ends.
    std::vector<QUrl> links;
    HelpWindow::setLinkHandler([&](const QUrl& url) { links.push_back(url); });
    {
        // The window is made without the controller, so launch is not needed in this test. The
        // block around it ends its life before the setting is read one last time.
        HelpWindow help;
        help.resize(800, 600);
        help.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
        EXPECT_TRUE(help.isModal());
        EXPECT_EQ(help.windowTitle(), QStringLiteral("Tavrin Tutorial"));
        EXPECT_EQ(help.titleView()->m_windowTitle(), QStringLiteral("Tavrin Tutorial"));
        const QUrl source = help.page()->source();
        EXPECT_TRUE(source.isLocalFile());
        EXPECT_TRUE(source.toLocalFile().endsWith(QStringLiteral("paint-for-mac-free-download.html")));
        EXPECT_TRUE(fs::exists(source.toLocalFile().toStdString()));
        EXPECT_TRUE(help.page()->toPlainText().contains(QStringLiteral("Welcome to Tavrin")));
        EXPECT_FALSE(help.checkButton()->isChecked());
        EXPECT_EQ(help.checkButton()->text(), QStringLiteral(" Don't show this on startup"));
        EXPECT_EQ(help.closeButton()->text(), QStringLiteral("Close"));
        EXPECT_EQ(help.closeButton()->size(), QSize(60, 28));
        EXPECT_TRUE(help.closeButton()->styleSheet().contains(QStringLiteral("mat-close.png")));

        // A link goes out to the browser; the page stays.
        emit help.page()->anchorClicked(QUrl(QStringLiteral("https://example.org/more")));
        EXPECT_EQ(links, std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/more"))});
        // The text browser would normally go to the link itself, so an unchanged source shows that
        // this is switched off.
        EXPECT_EQ(help.page()->source(), source);

        // The box writes the setting as it is ticked, before the window closes.
        help.checkButton()->click();
        EXPECT_TRUE(QSettings().value(QStringLiteral("HideFennickHelpWindow")).toBool());
        EXPECT_TRUE(HelpWindow::hiddenAtStartup());
        help.checkButton()->click();
        EXPECT_FALSE(HelpWindow::hiddenAtStartup());
        // Third click: ticked, cleared, ticked again. It leaves the setting on for the check after
        // the window is gone.
        help.checkButton()->click();

        help.closeButton()->click();
        EXPECT_FALSE(help.isVisible());
        EXPECT_EQ(help.result(), QDialog::Accepted);
    }
    HelpWindow::setLinkHandler(nullptr);
    EXPECT_TRUE(HelpWindow::hiddenAtStartup());
}

namespace {

// Reads in binary and without skipping white space, so the result is the exact content. A file
// that is missing gives an empty string.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

TEST_F(DocumentsTest, ANameCompletedAfterThePanelAsksBeforeReplacingAFile)
{
    launch();
    // Sixteen pixels of four bytes, each byte 0x80. Alpha equals the colours, so the values are
    // valid as premultiplied ones.
    m_doc.picture = [](unsigned char* buffer, int* width, int* height) {
        *width = 4;
        *height = 4;
        std::memset(buffer, 0x80, 4 * 4 * 4);
    };
    // Both typed names already hold a dot, but not the suffix of the format, so the suffix is
    // added to the whole name. The panel only saw the typed name and could not know that the
    // completed one exists.
    struct Case {
        const char* typed;
        const char* existing;  // the completed name, already there
        bool exportImage;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"sketch.v2", "sketch.v2.trdb", false, QMessageBox::No},
        {"sketch.v2", "sketch.v2.trdb", false, QMessageBox::Yes},
        {"photo.jpg", "photo.jpg.png", true, QMessageBox::No},
        {"photo.jpg", "photo.jpg.png", true, QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.answer == QMessageBox::Yes ? " / Yes" : " / No"));
        const std::string existing = file(c.existing);
        // Written again for every row, because the rows answered with Yes replace it.
        writeFile(existing, "the old file");
        m_doc.calls.clear();
        if (c.exportImage)
            m_controller->exportImage();
        else
            m_controller->saveAsButtonPressed();
        choose(file(c.typed));
        QMessageBox* question = m_controller->replaceAlert();
        ASSERT_NE(question, nullptr) << "no question before replacing " << existing;
        ASSERT_TRUE(QTest::qWaitFor([&] { return question->isVisible(); }, 5000));
        EXPECT_TRUE(question->text().contains(QString::fromStdString(c.existing)));
        // Return alone must not replace a file, so the default button is No.
        EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::No));
        // Nothing is written while the question is open.
        EXPECT_EQ(readBytes(existing), "the old file");
        EXPECT_FALSE(m_doc.calledStartingWith("saveDocumentCopy"));
        EXPECT_FALSE(m_doc.called("saveImage"));
        // The save or export runs from this click, without a context left over from the panel.
        dropContext();
        question->button(c.answer)->click();
        QTest::qWait(60);
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(readBytes(existing), "the old file");
            EXPECT_FALSE(m_doc.calledStartingWith("saveDocumentCopy"));
            EXPECT_FALSE(m_doc.called("saveImage"));
        } else if (c.exportImage) {
            EXPECT_TRUE(m_doc.called("saveImage"));
            // The old file was plain text, so a picture of 4 by 4 can only come from the export.
            EXPECT_EQ(QImage(QString::fromStdString(existing)).size(), QSize(4, 4));
        } else {
            EXPECT_TRUE(m_doc.called("saveDocumentCopy " + existing));
            EXPECT_EQ(readBytes(existing), "saved document");
        }
        EXPECT_FALSE(m_doc.contextMissed);
    }

    // A completed name that is no file yet, and a typed name the panel itself asked about, are written at once.
    m_doc.calls.clear();
    m_controller->saveAsButtonPressed();
    choose(file("fresh"));
    // choose has waited for the panel's completion, so a question would be there by now.
    EXPECT_EQ(m_controller->replaceAlert(), nullptr);
    EXPECT_TRUE(m_doc.called("saveDocumentCopy " + file("fresh.trdb")));
    writeFile(file("typed.trdb"), "the old file");
    m_doc.calls.clear();
    m_controller->saveAsButtonPressed();
    // Here the name is complete as typed, so the file dialog itself would have asked. choose turns
    // that off, and the controller must not ask in its place.
    choose(file("typed.trdb"));
    EXPECT_EQ(m_controller->replaceAlert(), nullptr);
    EXPECT_TRUE(m_doc.called("saveDocumentCopy " + file("typed.trdb")));
}

TEST_F(DocumentsTest, PanelsOpenInDocumentsFirstThenInTheFolderLastUsed)
{
    const std::string documents = m_dir.path() + "/Documents";
    // SetUp only names this folder and does not create it. It has to be there for a panel to open
    // in it.
    fs::create_directories(documents);
    launch();
    m_controller->openButtonPressed();
    QFileDialog* first = panel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fs::path(first->directory().absolutePath().toStdString()), fs::path(documents));
    writeSqliteFile(file("other.trdb"));
    // Choosing a file in another folder is what moves the starting place for the panels that
    // follow.
    choose(file("other.trdb"));
    struct Command {
        const char* name;
        std::function<void()> show;
    } commands[] = {
        {"open", [&] { m_controller->openButtonPressed(); }},
        {"save as", [&] { m_controller->saveAsButtonPressed(); }},
        {"export", [&] { m_controller->exportImage(); }},
        {"import", [&] { m_controller->importImage(); }},
    };
    // One folder is shared by the commands: it was set through Open, and Save As, Export and
    // Import must start there too.
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        c.show();
        QFileDialog* next = panel();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(fs::path(next->directory().absolutePath().toStdString()), fs::path(files()));
        cancelPanel();
    }
}

TEST_F(DocumentsTest, FailingWritesAreSaidOnceAndAgainAfterTheyWentThrough)
{
    launch();
    // Points into a folder that exists, so the reason worked out from this path is not just a
    // missing folder.
    m_doc.tempPath = file("working.trdb");
    m_doc.failing = 3;
    // No command was given: the controller has to notice the failed writes by asking the document
    // from time to time.
    const QString first = takeWarning();
    // The picture as the user knows it, never the working file the user has not seen.
    EXPECT_TRUE(first.startsWith(QStringLiteral("The unsaved picture cannot be written"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QString::fromStdString(m_doc.tempPath))) << first.toStdString();
    EXPECT_TRUE(first.contains(AppController::writeFailureReason(QString::fromStdString(m_doc.tempPath))));
    EXPECT_TRUE(first.contains(QStringLiteral("Your work is kept"))) << first.toStdString();
    // The flag was false at the start, so the failure itself marked the document as unsaved.
    EXPECT_TRUE(m_doc.needSave);
    // The same failure is not said again, and a save in between does not make the document count as saved.
    m_doc.needSave = false;
    QTest::qWait(200);
    EXPECT_TRUE(m_doc.needSave);
    EXPECT_TRUE(takeWarning().isEmpty());
    m_doc.failing = 0;
    // Time for the controller to see the count at 0. If it went straight from 3 to 1, the new
    // failure would look like the old one still going on.
    QTest::qWait(100);
    m_doc.failing = 1;
    EXPECT_FALSE(takeWarning().isEmpty()) << "a later failure was not said";
}

TEST_F(DocumentsTest, AClosingWindowWaitsForFailingWritesThenAsks)
{
    // The wait before a close gives up is cut from 5000 to 300 ms. The value is static, so it is
    // put back at the end for the tests that follow.
    AppController::setWriteWaitMs(300);
    launch();
    m_doc.failing = 1;
    (void)takeWarning();
    // The writes go through while the close waits: the close goes on, through the unsaved question.
    EXPECT_FALSE(window()->close());
    EXPECT_TRUE(m_controller->waitingForWrites());
    m_doc.failing = 0;
    // Once the writes went through, the unsaved question comes because the failure had set the
    // document's flag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->closeWindowAlert() != nullptr; }, 3000));
    answer(m_controller->closeWindowAlert(), QStringLiteral("Cancel"));
    EXPECT_TRUE(window()->isVisible());

    // They still fail after the wait: the question; Try Again waits again; the window stays meanwhile.
    m_doc.failing = 1;
    EXPECT_FALSE(window()->close());
    // The count stays at 1, so after 300 ms the controller stops waiting and asks what to do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->unwrittenAlert() != nullptr; }, 3000));
    EXPECT_TRUE(m_controller->unwrittenAlert()->informativeText().contains(QStringLiteral("the unsaved picture"),
                                                                           Qt::CaseInsensitive));
    EXPECT_FALSE(m_controller->unwrittenAlert()->informativeText().contains(QString::fromStdString(m_doc.tempPath)));
    EXPECT_TRUE(window()->isVisible());
    answer(m_controller->unwrittenAlert(), QStringLiteral("Try Again"));
    // answer takes 60 ms of the new 300 ms wait, so the controller must still be waiting here.
    EXPECT_TRUE(m_controller->waitingForWrites());
    // Try Again does not lead out of the loop by itself: with the writes still failing the same
    // question returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->unwrittenAlert() != nullptr; }, 3000));
    EXPECT_TRUE(window()->isVisible());
    // Only "Quit Without Saving" closes with the writes still failing.
    answer(m_controller->unwrittenAlert(), QStringLiteral("Quit Without Saving"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window()->isVisible(); }, 3000));
    AppController::setWriteWaitMs(5000);
}

TEST_F(DocumentsTest, TheColourAndFontPanelsGoWithTheMainWindow)
{
    launch();
    // These panels are shared by the program and can outlive what opened them. Being children of
    // the main window is what lets them go with it.
    QColorDialog* colours = sharedColorPanel();
    QFontDialog* fonts = sharedFontPanel();
    ASSERT_NE(colours, nullptr);
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(colours->parentWidget(), window());
    EXPECT_EQ(fonts->parentWidget(), window());
    colours->show();
    fonts->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(colours));
    // True at once, because the document has no unsaved changes and no failing writes, so there is
    // nothing to ask or wait for.
    EXPECT_TRUE(window()->close());
    // Nothing of the program is left on screen, so it ends.
    QTest::qWait(50);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className() << " stays on screen";
    EXPECT_FALSE(colours->isVisible());
    EXPECT_FALSE(fonts->isVisible());
}

TEST_F(DocumentsTest, NewAndOpenWaitForFailingWritesAndNeverDropThem)
{
    AppController::setWriteWaitMs(300);
    launch();
    m_doc.failing = 1;
    (void)takeWarning();
    writeSqliteFile(file("other.trdb"));
    struct Case {
        const char* name;
        std::function<void()> command;
        // Gives null while that question is not open, so it tells both that a command stopped and
        // that it went on.
        std::function<QMessageBox*()> question;  // the unsaved question the command goes on to
    } cases[] = {
        {"new", [&] { m_controller->newButtonPressed(); }, [&] { return m_controller->newImageAlert(); }},
        {"open panel", [&] { m_controller->openButtonPressed(); }, [&] { return m_controller->openDocumentAlert(); }},
        {"system open",
         [&] { EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("other.trdb")))); },
         [&] { return m_controller->openDocumentAlert(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_doc.calls.clear();
        // The row before ended with the count at 0, so the failure is set up again.
        m_doc.failing = 1;
        // Still failing after the wait: Try Again or Cancel, never a way to drop the writes.
        c.command();
        EXPECT_TRUE(m_controller->waitingForWrites());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->unwrittenAlert() != nullptr; }, 3000));
        QStringList buttons;
        for (QAbstractButton* b : m_controller->unwrittenAlert()->buttons())
            buttons << b->text();
        // That button belongs to closing the window. New and Open would throw away the picture
        // without the user having asked to quit, so here it must be missing.
        EXPECT_FALSE(buttons.contains(QStringLiteral("Quit Without Saving"))) << buttons.join(",").toStdString();
        answer(m_controller->unwrittenAlert(), QStringLiteral("Cancel"));
        EXPECT_FALSE(m_doc.called("newImage"));
        EXPECT_FALSE(m_doc.calledStartingWith("openImage"));
        // Cancel ends the command completely: not even its unsaved question may follow.
        EXPECT_EQ(c.question(), nullptr);
        // Written while it waits: the command goes on, to its unsaved question.
        c.command();
        EXPECT_TRUE(m_controller->waitingForWrites());
        // Within the 300 ms wait, so the command resumes by itself, without a second press.
        m_doc.failing = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.question() != nullptr; }, 3000));
        answer(c.question(), QStringLiteral("Cancel"));
        EXPECT_FALSE(m_doc.called("newImage"));
    }
    AppController::setWriteWaitMs(5000);
}

TEST_F(DocumentsTest, ASaveAnsweredWhileWritesFailWaitsForThemAndIsNotAskedAgain)
{
    AppController::setWriteWaitMs(300);
    launch();
    writeSqliteFile(file("other.trdb"));
    struct Case {
        const char* name;
        std::function<void()> command;
        std::function<QMessageBox*()> question;
        // Compared with "setNeedSave 1" left out. New stops after the save, just as in the
        // dispatcher test, while Open goes on to the document asked for.
        std::vector<std::string> after;  // the calls once the writes went through
        bool windowStays;
    } cases[] = {
        {"new", [&] { m_controller->newButtonPressed(); }, [&] { return m_controller->newImageAlert(); },
         {"saveDocumentCopy " + file("saved.trdb"), "setNeedSave 0"}, true},
        {"system open",
         [&] { EXPECT_TRUE(m_controller->applicationOpenFile(QString::fromStdString(file("other.trdb")))); },
         [&] { return m_controller->openDocumentAlert(); },
         {"saveDocumentCopy " + file("saved.trdb"), "setNeedSave 0", "openImage " + file("other.trdb")}, true},
        {"quit", [&] { EXPECT_FALSE(window()->close()); }, [&] { return m_controller->closeWindowAlert(); },
         {"saveDocumentCopy " + file("saved.trdb"), "setNeedSave 0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The save in the row before cleared the flag, and without it the command would ask
        // nothing.
        m_doc.needSave = true;
        m_doc.savePath = file("saved.trdb");
        writeFile(m_doc.savePath, "old");
        c.command();
        // The question must be open before the writes start to fail; otherwise the command would
        // wait first and ask later, which is the case of the test above.
        ASSERT_NE(c.question(), nullptr);
        // The disk refuses the writes just as the answer comes: the save waits for them.
        m_doc.failing = 1;
        (void)takeWarning();
        // Cleared after the warning was taken, so only calls that follow the answer are counted.
        m_doc.calls.clear();
        answer(c.question(), QStringLiteral("Save"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->waitingForWrites(); }, 3000));
        // The save was asked for but may not start yet, as the copy could miss what has not been
        // written.
        EXPECT_FALSE(m_doc.calledStartingWith("saveDocumentCopy"));
        m_doc.failing = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_doc.calledStartingWith("saveDocumentCopy"); }, 3000));
        // Leaves time for what comes after the save, such as opening the document or closing the
        // window.
        QTest::qWait(100);
        EXPECT_EQ(c.question(), nullptr) << "asked again";
        // The failure keeps marking the document unsaved meanwhile; the rest are the answer's calls.
        std::vector<std::string> calls;
        // How often the failing writes set the flag depends on timing, so those calls are dropped
        // before the order is compared.
        for (const std::string& call : m_doc.calls)
            if (call != "setNeedSave 1")
                calls.push_back(call);
        EXPECT_EQ(calls, c.after);
        EXPECT_EQ(window()->isVisible(), c.windowStays);
    }
    AppController::setWriteWaitMs(5000);
}

TEST_F(DocumentsTest, TheWindowAndItsDialogsCarryTheApplicationIcon)
{
    launch();
    const QList<QSize> sizes = window()->windowIcon().availableSizes();
    // Each size must be present in the icon itself; an icon made from one large picture would have
    // only that size.
    for (int side : {16, 32, 48, 64, 128, 256, 512})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    m_doc.needSave = true;
    m_controller->newButtonPressed();
    QMessageBox* question = m_controller->newImageAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(question->windowIcon().isNull());
    // Equal lists of sizes show that the dialog has the same icon as the window and not a default
    // one.
    EXPECT_EQ(question->windowIcon().availableSizes(), sizes);
    // The question stays open meanwhile, as the command is called directly and not through the
    // window it blocks. TearDown closes it.
    m_controller->exportImage();
    QFileDialog* p = panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowIcon().availableSizes(), sizes);
    cancelPanel();
}
