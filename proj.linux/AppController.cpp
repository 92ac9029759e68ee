/*
 * Brings the application up in a fixed order, tears it down again, and in between turns the
 * scene's notifications into calls on the window and its GL view. Start-up prepares the caches
 * folder, claims the instance lock, registers observers, sets aside the last run's document, then
 * builds the window and starts the scene; a step that fails ends the start with an exit code.
 * Questions and notices are window-modal boxes chained through timers, so they need the event loop
 * and wait for one another by looking again. What recovery finds travels in m_pSourcePath,
 * m_startupNotices and the returned copy path. shutdown undoes the start and relies on the GL
 * context being current while the scene goes.
 */
#include "AppController.h"

#include "AppDelegate.h"
#include "CIEAGLView.h"
#include "DocumentTarget.h"
#include "InstanceChannel.h"
#include "LogFile.h"
#include "NativeFields.h"
#include "PluginBundles.h"
#include "ShellBridgeHost.h"
#include "ShellNotificationCenter.h"
#include "ShellResources.h"
#include "TutorialWindow.h"
#include "cocos2d.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QDateTime>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using tavrin::ShellNotification;
using tavrin::ShellNotificationCenter;

// Built before main and gone after it; main has already taken the main view down by then.
AppDelegate s_sharedApplication;
// Set once observers are registered and cleared by shutdown, so it is null during the earliest
// start-up steps and after the end.
AppController* s_appControllerInstance = nullptr;

namespace {

// Governs the message box alone; reportStartupFailure prints to stderr whatever its value.
bool s_startupMessageBoxes = true;
int s_helpWindowDelayMs = 1500;
int s_lastFileDelayMs = 2000;
// The polling step for whatever has to wait: the last-file question, the tutorial, and files
// handed over before the scene runs.
constexpr int kModalRetryMs = 200;
// When the window manager's frame may have come: the window is fitted again then.
constexpr int kFrameFitDelaysMs[] = {100, 500, 1500};
// How long a later start waits for the running instance to take its files.
constexpr int kHandOverTimeoutMs = 2000;

struct StateName {
    const char* name;
    int state;
};
// The numbers are passed as they are to setGLViewState. 1 and 2 have no name here, so a
// notification cannot select them.
constexpr StateName kStateNames[] = {
    {"kTavrinStatePlugin", 0},     {"kTavrinStateLayerPos", 3},  {"kTavrinStateTransform", 4},
    {"kTavrinStateDraw", 5},       {"kTavrinStateEraser", 6},    {"kTavrinStateText", 7},
    {"kTavrinStateCanvasZoom", 8}, {"kTavrinStateLayerZoom", 9}, {"kTavrinStatePickColor", 10},
    {"kTavrinStateImage", 11},     {"kTavrinStatePlay", 12},
};

// Passes the length along, so the conversion does not stop at an embedded zero byte.
QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

AppController::AppController() = default;

AppController::~AppController()
{
    // Returns at once if shutdown was already called explicitly, because m_shutDown stays set.
    shutdown();
}

void AppController::setStartupMessageBoxes(bool shown)
{
    s_startupMessageBoxes = shown;
}

bool AppController::startupMessageBoxesShown()
{
    return s_startupMessageBoxes;
}

// The values are read when recoverLastRun arms its timers, so a change after that has no effect on
// the running start.
void AppController::setStartupDelays(int helpWindowMs, int lastFileMs)
{
    s_helpWindowDelayMs = helpWindowMs;
    s_lastFileDelayMs = lastFileMs;
}

// The match is exact, letter case included. 0 is a real state, so callers must test for a negative
// result and not for zero.
int AppController::tavrinStateForName(const std::string& name)
{
    for (const StateName& entry : kStateNames)
        if (name == entry.name)
            return entry.state;
    return -1;
}

// Works on the size and keeps the top-left corner, so callers centre the result themselves. A
// 2560x1440 area gives 2048x1440, 1366x768 stays as it is, and no area at all starts from 0x0 and
// becomes 800x700. The lower limit is applied last, so the frame can be larger than a small
// screen.
QRect AppController::clampWindowFrame(const std::optional<QRect>& visible)
{
    QRect frame = visible.value_or(QRect(0, 0, 0, 0));
    frame.setWidth(std::max(std::min(frame.width(), 2048), 800));
    frame.setHeight(std::max(std::min(frame.height(), 2048), 700));
    return frame;
}

void AppController::reportStartupFailure(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // Flushed before the box opens, since exec blocks until the user answers and the reason should
    // be readable by then.
    std::fflush(stderr);
    if (!startupMessageBoxesShown())
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tavrin"), message, QMessageBox::Ok);
    box.exec();
}

int AppController::applicationDidFinishLaunching(const Environment& env)
{
    // The test asks whether a code is present, not whether it is nonzero: a start that handed its
    // files over stops here with 0.
    if (const std::optional<int> stopped = prepareFolders(env))
        return *stopped;
    // Must come before recoverLastRun, because it resets m_pSourcePath, which recovery may set.
    observeShellNotifications();
    // Runs before the window exists, since the canvas view starts a fresh document at the working
    // path and last-run content has to be out of the way by then.
    const std::string keptCopy = recoverLastRun(env);
    if (!openMainWindow(env))
        return 1;
    startScene();
    openFirstDocument(keptCopy);
    return 0;
}

// The folder comes first because the lock and the channel are both tied to it. The resource check
// comes after the lock, so a start that merely hands over its files never reaches it.
std::optional<int> AppController::prepareFolders(const Environment& env)
{
    m_cachesFolder = env.cachesFolder;
    std::string problem = prepareCachesFolder(m_cachesFolder);
    if (!problem.empty()) {
        reportStartupFailure(fromUtf8(problem));
        return 1;
    }
    if (const std::optional<int> stopped = claimInstance(env))
        return stopped;
    listenForLaterStarts();
    problem = checkCanvasResources(env.brushPackagePath, env.settingsPath);
    if (!problem.empty()) {
        reportStartupFailure(fromUtf8(problem));
        return 1;
    }
    return std::nullopt;
}

std::optional<int> AppController::claimInstance(const Environment& env)
{
    std::string problem;
    switch (m_instanceLock.acquire(m_cachesFolder, &problem)) {
    // The log is restarted with the lock held, so a second start leaves the running instance's log
    // alone.
    case InstanceLock::kAcquired: restartLog(); break;
    case InstanceLock::kHeldElsewhere:
        // Success ends this process with exit code 0, and m_handedOver tells the caller that no
        // window came up. If the running instance does not take the files in time, the user gets
        // the message below and the code is 1.
        if (InstanceChannel::handOver(fromUtf8(m_cachesFolder), env.filesToOpen, kHandOverTimeoutMs)) {
            m_handedOver = true;
            return 0;
        }
        reportStartupFailure(QStringLiteral("Tavrin is already running"));
        return 1;
    case InstanceLock::kFailed: reportStartupFailure(fromUtf8(problem)); return 1;
    }
    return std::nullopt;
}

void AppController::listenForLaterStarts()
{
    m_instanceChannel = new InstanceChannel(this);
    QString listenProblem;
    // A channel that cannot listen is reported but does not stop the start; this instance then
    // runs without receiving later starts' files.
    if (!m_instanceChannel->listen(fromUtf8(m_cachesFolder), &listenProblem))
        std::fprintf(stderr, "%s\n", listenProblem.toLocal8Bit().constData());
    connect(m_instanceChannel, &InstanceChannel::filesReceived, this, &AppController::openHandedOverFiles);
}

// 1-3: the controller, its observers, its flags.
void AppController::observeShellNotifications()
{
    s_appControllerInstance = this;
    // The receiver captures this controller, so shutdown has to replace it with null before the
    // controller goes.
    setToolTipAreaReceiver([this](const tavrin::ShellRect& r, const std::string& text, int key, bool enable) {
        refrsheToolTipAreaImp(r, text, key, enable);
    });
    ShellNotificationCenter& center = ShellNotificationCenter::defaultCenter();
    // Each observer is registered under this, which lets shutdown drop them all with a single
    // removeObserver call.
    center.addObserver(this, "closeToolPanel", [this](const ShellNotification&) { closeToolPanel(); });
    center.addObserver(this, "closeColorPanel", [this](const ShellNotification&) { closeColorPanel(); });
    center.addObserver(this, "closeLayerPanel", [this](const ShellNotification&) { closeLayerPanel(); });
    center.addObserver(this, "importBackgroundImage", [this](const ShellNotification&) { importBackgroundImage(); });
    center.addObserver(this, "clearLayer", [this](const ShellNotification&) { clearLayer(); });
    center.addObserver(this, "addMouseTrackingArea", [this](const ShellNotification& n) { addMouseTrackingArea(n); });
    center.addObserver(this, "removeMouseTrackingArea",
                       [this](const ShellNotification& n) { removeMouseTrackingArea(n); });
    center.addObserver(this, "setTavrinState", [this](const ShellNotification& n) { setTavrinState(n); });
    center.addObserver(this, "setWindowTitle", [this](const ShellNotification& n) { setWindowTitle(n); });
    center.addObserver(this, "alertApplyTransform", [this](const ShellNotification&) { alertIsApplyTransform(); });
    center.addObserver(this, "keyDown", [this](const ShellNotification& n) { dealKeyDown(n); });
    center.addObserver(this, "loadPlugins", [this](const ShellNotification&) { loadPlugins(); });
    center.addObserver(this, "unloadPlugins", [this](const ShellNotification&) { unloadPlugins(); });
    center.addObserver(this, "exitFromPlayState", [this](const ShellNotification&) { exitFromPlayState(); });
    m_observing = true;
    m_bCloseWindow = false;
    m_pSourcePath.reset();
}

// 4-5: the tutorial, and the last run's working document. The tutorial waits for the start-up's questions
// and alerts; a last-run copy that an earlier start left unanswered is kept, never replaced. Returns the copy
// the first document opens from, or "".
std::string AppController::recoverLastRun(const Environment& env)
{
    // Cleared before the steps below, which add their own notices.
    m_startupNotices.clear();
    m_removeWorkingCopy = false;
    // With the default delays the tutorial comes due at 1500 ms and the last-file question at 2000
    // ms. An offered document has already set m_pSourcePath, so showHelpWindow sees it and tries
    // again every 200 ms until the question is settled.
    QTimer::singleShot(s_helpWindowDelayMs, this, &AppController::showHelpWindow);
    const std::string q = lastRunDocumentPath(m_cachesFolder);
    // Empties the path q first, so that taking over the last run cannot collide with a copy still
    // lying there.
    keepEarlierLeftovers(env, q);
    const LastRunOutcome lastRun = takeOverLastRun(m_cachesFolder);
    if (lastRun == LastRunOutcome::kOffered) {
        offerLastRun(env, q);
    } else if (lastRun == LastRunOutcome::kKeptInPlace) {
        return keepWorkingDocumentBeside(q);
    }
    return std::string();
}

void AppController::keepEarlierLeftovers(const Environment& env, const std::string& q)
{
    // What an earlier version left in its caches folder is moved here first, so it is offered as always; one
    // that finds its name taken is kept in Documents.
    for (const std::string& left : moveEarlierWorkingFiles(env.oldCachesFolder, m_cachesFolder))
        keepRecovered(left);
    // lstat does not follow links, so a symbolic link at q is left where it is; a missing file is
    // simply skipped.
    struct stat older;
    if (::lstat(q.c_str(), &older) == 0 && S_ISREG(older.st_mode))
        keepRecovered(q);
}

void AppController::offerLastRun(const Environment& env, const std::string& q)
{
    if (env.filesToOpen.isEmpty()) {
        // Set now although the question comes later: while it holds a path, startupAsksOrTells
        // reports a question as still to come.
        m_pSourcePath = q;
        QTimer::singleShot(s_lastFileDelayMs, this, &AppController::alerDoYouWantToOpenTheLastFile);
    } else {
        // Started to open files: those open, and the last run's work waits in Documents.
        keepRecovered(q);
    }
}

std::string AppController::keepWorkingDocumentBeside(const std::string& q)
{
    // The canvas view starts on a fresh document at P, so P's content waits in a copy beside it.
    const std::string working = workingDocumentPath(m_cachesFolder);
    // QFile::copy refuses to overwrite, so the target has to be a name not yet in use.
    std::string keptCopy = unusedNameBeside(working, ".kept");
    if (!QFile::copy(fromUtf8(working), fromUtf8(keptCopy))) {
        m_startupNotices << QStringLiteral("The last run's document %1 could not be kept; a new document is open.")
                                .arg(fromUtf8(working));
        // An empty result tells openFirstDocument to leave the new document open.
        keptCopy.clear();
    } else {
        m_startupNotices << QStringLiteral("The last run's document could not be moved to %1; it is open as it "
                                           "was, with its changes unsaved.")
                                .arg(fromUtf8(q));
    }
    return keptCopy;
}

// 6-8: the window and its GL view. False when the view has no GL context.
bool AppController::openMainWindow(const Environment& env)
{
    // The GL context is checked after the window is shown, because the view gets it on the way to
    // the screen. On failure the window stays allocated until shutdown deletes it.
    buildMainWindow(env);
    showMainWindow(env);
    if (!glView->isValid() || !glView->context()) {
        reportStartupFailure(QStringLiteral("Tavrin cannot start: no OpenGL context for its window"));
        return false;
    }
    glView->makeCurrent();
    glView->reshape();
    return true;
}

void AppController::buildMainWindow(const Environment& env)
{
    // Every window of the application, dialogs too, carries its icon.
    QApplication::setWindowIcon(shellApplicationIcon());
    QRect frame = clampWindowFrame(env.visibleFrame);
    window = new QMainWindow();
    // Closing hides the window instead of deleting it, since shutdown still needs the view's
    // context and deletes the window itself.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    glView = new CIEAGLView(window);
    window->setCentralWidget(glView);
    buildToolbarAndMenus();
    window->setWindowTitle(QStringLiteral("Untitled"));
    // Provisional limits on the client area; fitWindowFrame lowers them by the decoration once
    // that is known.
    window->setMinimumSize(800, 700);
    window->setMaximumSize(2048, 2048);
    window->resize(frame.size());
    if (env.visibleFrame)
        window->move(env.visibleFrame->center() - QPoint(frame.width() / 2, frame.height() / 2));
    installNativeFields(glView);
    glView->setOpenFileHandler([this](const QString& path) { return applicationOpenFile(path); });
    // Qt offers an event to the application's filters first and then to the object's own, so an
    // event for the window can pass eventFilter twice, and what is done there must bear repeating.
    // The application filter is needed for tablet proximity events, which go to the application
    // object.
    window->installEventFilter(this);
    qApp->installEventFilter(this);
}

void AppController::showMainWindow(const Environment& env)
{
    window->show();
    window->raise();
    window->activateWindow();
    glView->setFocus();
    // Gives the window system up to 200 rounds of at most 10 ms, about two seconds, to make the
    // view valid. Timers and handed-over files can be served during these rounds, before
    // m_launched is set.
    for (int i = 0; i < 200 && !glView->isValid(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // fitWindowFrame does nothing without this value, so a start without a screen keeps the size
    // from buildMainWindow.
    m_visibleFrame = env.visibleFrame;
    fitWindowFrame();
    for (int ms : kFrameFitDelaysMs)
        QTimer::singleShot(ms, this, &AppController::fitWindowFrame);
}

// 9-10: the scene and its frame loop.
void AppController::startScene()
{
    cocos2d::CCApplication::sharedApplication()->run();
    glView->setFrameZoomFactor(1.0f);
    glView->startFrameLoop();
    // From here on, handed-over files are opened instead of postponed, and shutdown knows it has a
    // director to end.
    m_launched = true;
    startWriteWatch();
}

void AppController::openFirstDocument(const std::string& keptCopy)
{
    if (!keptCopy.empty())
        openInPlace(keptCopy);
    // Deferred so that the first notice appears once the event loop runs, after anything
    // openInPlace may have added.
    QTimer::singleShot(0, this, &AppController::showNextStartupNotice);
}

void AppController::fitWindowFrame()
{
    if (!window || !m_visibleFrame || window->isFullScreen() || window->isMaximized())
        return;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // The space taken by title bar and borders. An outer size of 1282x832 around an inner one of
    // 1280x800 gives 2x32.
    const QSize decoration(outer.width() - inner.width(), outer.height() - inner.height());
    // Fitted once for each decoration: a size the user chose since then stays.
    if (m_fittedDecoration && *m_fittedDecoration == decoration)
        return;
    // Remembered even when it is 0x0, so a frame that arrives later counts as a new decoration and
    // leads to one more fit.
    m_fittedDecoration = decoration;
    const QRect frame = clampWindowFrame(m_visibleFrame);
    // The size limits are the frame's, as the window's own are.
    window->setMinimumSize(QSize(800, 700) - decoration);
    window->setMaximumSize(QSize(2048, 2048) - decoration);
    // resize takes the client size: a 1366x768 frame with a 2x32 decoration asks for 1364x736, and
    // the outer frame comes out at 1366x768.
    window->resize(frame.size() - decoration);
    // QRect's centre rounds down for even sizes, which the extra point makes up for. For a
    // 1920x1080 area at the origin the centre is (959, 539); less (960, 540) plus (1, 1) gives (0,
    // 0).
    window->move(m_visibleFrame->center() - QPoint(frame.width() / 2, frame.height() / 2) + QPoint(1, 1));
}

void AppController::openInPlace(const std::string& keptCopy)
{
    // The scene's calls expect the view's context to be current. The copy is deleted after a
    // successful open only; on failure it stays, and the notice names it.
    glView->makeCurrent();
    if (s_sharedApplication.openImage(keptCopy.c_str()) != 0) {
        std::fprintf(stderr, "Tavrin: the last run's document could not be opened; a new one is open\n");
        m_startupNotices << QStringLiteral("The last run's document could not be opened; it stays in %1.")
                                .arg(fromUtf8(keptCopy));
        return;
    }
    // Work of an earlier run counts as unsaved until the user saves it.
    documents().setNeedSave(true);
    ::unlink(keptCopy.c_str());
}

void AppController::shutdown()
{
    if (m_shutDown)
        return;
    // Set before any teardown, so a nested call returns at once and a postponed hand-over gives
    // up.
    m_shutDown = true;
    // Removed early, so closing and resizing during the teardown no longer reach eventFilter.
    qApp->removeEventFilter(this);
    if (window)
        window->removeEventFilter(this);
    if (glView) {
        // No frame may be drawn while the scene is being taken apart, and the context must be
        // current for what the scene releases.
        glView->stopFrameLoop();
        glView->makeCurrent();
    }
    removeNativeFields();
    // The main view hands the plug-in records back on its way out, so the controller still listens then.
    s_sharedApplication.shutdown();
    // The user decided about the document (nothing unsaved, saved, or "Don't save"): nothing is left to offer.
    // Any other end (a signal, a crash) leaves it for the next start's question.
    if (m_removeWorkingCopy && !m_cachesFolder.empty()) {
        // Deleted after the scene's shutdown has ended the document. The suffixes cover the
        // database file itself and SQLite's side files; leaving one behind could disturb a new
        // database under the same name.
        const std::string working = workingDocumentPath(m_cachesFolder);
        for (const char* side : {"", "-journal", "-wal", "-shm"})
            ::unlink((working + side).c_str());
    }
    m_removeWorkingCopy = false;
    if (m_observing)
        ShellNotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
    // A start that failed before startScene never ran the scene, so there is nothing to end.
    if (m_launched)
        cocos2d::CCDirector::sharedDirector()->end();
    // Released after the scene has returned its plug-in records and before the context is given
    // up.
    m_availablePlugins.reset();
    if (glView)
        glView->doneCurrent();
    // Deletes the GL view too, as its child, which is why both pointers are cleared. Deleting null
    // is harmless when the window was never built.
    delete window;
    window = nullptr;
    glView = nullptr;
    // Another controller may have registered itself since; its pointer and tooltip receiver are
    // then left in place.
    if (s_appControllerInstance == this) {
        s_appControllerInstance = nullptr;
        setToolTipAreaReceiver(nullptr);
    }
    if (m_instanceChannel)
        m_instanceChannel->close();
    if (m_writeWatch)
        m_writeWatch->stop();
    // Released last, so a new start cannot claim the folder while this run is still deleting its
    // working files.
    m_instanceLock.release();
}

void AppController::openHandedOverFiles(const QStringList& files)
{
    if (m_shutDown)
        return;
    // The list is copied into the timer's function, and the timer is tied to this controller, so
    // it cannot fire after the controller is gone.
    if (!window || !m_launched) {
        // Handed over while this instance still starts: taken once it runs.
        QTimer::singleShot(kModalRetryMs, this, [this, files] { openHandedOverFiles(files); });
        return;
    }
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    for (const QString& file : files)
        applicationOpenFile(file);
}

void AppController::keepRecovered(const std::string& copy)
{
    std::string error;
    // Dots stand between the hours, minutes and seconds because the stamp becomes part of a file
    // name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const std::string kept =
        keepAsRecovered(copy, QFile::encodeName(documentsFolder(true)).toStdString(), stamp.toStdString(), &error);
    // The copy is not lost on failure: it stays where it was and the notice gives both the reason
    // and the place.
    if (kept.empty()) {
        m_startupNotices << QStringLiteral("The last run's document could not be moved into %1 (%2); it stays at %3.")
                                .arg(documentsFolder(), fromUtf8(error), fromUtf8(copy));
        return;
    }
    m_startupNotices << QStringLiteral("The last run's document is kept as %1.").arg(QFile::decodeName(kept.c_str()));
}

void AppController::showNextStartupNotice()
{
    // Shows one notice at a time. With the window gone, the rest stay unshown.
    if (!window || m_startupNotices.isEmpty() || m_startupNotice)
        return;
    const QString message = m_startupNotices.takeFirst();
    std::fprintf(stderr, "Tavrin: %s\n", message.toLocal8Bit().constData());
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tavrin"), message, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // While finished is emitted, m_startupNotice still points at the closing box, so a direct call
    // would be turned away by the check above. Going through the event loop lets Qt delete the box
    // first.
    connect(box, &QMessageBox::finished, this, [this] { QTimer::singleShot(0, this, &AppController::showNextStartupNotice); });
    m_startupNotice = box;
    box->open();
}

bool AppController::startupAsksOrTells() const
{
    // Covers the whole span of a question: the path before it is asked, the alert while it is
    // open, and notices both shown and queued.
    return m_pSourcePath || m_pAlertOpenLastFile || m_startupNotice || !m_startupNotices.isEmpty() ||
           QApplication::activeModalWidget();
}

void AppController::showHelpWindow()
{
    if (HelpWindow::hiddenAtStartup())
        return;
    // After every start-up question and alert, never in front of one.
    if (startupAsksOrTells()) {
        QTimer::singleShot(kModalRetryMs, this, &AppController::showHelpWindow);
        return;
    }
    // The tutorial takes four fifths of the window, centred: a frame at (100, 50) of 1000x800
    // gives (200, 130) and 800x640.
    QRect main = window ? window->frameGeometry() : QRect();
    HelpWindow help(window);
    help.setGeometry(main.x() + main.width() / 10, main.y() + main.height() / 10, main.width() * 4 / 5,
                     main.height() * 4 / 5);
    // Blocks in its own event loop, and as the active modal widget it makes the last-file question
    // wait.
    help.exec();
}

void AppController::dealKeyDown(const ShellNotification&) {}

void AppController::addMouseTrackingArea(const ShellNotification& n)
{
    const tavrin::ShellDictionary* dict = n.dictionaryObject();
    if (!dict || !glView)
        return;
    tavrin::ShellRect r;
    // All four numbers are required; if one is missing, the partly filled rectangle is dropped and
    // no area is added.
    if (!tavrin::shellDictFloat(*dict, "x", &r.x) || !tavrin::shellDictFloat(*dict, "y", &r.y) ||
        !tavrin::shellDictFloat(*dict, "width", &r.width) || !tavrin::shellDictFloat(*dict, "height", &r.height))
        return;
    glView->addTrackingArea(r, tavrin::shellDictString(*dict, "key"));
}

void AppController::removeMouseTrackingArea(const ShellNotification& n)
{
    const tavrin::ShellDictionary* dict = n.dictionaryObject();
    if (dict && glView)
        glView->removeTrackingAreaForKey(tavrin::shellDictString(*dict, "key"));
}

void AppController::setTavrinState(const ShellNotification& n)
{
    const std::string* name = n.stringObject();
    // A notification without a string is handled like an unknown name.
    int state = name ? tavrinStateForName(*name) : -1;
    if (state < 0) {
        std::printf("no match state\n");
        return;
    }
    if (glView)
        glView->setGLViewState(state);
}

void AppController::setWindowTitle(const ShellNotification& n)
{
    const std::string* title = n.stringObject();
    if (title && window)
        window->setWindowTitle(fromUtf8(*title));
}

void AppController::refrsheToolTipAreaImp(const tavrin::ShellRect& rect, const std::string& text, int key,
                                          bool enable)
{
    if (glView)
        glView->refreshTooltipArea(rect, text, key, enable);
}

QPixmap AppController::alertIcon()
{
    QPixmap icon(shellResourcePath(QStringLiteral("Icon.png")));
    // A missing icon file yields a null pixmap, returned unscaled because Qt warns when asked to
    // scale one. The aspect ratio is kept, so 128x64 becomes 64x32.
    return icon.isNull() ? icon : icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Builds the box without showing it: the caller stores the pointer first and then calls open, so
// its guards already see the question. The result arrives later through alertDidEnd.
QMessageBox* AppController::makeAlert(const QString& informative, const QString& defaultButton,
                                      const QString& otherButton, const QString& alternateButton)
{
    auto* alert = new QMessageBox(window);
    alert->setWindowTitle(QStringLiteral("Tavrin"));
    alert->setText(QStringLiteral("Alert"));
    alert->setInformativeText(informative);
    alert->setIconPixmap(alertIcon());
    QPushButton* accept = alert->addButton(defaultButton, QMessageBox::AcceptRole);
    QPushButton* alternate =
        alternateButton.isEmpty() ? nullptr : alert->addButton(alternateButton, QMessageBox::DestructiveRole);
    QPushButton* other = alert->addButton(otherButton, QMessageBox::RejectRole);
    alert->setDefaultButton(accept);
    // Makes Escape and the title bar's close button count as the other button, which gives -1.
    alert->setEscapeButton(other);
    alert->setWindowModality(Qt::WindowModal);
    // The finished handler still reads the clicked button and passes the box on, so it must
    // outlive its closing.
    alert->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(alert, &QMessageBox::finished, this, [this, alert, accept, alternate](int) {
        QAbstractButton* clicked = alert->clickedButton();
        // The check on alternate matters when the box ends without a click: clicked is then null
        // and would equal a missing alternate, turning a dismissal into answer 0 instead of -1.
        const int code = clicked == accept ? 1 : (alternate && clicked == alternate) ? 0 : -1;
        // Deletion waits for the event loop, so the pointer is still valid inside alertDidEnd.
        alert->deleteLater();
        alertDidEnd(alert, code);
    });
    return alert;
}

void AppController::alerDoYouWantToOpenTheLastFile()
{
    // An open question is not asked twice, and nothing is asked once the window is gone.
    if (!window || m_pAlertOpenLastFile)
        return;
    // Held while another window is modal (the tutorial, another question), asked once it is gone.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kModalRetryMs, this, &AppController::alerDoYouWantToOpenTheLastFile);
        return;
    }
    m_pAlertOpenLastFile = makeAlert(QStringLiteral("Do you want to open the last file?"), QStringLiteral("Open"),
                                     QStringLiteral("Cancel"));
    m_pAlertOpenLastFile->open();
}

bool AppController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
        if (glView)
            glView->tabletProximity(event->type() == QEvent::TabletEnterProximity);
        break;
    case QEvent::Close:
        if (watched == window && !windowShouldClose()) {
            // Ignoring the event and returning true keeps it from the window, which stays open
            // until the answer closes it.
            event->ignore();
            return true;
        }
        if (watched == window) {
            // The panels the window owns close with it, so none keeps the program running.
            for (QWidget* child : window->findChildren<QWidget*>())
                if (child->isWindow() && child->isVisible())
                    child->close();
        }
        break;
    case QEvent::Resize:
        // The filter runs before the window handles the event, so the work is deferred until the
        // layout has taken the new size.
        if (watched == window)
            QTimer::singleShot(0, this, &AppController::windowDidResize);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
