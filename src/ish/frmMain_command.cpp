#include "app/frmMain.h"

#include "app/Globals.h"
#include "ish/CommandLine.h"
#include "platform/Messages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

template <std::size_t N>
int firstSelected(const std::array<QRadioButton *, N> &group)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (group[i]->isChecked())
            return int(i);
    }
    return -1;
}

} // namespace

QString frmMain::MakeCommandLine() const
{
    CommandSettings settings;
    settings.inputFile = txtInputFile->text();
    settings.clipboardLabel = ClipboardLabel;
    settings.tempFile = TempFile;
    settings.outputFolder = txtOutputFolder->text();
    settings.create = optSyori[0]->isChecked();
    settings.escape = chkEscape->isChecked();
    settings.titleLine = txtTitleLine->text();
    settings.os = firstSelected(optOS);
    settings.mode = firstSelected(optMode);
    settings.sameFile = firstSelected(optSameFile);
    settings.appendChecked = chkAppendFile->isChecked();
    settings.appendFile = txtAppendFile->text();
    settings.decodeChecked = chkDecodeFile->isChecked();
    settings.decodePatterns = txtDecodeFile->text();
    return makeCommandLine(settings, SwitchTables{OsSwitch, ModeSwitch, SameSwitch});
}

void frmMain::cmdCmdLine_Click()
{
    const QString commandLine = MakeCommandLine();
    platform::showMessage(this, u"現在の設定のコマンド内容"_s + CrLf + u'(' + commandLine + u')', u"Command Line"_s,
                          QMessageBox::Information);
}
