#include "app/frmMain.h"

#include "app/Globals.h"
#include "ish/CommandLine.h"
#include "platform/Centring.h"
#include "platform/FileSearch.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"
#include "platform/SingleInstance.h"
#include "platform/TempFolder.h"
#include "platform/Twips.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

std::int16_t toInt16(double value)
{
    return static_cast<std::int16_t>(std::lrint(value));
}

} // namespace

void frmMain::Form_Load()
{
    // A start that names a file gives it to the running window instead of being refused.
    switch (platform::claimOrHandOver(m_startFile, m_startToken)) {
    case platform::StartRole::First:
        break;
    case platform::StartRole::HandedOver:
        platform::endProgramNow();
    case platform::StartRole::Refused:
        // This window never shows, so the box stands by itself in the middle of the screen.
        platform::showCentredMessage(u"Fumibako は起動しています。"_s, u"起動中"_s, QMessageBox::Information);
        platform::endProgramNow();
    }
    // Later starts may come at the same moment as this one: they wait for the socket only briefly,
    // and their files queue behind this start's own.
    m_pendingFiles.append(m_startFile);
    listenForHandOver();
    setWindowTitle(AppName);

    const SwitchTables switches = SwitchTables::standard();
    OsSwitch = switches.os;
    ModeSwitch = switches.mode;
    SameSwitch = switches.same;

    const QSizeF outer = frameGeometry().size();
    m_loadedOuter = outer;
    m_loadedFrame = outer - QSizeF(size());
    m_chrome = outer - QSizeF(centralWidget()->size());
    FormWidth = toInt16(platform::pixelsToTwipsX(outer.width()));
    FormHeight = toInt16(platform::pixelsToTwipsY(outer.height()));
    layoutAtStartup();

    TempFile = temporaryFolder() + u"~Fumiba.tmp"_s;
    ClipboardLabel = u"[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]"_s;

    // The files named so far open once the window stands on the screen.
    QMetaObject::invokeMethod(
        this, [this] { openPendingFile(); }, Qt::QueuedConnection);
}

// A window manager frames the window only once it is mapped, after the startup has taken the
// outer size: the frame it adds joins the design size, and the window is centred again by it.
// While it frames the window a window manager may report passing sizes: a frame that is not
// around the window yet counts for nothing.
void frmMain::takeInFrame()
{
    // Once taken in, the frame is not asked of the window server again on every move.
    if (!m_frameAdded.isNull())
        return;
    const QRectF outer = platform::outerGeometry(this);
    if (!outer.contains(QRectF(geometry())))
        return;
    const QSizeF added = (outer.size() - QSizeF(size())) - m_loadedFrame;
    if (added.isNull())
        return;
    const QSizeF chromeAtLoad = m_chrome - m_frameAdded;
    m_frameAdded = added;
    const QSizeF framed = m_loadedOuter + added;
    const std::int16_t width = toInt16(platform::pixelsToTwipsX(framed.width()));
    const std::int16_t height = toInt16(platform::pixelsToTwipsY(framed.height()));
    NewWidth = std::int16_t(NewWidth + (width - FormWidth));
    NewHeight = std::int16_t(NewHeight + (height - FormHeight));
    FormWidth = width;
    FormHeight = height;
    m_chrome = chromeAtLoad + added;
    centreByDesignSize();
}

QString frmMain::temporaryFolder() const
{
    char buffer[128];
    const int length = platform::getTempPath(buffer, 127);
    if (length == 0)
        return QString();
    QString folder = QString::fromLocal8Bit(buffer, length);
    if (!folder.endsWith(QLatin1Char(platform::kPathSeparator)))
        folder += QLatin1Char(platform::kPathSeparator);
    return folder;
}

void frmMain::Form_Resize()
{
    // Setting the size below raises this handler again; the inner call has nothing left to do.
    if (m_holdingSize)
        return;
    m_holdingSize = true;
    const QSizeF target(NewWidth / platform::twipsPerPixelX(), NewHeight / platform::twipsPerPixelY());
    const QSize area = centralWidget()->size();
    const QSize client = size();
    // The window holds its outer size; the frame and menu bar around the inner area stay as loaded.
    const int width = int(std::lround(target.width() - m_chrome.width())) + (client.width() - area.width());
    const int height = int(std::lround(target.height() - m_chrome.height())) + (client.height() - area.height());
    if (width > 0) {
        // Between holds the size is fixed, which the window manager shows by offering no border
        // to drag and no maximise.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, client.height());
        if (height > 0)
            resize(width, height);
        setFixedSize(size());
    }
    m_holdingSize = false;
}

void frmMain::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    try {
        if (!TempFile.isEmpty() && platform::fileExists(TempFile))
            QFile::remove(TempFile);
    } catch (const platform::RuntimeError &) {
        // Ending is never refused; a temporary file that cannot be reached stays behind.
    }
    QCoreApplication::quit();
}

void frmMain::cmdExit_Click()
{
    close();
}
