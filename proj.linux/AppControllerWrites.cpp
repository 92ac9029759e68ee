// Writes that do not reach the document's file (a full disk, a folder made read-only): said once when they
// start failing, the document kept unsaved, and a close that waits for them before anything is lost.
#include "AppController.h"

#include "DocumentTarget.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// As often as the scene's scheduler ticks.
constexpr int kWriteCheckMs = 16;
// How long a command waits for failing writes before the user is asked. waitForWrites reads it
// when a wait begins, so a change does not move the deadline of one already running.
int s_writeWaitMs = 5000;

} // namespace

void AppController::setWriteWaitMs(int ms)
{
    s_writeWaitMs = ms;
}

// Returns a phrase to stand after a colon, so it has no capital and no full stop. The writing flag
// matters where one error means two things: ENOENT is a missing folder when writing and a missing
// file when reading.
QString AppController::reasonForErrno(int error, bool writing)
{
    switch (error) {
    // A used-up quota is told as a full disk, since the remedy for the user is the same: free some
    // space.
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the disk is full");
    case EROFS: return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
        return writing ? QStringLiteral("you do not have permission to write there")
                       : QStringLiteral("you do not have permission to read it");
    case ENOENT: return writing ? QStringLiteral("the folder does not exist") : QStringLiteral("it does not exist");
    case ENOTDIR: return QStringLiteral("a part of its path is a file, not a folder");
    case EISDIR: return QStringLiteral("it is a folder");
    case ENAMETOOLONG: return QStringLiteral("its name is too long");
    case EIO: return QStringLiteral("the disk reports an error");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

namespace {

// Too little room for a document's next pages counts as full: SQLite fails before the last block is taken.
constexpr unsigned long long kFullBelowBytes = 256 * 1024;

// Counts the blocks open to ordinary users, widened first so that the product cannot overflow a
// 32-bit long. With 4096-byte blocks, 63 free ones make 258048 bytes and count as full, while 64
// make 262144 and do not. If statvfs fails the answer is no, and the probe decides.
bool diskFull(const QByteArray& folder)
{
    struct statvfs disk;
    return ::statvfs(folder.constData(), &disk) == 0 &&
           (unsigned long long)disk.f_bavail * disk.f_frsize < kFullBelowBytes;
}

// Writes a small file into folder and removes it: 0, or the errno of what failed.
int probeFolder(const QByteArray& folder)
{
    // mkstemp writes the name it chose over the X characters, so the buffer must be writable, and
    // the unlink below uses the changed name.
    QByteArray probe = folder + "/.tavrin-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno;
    static const char block[64 * 1024] = {};
    int result = 0;
    // The fsync brings out errors that a write into the cache would hide. A short write need not
    // set errno, and when errno is 0 it is reported as a full disk.
    if (::write(fd, block, sizeof block) != ssize_t(sizeof block) || ::fsync(fd) != 0)
        result = errno ? errno : ENOSPC;
    ::close(fd);
    ::unlink(probe.constData());
    // The error was stored before close and unlink, either of which may overwrite errno.
    return result;
}

} // namespace

// Goes from the most exact explanation to the most general and returns an empty string when
// nothing is found. The probe comes last, because it is the one check that writes to the disk.
QString AppController::writeProblem(const QString& path)
{
    const QFileInfo file(path);
    const QString folderPath = file.absolutePath();
    const QByteArray folder = QFile::encodeName(folderPath);
    if (!QFileInfo(folderPath).exists())
        return QStringLiteral("the folder %1 does not exist").arg(folderPath);
    if (!QFileInfo(folderPath).isDir())
        return QStringLiteral("%1 is not a folder").arg(folderPath);
    if (file.isDir())
        return QStringLiteral("%1 is a folder").arg(path);
    if (::access(folder.constData(), W_OK) != 0) {
        // Saved at once, as later calls may change errno.
        const int error = errno;
        if (error == EROFS)
            return QStringLiteral("the disk is read-only");
        return QStringLiteral("the folder %1 is read-only: you do not have permission to write in it").arg(folderPath);
    }
    // Tested only for a file that exists: a new one needs just a writable folder.
    if (file.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QStringLiteral("the file is read-only");
    // Must come before the probe, which writes only 64 KiB. With 100 KiB free the probe would
    // succeed although a document's next pages may not fit.
    if (diskFull(folder))
        return QStringLiteral("the disk is full");
    const int error = probeFolder(folder);
    return error ? reasonForErrno(error, true) : QString();
}

QString AppController::readProblem(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Opening the file is itself the test, so the reason given is the one a real read would meet.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return reasonForErrno(errno, false);
    ::close(fd);
    return QString();
}

QString AppController::writeFailureReason(const QString& path)
{
    const QString problem = writeProblem(path);
    // Called when a write has already failed, so an answer is needed even if the checks find
    // nothing wrong by now.
    return problem.isEmpty() ? QStringLiteral("the disk refuses the writes") : problem;
}

QString AppController::diskOf(const QString& folder)
{
    struct stat at, home;
    QByteArray path = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
    if (::stat(path.constData(), &at) != 0)
        return QStringLiteral("the disk that holds %1").arg(folder);
    // Equal device numbers mean the same file system, so the home folder can stand for a mount
    // point the user may not know.
    if (::stat(QFile::encodeName(QDir::homePath()).constData(), &home) == 0 && home.st_dev == at.st_dev)
        return QStringLiteral("the disk that holds your home folder");
    // The mount point: the highest folder on the same disk.
    for (;;) {
        // Climbs while the parent is on the same device. From /media/usb/art with a disk mounted
        // at /media/usb, the first step reaches /media/usb, then /media has another device and the
        // loop ends. At the root the parent equals the path, which ends it too.
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : path.left(slash);
        struct stat up;
        if (parent == path || ::stat(parent.constData(), &up) != 0 || up.st_dev != at.st_dev)
            break;
        path = parent;
    }
    return QStringLiteral("the disk mounted at %1").arg(QFile::decodeName(path));
}

QString AppController::pictureName()
{
    // The name the window shows: a document opened from a file carries it before it is saved anywhere.
    QString title = window ? window->windowTitle() : QString();
    // Without a useful window title the name comes from the save path, which may be null or empty.
    // If that gives nothing either, a fixed phrase is used, so the result is never empty.
    if (title.isEmpty() || title == QLatin1String("Untitled")) {
        const char* saved = documents().getSaveFilePath();
        title = saved && *saved ? titleForPath(QFile::decodeName(saved)) : QString();
    }
    if (title.isEmpty() || title == QLatin1String("Untitled"))
        return QStringLiteral("the unsaved picture");
    return QStringLiteral("\u201c%1\u201d").arg(title);
}

// Runs on each tick of the write watch. With no failed writes it clears the alert flag and lets a
// waiting command go on. With failures it keeps the document unsaved, then either turns an expired
// wait into a question or reports the failure once.
void AppController::checkFailedWrites()
{
    if (!window)
        return;
    openNextWaitingFile();
    const int failing = documents().failedWriteCount();
    if (failing <= 0) {
        // Written again: a later failure is said again.
        m_writeFailureAlerted = false;
        if (m_waitingForWrites)
            endWriteWait();
        return;
    }
    // Set again on every failing tick, so a flag cleared elsewhere in the meantime cannot make the
    // document pass for saved.
    documents().setNeedSave(true);
    if (m_waitingForWrites && m_writeDeadline.hasExpired()) {
        // The wait ends before the question opens, so later ticks do not come here again, and the
        // note is closed so that two messages do not stand over the window.
        m_waitingForWrites = false;
        if (m_writeWaitNote)
            m_writeWaitNote->done(0);
        if (!m_pAlertUnwritten) {
            const QString what = unwrittenWhy();
            // Only quitting may lose what is not written; a document is never closed over it.
            m_pAlertUnwritten =
                m_writeWaitQuits
                    ? makeAlert(QStringLiteral("%1 Free some space and try again, or quit and lose what is not "
                                               "written.")
                                    .arg(what),
                                QStringLiteral("Try Again"), QStringLiteral("Cancel"),
                                QStringLiteral("Quit Without Saving"))
                    : makeAlert(QStringLiteral("%1 Free some space and try again; the picture stays open until it "
                                               "is written.")
                                    .arg(what),
                                QStringLiteral("Try Again"), QStringLiteral("Cancel"));
            m_pAlertUnwritten->open();
        }
        return;
    }
    if (m_writeFailureAlerted)
        return;
    // Set before the message is shown: if showing it let the timer tick again, the same failure
    // would be reported twice.
    m_writeFailureAlerted = true;
    // The failing writes go to the temporary file, so its disk is the one that needs space, even
    // if the picture is saved elsewhere.
    const QString path = QFile::decodeName(documents().getTempFilePath());
    reportProblem(QStringLiteral("%1 Your work is kept: Tavrin writes it as soon as there is room. Free some space "
                                 "on %2.")
                      .arg(unwrittenWhy(), diskOf(QFileInfo(path).absolutePath())));
}

QString AppController::unwrittenWhy()
{
    const QString path = QFile::decodeName(documents().getTempFilePath());
    QString name = pictureName();
    // pictureName never returns an empty string, so the first character exists. A quoted title
    // begins with a quotation mark, which has no capital and stays as it is.
    name[0] = name[0].toUpper();
    return QStringLiteral("%1 cannot be written: %2.").arg(name, writeFailureReason(path));
}

void AppController::waitForWritesBeforeClose()
{
    // The window is closed afresh once the writes are through. Passing true makes this a quit,
    // which adds the choice to leave without saving.
    waitForWrites(
        [this] {
            if (window)
                window->close();
        },
        true);
}

void AppController::waitForWrites(const std::function<void()>& resume, bool quitting)
{
    // A second command during a wait or an open question is dropped, so the first one's resume is
    // not replaced.
    if (m_waitingForWrites || m_pAlertUnwritten)
        return;
    m_afterWrites = resume;
    m_writeWaitQuits = quitting;
    m_waitingForWrites = true;
    m_writeDeadline.setRemainingTime(s_writeWaitMs);
    auto* note = new QMessageBox(QMessageBox::Information, QStringLiteral("Tavrin"),
                                 QStringLiteral("Tavrin is still writing %1…").arg(pictureName()),
                                 QMessageBox::NoButton, window);
    note->setWindowModality(Qt::WindowModal);
    note->setAttribute(Qt::WA_DeleteOnClose);
    m_writeWaitNote = note;
    // open() returns at once, so the event loop keeps running and the watch can end the wait.
    note->open();
    // The watch ends the wait, on success or at the deadline, so it must be running. One already
    // active is left alone to keep its rhythm.
    if (!m_writeWatch || !m_writeWatch->isActive())
        startWriteWatch();
}

void AppController::endWriteWait()
{
    m_waitingForWrites = false;
    if (m_writeWaitNote)
        m_writeWaitNote->done(0);
    // Everything is written: the command goes on as it would have (the unsaved question included).
    const std::function<void()> resume = std::move(m_afterWrites);
    // A moved-from function has no defined content, so it is emptied explicitly. That happens
    // before resume runs, which may itself start a new wait.
    m_afterWrites = nullptr;
    // Runs after the current tick has returned, as resume may close the window. With the window as
    // context, the call is dropped if the window is destroyed first.
    if (window && resume)
        QTimer::singleShot(0, window, resume);
}

void AppController::startWriteWatch()
{
    // Created and connected once: a second connection would run the check twice on every tick.
    if (!m_writeWatch) {
        m_writeWatch = new QTimer(this);
        connect(m_writeWatch, &QTimer::timeout, this, &AppController::checkFailedWrites);
    }
    m_writeWatch->start(kWriteCheckMs);
}
