#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QThread;

// The running instance's door for later starts: a local socket in the caches folder, open to this user only.
// A later start hands it the files it was asked to open (absolute paths; none means "show yourself") and the
// running one answers once it has taken them. The door has a thread of its own, so a later start is answered
// even while this instance is busy (starting, or inside a long command); the files reach the owner's thread.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    static QString socketPath(const QString& cachesFolder);
    // The running instance: listens at the folder's socket, first removing one a crashed run left. False with
    // *error set when it cannot listen.
    bool listen(const QString& cachesFolder, QString* error);
    void close();

    // A later start: hands files to the instance listening in the folder; true once it has answered, false
    // when nothing answered within timeoutMs.
    static bool handOver(const QString& cachesFolder, const QStringList& files, int timeoutMs);

signals:
    // The files a later start handed over, in its order; empty when it was started without any.
    void filesReceived(const QStringList& files);

private:
    QThread* m_thread = nullptr;  // owned; runs the server
};
