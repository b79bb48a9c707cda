#include "platform/SingleInstance.h"

#include "platform/TempFolder.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cstdlib>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kMagic[] = "FMB1";
constexpr qsizetype kHeaderSize = 8; // the magic, then the path's length as a 32-bit big-endian number
constexpr quint32 kMaxPathBytes = 4096;
constexpr int kClientWaitMs = 5000;
// A peer that connects and never finishes is dropped after this.
constexpr int kServerWaitMs = 10000;

bool isSameUser(const QLocalSocket *socket)
{
    struct ucred peer
    {
    };
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

bool isAcceptablePath(const QByteArray &bytes)
{
    return bytes.startsWith('/') && !bytes.contains('\0');
}

} // namespace

bool claimSingleInstance()
{
    static std::unique_ptr<QLockFile> held;
    if (held)
        return true;
    const QByteArray folder = privateTempFolder();
    // Without a private folder there is nowhere safe to keep the lock; run rather than refuse.
    if (folder.isEmpty())
        return true;
    auto lock = std::make_unique<QLockFile>(QString::fromLocal8Bit(folder) + QStringLiteral("/fumibako.lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    held = std::move(lock);
    return true;
}

void endProgramNow()
{
    std::_Exit(0);
}

FileHandOver::FileHandOver(QObject *parent) : QObject(parent) {}

FileHandOver::~FileHandOver() = default;

QString FileHandOver::socketPath()
{
    const QByteArray folder = privateTempFolder();
    return folder.isEmpty() ? QString() : QFile::decodeName(folder) + QStringLiteral("/fumibako.socket");
}

bool FileHandOver::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void FileHandOver::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!isSameUser(socket)) {
        socket->abort();
        return;
    }
    QTimer::singleShot(kServerWaitMs, socket, [socket] { socket->abort(); });
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
        received->append(socket->readAll());
        if (received->size() < kHeaderSize)
            return;
        const quint32 length = qFromBigEndian<quint32>(received->constData() + 4);
        if (!received->startsWith(kMagic) || length > kMaxPathBytes) {
            socket->abort();
            return;
        }
        if (received->size() < kHeaderSize + qsizetype(length))
            return;
        const QByteArray bytes = received->mid(kHeaderSize, length);
        received->clear();
        const bool taken = isAcceptablePath(bytes);
        socket->write(taken ? "1" : "0");
        socket->flush();
        socket->disconnectFromServer();
        if (!taken)
            return;
        // The receiver may open message boxes; let it run outside this socket's signal.
        const QString path = QFile::decodeName(bytes);
        QMetaObject::invokeMethod(
            this, [this, path] { emit fileHandedOver(path); }, Qt::QueuedConnection);
    });
}

bool handOverFile(const QString &path)
{
    const QString name = FileHandOver::socketPath();
    const QByteArray bytes = QFile::encodeName(path);
    if (name.isEmpty() || !isAcceptablePath(bytes) || quint32(bytes.size()) > kMaxPathBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kClientWaitMs))
        return false;
    QByteArray frame(kMagic, 4);
    char length[4];
    qToBigEndian<quint32>(quint32(bytes.size()), length);
    frame.append(length, 4);
    frame.append(bytes);
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kClientWaitMs))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kClientWaitMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == '1';
}

} // namespace platform
