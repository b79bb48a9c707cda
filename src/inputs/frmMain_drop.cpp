#include "app/frmMain.h"

#include "app/Globals.h"
#include "inputs/DropBatch.h"
#include "ish/basFumiba.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"

#include <vector>

using namespace Qt::StringLiterals;

void frmMain::Form_OLEDragDrop(const QStringList &droppedFiles)
{
    if (droppedFiles.isEmpty())
        return;
    std::vector<bool> holdsIsh;
    holdsIsh.reserve(std::size_t(droppedFiles.size()));
    try {
        for (const QString &file : droppedFiles) {
            QString list;
            holdsIsh.push_back(GetIshFileList(file, list) == ish::Result::Ok);
        }
    } catch (const platform::RuntimeError &error) {
        // Without a library nothing can be classified, so nothing is run.
        reportLibraryFailure(error);
        return;
    }
    // The window's settings play no part: a batch always runs with fixed switches.
    const DropBatch batch = planDropBatch(droppedFiles, holdsIsh, SwitchTables{OsSwitch, ModeSwitch, SameSwitch});

    const auto answer = platform::showMessage(
        this, u"ドラッグされたファイルに以下の処理を行います。"_s + CrLf + batch.summary, u"ドラッグファイルの処理"_s,
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    if (!CheckIshDll())
        return;

    for (const QString &command : batch.commands) {
        if (!ExecIsh(command, true))
            return;
    }

    platform::showMessage(this,
                          u"ドラッグファイルの処理が正常に終了しました。"_s + CrLf + batch.outputFolder +
                              u"フォルダを確認してください。"_s,
                          u"正常終了"_s, QMessageBox::Information);
}
