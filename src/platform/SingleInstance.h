#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace platform {

// Takes the per-user lock that marks a running Fumibako. False when another instance holds it.
// The lock is held until the process ends.
bool claimSingleInstance();

// Ends the process at once, without unwinding or any window's close handling.
[[noreturn]] void endProgramNow();

// The running instance's side of a second start that names a file: a local socket in the private
// runtime folder, answered only for a peer of the same user.
class FileHandOver : public QObject
{
    Q_OBJECT

public:
    explicit FileHandOver(QObject *parent = nullptr);
    ~FileHandOver() override;

    // Starts taking files. Only the instance that holds the lock may call it: a socket left behind
    // by an instance that died is replaced. False when there is no private folder or no socket.
    bool listen();
    // Where the socket lives; empty when there is no private folder.
    static QString socketPath();

signals:
    // An absolute path that a later start was given.
    void fileHandedOver(const QString &path);

private:
    void serve(QLocalSocket *socket);
    QLocalServer *m_server = nullptr;
};

// The second start's side: gives the running instance an absolute path and waits until it has
// taken it. False when no instance answers, so the caller can refuse to start as before.
bool handOverFile(const QString &path);

} // namespace platform
