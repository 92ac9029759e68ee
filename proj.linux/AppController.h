#pragma once
#include "StartupChecks.h"
#include "TrackingAreaRegistry.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QDeadlineTimer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class AppDelegate;
class InstanceChannel;
class CIEAGLView;
class DocumentTarget;
class PluginBundles;
class ToolbarMenus;
class QDialog;
class QMainWindow;
class QTimer;
class QWidget;
namespace tavrin { struct ShellNotification; }

// The window side of the application: start-up and shutdown, the main window and its GL view, the shell's
// observers of the scene's bridge calls, and the questions it asks the user.
class AppController : public QObject {
    Q_OBJECT
public:
    // Where start-up finds its folders; the application takes them from its own location and the environment.
    struct Environment {
        std::string cachesFolder;
        std::string oldCachesFolder;  // where earlier versions kept the working documents; "" for none
        std::string brushPackagePath;
        std::string settingsPath;
        std::optional<QRect> visibleFrame;  // the main screen's available area; none without a screen
        QStringList filesToOpen;            // absolute paths named on the command line
    };

    AppController();
    ~AppController() override;

    // The start-up sequence. 0 when the application runs, or when another instance runs and took the files
    // (handedOver()); otherwise the exit status (1), after the reason was printed and shown.
    int applicationDidFinishLaunching(const Environment& env);
    bool handedOver() const { return m_handedOver; }
    // What a later start handed over: the window comes to the front and opens each file as the system's open.
    void openHandedOverFiles(const QStringList& files);
    // Ends everything in order with the GL context current: the scene's main view (and with it the document),
    // the director, the window. Safe to call more than once.
    void shutdown();
    // The run ends by a signal (a logout): with nothing unsaved and everything written it counts as a quit,
    // so the next start has nothing to offer.
    void endingBySignal();

    void showHelpWindow();
    // The main window's close: true when it may close now; otherwise the unsaved-changes question is open.
    bool windowShouldClose();

    // The File and Edit commands.
    void newButtonPressed();
    void openButtonPressed();
    void saveButtonPressed();
    void saveAsButtonPressed();
    // The save panel's format pop-up (its name filter): keeps the chosen format's title.
    void pressPopUpButton(const QString& filter);
    void importImage();
    void exportImage();
    void copy();
    void paste();

    // Observers of the shell's notifications.
    void closeToolPanel();
    void closeColorPanel();
    void closeLayerPanel();
    void importBackgroundImage();
    void clearLayer();
    void addMouseTrackingArea(const tavrin::ShellNotification& n);
    void removeMouseTrackingArea(const tavrin::ShellNotification& n);
    void setTavrinState(const tavrin::ShellNotification& n);
    void setWindowTitle(const tavrin::ShellNotification& n);
    void alertIsApplyTransform();
    void dealKeyDown(const tavrin::ShellNotification& n);
    void loadPlugins();
    void unloadPlugins();
    void exitFromPlayState();

    // Toolbar and menu actions.
    void undo();
    void redo();
    void play();
    void showToolPanel();
    void showColorPanel();
    void showLayerPanel();
    void showPropertyPanel();
    void cancelSelection();
    void toggleFullScreen();
    void exitFullScreen();
    void helpMenu();
    // The tutorial window with the shipped page, whatever its start-up box says.
    void showTutorial();
    QDialog* tutorialWindow() const { return m_tutorial; }
    void makeToolbarAndMenuEnable(bool enable);
    ToolbarMenus* toolbarMenus() const { return m_toolbarMenus; }
    PluginBundles* pluginBundles() const { return m_availablePlugins.get(); }
    // The address the Help menu opens: the "HelpPageAddress" setting, else the product's page.
    static QString helpPageAddress();
    // Where loadPlugins looks; empty for bin/../PlugIns (tests name their own folder).
    static void setPlugInsFolder(const std::string& folder);

    void refrsheToolTipAreaImp(const tavrin::ShellRect& rect, const std::string& text, int key, bool enable);
    void windowDidResize();
    void alerDoYouWantToOpenTheLastFile();
    // The one place every question's answer is carried out: 1 the default button, 0 the alternate one, -1 the
    // other (Cancel, also Escape).
    void alertDidEnd(QMessageBox* alert, int returnCode);
    // A document or image named by a drop or the system; the document commands decide what it becomes. While a
    // question or panel is open it waits, behind any others waiting, and opens once that is answered.
    bool applicationOpenFile(const QString& path);
    // The files that wait for an open question, first first.
    const QStringList& waitingOpens() const { return m_waitingOpens; }

    // The window title for a document: the file's name up to its first ".".
    static QString titleForPath(const QString& path);
    // The image file types the shell imports (lower-case suffixes, in the image reader's order).
    static QStringList imageFileTypes();
    // Why the image at path cannot be imported (unreadable, damaged, over 16384 pixels a side), or "".
    static QString imageProblem(const QString& path);
    // Why the file at path is not a whole document (not SQLite, cut short), or "".
    static QString documentProblem(const QString& path);
    // Writes premultiplied RGBA rows (width x 4 bytes each, top row first) as a PNG with straight alpha, in
    // place of path at once; false with *error set when it could not.
    static bool writePremultipliedPng(const unsigned char* rows, int width, int height, const QString& path,
                                      QString* error);
    // Where Copy leaves the layer and Paste takes it from, in this user's private temp folder.
    static QString copyFilePath();

    // Tests: the document the commands work on (null: the scene's), the delay of a save that a question starts.
    void setDocumentTarget(DocumentTarget* target) { m_documentTarget = target; }
    static void setDelayedSaveMs(int ms);
    QFileDialog* currentPanel() const { return m_panel; }
    QMessageBox* newImageAlert() const { return m_pAlertNewImage; }
    QMessageBox* closeWindowAlert() const { return m_pAlertCloseWindow; }
    QMessageBox* openDocumentAlert() const { return m_pAlertOpenDocument; }
    // The question before a completed name replaces an existing file.
    QMessageBox* replaceAlert() const { return m_pAlertReplace; }
    // Writes that fail: checked on every tick; the question a close asks when they still fail after the wait.
    void checkFailedWrites();
    QMessageBox* unwrittenAlert() const { return m_pAlertUnwritten; }
    bool waitingForWrites() const { return m_waitingForWrites; }
    // Why writes to the file at path fail, as far as its folder and disk tell ("the disk is full", ...).
    static QString writeFailureReason(const QString& path);
    // Why a file cannot be written at path, in the user's words, found by trying; "" when nothing stands in
    // the way that can be seen.
    static QString writeProblem(const QString& path);
    // Why the file at path cannot be read, in the user's words; "" when it can.
    static QString readProblem(const QString& path);
    // errno in the user's words ("the disk is full", "you do not have permission to ...").
    static QString reasonForErrno(int error, bool writing);
    // The document as the user knows it: its title, or "the unsaved picture" before it was saved.
    QString pictureName();
    // "the disk that holds your home folder" or "the disk mounted at /media/x" for a folder.
    static QString diskOf(const QString& folder);
    // How long a close waits for failing writes to go through before it asks (tests shorten it).
    static void setWriteWaitMs(int ms);
    // The folder the next file panel opens in: the last one used, at first the user's Documents folder.
    QString panelFolder() const;
    // The user's Documents folder (made when it is missing and create is set); else the home folder.
    static QString documentsFolder(bool create = false);
    // The last problem the commands reported (also printed and shown), "" when none since the last command.
    const QString& lastProblem() const { return m_lastProblem; }
    const QString& saveFormat() const { return m_pSaveFormat; }

    // The tool state a name stands for, or -1.
    static int tavrinStateForName(const std::string& name);
    // The window frame for a visible screen area: width kept within 800..2048, height within 700..2048.
    static QRect clampWindowFrame(const std::optional<QRect>& visible);
    // Sizes the window so that its frame, title bar included, is the clamped frame, centred on the visible
    // area; the window manager's decoration is known only once it has framed the window.
    void fitWindowFrame();
    // Shows a start-up failure: printed on stderr and in a message box that is waited for.
    static void reportStartupFailure(const QString& message);

    QMainWindow* mainWindow() const { return window; }
    CIEAGLView* getGLView() const { return glView; }
    const std::optional<std::string>& sourcePath() const { return m_pSourcePath; }
    QMessageBox* openLastFileAlert() const { return m_pAlertOpenLastFile; }
    // "Icon.png" as the alerts show it.
    static QPixmap alertIcon();
    // Start-up failures are always printed; tests turn the waiting message box off.
    static void setStartupMessageBoxes(bool shown);
    static bool startupMessageBoxesShown();
    // Delays of the two start-up calls (tests shorten them).
    static void setStartupDelays(int helpWindowMs, int lastFileMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The start-up's steps. prepareFolders and claimInstance return the exit code when the start ends there.
    std::optional<int> prepareFolders(const Environment& env);
    std::optional<int> claimInstance(const Environment& env);
    void listenForLaterStarts();
    void observeShellNotifications();
    std::string recoverLastRun(const Environment& env);
    void keepEarlierLeftovers(const Environment& env, const std::string& lastRunPath);
    void offerLastRun(const Environment& env, const std::string& lastRunPath);
    std::string keepWorkingDocumentBeside(const std::string& lastRunPath);
    bool openMainWindow(const Environment& env);
    void buildMainWindow(const Environment& env);
    void showMainWindow(const Environment& env);
    void startScene();
    void openFirstDocument(const std::string& keptCopy);
    // The answers to each start-up and document question.
    void newImageAnswered(int returnCode);
    void closeWindowAnswered(int returnCode);
    void openDocumentAnswered(int returnCode);
    void openLastFileAnswered(int returnCode);
    void unwrittenAnswered(int returnCode);
    // A question with the default button (1), an optional alternate (0) and the other one (-1, also Escape).
    QMessageBox* makeAlert(const QString& informative, const QString& defaultButton, const QString& otherButton,
                           const QString& alternateButton = QString());
    void openInPlace(const std::string& path);
    // Moves a last-run copy into Documents as "Recovered …" and notes the alert that says where.
    void keepRecovered(const std::string& copy);
    void showNextStartupNotice();
    // A start-up question or alert is open or still to come.
    bool startupAsksOrTells() const;
    void buildToolbarAndMenus();
    void observeWindowNotifications();
    // Every action the toolbar and menus can send, by name.
    std::map<std::string, std::function<void()>> toolbarHandlers();

    DocumentTarget& documents();
    void makeViewCurrent();
    void reportProblem(const QString& message);
    QFileDialog* makePanel(bool save, const QString& filter, const QString& format);
    void showSavePanel(bool emptyName);
    void showOpenPanel();
    void showImagePanel(bool background);
    bool writeDocumentTo(const QString& path);
    // decided: the user chose what becomes of the document, so the working copy goes at the end.
    void endCloseAfterSave(bool closeWindow, bool decided = true);
    void closeMainWindow(bool decided = true);
    bool openDocumentFile(const QString& path, bool setSavePath);
    bool importImageFile(const QString& path, bool atDropPoint, bool background);
    void exportTo(const QString& path);
    void askBeforeOpening(const QString& path);
    // A question, a file panel or a save it started is open: a file handed over now has to wait.
    bool questionIsOpen() const;
    bool openFileNow(const QString& path);
    // The next waiting file, when nothing is open any more.
    void openNextWaitingFile();
    void saveAfterQuestion();
    // A close while writes fail: waits for them, then closes or asks.
    void waitForWritesBeforeClose();
    // A command that closes the document while writes fail: resume runs once they went through; quitting
    // offers to end without them.
    void waitForWrites(const std::function<void()>& resume, bool quitting);
    // True (and the command waits) when writes fail now.
    bool waitsForFailingWrites(const std::function<void()>& resume);
    void endWriteWait();
    // "The unsaved picture cannot be written: the disk is full."
    QString unwrittenWhy();
    void startWriteWatch();
    // Runs write at once when path was what the user typed or names no file yet; otherwise asks first and runs
    // write on Yes, declined on No.
    void confirmReplace(const QString& typed, const QString& path, const std::function<void()>& write,
                        const std::function<void()>& declined);

    QMainWindow* window = nullptr;
    CIEAGLView* glView = nullptr;
    QPointer<QMessageBox> m_pAlertNewImage;
    QPointer<QMessageBox> m_pAlertCloseWindow;
    QPointer<QMessageBox> m_pAlertOpenLastFile;
    QPointer<QMessageBox> m_pAlertApplyTransform;
    QPointer<QMessageBox> m_pAlertOpenDocument;
    QString m_pendingOpenPath;  // the document the open question is about; "" for the open panel
    QStringList m_waitingOpens;
    bool m_savePending = false;  // the save a question's answer started is still to come
    QPointer<QMessageBox> m_pAlertReplace;
    QPointer<QMessageBox> m_pAlertUnwritten;
    QPointer<QMessageBox> m_writeWaitNote;
    QTimer* m_writeWatch = nullptr;  // owned by the controller
    QDeadlineTimer m_writeDeadline;
    bool m_waitingForWrites = false;  // a close waits for the writes to go through
    bool m_writeWaitQuits = true;
    std::function<void()> m_afterWrites;
    bool m_writeFailureAlerted = false;
    QPointer<QFileDialog> m_panel;
    QString m_panelFolder;
    QString m_pSaveFormat;
    QString m_lastProblem;
    DocumentTarget* m_documentTarget = nullptr;
    bool m_closeConfirmed = false;
    bool m_closeDecided = false;
    ToolbarMenus* m_toolbarMenus = nullptr;  // owned by the window
    std::unique_ptr<PluginBundles> m_availablePlugins;
    bool m_bCloseWindow = false;
    std::optional<std::string> m_pSourcePath;

    InstanceLock m_instanceLock;
    InstanceChannel* m_instanceChannel = nullptr;  // owned by the controller
    bool m_handedOver = false;
    std::optional<QRect> m_visibleFrame;
    QPointer<QDialog> m_tutorial;
    QStringList m_startupNotices;  // the start-up's alerts still to show, in order
    QPointer<QMessageBox> m_startupNotice;
    bool m_removeWorkingCopy = false;
    std::optional<QSize> m_fittedDecoration;
    std::string m_cachesFolder;
    bool m_observing = false;
    bool m_launched = false;
    bool m_shutDown = false;
};

extern AppController* s_appControllerInstance;
extern AppDelegate s_sharedApplication;
