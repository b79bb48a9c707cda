#include "app/frmMain.h"

#include "platform/Activation.h"
#include "platform/FileSearch.h"
#include "platform/RuntimeError.h"
#include "platform/SingleInstance.h"
#include "platform/Volumes.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace {

// How often a waiting file looks again whether the window is free.
constexpr int kPendingRetryMs = 100;

} // namespace

void frmMain::listenForHandOver()
{
    m_handOver = new platform::FileHandOver(this);
    connect(m_handOver, &platform::FileHandOver::fileHandedOver, this,
            [this](const QString &file, const platform::ActivationToken &token) { takeHandedOverFile(file, token); });
    // Without the socket a later start, even one naming a file, is refused until it listens again.
    m_handOver->listen();
}

void frmMain::takeHandedOverFile(const QString &file, const platform::ActivationToken &token)
{
    if (isMinimized())
        showNormal();
    raise();
    platform::activateByToken(this, token);
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    m_pendingFiles.append(file);
    QMetaObject::invokeMethod(
        this, [this] { openPendingFile(); }, Qt::QueuedConnection);
}

void frmMain::openPendingFile()
{
    m_pendingFiles.removeAll(QString());
    if (m_pendingFiles.isEmpty())
        return;
    // A box, a dialog or a library call owns the window now; changing the mode under it would
    // pull its settings away. The file waits until they are done.
    if (QApplication::activeModalWidget() || platform::WaitCursor::active()) {
        if (!m_pendingRetry) {
            m_pendingRetry = new QTimer(this);
            m_pendingRetry->setSingleShot(true);
            m_pendingRetry->setInterval(kPendingRetryMs);
            connect(m_pendingRetry, &QTimer::timeout, this, [this] { openPendingFile(); });
        }
        m_pendingRetry->start();
        return;
    }
    openFile(m_pendingFiles.takeFirst());
    // Each file opens from the event loop, after the window has taken in what the last one changed.
    if (!m_pendingFiles.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { openPendingFile(); }, Qt::QueuedConnection);
}

void frmMain::openFile(const QString &file)
{
    // A file opened from a file manager is worked on where it lies, as archive managers do: a
    // restore without an output folder writes beside the ish file.
    try {
        platform::changeDirectory(QFileInfo(file).absolutePath());
    } catch (const platform::RuntimeError &) {
        // A folder that cannot be entered leaves the work where it was.
    }
    bool holdsIsh = false;
    try {
        QString list;
        holdsIsh = platform::fileExists(file) && GetIshFileList(file, list) == ish::Result::Ok;
    } catch (const platform::RuntimeError &) {
        // Without the library nothing reads as ish data; the file is then one to encode.
    }
    if (holdsIsh) {
        // The file stands in the box, not the clipboard's text.
        if (chkClipboard->isChecked())
            chkClipboard->setChecked(false);
        optSyori[1]->setChecked(true);
    } else {
        optSyori[0]->setChecked(true);
    }
    txtInputFile->setText(file);
    // As though the user had typed the name and left the box: checked, remembered, listed.
    txtInputFile_LostFocus();
}
