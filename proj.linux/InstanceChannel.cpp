#include "InstanceChannel.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

namespace {

constexpr char kSocketName[] = "instance.socket";
constexpr char kAnswer = 'K';
constexpr int kConnectRetryMs = 50;
// Paths of more than this many bytes are no request of ours.
constexpr qint64 kMaxRequestBytes = 16 * 1024 * 1024;

} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel()
{
    close();
}

QString InstanceChannel::socketPath(const QString& cachesFolder)
{
    return cachesFolder + QLatin1Char('/') + QLatin1String(kSocketName);
}

bool InstanceChannel::listen(const QString& cachesFolder, QString* error)
{
    close();
    const QString path = socketPath(cachesFolder);
    // Only the holder of the instance lock gets here, so a socket file there is a crashed run's.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        if (error)
            *error = QStringLiteral("Tavrin cannot listen at %1: %2").arg(path, server->errorString());
        delete server;
        return false;
    }
    // Everything below runs on the door's thread, with the server as context.
    connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > kMaxRequestBytes) {
                    socket->abort();
                    return;
                }
                QDataStream in(socket);
                in.startTransaction();
                QStringList files;
                in >> files;
                if (!in.commitTransaction())
                    return;  // the rest is still on its way
                socket->write(&kAnswer, 1);
                socket->flush();
                socket->disconnectFromServer();
                emit filesReceived(files);
            });
        }
    });
    m_thread = new QThread(this);
    server->moveToThread(m_thread);
    // Gone with the thread, which also removes the socket file.
    connect(m_thread, &QThread::finished, server, &QObject::deleteLater);
    m_thread->start();
    return true;
}

void InstanceChannel::close()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool InstanceChannel::handOver(const QString& cachesFolder, const QStringList& files, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running instance may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(socketPath(cachesFolder));
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kConnectRetryMs);
        if (deadline.hasExpired())
            return false;
    }
    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        out << files;
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0)
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    while (socket.bytesAvailable() < 1)
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kAnswer;
}
