#include "ish/RunReport.h"

#include "app/Globals.h"
#include "app/PathNames.h"
#include "ish/basFumiba.h"
#include "platform/RuntimeError.h"

using namespace Qt::StringLiterals;
using platform::RuntimeError;

namespace {

constexpr QChar kSeparator = QLatin1Char(platform::kPathSeparator);
// Results below this one, read as signed 16-bit numbers (0x8000 to 0x8011), are warnings.
constexpr std::int16_t kFirstError = -32750;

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

RunSubject runSubject(bool create, bool appendChecked, const QString &appendFile, const QString &outputFolder)
{
    if (!create)
        return {u"ＩＳＨファイルからの復元"_s, withTrailingSeparator(outputFolder)};
    const QString folder = appendChecked && !appendFile.isEmpty() ? GetPathName(appendFile) : outputFolder;
    return {u"ＩＳＨファイルの作成"_s, withTrailingSeparator(folder)};
}

std::optional<RunReport> runReport(std::int16_t result, const RunSubject &subject, bool quiet)
{
    if (result == 0) {
        if (quiet)
            return std::nullopt;
        return RunReport{RunOutcome::Success,
                         subject.job + u"が正常に終了しました。"_s + CrLf + CrLf + subject.folder +
                             u" フォルダを確認してください。"_s,
                         u"正常終了"_s};
    }
    const bool warning = result < kFirstError;
    const std::size_t index = messageIndex(result);
    const QString code = QString::number(std::uint16_t(result), 16).toUpper();
    return RunReport{warning ? RunOutcome::Warning : RunOutcome::Error,
                     subject.job + u"が正常に終了していません。"_s + CrLf + u"ISH32.DLL "_s +
                         (warning ? u"Warning"_s : u"Error"_s) + CrLf + CrLf + u"CODE="_s + code + u" : "_s +
                         IshErrMsg[index],
                     u"Error Or Warning"_s};
}
