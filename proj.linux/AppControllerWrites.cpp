// Writes that do not reach the document's file (a full disk, a folder made read-only): said once when they
// start failing, the document kept unsaved, and a close that waits for them before anything is lost.
#include "AppController.h"

#include "DocumentTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// As often as the scene's scheduler ticks.
constexpr int kWriteCheckMs = 16;
int s_writeWaitMs = 5000;

} // namespace

void AppController::setWriteWaitMs(int ms)
{
    s_writeWaitMs = ms;
}

QString AppController::writeFailureReason(const QString& path)
{
    const QFileInfo file(path);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    struct statvfs disk;
    if (::statvfs(folder.constData(), &disk) == 0 && disk.f_bavail == 0)
        return QStringLiteral("the disk is full");
    if (::access(folder.constData(), W_OK) != 0)
        return QStringLiteral("its folder cannot be written to (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (file.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QStringLiteral("the file cannot be written to (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QStringLiteral("the disk refuses the writes");
}

void AppController::checkFailedWrites()
{
    if (!window)
        return;
    const int failing = documents().failedWriteCount();
    if (failing <= 0) {
        // Written again: a later failure is said again.
        m_writeFailureAlerted = false;
        if (m_waitingForWrites)
            endWriteWait();
        return;
    }
    documents().setNeedSave(true);
    if (m_waitingForWrites && m_writeDeadline.hasExpired()) {
        m_waitingForWrites = false;
        if (m_writeWaitNote)
            m_writeWaitNote->done(0);
        if (!m_pAlertUnwritten) {
            const QString path = QFile::decodeName(documents().getTempFilePath());
            // Only quitting may lose what is not written; a document is never closed over it.
            m_pAlertUnwritten =
                m_writeWaitQuits
                    ? makeAlert(QStringLiteral("The document could not be written to %1: %2. Free some space and "
                                               "try again, or quit and lose what is not written.")
                                    .arg(path, writeFailureReason(path)),
                                QStringLiteral("Try Again"), QStringLiteral("Cancel"),
                                QStringLiteral("Quit Without Saving"))
                    : makeAlert(QStringLiteral("The document could not be written to %1: %2. Free some space and "
                                               "try again; the document stays open until it is written.")
                                    .arg(path, writeFailureReason(path)),
                                QStringLiteral("Try Again"), QStringLiteral("Cancel"));
            m_pAlertUnwritten->open();
        }
        return;
    }
    if (m_writeFailureAlerted)
        return;
    m_writeFailureAlerted = true;
    const QString path = QFile::decodeName(documents().getTempFilePath());
    reportProblem(QStringLiteral("The document could not be written to %1: %2. Tavrin keeps the changes and "
                                 "writes them as soon as the disk lets it; until then the document is not saved.")
                      .arg(path, writeFailureReason(path)));
}

void AppController::waitForWritesBeforeClose()
{
    waitForWrites(
        [this] {
            if (window)
                window->close();
        },
        true);
}

void AppController::waitForWrites(const std::function<void()>& resume, bool quitting)
{
    if (m_waitingForWrites || m_pAlertUnwritten)
        return;
    m_afterWrites = resume;
    m_writeWaitQuits = quitting;
    m_waitingForWrites = true;
    m_writeDeadline.setRemainingTime(s_writeWaitMs);
    auto* note = new QMessageBox(QMessageBox::Information, QStringLiteral("Tavrin"),
                                 QStringLiteral("Tavrin is still writing the document to %1…")
                                     .arg(QFile::decodeName(documents().getTempFilePath())),
                                 QMessageBox::NoButton, window);
    note->setWindowModality(Qt::WindowModal);
    note->setAttribute(Qt::WA_DeleteOnClose);
    m_writeWaitNote = note;
    note->open();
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
    m_afterWrites = nullptr;
    if (window && resume)
        QTimer::singleShot(0, window, resume);
}

void AppController::startWriteWatch()
{
    if (!m_writeWatch) {
        m_writeWatch = new QTimer(this);
        connect(m_writeWatch, &QTimer::timeout, this, &AppController::checkFailedWrites);
    }
    m_writeWatch->start(kWriteCheckMs);
}
