#include "DesktopSession.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kServerFd = 3;
constexpr int kStartMs = 30000;

} // namespace

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession()
{
    stop(m_windowManager);
    stop(m_server);
}

pid_t DesktopSession::spawn(const QList<QByteArray> &command, const QString &log, int passFd)
{
    std::vector<char *> argv;
    for (const QByteArray &part : command)
        argv.push_back(const_cast<char *>(part.constData()));
    argv.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(log);
    const QByteArray home = QFile::encodeName(m_folder.path());
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The child: it goes when the test process goes, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int out = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    if (passFd >= 0)
        ::dup2(passFd, kServerFd);
    ::setenv("HOME", home.constData(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

bool DesktopSession::startForTests()
{
    QString why;
    if (!start(&why)) {
        std::fprintf(stderr, "no desktop: %s\n", qPrintable(why));
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool DesktopSession::start(QString *why)
{
    if (!m_folder.isValid()) {
        *why = QStringLiteral("no folder for the desktop's logs");
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *why = QStringLiteral("no pipe for the display number");
        return false;
    }
    // -displayfd: the server takes the first free display number and writes it when it is ready.
    m_server = spawn({"Xvfb", "-displayfd", QByteArray::number(kServerFd), "-screen", "0", "1280x1024x24", "-dpi", "96",
                      "-nolisten", "tcp", "-noreset"},
                     m_folder.filePath(QStringLiteral("xvfb.log")), fds[1]);
    ::close(fds[1]);
    QByteArray number;
    pollfd wait{fds[0], POLLIN, 0};
    while (!number.endsWith('\n') && ::poll(&wait, 1, kStartMs) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    ::close(fds[0]);
    number = number.trimmed();
    if (m_server < 0 || number.isEmpty()) {
        *why = QStringLiteral("Xvfb did not start; see %1").arg(m_folder.filePath(QStringLiteral("xvfb.log")));
        return false;
    }
    m_display = ':' + number;
    ::setenv("DISPLAY", m_display.constData(), 1);
    m_windowManager = spawn({"openbox", "--sm-disable"}, m_folder.filePath(QStringLiteral("openbox.log")));
    if (m_windowManager < 0) {
        *why = QStringLiteral("openbox did not start");
        return false;
    }
    return true;
}

bool DesktopSession::windowManagerRunning() const
{
    return m_windowManager > 0 && ::waitpid(m_windowManager, nullptr, WNOHANG) == 0;
}

void DesktopSession::stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}
