/*
 * Pins the numbers and texts of platform::RuntimeError, made from an errno value, from a known
 * number or from a number with its own description. Texts are compared exactly, CR LF line ends
 * included, so any change of wording shows here.
 */
#include "platform/Messages.h"
#include "platform/RuntimeError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct ErrnoRow
{
    int error;
    int number;
};

class ErrnoMapping : public testing::TestWithParam<ErrnoRow>
{
};

TEST_P(ErrnoMapping, BecomesTheReportNumber)
{
    const platform::RuntimeError error = platform::RuntimeError::fromErrno(GetParam().error);
    EXPECT_EQ(error.number(), GetParam().number);
    EXPECT_FALSE(error.description().isEmpty());
}

// Different errno values may share a number, as EACCES and EROFS do with 70.
INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapping,
                         testing::Values(ErrnoRow{ENOENT, 53}, ErrnoRow{ENOTDIR, 76}, ErrnoRow{EACCES, 70},
                                         ErrnoRow{EROFS, 70}, ErrnoRow{ENAMETOOLONG, 52}, ErrnoRow{EIO, 71},
                                         ErrnoRow{ENXIO, 68}, ErrnoRow{EBUSY, 75}));

TEST(RuntimeErrorReport, ContextEmptyLineNumberAndDescription)
{
    // The description given here must appear unchanged, directly after the bracket that closes the
    // number.
    const platform::RuntimeError error(48, QStringLiteral("libish32.so: cannot open shared object file"));
    EXPECT_EQ(platform::runtimeErrorText(QStringLiteral("ISH32.DLL へのアクセスに失敗しました。"), error),
              QStringLiteral("ISH32.DLL へのアクセスに失敗しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(48)"
                             "libish32.so: cannot open shared object file"));
}

TEST(RuntimeErrorReport, KnownNumbersCarryTheirDescriptions)
{
    EXPECT_EQ(platform::RuntimeError::fromNumber(53).description(), QStringLiteral("ファイルが見つかりません。"));
    EXPECT_EQ(platform::RuntimeError::fromNumber(9).description(),
              QStringLiteral("インデックスが有効範囲にありません。"));
}

} // namespace
