#include "app/frmMain.h"

#include "app/Globals.h"
#include "app/PathNames.h"
#include "ish/CommandLine.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace {

enum class BatchKind
{
    Create,
    Append,
    Restore
};

} // namespace

void frmMain::Form_OLEDragDrop(const QStringList &droppedFiles)
{
    if (droppedFiles.isEmpty())
        return;
    // The list query may hand each name back changed; the commands use what it left.
    QStringList files = droppedFiles;
    std::vector<BatchKind> kinds;
    kinds.reserve(files.size());
    QString summary;
    QString createTarget;

    try {
        for (qsizetype i = 0; i < files.size(); ++i) {
            QString list;
            QString action;
            if (GetIshFileList(files[i], list) == 0) {
                kinds.push_back(BatchKind::Restore);
                action = u"ISHから復元"_s;
            } else if (createTarget.isEmpty()) {
                kinds.push_back(BatchKind::Create);
                createTarget = GetPathFile(files[i]) + u".ish"_s;
                action = u"ISH作成("_s + GetFileName(createTarget) + u')';
            } else {
                kinds.push_back(BatchKind::Append);
                action = u"ISH追加"_s;
            }
            summary += CrLf + u'(' + QString::number(i + 1) + u") "_s + GetFileName(files[i]) + u'\t' + action;
        }
    } catch (const platform::RuntimeError &error) {
        // Without a library nothing can be classified, so nothing is run.
        reportLibraryFailure(error);
        return;
    }

    const auto answer = platform::showMessage(
        this, u"ドラッグされたファイルに以下の処理を行います。"_s + CrLf + summary, u"ドラッグファイルの処理"_s,
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    if (!CheckIshDll())
        return;

    const QString outputFolder = GetPathName(files.last());
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The window's settings play no part: a batch always runs with these fixed switches.
        QString command = quoteArgument(files[i]);
        if (!outputFolder.isEmpty())
            command += u" /f="_s + quoteArgument(outputFolder);
        if (kinds[i] == BatchKind::Restore) {
            command += SameSwitch[2];
        } else {
            command += u" /n"_s + OsSwitch[0] + ModeSwitch[1];
            if (kinds[i] == BatchKind::Append)
                command += u" /YA "_s + quoteArgument(createTarget);
        }
        if (!ExecIsh(command, true))
            return;
    }

    platform::showMessage(this,
                          u"ドラッグファイルの処理が正常に終了しました。"_s + CrLf + outputFolder +
                              u"フォルダを確認してください。"_s,
                          u"正常終了"_s, QMessageBox::Information);
}
