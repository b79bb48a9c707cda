#include "app/frmMain.h"

#include "app/Globals.h"
#include "app/PathNames.h"
#include "ish/RunReport.h"
#include "ish/basFumiba.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"
#include "platform/WaitCursor.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <filesystem>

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

// The object that Execute checks at the moment, so that a run-time failure's report can name it.
enum class CheckMarker
{
    None,
    InputFile,
    OutputFolder,
    AppendFile,
};

QMessageBox::Icon iconOf(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Success:
        return QMessageBox::Information;
    case RunOutcome::Warning:
        return QMessageBox::Warning;
    case RunOutcome::Error:
        break;
    }
    return QMessageBox::Critical;
}

// A file the target names whose ish file, made in `folder` (here when empty) under the file's name
// with ".ish" for its extension as the library names it, would be the file itself: a file named
// .ish that holds no ish data. The library would ask only whether to replace that ish file.
QString fileEncodedIntoItself(const QString &target, const QString &folder)
{
    const QString place = folder.isEmpty() ? u"."_s : folder;
    for (const QString &file : platform::matchingFiles(target)) {
        const QString stem =
            QFile::decodeName(std::filesystem::path(QFile::encodeName(file).toStdString()).stem().c_str());
        if (platform::isSameFile(file, place + kSeparator + stem + u".ish"_s))
            return file;
    }
    return QString();
}

} // namespace

bool frmMain::CheckIshDll()
{
    try {
        const std::int16_t version = m_library.version();
        if (version != kSupportedVersion) {
            const QString text = u"ISH32.DLLのバージョンがちがいます。"_s + CrLf + CrLf + u"・現在の「"_s + AppName +
                                 u"」が対応しているバージョンは "_s + versionText(kSupportedVersion) + u"です。"_s +
                                 CrLf + u"・ｲﾝｽﾄｰﾙされている「ISH32.DLL」のバージョンは "_s + versionText(version) +
                                 u"です。"_s + CrLf + CrLf + u"処理結果に責任は持てませんが、実行しますか？"_s;
            if (platform::showMessage(this, text, u"バージョン不一致"_s, QMessageBox::Question,
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return false;
        }
        if (m_library.running()) {
            platform::showMessage(this, u"現在ISH32.DLLは、他で使用中です。"_s, u"使用中"_s, QMessageBox::Warning);
            return false;
        }
        return true;
    } catch (const RuntimeError &error) {
        reportLibraryFailure(error);
        return false;
    }
}

bool frmMain::ExecIsh(const QString &commandLine, bool quiet)
{
    try {
        ish::Result result = ish::Result::Ok;
        {
            const platform::WaitCursor hourglass;
            result = m_library.run(std::uintptr_t(winId()), commandLine);
        }

        // Named from the window as it is after the run, whoever called.
        const RunSubject subject =
            runSubject(isCreateMode(), chkAppendFile->isChecked(), txtAppendFile->text(), GetOutputFolder());
        if (const auto report = runReport(result, subject, quiet))
            platform::showMessage(this, report->text, report->title, iconOf(report->outcome));
        return true;
    } catch (const RuntimeError &error) {
        reportLibraryFailure(error);
        return false;
    }
}

QString frmMain::GetOutputFolder() const
{
    const QString typed = txtOutputFolder->text();
    return typed.isEmpty() ? platform::currentFolder() : typed;
}

void frmMain::cmdExcute_Click()
{
    CheckMarker marker = CheckMarker::None;
    QString target;
    try {
        if (txtInputFile->text().isEmpty()) {
            platform::showMessage(this, u"対象ファイルが指定されていません。"_s, u"対象ファイルエラー"_s,
                                  QMessageBox::Warning);
            txtInputFile->setFocus();
            return;
        }
        target = txtInputFile->text() == ClipboardLabel ? TempFile : txtInputFile->text();

        marker = CheckMarker::InputFile;
        if (!platform::fileExists(target)) {
            platform::showMessage(this, u"対象ファイル "_s + target + u"が見つかりません。"_s, u"対象ファイルエラー"_s,
                                  QMessageBox::Warning);
            txtInputFile->setFocus();
            return;
        }

        marker = CheckMarker::None;
        const bool append = isCreateMode() && chkAppendFile->isChecked() && !txtAppendFile->text().isEmpty();

        if (isCreateMode() && !append) {
            marker = CheckMarker::InputFile;
            const QString itself = fileEncodedIntoItself(target, txtOutputFolder->text());
            if (!itself.isEmpty()) {
                platform::showMessage(this,
                                      u"対象ファイル "_s + itself + u" から作成するISHファイルは、"_s + CrLf +
                                          u"対象ファイル自身になります。"_s + CrLf + CrLf +
                                          u"作成・復元先フォルダに別のフォルダを指定してください。"_s,
                                      u"対象ファイルエラー"_s, QMessageBox::Warning);
                txtInputFile->setFocus();
                return;
            }
            marker = CheckMarker::None;
        }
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
                marker = CheckMarker::OutputFolder;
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
            marker = CheckMarker::None;
        }

        if (append) {
            marker = CheckMarker::AppendFile;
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
            marker = CheckMarker::None;
        }

        ExecIsh(MakeCommandLine(), false);
    } catch (const RuntimeError &error) {
        QString context;
        switch (marker) {
        case CheckMarker::InputFile:
            context = u"対象ファイル "_s + target + u"が見つかりません。"_s;
            break;
        case CheckMarker::OutputFolder:
            context = u"作成・復元先フォルダ "_s + txtOutputFolder->text() + u"が見つかりません。"_s;
            break;
        case CheckMarker::AppendFile:
            context = u"追加出力ファイル "_s + txtAppendFile->text() + u"が見つかりません。"_s;
            break;
        case CheckMarker::None:
            context = u"予測していないトラップ可能なエラーが発生しました。"_s;
            break;
        }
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
