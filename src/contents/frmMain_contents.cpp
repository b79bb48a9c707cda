#include "app/frmMain.h"

#include "app/Unbuilt.h"
#include "ish/basFumiba.h"

#include <QApplication>

namespace {

constexpr int kListLength = 1024;

// The hourglass shows while the library works, and goes away also when the call throws.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

std::int16_t frmMain::GetIshFileList(QString &file, QString &list)
{
    list = QString(kListLength, QLatin1Char(' '));
    const WaitCursor hourglass;
    return IshFileList(file, list, kListLength - 1);
}

void frmMain::txtInputFile_LostFocus()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::txtInputFile_Change()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::cmdIshView_Click()
{
    FUMIBAKO_UNBUILT();
}
