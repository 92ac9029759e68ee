// The File and Edit commands: panels, questions, the window title, the recent files and the files themselves.
// The document is the canvas view's; it is reached through a DocumentTarget, with the view's context current.
#include "AppController.h"

#include "AppDelegate.h"
#include "CIEAGLView.h"
#include "DocumentTarget.h"
#include "FileHelpers.h"
#include "PngWriter.h"
#include "RecentDocuments.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QDir>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

// Largest picture side that exportTo and copy take from the document. Their buffers have room for
// 8192 x 8192 pixels, so a size reported beyond this is treated as a failure.
constexpr int kBufferSide = 8192;
// Four bytes a pixel: 8192 x 8192 x 4 is 268435456 bytes, or 256 MiB, allocated afresh for an
// export or a copy and freed when it returns.
constexpr size_t kBufferBytes = size_t(kBufferSide) * kBufferSide * 4;
constexpr int kMaxImageSide = 16384;
// Milliseconds between the answer "Save" and the save itself. It is read when saveAfterQuestion
// starts its timer, so a change does not touch a timer already running.
int s_delayedSaveMs = 500;

const char kDocumentMimeType[] = "application/x-tavrin-document";

// The bytes come back as a temporary. Callers take constData() inside the call that uses it, where
// the temporary still lives; a pointer kept for a later statement would dangle.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A null path becomes an empty string, which saveButtonPressed reads as a document that has no
// file yet.
QString decoded(const char* path)
{
    return path ? QFile::decodeName(path) : QString();
}

// The pop-up's entry for a format: its title alone is what the panel keeps.
QString formatFilter(const QString& title)
{
    // One arg() call fills both places: "png" gives "png (*.png)". formatOfFilter depends on the
    // space and bracket put here.
    return QStringLiteral("%1 (*.%1)").arg(title);
}

// Undoes formatFilter: "png (*.png)" is cut at " (" and gives "png". A filter without that mark is
// returned whole.
QString formatOfFilter(const QString& filter)
{
    const qsizetype paren = filter.indexOf(QLatin1String(" ("));
    return paren < 0 ? filter : filter.left(paren);
}

// Passes the calls on to the shared application once there is a main view. Without one, commands
// do nothing, the calls that report a result give -1, which callers take as failure, flags are
// false and paths are null.
struct AppDelegateTarget final : DocumentTarget {
    bool live() { return s_sharedApplication.getMainView() != nullptr; }
    void newImage() override
    {
        if (live())
            s_sharedApplication.newImage();
    }
    int openImage(const char* path) override { return live() ? s_sharedApplication.openImage(path) : -1; }
    void importImage(const char* path, bool atDropPoint) override
    {
        if (live())
            s_sharedApplication.importImage(path, atDropPoint);
    }
    void importBackgroundImage(const char* path) override
    {
        if (live())
            s_sharedApplication.importBackgroundImage(path);
    }
    int saveImage(unsigned char* buffer, int* width, int* height, const char** tempFilePath) override
    {
        return live() ? s_sharedApplication.saveImage(buffer, width, height, tempFilePath) : -1;
    }
    int copy(unsigned char* buffer, int* width, int* height) override
    {
        return live() ? s_sharedApplication.copy(buffer, width, height) : -1;
    }
    int paste(const char* path) override
    {
        // data() of a local string gives a writable pointer, which the const path cannot. A null
        // path becomes an empty one, and the copy is gone once the call returns.
        std::string own = path ? path : "";
        return live() ? s_sharedApplication.paste(own.data()) : -1;
    }
    void clearLayer() override
    {
        if (live())
            s_sharedApplication.clearLayer();
    }
    void applyTransform(bool apply) override
    {
        if (live())
            s_sharedApplication.applyTransform(apply);
    }
    bool doesNeedSave() override { return live() && s_sharedApplication.doesNeedSave(); }
    void setNeedSave(bool needSave) override
    {
        if (live())
            s_sharedApplication.setNeedSave(needSave);
    }
    const char* getTempFilePath() override { return live() ? s_sharedApplication.getTempFilePath() : nullptr; }
    const char* getSaveFilePath() override { return live() ? s_sharedApplication.getSaveFilePath() : nullptr; }
    void setSaveFilePath(const char* path) override
    {
        if (live())
            s_sharedApplication.setSaveFilePath(path);
    }
    int saveDocumentCopy(const char* path) override
    {
        return live() ? s_sharedApplication.saveDocumentCopy(path) : -1;
    }
    // Without a view the count is 0, so no command starts waiting for writes that nothing would
    // finish.
    int failedWriteCount() override { return live() ? s_sharedApplication.failedWriteCount() : 0; }
};

// Lets copy and paste step back while a text field has the focus. With no focused widget the casts
// give null and the answer is false.
bool editingText()
{
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus);
}

// Owns a block of pixels filled with one byte value. The allocation does not throw: when memory is
// short, bytes is null, and the user of the buffer must test it before use.
struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    explicit Buffer(size_t size, unsigned char fill) : bytes(new (std::nothrow) unsigned char[size])
    {
        if (bytes)
            std::memset(bytes.get(), fill, size);
    }
};

} // namespace

// The target is built on the first call and lives until the program ends, so the reference may be
// kept.
DocumentTarget& applicationDocumentTarget()
{
    static AppDelegateTarget target;
    return target;
}

// A target set in m_documentTarget takes the place of the application's own. Document calls in
// this class go through here, so both see the same order of calls.
DocumentTarget& AppController::documents()
{
    return m_documentTarget ? *m_documentTarget : applicationDocumentTarget();
}

void AppController::setDelayedSaveMs(int ms)
{
    s_delayedSaveMs = ms;
}

void AppController::makeViewCurrent()
{
    if (glView)
        glView->makeCurrent();
}

// Cuts at the first dot of the name, not the last: "/home/a/sketch.v2.trdb" gives "sketch".
// Without a slash lastIndexOf is -1, so the name starts at 0 and the whole string is used.
QString AppController::titleForPath(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The formats are put in lower case because openFileNow compares them with a path in lower case.
QStringList AppController::imageFileTypes()
{
    QStringList types;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        types << QString::fromLatin1(format).toLower();
    return types;
}

// Returns an empty string when the image can be imported, otherwise the sentence to show. The
// cheap checks come first, so a file with a huge stated size is turned down before it is decoded.
QString AppController::imageProblem(const QString& path)
{
    QImageReader reader(path);
    // The content decides, not the suffix, so a PNG named "photo.jpg" is still read.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return QStringLiteral("%1 is not an image that Tavrin can read.").arg(path);
    // Some formats do not tell their size before decoding. The size is then invalid, this check is
    // passed over, and the one after decoding catches a side that is too long.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide))
        return QStringLiteral("%1 is %2 x %3 pixels; images up to %4 pixels a side can be imported.")
            .arg(path)
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxImageSide);
    // Decoding it is the only sure test that the whole file is there.
    reader.setAllocationLimit(int(size_t(kMaxImageSide) * kMaxImageSide * 4 / (1024 * 1024)) + 1);
    // The limit above is in megabytes: 16384 x 16384 x 4 bytes is 1024, plus one makes 1025, so
    // the largest accepted image still fits at four bytes a pixel. Qt keeps the limit for the
    // whole process, not for this reader.
    const QImage image = reader.read();
    if (image.isNull())
        return QStringLiteral("%1 is damaged or cannot be read: %2").arg(path, reader.errorString());
    if (image.width() > kMaxImageSide || image.height() > kMaxImageSide)
        return QStringLiteral("%1 is larger than %2 pixels a side.").arg(path).arg(kMaxImageSide);
    return QString();
}

// Judges a document by its SQLite header and file length, without opening it as a database. An
// empty result means no fault was found there; openImage can still fail afterwards.
QString AppController::documentProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString reason = readProblem(path);
        return QStringLiteral("%1 cannot be read: %2.").arg(path, reason.isEmpty() ? file.errorString() : reason);
    }
    // The header of an SQLite file is 100 bytes, so a shorter file cannot be one. The literal
    // keeps its closing zero byte, making the compared mark 16 bytes long.
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("%1 is not a Tavrin document.").arg(path);
    // The step through quint8 matters where char is signed: a byte of 0xFF would otherwise widen
    // to 0xFFFFFFFF and spoil the numbers put together below.
    const auto byte = [&](int i) { return quint32(quint8(header[i])); };
    // Header numbers are stored high byte first: 0x10 0x00 is 4096. The largest page size, 65536,
    // does not fit in two bytes and is stored as 1.
    quint32 pageSize = (byte(16) << 8) | byte(17);
    if (pageSize == 1)
        pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // 992 and is refused. This also keeps zero from reaching the division further down.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("%1 is not a Tavrin document.").arg(path);
    const quint64 size = quint64(file.size());
    const quint32 pages = (byte(28) << 24) | (byte(29) << 16) | (byte(30) << 8) | byte(31);
    const quint32 changes = (byte(24) << 24) | (byte(25) << 16) | (byte(26) << 8) | byte(27);
    const quint32 validFor = (byte(92) << 24) | (byte(93) << 16) | (byte(94) << 8) | byte(95);
    // The page count in the header holds when it was written with the last change.
    const bool countHolds = pages != 0 && changes == validFor;
    // With 4096-byte pages and a count of 10, a file of 36864 bytes divides evenly but is short of
    // 40960, so it is cut short. When the count does not hold, only the test for whole pages
    // remains. The product is taken in 64 bits because it can pass 4 GiB.
    if (size % pageSize != 0 || (countHolds && size < quint64(pages) * pageSize))
        return QStringLiteral("%1 is cut short: it holds only part of a document.").arg(path);
    return QString();
}

bool AppController::writePremultipliedPng(const unsigned char* rows, int width, int height, const QString& path,
                                          QString* error)
{
    // PNG holds straight alpha: the writer takes the alpha back out of the colours.
    return tavrin::WritePremultipliedPng(rows, width, height, path, error);
}

// The file that copy writes and paste reads. The name is joined without a slash, so the folder
// must end in one. An empty result means there is no folder: copy reports it and paste does
// nothing.
QString AppController::copyFilePath()
{
    const std::string folder = getTempPath();
    return folder.empty() ? QString() : QFile::decodeName(folder.c_str()) + QStringLiteral("copy.png");
}

// Keeps the message in m_lastProblem, prints it, and shows it if there is a window. The box is
// opened without waiting, so the caller runs on while it is still on the screen.
void AppController::reportProblem(const QString& message)
{
    m_lastProblem = message;
    std::fprintf(stderr, "Tavrin: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!window)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavrin"), message, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// Builds the panel but does not show it: the caller adds its own finished handler and then opens
// it. An earlier panel is rejected first, so its handler sees a cancel before the new one exists.
QFileDialog* AppController::makePanel(bool save, const QString& filter, const QString& format)
{
    if (m_panel)
        m_panel->reject();
    auto* panel = new QFileDialog(window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    panel->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    panel->setNameFilter(filter);
    panel->setDirectory(panelFolder());
    // The folder is remembered when a choice is accepted; a cancelled panel leaves the last one in
    // place.
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QStringList chosen = panel->selectedFiles();
        if (!chosen.isEmpty())
            m_panelFolder = QFileInfo(chosen.first()).absolutePath();
    });
    // Open and image panels pass no format and leave m_pSaveFormat as it was. Save panels start
    // from their own format, since filterSelected may not be sent if the user leaves the filter
    // alone.
    if (!format.isEmpty()) {
        // The name filter is the format pop-up; its one title is the format that is written.
        m_pSaveFormat = format;
        panel->setDefaultSuffix(format);
        connect(panel, &QFileDialog::filterSelected, this, &AppController::pressPopUpButton);
    }
    m_panel = panel;
    return panel;
}

// The documents folder is made only when create is true. If it is missing or cannot be made, the
// home folder is used.
QString AppController::documentsFolder(bool create)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && (QFileInfo(documents).isDir() || (create && QDir().mkpath(documents))))
        return documents;
    return QDir::homePath();
}

// The remembered folder is checked again each time, because it may have been deleted or its disk
// removed since.
QString AppController::panelFolder() const
{
    if (!m_panelFolder.isEmpty() && QFileInfo(m_panelFolder).isDir())
        return m_panelFolder;
    return documentsFolder();
}

// Runs write at once if there is nothing more to ask, otherwise after a Yes. The question is
// opened without waiting, so this can return before either callback has run; they are captured by
// value to outlive the caller.
void AppController::confirmReplace(const QString& typed, const QString& path, const std::function<void()>& write,
                                   const std::function<void()>& declined)
{
    // The panel asked about the name it was given; the suffix added after it closed may name another file.
    if (path == typed || !QFileInfo::exists(path)) {
        write();
        return;
    }
    // Rejecting an earlier question counts as not replacing, so its declined callback runs before
    // the new question appears.
    if (m_pAlertReplace)
        m_pAlertReplace->reject();
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavrin"),
                                  QStringLiteral("\"%1\" already exists. Do you want to replace it?")
                                      .arg(QFileInfo(path).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, window);
    alert->setInformativeText(QStringLiteral("%1 is replaced with what is written now.").arg(path));
    alert->setDefaultButton(QMessageBox::No);
    alert->setEscapeButton(QMessageBox::No);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Only a click on Yes writes. No, Escape or closing the box goes to declined.
    connect(alert, &QMessageBox::finished, this, [alert, write, declined](int) {
        if (alert->clickedButton() == alert->button(QMessageBox::Yes))
            write();
        else
            declined();
    });
    m_pAlertReplace = alert;
    alert->open();
}

void AppController::pressPopUpButton(const QString& filter)
{
    m_pSaveFormat = formatOfFilter(filter);
}

// With an empty name field (Save) or the one the panel keeps (Save As).
void AppController::showSavePanel(bool emptyName)
{
    QFileDialog* panel = makePanel(true, formatFilter(QStringLiteral("trdb")), QStringLiteral("trdb"));
    panel->setWindowTitle(QStringLiteral("Save"));
    if (emptyName)
        panel->selectFile(QString());
    // Finished is sent for a cancel too, which is needed here: a close waiting for this save must
    // be settled whichever way the panel ends.
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            // A save the close question started ends the window even when its panel is cancelled: the
            // working copy is offered at the next start.
            endCloseAfterSave(true, false);
            return;
        }
        const QString typed = chosen.first();
        QString path = typed;
        // "draw" becomes "draw.trdb" and "draw.png" becomes "draw.png.trdb", while "draw.TRDB" is
        // kept, as case is ignored.
        if (QFileInfo(path).suffix().compare(QLatin1String("trdb"), Qt::CaseInsensitive) != 0)
            path += QStringLiteral(".trdb");
        // The title, the save flag and the save path change only after the copy is written, so a
        // failed save leaves the document unsaved and tied to its earlier file. The path is
        // captured by value because the replace question may delay this.
        const auto write = [this, path] {
            makeViewCurrent();
            const bool saved = writeDocumentTo(path);
            if (saved) {
                if (window)
                    window->setWindowTitle(titleForPath(path));
                documents().setNeedSave(false);
                documents().setSaveFilePath(encoded(path).constData());
            }
            endCloseAfterSave(saved);
        };
        // Not replacing is no save: a close that waited for it keeps the window.
        confirmReplace(typed, path, write, [this] { endCloseAfterSave(false); });
    });
    panel->open();
}

// Writes a copy of the document to path and reports a failure itself. It does not clear the
// unsaved flag: callers do that on true.
bool AppController::writeDocumentTo(const QString& path)
{
    m_lastProblem.clear();
    if (documents().saveDocumentCopy(encoded(path).constData()) == 0)
        return true;
    std::fprintf(stderr, "Error saving: %s\n", encoded(path).constData());
    // Failing writes to the working copy are looked at first, because then the full or broken disk
    // may be another one than the disk being saved to, and the message must name the right one.
    if (documents().failedWriteCount() > 0) {
        // A copy made now would miss what the disk has not taken: it waits for the document's own writes.
        const QString working = QFile::decodeName(documents().getTempFilePath());
        reportProblem(QStringLiteral("The picture cannot be saved as %1 while Tavrin cannot write its own copy of "
                                     "it (%2). Free some space on %3: your work is kept and written there once "
                                     "there is room; then save again.")
                          .arg(path, writeFailureReason(working), diskOf(QFileInfo(working).absolutePath())));
        return false;
    }
    // writeProblem may find nothing wrong with the path even though the save failed, so a general
    // reason stands in.
    QString reason = writeProblem(path);
    if (reason.isEmpty())
        reason = QStringLiteral("the disk refused the writes");
    reportProblem(QStringLiteral("The picture could not be saved as %1: %2. It stays open with its changes unsaved; "
                                 "save it in another folder or on another disk.")
                      .arg(path, reason));
    return false;
}

// Settles a close that was waiting for a save; without one it does nothing. The flag is cleared
// before closing, so the same request is not acted on twice. With closeWindow false the window
// stays and the close is forgotten.
void AppController::endCloseAfterSave(bool closeWindow, bool decided)
{
    if (!m_bCloseWindow)
        return;
    m_bCloseWindow = false;
    if (closeWindow)
        closeMainWindow(decided);
}

// Closes without asking again: windowShouldClose sees m_closeConfirmed and lets the window go.
// decided becomes m_removeWorkingCopy there, so false keeps the working copy for the next start.
void AppController::closeMainWindow(bool decided)
{
    if (!window)
        return;
    m_closeConfirmed = true;
    m_closeDecided = decided;
    // If the close is refused, both flags are taken back; otherwise the next close would skip its
    // question and could lose changes.
    if (!window->close()) {
        m_closeConfirmed = false;
        m_closeDecided = false;
    }
}

// True tells the caller to stop now. Callers pass themselves as resume, so the command starts
// again from its first check instead of going on with an old answer.
bool AppController::waitsForFailingWrites(const std::function<void()>& resume)
{
    if (documents().failedWriteCount() <= 0)
        return false;
    waitForWrites(resume, false);
    return true;
}

void AppController::newButtonPressed()
{
    if (!window)
        return;
    makeViewCurrent();
    // Replacing the document now would lose what the disk has not taken yet.
    if (waitsForFailingWrites([this] { newButtonPressed(); }))
        return;
    if (documents().doesNeedSave()) {
        // The question is shown once: pressing New again while it is open adds no second one.
        // newImageAnswered carries on from the answer.
        if (!m_pAlertNewImage) {
            m_pAlertNewImage = makeAlert(QStringLiteral("Do you want to save?"), QStringLiteral("Save"),
                                         QStringLiteral("Cancel"), QStringLiteral("Don't save"));
            m_pAlertNewImage->open();
        }
        return;
    }
    documents().newImage();
    window->setWindowTitle(QStringLiteral("Untitled"));
}

void AppController::openButtonPressed()
{
    if (!window)
        return;
    makeViewCurrent();
    if (waitsForFailingWrites([this] { openButtonPressed(); }))
        return;
    // An empty path means that no file is chosen yet, so the open panel follows the answer.
    if (documents().doesNeedSave())
        askBeforeOpening(QString());
    else
        showOpenPanel();
}

// The path is held in m_pendingOpenPath until openDocumentAnswered takes it. While the question is
// open a second call changes nothing, so the answer stays with the file it was asked about.
void AppController::askBeforeOpening(const QString& path)
{
    if (m_pAlertOpenDocument)
        return;
    m_pendingOpenPath = path;
    m_pAlertOpenDocument = makeAlert(QStringLiteral("Do you want to save?"), QStringLiteral("Save"),
                                     QStringLiteral("Cancel"), QStringLiteral("Don't save"));
    m_pAlertOpenDocument->open();
}

void AppController::showOpenPanel()
{
    QFileDialog* panel = makePanel(false, formatFilter(QStringLiteral("trdb")), QString());
    panel->setWindowTitle(QStringLiteral("Open"));
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        // A document chosen in the panel becomes the file that Save writes to, hence true. Files
        // handed to openFileNow pass false.
        if (result == QDialog::Accepted && !chosen.isEmpty())
            openDocumentFile(chosen.first(), true);
    });
    panel->open();
}

// Checks the file before the document is touched, then opens it and brings the save path, title
// and recent files up to date. Any unsaved work must have been dealt with by the caller: nothing
// is asked here.
bool AppController::openDocumentFile(const QString& path, bool setSavePath)
{
    m_lastProblem.clear();
    QString problem = documentProblem(path);
    makeViewCurrent();
    if (problem.isEmpty() && documents().openImage(encoded(path).constData()) != 0) {
        // The document opens from a copy beside the working one: that disk may be what failed.
        const char* working = documents().getTempFilePath();
        const QString reason = working && *working ? writeProblem(decoded(working)) : QString();
        problem = reason.isEmpty()
                      ? QStringLiteral("%1 could not be opened as a Tavrin document.").arg(path)
                      : QStringLiteral("%1 could not be opened: Tavrin cannot make its working copy of it (%2).")
                            .arg(path, reason);
    }
    if (!problem.isEmpty()) {
        reportProblem(problem + QStringLiteral(" The current document stays open."));
        return false;
    }
    if (setSavePath)
        documents().setSaveFilePath(encoded(path).constData());
    if (window)
        window->setWindowTitle(titleForPath(path));
    std::printf("opened %s\n", encoded(path).constData());
    std::fflush(stdout);
    QString error;
    // The document is already open at this point, so a failure to list it is printed and the
    // result is still true.
    if (!recentdocs::addRecentDocument(path, QLatin1String(kDocumentMimeType), &error))
        std::fprintf(stderr, "Tavrin: %s\n", error.toLocal8Bit().constData());
    return true;
}

// Counts more than visible questions: a save waiting on its timer, a wait for writes, a panel and
// a pending close hold files back too, since opening one then would change the document under
// them.
bool AppController::questionIsOpen() const
{
    return m_pAlertNewImage || m_pAlertCloseWindow || m_pAlertOpenLastFile || m_pSourcePath ||
           m_pAlertApplyTransform || m_pAlertOpenDocument || m_pAlertReplace || m_pAlertUnwritten ||
           m_waitingForWrites || m_panel || m_savePending || m_bCloseWindow;
}

// True can mean that the file is only queued. A new file also queues behind those already waiting,
// so files open in the order they came.
bool AppController::applicationOpenFile(const QString& path)
{
    // Never dropped: it waits its turn, and the turn comes once nothing is asked any more.
    if (questionIsOpen() || !m_waitingOpens.isEmpty()) {
        m_waitingOpens << path;
        return true;
    }
    return openFileNow(path);
}

// Takes one file at a time. Opening it may raise a question of its own, and the rest then stay
// queued until the next call.
void AppController::openNextWaitingFile()
{
    if (m_waitingOpens.isEmpty() || questionIsOpen() || !window)
        return;
    openFileNow(m_waitingOpens.takeFirst());
}

// Saves after a short delay, 500 ms unless changed. m_savePending makes questionIsOpen true in the
// meantime, so no waiting file can replace the document before it is saved.
void AppController::saveAfterQuestion()
{
    m_savePending = true;
    QTimer::singleShot(s_delayedSaveMs, this, [this] {
        m_savePending = false;
        // The copy cannot be made while writes fail: the answer waits for them, and is not asked again.
        if (documents().failedWriteCount() > 0) {
            waitForWrites([this] { saveButtonPressed(); }, false);
            return;
        }
        saveButtonPressed();
    });
}

// Sorts a file by its ending: images are imported into the current document, "trdb" files replace
// it. True means the file was taken on, which includes a question still open or a wait for writes.
bool AppController::openFileNow(const QString& path)
{
    const QFileInfo info(path);
    m_lastProblem.clear();
    if (!info.exists()) {
        reportProblem(QStringLiteral("%1 does not exist. The current document stays open.").arg(path));
        return false;
    }
    if (info.isDir()) {
        reportProblem(QStringLiteral("%1 is a folder, not a document or an image.").arg(path));
        return false;
    }
    const QString lower = path.toLower();
    const QStringList types = imageFileTypes();
    std::printf("arrayImageTypes:(%s)\n", types.join(QLatin1String(", ")).toLocal8Bit().constData());
    std::fflush(stdout);
    // Images come before the checks for unsaved work because importing keeps the current document.
    // They are placed at the drop point, not as background.
    for (const QString& type : types)
        if (lower.endsWith(type))
            return importImageFile(path, true, false);
    if (lower.endsWith(QLatin1String("trdb"))) {
        makeViewCurrent();
        // The path is captured by value, as the retry runs long after this call has returned.
        if (waitsForFailingWrites([this, path] { openFileNow(path); }))
            return true;
        if (documents().doesNeedSave()) {
            askBeforeOpening(path);
            return true;
        }
        return openDocumentFile(path, false);
    }
    reportProblem(QStringLiteral("%1 is neither a Tavrin document nor an image that Tavrin can read.").arg(path));
    return false;
}

void AppController::saveButtonPressed()
{
    if (!window)
        return;
    makeViewCurrent();
    const QString savePath = decoded(documents().getSaveFilePath());
    // Save goes straight to the known file only while it still exists; if it was moved or deleted,
    // the panel asks for a place again.
    if (!savePath.isEmpty() && QFileInfo(savePath).isFile()) {
        const bool saved = writeDocumentTo(savePath);
        if (saved)
            documents().setNeedSave(false);
        // Reached for a failed save too: the window then stays open with its changes and the
        // waiting close is dropped.
        endCloseAfterSave(saved);
        return;
    }
    showSavePanel(true);
}

void AppController::saveAsButtonPressed()
{
    if (!window)
        return;
    showSavePanel(false);
}

// One panel serves both imports. Types such as png and bmp join into the single filter "Images
// (*.png *.bmp)".
void AppController::showImagePanel(bool background)
{
    QStringList patterns;
    for (const QString& type : imageFileTypes())
        patterns << QStringLiteral("*.") + type;
    QFileDialog* panel =
        makePanel(false, QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))), QString());
    panel->setWindowTitle(background ? QStringLiteral("Background Image") : QStringLiteral("Import"));
    connect(panel, &QFileDialog::finished, this, [this, panel, background](int result) {
        const QStringList chosen = panel->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            importImageFile(chosen.first(), false, background);
    });
    panel->open();
}

// imageProblem decodes the file before the document sees it, so a damaged one is reported and
// changes nothing. The import calls return no result, so true means the image was handed over.
bool AppController::importImageFile(const QString& path, bool atDropPoint, bool background)
{
    m_lastProblem.clear();
    const QString problem = imageProblem(path);
    if (!problem.isEmpty()) {
        reportProblem(problem);
        return false;
    }
    makeViewCurrent();
    if (background)
        documents().importBackgroundImage(encoded(path).constData());
    else
        documents().importImage(encoded(path).constData(), atDropPoint);
    return true;
}

void AppController::importImage()
{
    if (window)
        showImagePanel(false);
}

void AppController::importBackgroundImage()
{
    if (window)
        showImagePanel(true);
}

void AppController::clearLayer()
{
    makeViewCurrent();
    documents().clearLayer();
}

void AppController::exportImage()
{
    if (!window)
        return;
    QFileDialog* panel = makePanel(true, formatFilter(QStringLiteral("png")), QStringLiteral("png"));
    panel->setWindowTitle(QStringLiteral("Export"));
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty())
            return;
        const QString typed = chosen.first();
        QString path = typed;
        // With the format png, "pic" becomes "pic.png" and "pic.jpg" becomes "pic.jpg.png";
        // "pic.PNG" is kept.
        if (QFileInfo(path).suffix().compare(m_pSaveFormat, Qt::CaseInsensitive) != 0)
            path += QLatin1Char('.') + m_pSaveFormat;
        // Copied now because the replace question may put off the writing, and another panel could
        // change m_pSaveFormat by then.
        const QString format = m_pSaveFormat;
        confirmReplace(
            typed, path,
            [this, path, format] {
                // Made current here and not before the panel: the user may have spent a while in
                // the panel and the question, and exportTo counts on it for reading the picture.
                makeViewCurrent();
                std::printf("export %s as %s\n", encoded(path).constData(), format.toLocal8Bit().constData());
                std::fflush(stdout);
                exportTo(path);
            },
            [] {});
    });
    panel->open();
}

void AppController::exportTo(const QString& path)
{
    m_lastProblem.clear();
    // Filled with 0xFF, so pixels the document leaves untouched are opaque white. copy fills with
    // 0, which is fully transparent.
    Buffer buffer(kBufferBytes, 0xFF);
    if (!buffer.bytes) {
        reportProblem(QStringLiteral("There is not enough memory to export the picture to %1.").arg(path));
        return;
    }
    // Width and height go in as the room in the buffer and come back as the size of the picture. A
    // size outside 1 to 8192 is refused, since the writer would then read past the buffer.
    int width = kBufferSide;
    int height = kBufferSide;
    const char* tempFilePath = nullptr;
    if (documents().saveImage(buffer.bytes.get(), &width, &height, &tempFilePath) != 0 || width <= 0 ||
        height <= 0 || width > kBufferSide || height > kBufferSide) {
        reportProblem(QStringLiteral("The picture could not be exported to %1; no file was written.").arg(path));
        return;
    }
    QString error;
    if (!writePremultipliedPng(buffer.bytes.get(), width, height, path, &error)) {
        // What is wrong with the target path explains more to the user than the writer's own
        // error, which is used when no such reason is found.
        const QString reason = writeProblem(path);
        reportProblem(QStringLiteral("The picture could not be exported to %1: %2. No file was written.")
                          .arg(path, reason.isEmpty() ? error : reason));
    }
}

// Puts the layer into a PNG file in the temporary folder, where paste finds it. With a text field
// in focus it does nothing and the earlier file stays.
void AppController::copy()
{
    if (!window || editingText())
        return;
    m_lastProblem.clear();
    Buffer buffer(kBufferBytes, 0);
    if (!buffer.bytes) {
        reportProblem(QStringLiteral("There is not enough memory to copy the layer."));
        return;
    }
    int width = kBufferSide;
    int height = kBufferSide;
    makeViewCurrent();
    if (documents().copy(buffer.bytes.get(), &width, &height) < 0 || width <= 0 || height <= 0 ||
        width > kBufferSide || height > kBufferSide) {
        auto* alert = new QMessageBox(window);
        alert->setWindowTitle(QStringLiteral("Tavrin"));
        alert->setText(QStringLiteral("Attention"));
        alert->setInformativeText(QStringLiteral("Copy Failed!"));
        alert->setIconPixmap(alertIcon());
        alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        // This alert does not go through reportProblem, so the message is recorded by hand.
        m_lastProblem = QStringLiteral("Copy Failed!");
        alert->open();
        return;
    }
    // The layer comes bottom row first; the picture file is written top row first.
    const size_t rowBytes = size_t(width) * 4;
    // The second buffer has just the size of the layer: 100 x 50 pixels need 400 x 50, or 20000
    // bytes.
    Buffer rows(rowBytes * size_t(height), 0);
    if (!rows.bytes) {
        reportProblem(QStringLiteral("There is not enough memory to copy the layer."));
        return;
    }
    // Source rows lie close together, width x 4 bytes apart, not at the full buffer's width. With
    // a height of 3, row 0 goes to 2, row 1 stays and row 2 goes to 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.bytes.get() + size_t(height - 1 - y) * rowBytes, buffer.bytes.get() + size_t(y) * rowBytes,
                    rowBytes);
    const QString path = copyFilePath();
    QString error = path.isEmpty() ? QStringLiteral("there is no private temporary folder") : QString();
    if (path.isEmpty() || !writePremultipliedPng(rows.bytes.get(), width, height, path, &error))
        reportProblem(QStringLiteral("The layer could not be copied to %1: %2").arg(path, error));
}

// No copied file is a normal state and passes without a message. A file that is there but cannot
// be read is reported before the document is asked to paste it.
void AppController::paste()
{
    if (!window || editingText())
        return;
    m_lastProblem.clear();
    const QString path = copyFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QString problem = imageProblem(path);
    if (!problem.isEmpty()) {
        reportProblem(problem);
        return;
    }
    makeViewCurrent();
    if (documents().paste(encoded(path).constData()) < 0)
        reportProblem(QStringLiteral("%1 could not be pasted as a layer.").arg(path));
}

// Asks nothing, as there is no time for an answer. The working copy is marked for removal only if
// the disk has taken the writes and nothing is unsaved; otherwise it is left to be offered again.
void AppController::endingBySignal()
{
    if (!window || !m_launched)
        return;
    makeViewCurrent();
    if (documents().failedWriteCount() <= 0 && !documents().doesNeedSave())
        m_removeWorkingCopy = true;
}

// True lets the window close. With unsaved work or failing writes it returns false and the close
// is started again later through closeMainWindow.
bool AppController::windowShouldClose()
{
    if (!window)
        return true;
    if (m_closeConfirmed) {
        // A close confirmed but not decided, as after a cancelled save panel, keeps the working
        // copy.
        m_removeWorkingCopy = m_closeDecided;
        return true;
    }
    makeViewCurrent();
    // Closing now would lose what the disk has not taken yet.
    if (documents().failedWriteCount() > 0) {
        waitForWritesBeforeClose();
        return false;
    }
    // Nothing is unsaved and no writes are failing, so the working copy is no longer needed.
    if (!documents().doesNeedSave()) {
        m_removeWorkingCopy = true;
        return true;
    }
    if (!m_pAlertCloseWindow) {
        m_pAlertCloseWindow = makeAlert(QStringLiteral("Do you want to save?"), QStringLiteral("Save"),
                                        QStringLiteral("Cancel"), QStringLiteral("Don't save"));
        m_pAlertCloseWindow->open();
    }
    return false;
}

// Finds the handler by comparing the alert with the members that hold open questions. Handlers
// clear their member first, so a follow-up step can ask anew. In the save questions 1 is Save, 0
// is Don't save, and another code leaves things as they are.
void AppController::alertDidEnd(QMessageBox* alert, int returnCode)
{
    makeViewCurrent();
    if (alert == m_pAlertNewImage) {
        newImageAnswered(returnCode);
    } else if (alert == m_pAlertCloseWindow) {
        closeWindowAnswered(returnCode);
    } else if (alert == m_pAlertOpenDocument) {
        openDocumentAnswered(returnCode);
    } else if (alert == m_pAlertOpenLastFile) {
        openLastFileAnswered(returnCode);
    } else if (alert == m_pAlertUnwritten) {
        unwrittenAnswered(returnCode);
    } else if (alert == m_pAlertApplyTransform) {
        m_pAlertApplyTransform = nullptr;
        documents().applyTransform(returnCode == 1);
    }
}

void AppController::newImageAnswered(int returnCode)
{
    m_pAlertNewImage = nullptr;
    if (returnCode == 1) {
        saveAfterQuestion();
    } else if (returnCode == 0) {
        documents().newImage();
        if (window)
            window->setWindowTitle(QStringLiteral("Untitled"));
    }
}

void AppController::closeWindowAnswered(int returnCode)
{
    m_pAlertCloseWindow = nullptr;
    if (returnCode == 1) {
        // Set before the save starts, so that endCloseAfterSave closes the window once the save is
        // done. It also keeps questionIsOpen true, holding back waiting files.
        m_bCloseWindow = true;
        saveAfterQuestion();
    } else if (returnCode == 0) {
        closeMainWindow();
    }
}

void AppController::openDocumentAnswered(int returnCode)
{
    m_pAlertOpenDocument = nullptr;
    // Taken out and cleared before acting, so the next question does not start with an old path.
    const QString path = m_pendingOpenPath;
    m_pendingOpenPath.clear();
    if (returnCode == 1) {
        // The document asked for opens once the current one is saved (asked again if it is not).
        if (!path.isEmpty())
            m_waitingOpens.prepend(path);
        // The chosen path was put in front of the queue, ahead of files that came earlier, because
        // the user has just answered for it. It waits there while the save is pending.
        saveAfterQuestion();
    } else if (returnCode == 0) {
        if (path.isEmpty())
            showOpenPanel();
        else
            openDocumentFile(path, false);
    }
}

// Settles the offer of the last run's work. m_pSourcePath itself counts as an open question in
// questionIsOpen, so it is reset before any file is opened; a second call then finds it empty and
// returns.
void AppController::openLastFileAnswered(int returnCode)
{
    m_pAlertOpenLastFile = nullptr;
    if (!m_pSourcePath)
        return;
    // Copied first, because the reset on the next line ends the string it comes from.
    const std::string path = *m_pSourcePath;
    m_pSourcePath.reset();
    if (returnCode == 1) {
        if (documents().openImage(path.c_str()) != 0)
            reportProblem(QStringLiteral("The last file could not be opened: %1").arg(decoded(path.c_str())));
        else
            documents().setNeedSave(true);  // the last run's work is saved only when the user saves it
    } else {
        // Not opening the work does not discard it here: its path goes to keepRecovered, and then
        // the next startup notice gets its turn.
        keepRecovered(path);
        showNextStartupNotice();
    }
}

void AppController::unwrittenAnswered(int returnCode)
{
    m_pAlertUnwritten = nullptr;
    // Moved out before the answer is acted on, because waiting again stores a new callback. The
    // command that was held up is handed on with 1 and dropped with the other answers.
    const std::function<void()> resume = std::move(m_afterWrites);
    m_afterWrites = nullptr;
    if (returnCode == 1)
        waitForWrites(resume, m_writeWaitQuits);
    else if (returnCode == 0)
        closeMainWindow();
    else
        m_bCloseWindow = false;  // a save the close question started is given up with the wait
}
