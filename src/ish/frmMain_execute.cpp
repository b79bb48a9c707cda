#include "app/frmMain.h"

#include "app/Globals.h"
#include "app/PathNames.h"
#include "ish/basFumiba.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"
#include "platform/WaitCursor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using platform::RuntimeError;

namespace {

constexpr std::int16_t kSupportedVersion = 36;
constexpr QChar kSeparator = QLatin1Char(platform::kPathSeparator);

// Versions are shown as the single-precision quotient by 100 with two decimals: 36 is 0.36, -1 is -0.01.
QString versionText(std::int16_t version)
{
    return QString::number(float(version) / 100.0f, 'f', 2);
}

QString withTrailingSeparator(QString folder)
{
    if (!folder.endsWith(kSeparator))
        folder += kSeparator;
    return folder;
}

// The slot of a result code in the message table; a code without one is a run-time failure, with
// the number for a sum that leaves 16 bits (overflow) apart from one outside the table.
std::size_t messageIndex(std::int16_t result)
{
    const int sum = int(result) + 32763;
    if (sum > 32767)
        throw RuntimeError::fromNumber(platform::ErrorNumber::Overflow);
    if (sum < 0 || sum >= int(IshErrMsg.size()))
        throw RuntimeError::fromNumber(platform::ErrorNumber::SubscriptOutOfRange);
    return std::size_t(sum);
}

} // namespace

bool frmMain::CheckIshDll()
{
    try {
        const std::int16_t version = IshGetVersion();
        if (version != kSupportedVersion) {
            const QString text = u"ISH32.DLLのバージョンがちがいます。"_s + CrLf + CrLf + u"・現在の「"_s + AppName +
                                 u"」が対応しているバージョンは "_s + versionText(kSupportedVersion) + u"です。"_s +
                                 CrLf + u"・ｲﾝｽﾄｰﾙされている「ISH32.DLL」のバージョンは "_s + versionText(version) +
                                 u"です。"_s + CrLf + CrLf + u"処理結果に責任は持てませんが、実行しますか？"_s;
            if (platform::showMessage(this, text, u"バージョン不一致"_s, QMessageBox::Question,
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return false;
        }
        if (IshGetRunning() != 0) {
            platform::showMessage(this, u"現在ISH32.DLLは、他で使用中です。"_s, u"使用中"_s, QMessageBox::Warning);
            return false;
        }
        return true;
    } catch (const RuntimeError &error) {
        reportLibraryFailure(error);
        return false;
    }
}

bool frmMain::ExecIsh(QString &commandLine, bool quiet)
{
    try {
        std::int16_t result = 0;
        {
            const platform::WaitCursor hourglass;
            result = Ish(std::uintptr_t(winId()), commandLine);
        }

        // Named from the window as it is after the run, whoever called.
        QString job;
        QString folder;
        if (isCreateMode()) {
            job = u"ＩＳＨファイルの作成"_s;
            if (chkAppendFile->isChecked() && !txtAppendFile->text().isEmpty())
                folder = GetPathName(txtAppendFile->text());
            else
                folder = GetOutputFolder();
        } else {
            job = u"ＩＳＨファイルからの復元"_s;
            folder = GetOutputFolder();
        }
        folder = withTrailingSeparator(folder);

        if (result == 0) {
            if (!quiet)
                platform::showMessage(
                    this, job + u"が正常に終了しました。"_s + CrLf + CrLf + folder + u" フォルダを確認してください。"_s,
                    u"正常終了"_s, QMessageBox::Information);
            return true;
        }

        const bool warning = result < -32750;
        const std::size_t index = messageIndex(result);
        const QString code = QString::number(std::uint16_t(result), 16).toUpper();
        platform::showMessage(this,
                              job + u"が正常に終了していません。"_s + CrLf + u"ISH32.DLL "_s +
                                  (warning ? u"Warning"_s : u"Error"_s) + CrLf + CrLf + u"CODE="_s + code + u" : "_s +
                                  IshErrMsg[index],
                              u"Error Or Warning"_s, warning ? QMessageBox::Warning : QMessageBox::Critical);
        return true;
    } catch (const RuntimeError &error) {
        reportLibraryFailure(error);
        return false;
    }
}

QString frmMain::GetOutputFolder() const
{
    const QString typed = txtOutputFolder->text();
    return withTrailingSeparator(typed.isEmpty() ? platform::currentFolder() : typed);
}

void frmMain::cmdExcute_Click()
{
    // Names the object under check, so that a run-time failure's report can say which it was.
    QString marker;
    QString target;
    try {
        if (txtInputFile->text().isEmpty()) {
            platform::showMessage(this, u"対象ファイルが指定されていません。"_s, u"対象ファイルエラー"_s,
                                  QMessageBox::Warning);
            txtInputFile->setFocus();
            return;
        }
        target = txtInputFile->text() == ClipboardLabel ? TempFile : txtInputFile->text();

        marker = u"ifn"_s;
        if (!platform::fileExists(target)) {
            platform::showMessage(this, u"対象ファイル "_s + target + u"が見つかりません。"_s, u"対象ファイルエラー"_s,
                                  QMessageBox::Warning);
            txtInputFile->setFocus();
            return;
        }

        marker.clear();
        const bool append = isCreateMode() && chkAppendFile->isChecked() && !txtAppendFile->text().isEmpty();
        const auto ask = [this](const QString &text, const QString &title) {
            return platform::showMessage(this, text, title, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::Yes) == QMessageBox::Yes;
        };

        if (!txtOutputFolder->text().isEmpty()) {
            if (append) {
                // The library writes beside the append file; the folder still goes into the command line.
                if (!ask(u"追加ファイルが指定されているため、"_s + CrLf + u"作成・復元先フォルダは無視されます。"_s +
                             CrLf + CrLf + u"処理を続けますか？"_s,
                         u"作業フォルダ無視"_s))
                    return;
            } else {
                marker = u"ofn"_s;
                if (!platform::fileOrFolderExists(txtOutputFolder->text())) {
                    if (!ask(u"作成・復元先フォルダ "_s + txtOutputFolder->text() + u"が見つかりません。"_s + CrLf +
                                 CrLf + u"新しく作成しますか？"_s,
                             u"作成・復元先フォルダ確認"_s)) {
                        txtOutputFolder->setFocus();
                        return;
                    }
                    QString folder = txtOutputFolder->text();
                    if (!MakeFolder(folder)) {
                        txtOutputFolder->setFocus();
                        return;
                    }
                }
            }
            marker.clear();
        }

        if (append) {
            marker = u"afn"_s;
            if (!platform::fileExists(txtAppendFile->text())) {
                if (!ask(u"指定された追加ファイル "_s + txtAppendFile->text() + u"が見つかりません。"_s + CrLf + CrLf +
                             u"新しく作成しますか？"_s,
                         u"追加ファイル確認"_s)) {
                    txtAppendFile->setFocus();
                    return;
                }
                // Only the folder is made here; the library creates the append file itself.
                QString folder = GetPathName(txtAppendFile->text());
                if (!platform::fileOrFolderExists(folder) && !MakeFolder(folder)) {
                    txtAppendFile->setFocus();
                    return;
                }
            }
            marker.clear();
        }

        QString commandLine = MakeCommandLine();
        ExecIsh(commandLine, false);
    } catch (const RuntimeError &error) {
        QString context;
        if (marker == u"ifn"_s)
            context = u"対象ファイル "_s + target + u"が見つかりません。"_s;
        else if (marker == u"ofn"_s)
            context = u"作成・復元先フォルダ "_s + txtOutputFolder->text() + u"が見つかりません。"_s;
        else if (marker == u"afn"_s)
            context = u"追加出力ファイル "_s + txtAppendFile->text() + u"が見つかりません。"_s;
        else
            context = u"予測していないトラップ可能なエラーが発生しました。"_s;
        platform::showRuntimeErrorReport(this, context, error, u"実行時エラー"_s);
    }
}

bool frmMain::MakeFolder(QString &folder)
{
    QString prefix;
    try {
        if (!folder.endsWith(kSeparator))
            folder += kSeparator;
        // POSIX paths have no drive letter; a path from the root has the root's empty prefix first,
        // which always exists.
        qsizetype start = 0;
        while (start < folder.size() - 1) {
            const qsizetype cut = folder.indexOf(kSeparator, start);
            prefix = folder.left(cut);
            if (!platform::fileOrFolderExists(prefix))
                platform::makeFolder(prefix);
            start = cut + 1;
        }
        return true;
    } catch (const RuntimeError &error) {
        platform::showRuntimeErrorReport(this, u"新しいフォルダ "_s + prefix + u"の作成に失敗しました。"_s, error,
                                         u"フォルダ作成エラー"_s);
        return false;
    }
}

void frmMain::reportLibraryFailure(const RuntimeError &error)
{
    platform::showRuntimeErrorReport(this,
                                     u"ISH32.DLL へのアクセスに失敗しました。"_s + CrLf +
                                         u"ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。"_s,
                                     error, u"実行時エラー"_s);
}
