#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace platform {

// What a desktop gives a program it starts so that its window may take the focus: the Wayland
// activation token and the X11 startup notification's id. Either may be empty.
struct ActivationToken
{
    QByteArray wayland;
    QByteArray x11;
    bool isEmpty() const { return wayland.isEmpty() && x11.isEmpty(); }
};

// The token this start was given, read from the environment (XDG_ACTIVATION_TOKEN,
// DESKTOP_STARTUP_ID). Read it before the application object exists: Qt takes the X11 id out of
// the environment then. A token that is too long or holds other than printable ASCII is left out.
ActivationToken activationTokenOfThisStart();

// Takes the per-user lock that marks a running Fumibako. False when another instance holds it.
// The lock is held until the process ends.
bool claimSingleInstance();

// Ends the process at once, without unwinding or any window's close handling.
[[noreturn]] void endProgramNow();

// The running instance's side of a second start that names a file: a local socket in the private
// runtime folder, answered only for a peer of the same user. It serves a few peers at a time and
// drops those that stay silent, and it listens again by itself when its socket is lost.
class FileHandOver : public QObject
{
    Q_OBJECT

public:
    explicit FileHandOver(QObject *parent = nullptr);
    ~FileHandOver() override;

    // Starts taking files. Only the instance that holds the lock may call it: a socket left behind
    // by an instance that died is replaced. False when there is no private folder or no socket
    // now; it is tried again while the object lives.
    bool listen();
    // Where the socket lives; empty when there is no private folder.
    static QString socketPath();

signals:
    // An absolute path that a later start was given, and the token that start had.
    void fileHandedOver(const QString &path, const platform::ActivationToken &token);

private:
    bool open();
    void lookAfterServer();
    void serve(QLocalSocket *socket);
    QLocalServer *m_server = nullptr;
    QTimer *m_watch = nullptr;
    int m_peers = 0;
    // The socket file that this object made, to tell when it has gone or been replaced.
    quint64 m_socketInode = 0;
};

// How a start goes on, by the lock and the instance that may hold it.
enum class StartRole
{
    First,      // this start holds the lock and is the running instance
    HandedOver, // another instance took the file: this start ends
    Refused,    // another instance runs and took nothing: no file, or no answer in time
};

// Claims the lock or, when another instance holds it, gives it `path` (absolute) with the token,
// trying again for a short while when it does not answer yet (it is starting, or busy with other
// peers) and taking the lock if it goes meanwhile. A start without a file is refused at once.
StartRole claimOrHandOver(const QString &path, const ActivationToken &token);

} // namespace platform

Q_DECLARE_METATYPE(platform::ActivationToken)
