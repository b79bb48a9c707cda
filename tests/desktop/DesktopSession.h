#pragma once

// A desktop of its own for the window tests: a virtual X server (Xvfb) on a display number it
// picks itself, so that tests run beside other X servers on the machine, and a small window
// manager (openbox) on it. Both are started before the application object exists (it needs the
// display) and stopped when the session ends; they die with the test process if it crashes.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Starts the X server and the window manager; false with a reason when it cannot.
    bool start(QString *why);
    // Starts the desktop for a test program and has Qt use it (xcb); false, with the reason on stderr,
    // when it cannot.
    bool startForTests();
    // The display to connect to, such as ":7".
    const QByteArray &display() const { return m_display; }
    // Where the server's and the window manager's output goes.
    QString logFolder() const { return m_folder.path(); }
    bool windowManagerRunning() const;

private:
    pid_t spawn(const QList<QByteArray> &command, const QString &log, int passFd = -1);
    void stop(pid_t &pid);

    QTemporaryDir m_folder;
    QByteArray m_display;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
};
