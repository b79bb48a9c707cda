#include "app/frmMain.h"

#include "app/Globals.h"
#include "platform/Clipboard.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

void frmMain::chkClipboard_Click()
{
    ClipboardRestore();
}

void frmMain::ClipboardRestore()
{
    try {
        if (!chkClipboard->isChecked()) {
            UnlockInputFile();
            cmdBrowseFile->setEnabled(true);
            FileListText = SavedFileListText;
        } else if (!adoptClipboardText() || !restoreFromSavedClipboard()) {
            return;
        }
    } catch (const platform::RuntimeError &error) {
        platform::showRuntimeErrorReport(this, u"クリップボードから復元オプションによる処理でエラーが発生しました。"_s,
                                         error, u"クリップボード処理エラー"_s);
        return;
    }
    if (chkDecodeFile->isChecked()) {
        chkDecodeFile->setChecked(false);
        ShowDecodeFile();
    }
}

bool frmMain::adoptClipboardText()
{
    if (platform::clipboardHasText()) {
        CurrentClipboard = platform::clipboardText();
        if (CurrentClipboard == SavedClipboard)
            return true;
        if (SavedClipboard.isEmpty()) {
            SavedClipboard = CurrentClipboard;
            return true;
        }
        const auto answer = platform::showMessage(
            this, u"クリップボードの内容が、更新されています。"_s + CrLf + u"新しい方の内容を採用しますか？"_s,
            u"クリップボード内容確認"_s, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            SavedClipboard = CurrentClipboard;
        return true;
    }

    const QString noText = u"クリップボード上にテキスト形式のオブジェクトはありません。"_s;
    if (SavedClipboard.isEmpty()) {
        platform::showMessage(this, noText, u"クリップボードの確認"_s, QMessageBox::Warning);
        chkClipboard->setChecked(false);
        return false;
    }
    const auto copyBack = platform::showMessage(
        this, noText + CrLf + u"前回の内容を保持していますが、それをクリップボードにコピーして採用しますか？"_s,
        u"クリップボード内容確認"_s, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (copyBack == QMessageBox::Yes) {
        platform::setClipboardText(SavedClipboard);
        return true;
    }
    const auto discard =
        platform::showMessage(this, u"前回保存している内容を破棄しますか？"_s, u"前回の内容確認"_s,
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (discard == QMessageBox::Yes)
        SavedClipboard.clear();
    chkClipboard->setChecked(false);
    return false;
}

bool frmMain::restoreFromSavedClipboard()
{
    setInputFileLocked(true);
    setInputFileText(ClipboardLabel);
    cmdBrowseFile->setEnabled(false);

    platform::writeWholeFile(TempFile, SavedClipboard.toLocal8Bit() + "\r\n");

    QString list;
    if (GetIshFileList(TempFile, list) != ish::Result::Ok) {
        UnlockInputFile();
        platform::showMessage(this, u"クリップボードに、ISHデータが含まれていません。"_s, u"ISH Not Found"_s,
                              QMessageBox::Information);
        chkClipboard->setChecked(false);
        SavedClipboard.clear();
        platform::deleteFile(TempFile);
        return false;
    }
    if (!FileListText.isEmpty())
        SavedFileListText = FileListText;
    FileListText = list;
    return true;
}

void frmMain::UnlockInputFile()
{
    setInputFileLocked(false);
    setInputFileText(LastInputFile[1]);
}
