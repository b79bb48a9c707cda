#include "app/frmMain.h"

#include "app/Globals.h"
#include "contents/FileList.h"
#include "contents/frmIshView.h"
#include "ish/basFumiba.h"
#include "platform/FileSearch.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int kListLength = 1024;

} // namespace

ish::Result frmMain::GetIshFileList(const QString &file, QString &list)
{
    list = QString(kListLength, QLatin1Char(' '));
    const platform::WaitCursor hourglass;
    return m_library.fileList(file, list, kListLength - 1);
}

void frmMain::txtInputFile_LostFocus()
{
    // In clipboard mode the box holds a label, not a path, and the clipboard's list was checked
    // when the text was adopted: nothing here may replace it.
    if (!isCreateMode() && chkClipboard->isChecked() && txtInputFile->text() == ClipboardLabel)
        return;
    try {
        const QString target = txtInputFile->text();
        if (!target.isEmpty() && !platform::fileExists(target)) {
            platform::showMessage(this, u"指定された対象ファイル"_s + CrLf + target + u" は存在しません"_s,
                                  u"ファイルエラー"_s, QMessageBox::Warning);
            txtInputFile->setFocus();
            return;
        }
        if (isCreateMode()) {
            LastInputFile[0] = target;
            return;
        }
        if (!target.isEmpty()) {
            QString list;
            if (GetIshFileList(target, list) != ish::Result::Ok) {
                platform::showMessage(this, u"指定されたファイルに、ISHデータが含まれていません。"_s,
                                      u"ISH Not Found"_s, QMessageBox::Information);
                txtInputFile->clear();
                txtInputFile->setFocus();
                return;
            }
            FileListText = list;
            // Only a new target closes the panel; the same one again keeps its selection.
            if (target != LastInputFile[1] && chkDecodeFile->isChecked()) {
                chkDecodeFile->setChecked(false);
                ShowDecodeFile();
            }
        }
        if (chkClipboard->isChecked())
            return;
        LastInputFile[1] = target;
    } catch (const platform::RuntimeError &error) {
        platform::showRuntimeErrorReport(this, u"実行時にエラーが発生しました。"_s, error, u"実行時エラー"_s);
    }
}

void frmMain::txtInputFile_Change()
{
    if (isCreateMode())
        return;
    const bool filled = !txtInputFile->text().isEmpty();
    chkDecodeFile->setEnabled(filled);
    cmdIshView->setEnabled(filled);
    if (filled)
        return;
    if (chkDecodeFile->isChecked()) {
        chkDecodeFile->setChecked(false);
        ShowDecodeFile();
    }
    FileListText.clear();
}

void frmMain::cmdIshView_Click()
{
    if (txtInputFile->text().isEmpty()) {
        platform::showMessage(this, u"対象ファイルが指定されていません。"_s, u"対象ファイルエラー"_s,
                              QMessageBox::Warning);
        txtInputFile->setFocus();
        return;
    }
    const QString file = txtInputFile->text() == ClipboardLabel ? TempFile : txtInputFile->text();
    QString list;
    ish::Result result = ish::Result::Ok;
    try {
        result = GetIshFileList(file, list);
    } catch (const platform::RuntimeError &error) {
        reportLibraryFailure(error);
        return;
    }
    if (result == ish::Result::NotArchive) {
        platform::showMessage(this, u"対象ファイルに、ISHデータが含まれていません。"_s, u"ISH Not Found"_s,
                              QMessageBox::Information);
        return;
    }
    if (result != ish::Result::Ok) {
        platform::showMessage(this, u"ISHファイルリストの取得に失敗しました。"_s, u"FileList Abnormal Terminated"_s,
                              QMessageBox::Warning);
        return;
    }
    frmIshView viewer(this);
    viewer.setMode(IshViewMode::IshView);
    viewer.setClipboardRestore(chkClipboard->isChecked());
    viewer.setDetailText(displayText(list));
    viewer.exec();
}
