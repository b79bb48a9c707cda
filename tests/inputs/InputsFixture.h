#pragma once

// What the clipboard and drop tests share: small archives of random bytes (TestFiles.h), real ish
// files made from them by the ish command, and drops of files on the window.

#include "TestFiles.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace inputs {

using testfiles::qt::randomBytes;
using testfiles::qt::readFile;
using testfiles::qt::writeFile;

// The bytes of the one file in folder; empty when it holds none or several.
inline QByteArray onlyFileIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return names.size() == 1 ? readFile(folder + u'/' + names.front()) : QByteArray();
}

// Runs the ish command with one whole command line; true when it ends with status 0.
inline bool runIsh(const QString &commandLine)
{
    QProcess process;
    process.start(QStringLiteral(ISH_COMMAND), {commandLine});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("ish %s: %s", qPrintable(commandLine), process.readAll().constData());
        return false;
    }
    return true;
}

// Writes `bytes` to folder/name and encodes it into folder/<stem>.ish; returns the ish file's path.
inline QString makeIshFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString archive = folder + u'/' + name;
    if (!writeFile(archive, bytes) ||
        !runIsh(archive + QStringLiteral(" /f=") + folder + QStringLiteral("/ /n /m /s7")))
        return QString();
    const QString ish = archive.left(archive.lastIndexOf(u'.')) + QStringLiteral(".ish");
    return QFile::exists(ish) ? ish : QString();
}

// What the window made of a drag: whether it took the drag and the drop, and the actions it chose.
struct DropOutcome
{
    bool dragTaken = false;
    Qt::DropAction dragAction = Qt::IgnoreAction;
    bool dropTaken = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
    // What the source proposed, so a test can tell that it offered what it meant to.
    Qt::DropAction proposed = Qt::IgnoreAction;
};

// Drags these URLs over the window and drops them, as a file manager does; returns as soon as the
// drop event has been delivered. Holding Shift over a source that allows it proposes a move.
inline DropOutcome dragAndDrop(QWidget *window, const QList<QUrl> &urls, Qt::DropActions actions = Qt::CopyAction,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMimeData data;
    data.setUrls(urls);
    const QPointF place(window->width() / 2.0, window->height() / 2.0);
    DropOutcome outcome;
    QDragEnterEvent enter(place.toPoint(), actions, &data, Qt::LeftButton, modifiers);
    outcome.proposed = enter.proposedAction();
    QApplication::sendEvent(window, &enter);
    outcome.dragTaken = enter.isAccepted();
    outcome.dragAction = enter.dropAction();
    QDropEvent drop(place, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window, &drop);
    outcome.dropTaken = drop.isAccepted();
    outcome.dropAction = drop.dropAction();
    return outcome;
}

// Drops the URLs and lets the window run the batch that the drop left for its event loop; true
// when the window took the drag.
inline bool dropUrls(QWidget *window, const QList<QUrl> &urls)
{
    const bool taken = dragAndDrop(window, urls).dragTaken;
    QCoreApplication::sendPostedEvents();
    return taken;
}

inline QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

inline bool dropFiles(QWidget *window, const QStringList &paths)
{
    return dropUrls(window, fileUrls(paths));
}

} // namespace inputs
