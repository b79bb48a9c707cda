#include "app/frmMain.h"

#include "platform/FileSearch.h"
#include "platform/RuntimeError.h"
#include "platform/SingleInstance.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <utility>

namespace {

// How often a waiting file looks again whether the window is free.
constexpr int kPendingRetryMs = 100;

} // namespace

void frmMain::listenForHandOver()
{
    m_handOver = new platform::FileHandOver(this);
    // Without the socket a later start is refused as it always was.
    if (!m_handOver->listen())
        return;
    connect(m_handOver, &platform::FileHandOver::fileHandedOver, this,
            [this](const QString &file) { takeHandedOverFile(file); });
}

void frmMain::takeHandedOverFile(const QString &file)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    m_pendingFile = file;
    openPendingFile();
}

void frmMain::openPendingFile()
{
    if (m_pendingFile.isEmpty())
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
    const QString file = std::exchange(m_pendingFile, QString());
    openFile(file);
}

void frmMain::openFile(const QString &file)
{
    bool holdsIsh = false;
    try {
        QString probe = file;
        QString list;
        holdsIsh = platform::fileExists(file) && GetIshFileList(probe, list) == 0;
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
