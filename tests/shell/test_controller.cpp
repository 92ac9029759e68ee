// The controller in process: launch and the scene it starts, the bridges' round trips, the last run's
// document, the window geometry, and what reaches the engine from the view.
#include "AppController.h"
#include "AppDelegate.h"
#include "DrawView.h"
#include "MainView.h"
#include "ShellBridge.h"
#include "ShellNotificationCenter.h"
#include "ShellTestSupport.h"
#include "TempDir.h"
#include "TrackingAreaRegistry.h"

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTabletEvent>
#include <QPointingDevice>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// Fixture that runs the whole application in process. A typical test launches, sends Qt events to
// the view, shuts down, and then opens the working document with SQLite to see what was stored.
// The controller is held by pointer so that one test can shut it down and launch again on the same
// folders, which is how an earlier run is imitated. Each path a test looks at lies under m_dir, so
// every test starts with no documents.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        useTestFolders(m_dir.path());
        quietStartup();
    }

    void TearDown() override
    {
        // The controller goes down first, while its folders still exist; m_dir is only removed
        // when the fixture itself is destroyed. The XDG variables are process-wide, so they are
        // cleared to keep one test's folders from leaking into the next.
        shutdown();
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    std::string caches() const { return m_dir.path() + "/cache/Tavrin"; }
    std::string working() const { return workingDocumentPath(caches()); }
    std::string lastRun() const { return lastRunDocumentPath(caches()); }

    AppController::Environment environment() const { return launchEnvironment(caches()); }

    // Starts a new controller and returns once its interface is up. A failed ASSERT here ends only
    // this helper, not the test that called it, so the test runs on with whatever state was
    // reached.
    void launch()
    {
        m_controller = std::make_unique<AppController>();
        ASSERT_EQ(m_controller->applicationDidFinishLaunching(environment()), 0);
        ASSERT_NE(m_controller->getGLView(), nullptr);
        QTest::qWait(50);
        // The interface and its observers come with the first frame.
        ASSERT_TRUE(QTest::qWaitFor([] { return s_sharedApplication.getMainView()->getToolPanel() != nullptr; }, 10000));
    }

    // Can be called twice: after the reset the pointer is null, so the call in TearDown does
    // nothing when a test has already shut down. Tests call it before reading the working
    // document, so that they see its final content.
    void shutdown()
    {
        if (m_controller)
            m_controller->shutdown();
        m_controller.reset();
    }

    // Makes a working document with one stroke, as an earlier run leaves it.
    void earlierRunWithAStroke()
    {
        // One press, one move and one release at x = 100, 200 and 300 store three point events,
        // the count that later tests look for as proof that this stroke survived.
        launch();
        CIEAGLView* v = m_controller->getGLView();
        for (auto [type, x] : {std::pair{QEvent::MouseButtonPress, 100}, {QEvent::MouseMove, 200},
                               {QEvent::MouseButtonRelease, 300}}) {
            QPointF pos(x, 300);
            // Follows Qt's convention for mouse events: a move names no button as its cause but
            // reports the left one as held, while a release names the left button and reports none
            // held.
            QMouseEvent e(type, pos, v->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(v, &e);
        }
        shutdown();
        ASSERT_TRUE(fs::exists(working()));
    }

    // Waits for the question about the last file and returns it. The outcome of the wait is
    // dropped, so after a timeout the result is whatever the controller holds, which is null if no
    // question was made; callers check for null.
    QMessageBox* waitForLastFileQuestion(int ms)
    {
        (void)QTest::qWaitFor(
            [&] { return m_controller->openLastFileAlert() && m_controller->openLastFileAlert()->isVisible(); }, ms);
        return m_controller->openLastFileAlert();
    }

    // Declared before the controller so that it is destroyed after it: members go in reverse
    // order, and the folder has to outlive the controller that has files open in it.
    tavrin::test::TempDir m_dir;
    std::unique_ptr<AppController> m_controller;
};

// Counts the rows of event class 5 in a document and, if asked, collects their Para5 values in
// event order, which the tablet test reads as pressures. Returns -1 when the file cannot be
// opened, so a missing document is never mistaken for an empty one, which gives 0.
int countPointEvents(const std::string& path, std::vector<double>* pressures)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it has to be closed here
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(db, "SELECT Para5 FROM EventDataInfo WHERE EventClass = 5 ORDER BY EventIndex", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++n;
            if (pressures)
                pressures->push_back(sqlite3_column_double(st, 0));
        }
    }
    // The statement must be finalized before the close, because sqlite3_close refuses while
    // statements are outstanding. When preparing failed, st is null and finalizing it has no
    // effect.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

} // namespace

// The width is held within 800 to 2048 and the height within 700 to 2048, each on its own. So 2560
// x 1440 becomes 2048 x 1440, and 1024 x 640 becomes 1024 x 700. The origin (10, 20) stays even
// where the frame grows beyond the visible area, and with no visible area the result is the
// smallest frame at (0, 0).
TEST(WindowGeometry, VisibleFrameIsClampedAndKeepsItsOrigin)
{
    struct Case { std::optional<QRect> visible; QRect frame; } cases[] = {
        {QRect(0, 0, 2560, 1440), QRect(0, 0, 2048, 1440)},
        {QRect(0, 0, 1024, 640), QRect(0, 0, 1024, 700)},
        {QRect(10, 20, 640, 480), QRect(10, 20, 800, 700)},
        {QRect(0, 0, 4000, 3000), QRect(0, 0, 2048, 2048)},
        {std::nullopt, QRect(0, 0, 800, 700)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppController::clampWindowFrame(c.visible), c.frame);
}

// The numbers are what glViewState() reports later on, for example 5 for drawing and 7 for text. A
// name must match in full: a lower-case letter, a trailing space or an empty name gives -1.
TEST(ToolStates, NamesMapExactlyAndCaseSensitively)
{
    struct Case { const char* name; int state; } cases[] = {
        {"kTavrinStatePlugin", 0},  {"kTavrinStateLayerPos", 3},   {"kTavrinStateTransform", 4},
        {"kTavrinStateDraw", 5},    {"kTavrinStateEraser", 6},     {"kTavrinStateText", 7},
        {"kTavrinStateCanvasZoom", 8}, {"kTavrinStateLayerZoom", 9}, {"kTavrinStatePickColor", 10},
        {"kTavrinStateImage", 11},  {"kTavrinStatePlay", 12},      {"kTavrinStatedraw", -1},
        {"kTavrinStateDraw ", -1},  {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppController::tavrinStateForName(c.name), c.state) << c.name;
}

TEST(LastRun, TakeOverRenamesThePreviousWorkingDocument)
{
    tavrin::test::TempDir dir;
    const std::string p = workingDocumentPath(dir.path()), q = lastRunDocumentPath(dir.path());
    // Both names are spelled out because a start finds the previous run's document by its fixed
    // name in the folder; with a changed name, a document already on disk would no longer be
    // found.
    EXPECT_EQ(p, dir.path() + "/1374142160.064110.trdb");
    EXPECT_EQ(q, dir.path() + "/1374142160.000000.trdb");

    // With no working document there is nothing to take over, and no last-run file is created.
    EXPECT_EQ(takeOverLastRun(dir.path()), LastRunOutcome::kNone);
    EXPECT_FALSE(fs::exists(q));

    std::ofstream(p) << "this run";
    std::ofstream(q) << "an older copy";
    // SQLite finds a rollback journal by the document's name plus "-journal". The journal must
    // therefore be renamed along with the document, or an interrupted transaction could no longer
    // be rolled back. The older copy at q is replaced by the rename.
    std::ofstream(p + "-journal") << "journal";
    EXPECT_EQ(takeOverLastRun(dir.path()), LastRunOutcome::kOffered);
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(readFile(q), "this run");
    EXPECT_EQ(readFile(q + "-journal"), "journal");

    // A folder at Q refuses the rename: P stays where it is.
    fs::remove(q);
    fs::remove(q + "-journal");
    fs::create_directory(q);
    // The file inside gives the test something to read back, showing that the refused rename left
    // the folder and its content alone.
    std::ofstream(q + "/inside") << "kept";
    std::ofstream(p) << "in place";
    EXPECT_EQ(takeOverLastRun(dir.path()), LastRunOutcome::kKeptInPlace);
    EXPECT_EQ(readFile(p), "in place");
    EXPECT_EQ(readFile(q + "/inside"), "kept");
}

// Each round moves a copy into the documents folder under the same time stamp, so the names
// collide on purpose. The first takes the plain name, the second gets " 2", and the third has to
// skip " 3" and take " 4".
TEST(LastRun, KeptAsRecoveredNeverOverAnExistingFile)
{
    tavrin::test::TempDir dir;
    const std::string documents = dir.path() + "/Documents";
    fs::create_directories(documents);
    const std::string stamp = "2026-01-02 03.04.05";
    const std::string first = documents + "/Recovered " + stamp + ".trdb";
    struct Case {
        const char* content;
        const char* journal;  // "" for none
        std::string expected;
    } cases[] = {
        {"first copy", "", first},
        {"second copy", "its journal", documents + "/Recovered " + stamp + " 2.trdb"},
        {"third copy", "", documents + "/Recovered " + stamp + " 3.trdb"},
    };
    // A journal left without its document still holds its name.
    std::ofstream(documents + "/Recovered " + stamp + " 3.trdb-journal") << "stray";
    // Replaces the third expectation, because the stray journal makes the name ending in " 3"
    // count as taken. A document stored there would be paired with a foreign journal, which SQLite
    // might try to roll back into it.
    cases[2].expected = documents + "/Recovered " + stamp + " 4.trdb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string copy = dir.path() + "/copy.trdb";
        std::ofstream(copy) << c.content;
        if (*c.journal)
            std::ofstream(copy + "-journal") << c.journal;
        std::string error;
        EXPECT_EQ(keepAsRecovered(copy, documents, stamp, &error), c.expected) << error;
        EXPECT_EQ(readFile(c.expected), c.content);
        EXPECT_FALSE(fs::exists(copy));
        if (*c.journal) {
            EXPECT_EQ(readFile(c.expected + "-journal"), c.journal);
            EXPECT_FALSE(fs::exists(copy + "-journal"));
        }
    }
    // Read again after all rounds, to show that the later copies with the same stamp did not
    // overwrite the first one.
    EXPECT_EQ(readFile(first), "first copy");

    // A folder that cannot take it: the copy stays, and the reason is given.
    const std::string copy = dir.path() + "/copy.trdb";
    std::ofstream(copy) << "stays";
    std::string error;
    // An empty result means failure, and the reason is then in error. The copy must still be at
    // its old place, since it may be the only one of the user's work.
    EXPECT_EQ(keepAsRecovered(copy, dir.path() + "/no-such-folder", stamp, &error), "");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(copy), "stays");

    // Names beside a file: the first free one.
    std::ofstream(dir.path() + "/p.kept") << "old";
    // Here the number follows the suffix: p.kept exists, so the answer is p.kept-2, while q.kept
    // is free and is returned as it is.
    EXPECT_EQ(unusedNameBeside(dir.path() + "/p", ".kept"), dir.path() + "/p.kept-2");
    EXPECT_EQ(unusedNameBeside(dir.path() + "/q", ".kept"), dir.path() + "/q.kept");
}

// The folder check answers with an empty string for success and otherwise with a message. It
// creates missing parent folders and leaves the folder open to its owner alone.
TEST(StartupChecks, CachesFolderAndLock)
{
    tavrin::test::TempDir dir;
    const std::string folder = dir.path() + "/a/b/Tavrin";
    EXPECT_EQ(prepareCachesFolder(folder), "");
    // The mask keeps only the read, write and execute bits, so a set-group or sticky bit from the
    // parent folder cannot upset the comparison with mode 0700.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    std::ofstream(dir.path() + "/file") << "x";
    EXPECT_NE(prepareCachesFolder(dir.path() + "/file").find(dir.path() + "/file"), std::string::npos);
    // Here a plain file stands where a parent folder is needed, so creating the folder must fail;
    // in the line before, the file stands at the folder's own place and the message has to name
    // it.
    EXPECT_NE(prepareCachesFolder(dir.path() + "/file/Tavrin"), "");

    // Both locks live in the same process, so the lock has to tell its holders apart by object and
    // not by process. Otherwise the second acquire would succeed while the first is still held.
    InstanceLock first, second;
    std::string error;
    EXPECT_EQ(first.acquire(folder, &error), InstanceLock::kAcquired);
    EXPECT_EQ(second.acquire(folder, &error), InstanceLock::kHeldElsewhere);
    first.release();
    EXPECT_EQ(second.acquire(folder, &error), InstanceLock::kAcquired);
}

// Besides a missing file, one that exists but cannot be used must be caught: a brush file that is
// no zip archive, and a configuration holding only a comment line. The message is expected to
// carry the resource's usual name even though the path passed in is junk.dat or empty.conf.
TEST(StartupChecks, ResourcesAreNamedWhenMissingOrDamaged)
{
    tavrin::test::TempDir dir;
    const std::string brush = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
    const std::string conf = std::string(TAVRIN_BUNDLE_RESOURCES) + "/canvora.conf";
    EXPECT_EQ(checkCanvasResources(brush, conf), "");
    std::ofstream(dir.file("junk.dat")) << "not a zip";
    std::ofstream(dir.file("empty.conf")) << "# nothing\n";
    struct Case { std::string brush, conf; const char* named; } cases[] = {
        {dir.file("none.dat"), conf, "brush.dat"},
        {dir.file("junk.dat"), conf, "brush.dat"},
        {brush, dir.file("none.conf"), "canvora.conf"},
        {brush, dir.file("empty.conf"), "canvora.conf"},
    };
    for (const Case& c : cases)
        EXPECT_NE(checkCanvasResources(c.brush, c.conf).find(c.named), std::string::npos) << c.brush << " " << c.conf;
}

// There is no controller yet, so the main view is null. Each call has to cope with that and answer
// null, 0 or false, or do nothing.
TEST_F(ControllerTest, AppDelegateBeforeLaunchAnswersNothing)
{
    EXPECT_EQ(s_sharedApplication.getMainView(), nullptr);
    EXPECT_EQ(s_sharedApplication.cancelSelection(), 0);
    EXPECT_EQ(s_sharedApplication.getPluginAtIndex(0), nullptr);
    s_sharedApplication.windowDidResize(0, 0, 800, 700);
    s_sharedApplication.loadPlugin(nullptr, nullptr);
    EXPECT_FALSE(ifCanUndo());
    EXPECT_FALSE(ifCanRedo());
    // Before start-up the tool-tip bridge reaches no one.
    refreshToolTipArea(1, 1, 0, 0, 10, 10, "tip");
}

TEST_F(ControllerTest, LaunchRunsTheDirectorWithTheMainViewAndAFreshDocument)
{
    launch();
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    EXPECT_EQ(director->getAnimationInterval(), 1.0 / 30.0);
    EXPECT_EQ(director->getProjection(), cocos2d::kCCDirectorProjection2D);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getContentScaleFactor(), 1.0f);
    CIEAGLView* view = m_controller->getGLView();
    cocos2d::CCEGLView* egl = cocos2d::CCEGLView::sharedOpenGLView();
    // The design size equals the widget's own size and the scale factor is 1, so a position in the
    // view and one in the scene differ by no scaling at launch.
    EXPECT_EQ(egl->getDesignResolutionSize().width, float(view->width()));
    EXPECT_EQ(egl->getDesignResolutionSize().height, float(view->height()));
    EXPECT_EQ(egl->getResolutionPolicy(), cocos2d::kResolutionNoBorder);
    EXPECT_EQ(view->frameZoomFactor(), 1.0f);
    EXPECT_TRUE(view->isFrameLoopRunning());
    MainView* main = s_sharedApplication.getMainView();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(director->getRunningScene(), nullptr);
    EXPECT_EQ(main->getParent(), director->getRunningScene());
    ASSERT_NE(main->getDrawView(), nullptr);
    EXPECT_EQ(std::string(s_sharedApplication.getTempFilePath()), working());
    // The document is on disk as soon as the launch is done, before anything is painted, yet it
    // does not count as unsaved work. A start followed by a close therefore asks no question.
    EXPECT_TRUE(fs::exists(working()));
    EXPECT_FALSE(s_sharedApplication.doesNeedSave());
    EXPECT_EQ(m_controller->mainWindow()->windowTitle(), QStringLiteral("Untitled"));
    EXPECT_EQ(m_controller->mainWindow()->minimumSize(), QSize(800, 700));
    EXPECT_EQ(view->glViewState(), 5);
    EXPECT_FALSE(m_controller->sourcePath().has_value());
    // The scene's frames run on their own.
    const unsigned frames = director->getTotalFrames();
    // The test does not draw anything itself; it only lets the event loop run. Three more frames
    // can come only from the view's own frame loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return director->getTotalFrames() >= frames + 3; }, 5000));
}

TEST_F(ControllerTest, PlayPostsItsThreeNotificationsInOrder)
{
    launch();
    struct Probe : cocos2d::CCObject {
        std::vector<std::string> order;
        void play(cocos2d::CCObject*) { order.push_back("notificationPlay"); }
        void bar(cocos2d::CCObject*) { order.push_back("notificationBarPlayAppear"); }
        void state(cocos2d::CCObject*) { order.push_back("notificationStateLayerPlay"); }
    } probe;
    auto* c = cocos2d::CCNotificationCenter::sharedNotificationCenter();
    // Registered in the reverse order, so the order seen is the posting order.
    c->addObserver(&probe, callfuncO_selector(Probe::state), "notificationStateLayerPlay", nullptr);
    c->addObserver(&probe, callfuncO_selector(Probe::bar), "notificationBarPlayAppear", nullptr);
    c->addObserver(&probe, callfuncO_selector(Probe::play), "notificationPlay", nullptr);
    // The expectation follows directly, without running the event loop, so the three notifications
    // must have been delivered by the time play() returns.
    s_sharedApplication.play();
    EXPECT_EQ(probe.order, (std::vector<std::string>{"notificationPlay", "notificationBarPlayAppear",
                                                      "notificationStateLayerPlay"}));
    // The probe lives on the stack while the center is shared by the process, so the center has to
    // forget it before the test returns.
    c->removeAllObservers(&probe);
}

// Goes through the free functions that the scene uses to reach the window and checks the effect of
// each on the other side: the tracking registry, the view's state, the window title, the tool tips
// and the posted notifications.
TEST_F(ControllerTest, BridgesReachTheViewAndTheWindow)
{
    launch();
    CIEAGLView* view = m_controller->getGLView();
    addMouseTrackingArea("LayerPanel", 10.5f, 20.25f, 300.f, 400.f);
    auto rect = tavrin::TrackingAreaRegistry::sharedRegistry().areaForKey("LayerPanel");
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(*rect, (tavrin::ShellRect{10.5f, 20.25f, 300.f, 400.f}));
    removeMouseTrackingArea("LayerPanel");
    EXPECT_FALSE(tavrin::TrackingAreaRegistry::sharedRegistry().areaForKey("LayerPanel").has_value());

    setTavrinState("kTavrinStateText");
    EXPECT_EQ(view->glViewState(), 7);
    testing::internal::CaptureStdout();
    // An unknown name is reported on standard output and leaves the state at 7, set just before.
    // Starting from 7 and not from the launch state 5 shows that the view does not fall back to a
    // default.
    setTavrinState("kTavrinStatedraw");
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("no match state"), std::string::npos);
    EXPECT_EQ(view->glViewState(), 7);
    setTavrinState("kTavrinStateDraw");
    EXPECT_EQ(view->glViewState(), 5);

    // The first two escaped bytes are the UTF-8 form of U+00E4. The byte 0xff can never occur in
    // UTF-8, so it must turn into the replacement character U+FFFD without costing the rest of the
    // title.
    setWindowTitle("Bild \xc3\xa4 \xff");
    QString title = m_controller->mainWindow()->windowTitle();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Bild ") + QChar(0xe4)));
    EXPECT_TRUE(title.contains(QChar(0xfffd)));
    setWindowTitle(nullptr);
    EXPECT_EQ(m_controller->mainWindow()->windowTitle(), QString());

    refreshToolTipArea(12, 1, 5, 6, 70, 20, "Eraser");
    ASSERT_EQ(view->toolTips().count(12), 1u);
    EXPECT_EQ(view->toolTips().at(12).rect, (tavrin::ShellRect{5, 6, 70, 20}));
    // A zero as the second argument removes the area with that number; the rectangle and the text
    // no longer matter then.
    refreshToolTipArea(12, 0, 0, 0, 0, 0, "");
    EXPECT_EQ(view->toolTips().count(12), 0u);

    // Panel numbers outside 0..2 post nothing; showProperty changes nothing.
    int owner;
    std::vector<std::string> posted;
    auto& center = tavrin::ShellNotificationCenter::defaultCenter();
    // The color panel's name is observed as well, though no call here should post it, so a wrong
    // mapping from number to panel would show up in the list. The address of owner serves only as
    // the key for removing all four observers.
    for (const char* name : {"closeToolPanel", "closeColorPanel", "closeLayerPanel", "showProperty"})
        center.addObserver(&owner, name, [&, name](const tavrin::ShellNotification&) { posted.push_back(name); });
    closePanel(3);
    closePanel(-1);
    EXPECT_TRUE(posted.empty());
    closePanel(0);
    closePanel(2);
    EXPECT_EQ(posted, (std::vector<std::string>{"closeToolPanel", "closeLayerPanel"}));
    posted.clear();
    showProperty(true);
    EXPECT_EQ(posted, (std::vector<std::string>{"showProperty"}));
    EXPECT_EQ(view->glViewState(), 5);
    // The callbacks refer to local variables of this test, so they must be gone from the shared
    // center before it returns.
    center.removeObserver(&owner);
}

TEST_F(ControllerTest, TabletPressuresBecomeThePointsPressuresInOrder)
{
    launch();
    CIEAGLView* v = m_controller->getGLView();
    // Static, so the device outlives each event that points to it. The last two numbers are one
    // point at a time and three buttons.
    static QPointingDevice pen(QStringLiteral("pen"), 77, QInputDevice::DeviceType::Stylus,
                               QPointingDevice::PointerType::Pen,
                               QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    auto tablet = [&](QEvent::Type type, float x, float pressure) {
        QPointF pos(x, 300);
        // Releases the view's GL context first, so that the handler cannot lean on a context left
        // current by earlier work and has to make its own current.
        v->doneCurrent();
        QTabletEvent e(type, &pen, pos, v->mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(v, &e);
    };
    // The application object hears of proximity and hands it to the view.
    QEvent enter(QEvent::TabletEnterProximity);
    QApplication::sendEvent(qApp, &enter);
    EXPECT_TRUE(v->isEnteringProximity());
    tablet(QEvent::TabletPress, 100, 0.2f);
    tablet(QEvent::TabletMove, 150, 0.4f);
    tablet(QEvent::TabletMove, 180, 0.8f);
    // The last point repeats the pressure of the move before it.
    tablet(QEvent::TabletRelease, 200, 0.3f);
    QEvent leave(QEvent::TabletLeaveProximity);
    QApplication::sendEvent(qApp, &leave);
    EXPECT_FALSE(v->isEnteringProximity());
    // Out of proximity the canvas takes its default pressure.
    tablet(QEvent::TabletPress, 100, 0.9f);
    tablet(QEvent::TabletRelease, 120, 0.9f);
    // Shut down first, so that all six points are in the file when it is read.
    shutdown();

    std::vector<double> pressures;
    ASSERT_EQ(countPointEvents(working(), &pressures), 6);
    // The press gives 0.2 and the moves 0.4 and 0.8. The release sends 0.3, but its point repeats
    // 0.8. The second stroke sends 0.9 twice out of proximity and gets the default 0.5 for both
    // points.
    const double expected[] = {0.2, 0.4, 0.8, 0.8, 0.5, 0.5};
    // The values went through float, where 0.2 is about 0.200000003, so they are compared with a
    // tolerance.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(pressures[size_t(i)], expected[i], 1e-6) << i;
}

TEST_F(ControllerTest, LastRunIsOfferedAndOpenMakesItTheWorkingDocument)
{
    earlierRunWithAStroke();
    ASSERT_EQ(countPointEvents(working(), nullptr), 3);
    // The second start renames the earlier document to the last-run name and opens a fresh one in
    // its place. Until the question is answered the two exist side by side, with three points and
    // none.
    launch();
    ASSERT_TRUE(m_controller->sourcePath().has_value());
    EXPECT_EQ(*m_controller->sourcePath(), lastRun());
    EXPECT_EQ(countPointEvents(lastRun(), nullptr), 3);
    EXPECT_EQ(countPointEvents(working(), nullptr), 0);  // a fresh document until the answer
    QMessageBox* alert = waitForLastFileQuestion(5000);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Alert"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Do you want to open the last file?"));
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Open"));
    alert->defaultButton()->click();
    // Opening makes the copy the working document again, so the last-run file disappears and the
    // window stays "Untitled". The three points are looked for under the working name only after
    // the shutdown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(lastRun()); }, 5000));
    EXPECT_FALSE(m_controller->sourcePath().has_value());
    EXPECT_EQ(m_controller->mainWindow()->windowTitle(), QStringLiteral("Untitled"));
    shutdown();
    EXPECT_EQ(countPointEvents(working(), nullptr), 3);
}

// Declining the offer must not lose the stroke: the copy leaves the caches folder and turns up in
// Documents with its three points, while the fresh document goes on as the empty working one.
TEST_F(ControllerTest, CancelMovesTheLastRunCopyIntoDocuments)
{
    earlierRunWithAStroke();
    launch();
    QMessageBox* alert = waitForLastFileQuestion(5000);
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(alert->escapeButton(), nullptr);
    EXPECT_EQ(alert->escapeButton()->text(), QStringLiteral("Cancel"));
    alert->escapeButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(lastRun()); }, 5000));
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(m_dir.path() + "/Documents"))
        if (entry.path().extension() == ".trdb")  // the brush bar keeps its favourites there too
            kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(fs::path(kept[0]).filename().string().rfind("Recovered ", 0), 0u) << kept[0];
    EXPECT_EQ(countPointEvents(kept[0], nullptr), 3);
    shutdown();
    EXPECT_EQ(countPointEvents(working(), nullptr), 0);
}

TEST_F(ControllerTest, AnUnansweredOlderCopyIsKeptAndTheLatestOffered)
{
    earlierRunWithAStroke();
    // An earlier start's copy that was never answered (that start was killed with the question open).
    fs::copy_file(working(), lastRun());
    // This start finds both an unanswered copy and a newer working document. The older copy has to
    // go to Documents before the newer one is renamed, because the rename would replace it.
    launch();
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(m_dir.path() + "/Documents"))
        if (entry.path().extension() == ".trdb")  // the brush bar keeps its favourites there too
            kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(countPointEvents(kept[0], nullptr), 3);
    // The alert that names it comes first, the question once it is answered.
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QMessageBox* box : m_controller->mainWindow()->findChildren<QMessageBox*>())
                if (box->isVisible() && box->text().contains(QString::fromStdString(kept[0])))
                    notice = box;
            return notice != nullptr;
        },
        5000));
    // Leaves time for the question to appear too early. It has to hold back while the notice is
    // open, so that the user is never faced with two alerts at once.
    QTest::qWait(400);
    EXPECT_EQ(m_controller->openLastFileAlert(), nullptr);
    notice->done(0);
    ASSERT_NE(waitForLastFileQuestion(5000), nullptr);
    EXPECT_EQ(countPointEvents(lastRun(), nullptr), 3);
}

TEST_F(ControllerTest, NoWorkingDocumentMeansNoQuestion)
{
    launch();
    // The question comes with a delay after the launch, so its absence says something only after
    // the event loop has run for a while.
    QTest::qWait(400);
    EXPECT_FALSE(m_controller->sourcePath().has_value());
    EXPECT_EQ(m_controller->openLastFileAlert(), nullptr);
    EXPECT_FALSE(fs::exists(lastRun()));
}

TEST_F(ControllerTest, RefusedRenameOpensTheWorkingDocumentInPlaceWithoutAQuestion)
{
    earlierRunWithAStroke();
    // A folder in the place of the last-run file makes the rename fail. The controller then goes
    // on with the working document where it is, and as no separate copy exists there is nothing to
    // ask about; the stroke is still there after the shutdown.
    fs::create_directories(lastRun());
    std::ofstream(lastRun() + "/inside") << "kept";
    launch();
    EXPECT_FALSE(m_controller->sourcePath().has_value());
    QTest::qWait(400);
    EXPECT_EQ(m_controller->openLastFileAlert(), nullptr);
    EXPECT_EQ(readFile(lastRun() + "/inside"), "kept");
    shutdown();
    EXPECT_EQ(countPointEvents(working(), nullptr), 3);
}

TEST_F(ControllerTest, QuestionWaitsWhileAModalWindowIsOpen)
{
    earlierRunWithAStroke();
    // The modal window is open before the question is due and stays open well past its time.
    QDialog modal;
    modal.setModal(true);
    modal.show();
    // Short delays make the question due long before the 1500 ms wait is over, so it is the modal
    // dialog that holds it back and not the timer.
    AppController::setStartupDelays(100, 200);
    launch();
    QTest::qWait(1500);
    EXPECT_EQ(m_controller->openLastFileAlert(), nullptr);
    modal.close();
    // Once the dialog is closed the question does come, which shows that it was put off and not
    // dropped.
    EXPECT_NE(waitForLastFileQuestion(5000), nullptr);
}

TEST_F(ControllerTest, LastRunFileThatIsNoDocumentIsReportedAndTheFreshDocumentStays)
{
    fs::create_directories(caches());
    std::ofstream(working()) << "this is not a document";
    launch();
    // Taking over only renames and does not look at the content, so even a file that is no
    // document is offered. The failure shows up only when the user chooses to open it.
    EXPECT_EQ(readFile(lastRun()), "this is not a document");
    QMessageBox* alert = waitForLastFileQuestion(5000);
    ASSERT_NE(alert, nullptr);
    alert->defaultButton()->click();
    QMessageBox* report = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // The report may be a window of its own or a child of the main window, so both places
            // are searched.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains("could not be opened"))
                    report = box;
            for (QMessageBox* box : m_controller->mainWindow()->findChildren<QMessageBox*>())
                if (box->isVisible() && box->text().contains(QStringLiteral("could not be opened")))
                    report = box;
            return report != nullptr;
        },
        5000);
    ASSERT_NE(report, nullptr);
    // The message names the file, which stays at its place. The fresh document remains the working
    // one and can still be read after the shutdown, with no points in it.
    EXPECT_TRUE(report->text().contains(QString::fromStdString(lastRun())));
    report->close();
    EXPECT_NE(s_sharedApplication.getMainView()->getDrawView(), nullptr);
    EXPECT_EQ(std::string(s_sharedApplication.getTempFilePath()), working());
    shutdown();
    EXPECT_EQ(countPointEvents(working(), nullptr), 0);
}

TEST_F(ControllerTest, SecondControllerHandsOverToTheFirstAndRunsNothing)
{
    launch();
    AppController second;
    testing::internal::CaptureStderr();
    // The first controller holds the lock on the same caches folder. The second returns 0, as for
    // a normal start, but creates no window, prints no complaint and leaves the first one's
    // document and main view in place.
    EXPECT_EQ(second.applicationDidFinishLaunching(environment()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Tavrin is already running"), std::string::npos);
    EXPECT_TRUE(second.handedOver());
    EXPECT_EQ(second.mainWindow(), nullptr);
    EXPECT_TRUE(fs::exists(working()));
    EXPECT_NE(s_sharedApplication.getMainView(), nullptr);
}

TEST_F(ControllerTest, ClosingTheWindowWithoutChangesEndsTheApplication)
{
    launch();
    EXPECT_FALSE(s_sharedApplication.doesNeedSave());
    bool timedOut = false;
    QMainWindow* window = m_controller->mainWindow();
    // A zero timer fires only once the event loop is running, so the window closes inside exec()
    // and its closing can end that loop.
    QTimer::singleShot(0, window, [window] { window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // If closing does not end the loop, this stops it after ten seconds with code 2, so the test
    // fails and does not hang.
    QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        qApp->exit(2);
    });
    guard.start(10000);
    // The event loop ends by itself when the window has closed.
    EXPECT_EQ(qApp->exec(), 0);
    guard.stop();
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ControllerTest, SceneMessageBoxesBecomeWarningsThatDoNotWait)
{
    launch();
    // The call returns at once and the box is found later while the event loop runs. The first
    // argument becomes the main text and the second, the title, the informative text.
    cocos2d::CCMessageBox("The brush could not be loaded", "Brush");
    QMessageBox* shown = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QMessageBox* box : m_controller->mainWindow()->findChildren<QMessageBox*>())
                if (box->isVisible() && box->text() == QStringLiteral("The brush could not be loaded"))
                    shown = box;
            return shown != nullptr;
        },
        5000));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->informativeText(), QStringLiteral("Brush"));
    EXPECT_EQ(shown->icon(), QMessageBox::Warning);
    shown->close();
}

// Three ways to close the window, all of which end with it hidden. The working file goes when
// nothing was unsaved or the user chose not to save. It stays when the user wanted to save but
// cancelled the panel, because it is then the only copy of the work.
TEST_F(ControllerTest, AQuitTheUserDecidedLeavesNoWorkingCopyAndAnUndecidedOneKeepsIt)
{
    struct Case {
        const char* name;
        const char* button;  // of the close question; "" when there is nothing unsaved
        bool cancelPanel;    // Save, then the panel cancelled
        bool kept;
    } cases[] = {
        {"nothing unsaved", "", false, false},
        {"Don't save", "Don't save", false, false},
        {"Save, panel cancelled", "Save", true, true},
    };
    AppController::setDelayedSaveMs(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch();
        if (*c.button) {
            CIEAGLView* v = m_controller->getGLView();
            for (auto [type, x] : {std::pair{QEvent::MouseButtonPress, 100}, {QEvent::MouseMove, 200},
                                   {QEvent::MouseButtonRelease, 300}}) {
                QPointF pos(x, 300);
                QMouseEvent e(type, pos, v->mapToGlobal(pos),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(v, &e);
            }
            // The change counts as unsaved only a little after the stroke. Closing earlier could
            // slip through without the question.
            ASSERT_TRUE(QTest::qWaitFor([] { return s_sharedApplication.doesNeedSave(); }, 5000));
        }
        QMainWindow* window = m_controller->mainWindow();
        window->close();
        if (*c.button) {
            // The question exists as soon as close() returns, but it may become visible only
            // later, so its buttons are clicked after a wait.
            QMessageBox* question = m_controller->closeWindowAlert();
            ASSERT_NE(question, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return question->isVisible(); }, 5000));
            for (QAbstractButton* b : question->buttons())
                if (b->text() == QString::fromUtf8(c.button))
                    b->click();
        }
        if (c.cancelPanel) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->currentPanel() != nullptr; }, 5000));
            m_controller->currentPanel()->reject();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
        shutdown();
        EXPECT_EQ(fs::exists(working()), c.kept);
        // Removed so that a document left behind by one case is not offered as the last run when
        // the next one launches.
        fs::remove(working());
    }
    // The delay is a static setting shared by all controllers, so it is put back for the tests
    // that follow.
    AppController::setDelayedSaveMs(500);
}

namespace {

// The first point of every stroke in the document, in the order painted.
std::vector<std::pair<double, double>> strokeStarts(const std::string& path)
{
    std::vector<std::pair<double, double>> starts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return starts;
    }
    sqlite3_stmt* st = nullptr;
    // The inner query finds the lowest event index of each stroke and the outer one reads the two
    // coordinates of just those rows. A stroke with the events 4, 5 and 6 gives one pair, from
    // event 4. If the file or the query fails, the list is empty.
    if (sqlite3_prepare_v2(db,
                           "SELECT Para3, Para4 FROM EventDataInfo WHERE EventClass = 5 AND EventIndex IN "
                           "(SELECT MIN(EventIndex) FROM EventDataInfo WHERE EventClass = 5 GROUP BY StrokeID) "
                           "ORDER BY EventIndex",
                           -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            starts.emplace_back(sqlite3_column_double(st, 0), sqlite3_column_double(st, 1));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return starts;
}

} // namespace

TEST_F(ControllerTest, ThePensSideButtonPansTheCanvasAsTheRightButtonDoes)
{
    launch();
    CIEAGLView* v = m_controller->getGLView();
    static QPointingDevice pen(QStringLiteral("side button pen"), 78, QInputDevice::DeviceType::Stylus,
                               QPointingDevice::PointerType::Pen,
                               QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    auto mouse = [&](QEvent::Type type, QPointF pos, Qt::MouseButton button) {
        v->doneCurrent();
        QMouseEvent e(type, pos, v->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
        QApplication::sendEvent(v, &e);
    };
    auto penSide = [&](QEvent::Type type, QPointF pos) {
        v->doneCurrent();
        // The side button is sent as a tablet event with the middle button and no pressure; a real
        // mouse pans with the right button.
        QTabletEvent e(type, &pen, pos, v->mapToGlobal(pos), 0.f, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::MiddleButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::MiddleButton);
        QApplication::sendEvent(v, &e);
    };
    // A dab at the same window point after each pan shows where the canvas went.
    const QPointF dab(420, 330);
    // Pressing and releasing at the same point makes a stroke whose first point is the dab itself,
    // which strokeStarts() can read back in canvas coordinates.
    auto paintDab = [&] {
        mouse(QEvent::MouseButtonPress, dab, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, dab, Qt::LeftButton);
    };
    // Both pans take the same path, 60 to the right and 40 up in the window, with the middle
    // position exactly halfway.
    const QPointF from(500, 400), halfway(530, 380), to(560, 360);
    paintDab();
    mouse(QEvent::MouseButtonPress, from, Qt::RightButton);
    mouse(QEvent::MouseMove, halfway, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::RightButton);
    paintDab();
    penSide(QEvent::TabletPress, from);
    penSide(QEvent::TabletMove, halfway);
    penSide(QEvent::TabletRelease, to);
    paintDab();
    shutdown();

    const std::vector<std::pair<double, double>> starts = strokeStarts(working());
    // Exactly three strokes, one for each dab, so neither of the pans has painted anything.
    ASSERT_EQ(starts.size(), 3u);
    // The dabs share one window point, so the difference between two neighbouring dabs on the
    // canvas is the effect of the pan between them: dab 1 to 2 for the mouse, dab 2 to 3 for the
    // pen.
    const double byMouseX = starts[1].first - starts[0].first, byMouseY = starts[1].second - starts[0].second;
    const double byPenX = starts[2].first - starts[1].first, byPenY = starts[2].second - starts[1].second;
    // Without these two checks the comparison below would also hold if neither pan had moved the
    // canvas at all.
    EXPECT_NE(byMouseX, 0);
    EXPECT_NE(byMouseY, 0);
    EXPECT_EQ(byPenX, byMouseX);
    EXPECT_EQ(byPenY, byMouseY);
}
