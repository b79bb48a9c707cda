#include "platform/RuntimeError.h"

#include <cerrno>

namespace platform {

namespace {

struct Known
{
    int number;
    const char16_t *description;
};

constexpr Known kKnown[] = {
    {ErrorNumber::Overflow, u"オーバーフローしました。"},
    {ErrorNumber::SubscriptOutOfRange, u"インデックスが有効範囲にありません。"},
    {ErrorNumber::LibraryLoad, u"DLL 読み込み時のエラーです。"},
    {ErrorNumber::BadFileName, u"ファイル名または番号が不正です。"},
    {ErrorNumber::FileNotFound, u"ファイルが見つかりません。"},
    {ErrorNumber::DeviceUnavailable, u"デバイスが準備されていません。"},
    {ErrorNumber::PermissionDenied, u"書き込みできません。"},
    {ErrorNumber::DiskNotReady, u"ディスクが準備されていません。"},
    {ErrorNumber::PathFileAccess, u"パス名が無効です。"},
    {ErrorNumber::PathNotFound, u"パスが見つかりません。"},
    {ErrorNumber::EntryPointNotFound, u"DLL のエントリ ポイントが見つかりません。"},
};

} // namespace

RuntimeError::RuntimeError(int number, QString description)
    : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8())
{}

const char *RuntimeError::what() const noexcept
{
    return m_what.constData();
}

RuntimeError RuntimeError::fromNumber(int number)
{
    for (const Known &known : kKnown) {
        if (known.number == number)
            return RuntimeError(number, QString::fromUtf16(known.description));
    }
    return RuntimeError(number, QStringLiteral("アプリケーション定義またはオブジェクト定義のエラーです。"));
}

int errorNumberForErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ErrorNumber::FileNotFound;
    case ENOTDIR:
    case ELOOP:
        return ErrorNumber::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorNumber::PermissionDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return ErrorNumber::BadFileName;
    case ENODEV:
    case ENXIO:
        return ErrorNumber::DeviceUnavailable;
    case EIO:
    case ENOMEDIUM:
        return ErrorNumber::DiskNotReady;
    default:
        return ErrorNumber::PathFileAccess;
    }
}

RuntimeError RuntimeError::fromErrno(int error)
{
    return fromNumber(errorNumberForErrno(error));
}

RuntimeError RuntimeError::fromErrorCode(const std::error_code &code)
{
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return fromErrno(code.value());
    return fromNumber(ErrorNumber::PathFileAccess);
}

} // namespace platform
