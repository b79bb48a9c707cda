#pragma once

// Real pointer and key events for the desktop tests, sent through the X server by xdotool, and the
// geometry the window manager gave a window, read back from the server.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace xdo {

// Runs a command to its end; its output goes to `out`. The calling program takes no events
// meanwhile: what the command sends waits in the X server's queue, as a fast user's input does.
inline bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s %s: no end", qPrintable(program), qPrintable(arguments.join(u' ')));
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

inline bool xdotool(const QStringList &arguments, QByteArray *out = nullptr, int timeoutMs = 20000)
{
    return run(QStringLiteral("xdotool"), arguments, out, timeoutMs);
}

// A press and a release of the left button in the middle of the widget, as one quick click.
inline bool click(const QWidget *widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                    QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
}

inline bool type(const QString &text)
{
    return xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), QStringLiteral("--"), text});
}

// Keys as xdotool names them: "Return", "ctrl+w", "alt+f"; several one after another: "alt+h a".
inline bool key(const QString &keys)
{
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
    arguments += keys.split(u' ', Qt::SkipEmptyParts);
    return xdotool(arguments);
}

// The visible window of process `pid` whose title matches `title`, once it is mapped; 0 if none
// comes within the time. xdotool gives up on a window that goes while it looks at it (another
// program's), so the search is made again until it finds one.
inline qulonglong waitForWindow(qint64 pid, const QString &title, int timeoutMs = 20000)
{
    qulonglong window = 0;
    const bool found = QTest::qWaitFor(
        [&] {
            QByteArray out;
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(pid), QStringLiteral("--name"), title});
            if (search.waitForFinished(5000))
                window = search.readAllStandardOutput().split('\n').value(0).trimmed().toULongLong();
            return window != 0;
        },
        timeoutMs);
    return found ? window : 0;
}

// Whether a window manager runs and manages windows. It announces itself on the root window
// before it is ready: openbox on a busy machine can lose the map request of a window shown in
// that time, which then never shows. A small window shown until it is managed proves it ready.
inline bool waitForWindowManager(int timeoutMs = 60000)
{
    const bool announced = QTest::qWaitFor(
        [] {
            QByteArray out;
            return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                       &out) &&
                   out.contains("window id");
        },
        timeoutMs);
    if (!announced)
        return false;
    QWidget probe;
    probe.setWindowTitle(QStringLiteral("probe"));
    probe.resize(40, 40);
    return QTest::qWaitFor(
        [&probe] {
            probe.show();
            if (QTest::qWaitForWindowExposed(&probe, 2000))
                return true;
            probe.hide();
            return false;
        },
        timeoutMs);
}

// The visible windows of process `pid` by their titles. xdotool matches titles by a pattern that
// knows only ASCII; the titles are compared here instead.
inline QMap<qulonglong, QString> visibleWindowsOf(qint64 pid)
{
    QMap<qulonglong, QString> windows;
    QByteArray out;
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--name"), QStringLiteral(".*")});
    if (!search.waitForFinished(5000))
        return windows;
    for (const QByteArray &id : search.readAllStandardOutput().split('\n')) {
        QByteArray name;
        if (!id.trimmed().isEmpty() &&
            xdotool({QStringLiteral("getwindowname"), QString::fromLatin1(id.trimmed())}, &name))
            windows.insert(id.trimmed().toULongLong(), QString::fromUtf8(name.trimmed()));
    }
    return windows;
}

// The visible window of process `pid` titled exactly `title`, once it is mapped; 0 if none comes.
inline qulonglong waitForWindowNamed(qint64 pid, const QString &title, int timeoutMs = 20000)
{
    qulonglong window = 0;
    return QTest::qWaitFor(
               [&] {
                   window = visibleWindowsOf(pid).key(title);
                   return window != 0;
               },
               timeoutMs)
               ? window
               : 0;
}

// The window's outer rectangle on the screen, frame and caption included: its inside where the
// server has it, widened by the frame the window manager announces. (xwininfo, not xdotool: the
// latter counts a reparenting window manager's frame offset twice.)
inline QRect outerGeometry(qulonglong window)
{
    QByteArray info;
    QByteArray extents;
    if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &info) ||
        !run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), QString::number(window), QStringLiteral("-notype"),
              QStringLiteral("_NET_FRAME_EXTENTS")},
             &extents))
        return QRect();
    const auto field = [&info](const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1: *(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(QString::fromLatin1(info)).captured(1).toInt();
    };
    const QRect inside(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    // "_NET_FRAME_EXTENTS = left, right, top, bottom"
    const QRegularExpressionMatch frame =
        QRegularExpression(QStringLiteral("= *(\\d+), *(\\d+), *(\\d+), *(\\d+)")).match(QString::fromLatin1(extents));
    if (!frame.hasMatch())
        return inside;
    return inside.adjusted(-frame.captured(1).toInt(), -frame.captured(3).toInt(), frame.captured(2).toInt(),
                           frame.captured(4).toInt());
}

} // namespace xdo
