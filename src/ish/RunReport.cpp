#include "ish/RunReport.h"

#include "app/Globals.h"
#include "app/PathNames.h"
#include "ish/basFumiba.h"
#include "platform/RuntimeError.h"

using namespace Qt::StringLiterals;
using platform::RuntimeError;

namespace {

constexpr QChar kSeparator = QLatin1Char(platform::kPathSeparator);

QString withTrailingSeparator(QString folder)
{
    if (!folder.endsWith(kSeparator))
        folder += kSeparator;
    return folder;
}

// A result the library cannot give is a run-time failure. The window's message table is reached
// from the code as a signed 16-bit sum, which leaves 16 bits (overflow) for 0x0005 to 0x7FFF and
// falls outside the table for the rest.
void checkLibraryCode(ish::Result result)
{
    if (isLibraryCode(result))
        return;
    const auto code = std::uint16_t(result);
    if (code >= 0x0005 && code <= 0x7FFF)
        throw RuntimeError::fromNumber(platform::ErrorNumber::Overflow);
    throw RuntimeError::fromNumber(platform::ErrorNumber::SubscriptOutOfRange);
}

} // namespace

RunSubject runSubject(bool create, bool appendChecked, const QString &appendFile, const QString &outputFolder)
{
    if (!create)
        return {u"ＩＳＨファイルからの復元"_s, withTrailingSeparator(outputFolder)};
    const QString folder = appendChecked && !appendFile.isEmpty() ? GetPathName(appendFile) : outputFolder;
    return {u"ＩＳＨファイルの作成"_s, withTrailingSeparator(folder)};
}

std::optional<RunReport> runReport(ish::Result result, const RunSubject &subject, bool quiet)
{
    if (result == ish::Result::Ok) {
        if (quiet)
            return std::nullopt;
        return RunReport{RunOutcome::Success,
                         subject.job + u"が正常に終了しました。"_s + CrLf + CrLf + subject.folder +
                             u" フォルダを確認してください。"_s,
                         u"正常終了"_s};
    }
    checkLibraryCode(result);
    const bool warning = ish::isWarning(result);
    const QString code = QString::number(std::uint16_t(result), 16).toUpper();
    return RunReport{warning ? RunOutcome::Warning : RunOutcome::Error,
                     subject.job + u"が正常に終了していません。"_s + CrLf + u"ISH32.DLL "_s +
                         (warning ? u"Warning"_s : u"Error"_s) + CrLf + CrLf + u"CODE="_s + code + u" : "_s +
                         messageFor(result).toString(),
                     u"Error Or Warning"_s};
}
