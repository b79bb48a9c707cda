#include "platform/SingleInstance.h"

#include "platform/TempFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// A frame is the magic, then big-endian 32-bit lengths, then the texts. The first form carries a
// path alone; the second the path and the two parts of an activation token.
constexpr char kMagicPath[] = "FMB1";
constexpr char kMagicPathToken[] = "FMB2";
constexpr qsizetype kMagicSize = 4;
// The longest path the system can name, without its NUL, and the longest name in it.
constexpr qsizetype kMaxPathBytes = PATH_MAX - 1;
constexpr qsizetype kMaxNameBytes = NAME_MAX;
constexpr qsizetype kMaxTokenBytes = 512;

// A second start waits this long for each answer, and tries again this long for an instance that
// holds the lock but does not answer yet (it may be starting on a busy machine).
constexpr int kAnswerWaitMs = 10000;
constexpr int kRetryMs = 10000;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// The running instance serves this many peers at once; the others are closed as they come, and
// their starts try again. A peer that sends nothing for a while, or takes too long in all, is dropped.
constexpr int kMaxPeers = 16;
constexpr int kIdleMs = 2000;
constexpr int kServerWaitMs = 10000;
// How often the running instance looks whether its socket still listens.
constexpr int kWatchMs = 1000;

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

// An absolute path that the system can open: no NUL, and no part longer than a name may be.
bool isAcceptablePath(const QByteArray &bytes)
{
    if (!bytes.startsWith('/') || bytes.contains('\0') || bytes.size() > kMaxPathBytes)
        return false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('/', start);
        if (end < 0)
            end = bytes.size();
        if (end - start > kMaxNameBytes)
            return false;
        start = end + 1;
    }
    return true;
}

// Tokens go into the environment and into messages to the X server: printable ASCII only, and
// nothing that those messages would have to quote.
QByteArray acceptableToken(const QByteArray &token)
{
    if (token.size() > kMaxTokenBytes)
        return {};
    for (const char c : token) {
        if (c <= ' ' || c > '~' || c == '"' || c == '\\')
            return {};
    }
    return token;
}

void appendLength(QByteArray &frame, qsizetype length)
{
    char bytes[4];
    qToBigEndian<quint32>(quint32(length), bytes);
    frame.append(bytes, 4);
}

QByteArray makeFrame(const QByteArray &path, const ActivationToken &token)
{
    QByteArray frame(kMagicPathToken, kMagicSize);
    appendLength(frame, path.size());
    appendLength(frame, token.wayland.size());
    appendLength(frame, token.x11.size());
    return frame + path + token.wayland + token.x11;
}

enum class Parsed
{
    More,
    Bad,
    Whole,
};

// Reads one frame from what a peer sent so far.
Parsed parseFrame(const QByteArray &received, QByteArray *path, ActivationToken *token)
{
    if (received.size() < kMagicSize)
        return Parsed::More;
    const bool withToken = received.startsWith(kMagicPathToken);
    if (!withToken && !received.startsWith(kMagicPath))
        return Parsed::Bad;
    const int fields = withToken ? 3 : 1;
    const qsizetype header = kMagicSize + 4 * fields;
    if (received.size() < header)
        return Parsed::More;
    qsizetype lengths[3] = {0, 0, 0};
    qsizetype total = header;
    for (int i = 0; i < fields; ++i) {
        lengths[i] = qsizetype(qFromBigEndian<quint32>(received.constData() + kMagicSize + 4 * i));
        if (lengths[i] > (i == 0 ? kMaxPathBytes : kMaxTokenBytes))
            return Parsed::Bad;
        total += lengths[i];
    }
    if (received.size() < total)
        return Parsed::More;
    if (received.size() > total)
        return Parsed::Bad;
    *path = received.mid(header, lengths[0]);
    token->wayland = acceptableToken(received.mid(header + lengths[0], lengths[1]));
    token->x11 = acceptableToken(received.mid(header + lengths[0] + lengths[1], lengths[2]));
    return Parsed::Whole;
}

quint64 inodeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return 0;
    return quint64(st.st_ino);
}

enum class Answer
{
    Taken,
    NotTaken,
    None,
};

Answer exchange(const QString &name, const QByteArray &frame)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kAnswerWaitMs))
        return Answer::None;
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kAnswerWaitMs))
            return Answer::None;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerWaitMs))
            return Answer::None;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == '1' ? Answer::Taken : Answer::NotTaken;
}

} // namespace

ActivationToken activationTokenOfThisStart()
{
    return ActivationToken{acceptableToken(qgetenv("XDG_ACTIVATION_TOKEN")),
                           acceptableToken(qgetenv("DESKTOP_STARTUP_ID"))};
}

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

FileHandOver::FileHandOver(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<platform::ActivationToken>();
}

FileHandOver::~FileHandOver() = default;

QString FileHandOver::socketPath()
{
    static constexpr char kName[] = "/fumibako.socket";
    // A socket's path must fit its address (107 bytes); a runtime folder too deep for that leaves the
    // socket in the user's own folder in the system temporary folder, where every start looks alike.
    const auto fits = [](const QByteArray &folder) {
        return !folder.isEmpty() && folder.size() + qsizetype(sizeof kName) <= qsizetype(sizeof(sockaddr_un::sun_path));
    };
    QByteArray folder = privateTempFolder();
    if (!folder.isEmpty() && !fits(folder))
        folder = ownFolderIn(systemTempFolder());
    if (!folder.isEmpty() && !fits(folder))
        folder = ownFolderIn("/tmp");
    return fits(folder) ? QFile::decodeName(folder) + QString::fromLatin1(kName) : QString();
}

bool FileHandOver::listen()
{
    if (socketPath().isEmpty())
        return false;
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setInterval(kWatchMs);
        connect(m_watch, &QTimer::timeout, this, [this] { lookAfterServer(); });
        m_watch->start();
    }
    return open();
}

bool FileHandOver::open()
{
    const QString path = socketPath();
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_socketInode = 0;
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return false;
    m_socketInode = inodeOf(path);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

// Qt closes the server, and removes its socket, when taking a peer fails (no descriptor left); a
// socket file removed or replaced by someone else is as lost.
void FileHandOver::lookAfterServer()
{
    if (m_server && m_server->isListening() && m_socketInode != 0 && inodeOf(socketPath()) == m_socketInode)
        return;
    open();
}

void FileHandOver::serve(QLocalSocket *socket)
{
    if (m_peers >= kMaxPeers || !isSameUser(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_peers;
    connect(socket, &QObject::destroyed, this, [this] { --m_peers; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kServerWaitMs, socket, [socket] { socket->abort(); });
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->start(kIdleMs);

    struct Peer
    {
        QByteArray received;
        bool answered = false;
    };
    auto peer = std::make_shared<Peer>();
    const auto take = [this, socket, peer, idle] {
        if (peer->answered)
            return;
        const QByteArray more = socket->readAll();
        if (more.isEmpty())
            return;
        idle->start(kIdleMs);
        peer->received.append(more);
        QByteArray bytes;
        ActivationToken token;
        switch (parseFrame(peer->received, &bytes, &token)) {
        case Parsed::More:
            return;
        case Parsed::Bad:
            // A frame that no start of ours sends is dropped without a word.
            peer->answered = true;
            socket->abort();
            return;
        case Parsed::Whole:
            break;
        }
        peer->answered = true;
        idle->stop();
        const bool taken = isAcceptablePath(bytes);
        socket->write(taken ? "1" : "0");
        socket->flush();
        socket->disconnectFromServer();
        if (!taken)
            return;
        // The receiver may open message boxes; let it run outside this socket's signal.
        const QString path = QFile::decodeName(bytes);
        QMetaObject::invokeMethod(
            this, [this, path, token] { emit fileHandedOver(path, token); }, Qt::QueuedConnection);
    };
    connect(socket, &QLocalSocket::readyRead, this, take);
    connect(idle, &QTimer::timeout, this, [socket, peer, take] {
        // The window may have been busy while the frame came: what waits is read first.
        socket->waitForReadyRead(0);
        take();
        if (!peer->answered)
            socket->abort();
    });
}

StartRole claimOrHandOver(const QString &path, const ActivationToken &token)
{
    if (claimSingleInstance())
        return StartRole::First;
    const QString name = FileHandOver::socketPath();
    const QByteArray bytes = QFile::encodeName(path);
    if (path.isEmpty() || name.isEmpty() || !isAcceptablePath(bytes))
        return StartRole::Refused;
    const QByteArray frame = makeFrame(bytes, token);
    const QDeadlineTimer deadline(kRetryMs);
    for (;;) {
        switch (exchange(name, frame)) {
        case Answer::Taken:
            return StartRole::HandedOver;
        case Answer::NotTaken:
            return StartRole::Refused;
        case Answer::None:
            break;
        }
        // The instance that held the lock may have ended meanwhile.
        if (claimSingleInstance())
            return StartRole::First;
        if (deadline.hasExpired())
            return StartRole::Refused;
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace platform
