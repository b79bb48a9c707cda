// The columns a terminal gives a name, whatever the locale the program runs in: the progress line pads by
// them to clear what a longer line left.
#include <gtest/gtest.h>

#include <clocale>

#include "printable.h"

namespace {

struct ColumnCase
{
    const char *text;
    std::size_t columns;
};

class Columns : public testing::TestWithParam<ColumnCase>
{
};

TEST_P(Columns, AreThoseATerminalGives)
{
    // The program's own locale stays "C", as the command leaves it.
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_EQ(ish::detail::columns(GetParam().text), GetParam().columns) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Names, Columns,
                         testing::Values(ColumnCase{"", 0}, ColumnCase{"data.lzh", 8},
                                         ColumnCase{"\xe5\x86\x99\xe7\x9c\x9f.lzh", 8}, // 写真.lzh: wide
                                         ColumnCase{"\xef\xbd\xbc\xef\xbd\xac\xef\xbd\xbc\xef\xbe\x9d",
                                                    4},                             // ｼｬｼﾝ: half-width kana
                                         ColumnCase{"\xe3\x81\x8b\xe3\x82\x99", 2}, // か and a combining mark
                                         ColumnCase{"\\x1b[2J", 7}, ColumnCase{"\xf0\x9f\x98\x80", 2}));

} // namespace
