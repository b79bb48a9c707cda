#include "ish/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// Found by the tests' messages beside the type.
void PrintTo(const DecodePiece &piece, std::ostream *os)
{
    *os << (piece.literal ? "literal " : "pattern ") << piece.text.toStdString();
}

namespace {

struct LineRow
{
    const char *name;
    std::function<void(CommandSettings &)> set;
    const char16_t *expected;
};

void PrintTo(const LineRow &row, std::ostream *os)
{
    *os << row.name;
}

CommandSettings createDefaults()
{
    CommandSettings s;
    s.inputFile = QStringLiteral("C:\\WORK\\DATA.LZH");
    s.clipboardLabel = QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]");
    s.tempFile = QStringLiteral("C:\\TEMP\\~Fumiba.tmp");
    return s;
}

void restore(CommandSettings &s)
{
    s.create = false;
    s.inputFile = QStringLiteral("C:\\WORK\\DATA.ISH");
}

const LineRow kRows[] = {
    {"create_defaults", [](CommandSettings &) {}, u"C:\\WORK\\DATA.LZH /n /m /s7"},
    {"create_everything",
     [](CommandSettings &s) {
         s.outputFolder = QStringLiteral("D:\\OUT");
         s.escape = true;
         s.titleLine = QStringLiteral("20");
         s.os = 1;
         s.mode = 2;
         s.appendChecked = true;
         s.appendFile = QStringLiteral("C:\\WORK\\ALL.ISH");
     },
     u"C:\\WORK\\DATA.LZH /f=D:\\OUT /e /t20 /u /ss /YA C:\\WORK\\ALL.ISH"},
    {"create_append_checked_but_empty", [](CommandSettings &s) { s.appendChecked = true; },
     u"C:\\WORK\\DATA.LZH /n /m /s7"},
    {"create_append_given_but_unchecked", [](CommandSettings &s) { s.appendFile = QStringLiteral("A.ISH"); },
     u"C:\\WORK\\DATA.LZH /n /m /s7"},
    {"restore_defaults", restore, u"C:\\WORK\\DATA.ISH /q"},
    {"restore_newer_with_patterns",
     [](CommandSettings &s) {
         restore(s);
         s.outputFolder = QStringLiteral("D:\\OUT");
         s.sameFile = 0;
         s.decodeChecked = true;
         s.decodePatterns = QStringLiteral("A.TXT;*.DOC");
     },
     u"C:\\WORK\\DATA.ISH /f=D:\\OUT /r /Y A.TXT /Y *.DOC"},
    {"restore_empty_pieces_dropped",
     [](CommandSettings &s) {
         restore(s);
         s.sameFile = 1;
         s.decodeChecked = true;
         s.decodePatterns = QStringLiteral(";A.TXT;;B.TXT;");
     },
     u"C:\\WORK\\DATA.ISH /a /Y A.TXT /Y B.TXT"},
    {"restore_piece_with_leading_space_is_quoted",
     [](CommandSettings &s) {
         restore(s);
         s.decodeChecked = true;
         s.decodePatterns = QStringLiteral("A.TXT; B.TXT");
     },
     u"C:\\WORK\\DATA.ISH /q /Y A.TXT /Y \" B.TXT\""},
    {"restore_piece_of_spaces_alone_is_passed",
     [](CommandSettings &s) {
         restore(s);
         s.decodeChecked = true;
         s.decodePatterns = QStringLiteral("  ");
     },
     u"C:\\WORK\\DATA.ISH /q /Y \"  \""},
    {"restore_from_clipboard",
     [](CommandSettings &s) {
         restore(s);
         s.inputFile = s.clipboardLabel;
     },
     u"C:\\TEMP\\~Fumiba.tmp /q"},
    {"clipboard_label_stands_for_the_temp_file_in_create_mode_too",
     [](CommandSettings &s) { s.inputFile = s.clipboardLabel; }, u"C:\\TEMP\\~Fumiba.tmp /n /m /s7"},
    {"empty_target_starts_with_the_first_switch", [](CommandSettings &s) { s.inputFile.clear(); }, u" /n /m /s7"},
    {"folder_with_spaces_is_quoted", [](CommandSettings &s) { s.outputFolder = QStringLiteral("D:\\my out"); },
     u"C:\\WORK\\DATA.LZH /f=\"D:\\my out\" /n /m /s7"},
    {"folder_that_looks_like_a_switch_stays_one_argument",
     [](CommandSettings &s) { s.outputFolder = QStringLiteral("D:\\x /a"); },
     u"C:\\WORK\\DATA.LZH /f=\"D:\\x /a\" /n /m /s7"},
    {"title_text_is_passed_as_typed", [](CommandSettings &s) { s.titleLine = QStringLiteral("abc"); },
     u"C:\\WORK\\DATA.LZH /n /tabc /m /s7"},
    {"title_text_with_spaces_is_quoted", [](CommandSettings &s) { s.titleLine = QStringLiteral("2 0"); },
     u"C:\\WORK\\DATA.LZH /n /t\"2 0\" /m /s7"},
    {"target_with_quote_doubles_it", [](CommandSettings &s) { s.inputFile = QStringLiteral("a\"b.lzh"); },
     u"\"a\"\"b.lzh\" /n /m /s7"},
    {"target_with_tab_is_quoted", [](CommandSettings &s) { s.inputFile = QStringLiteral("a\tb"); },
     u"\"a\tb\" /n /m /s7"},
    {"append_file_with_spaces_is_quoted",
     [](CommandSettings &s) {
         s.appendChecked = true;
         s.appendFile = QStringLiteral("/home/u/my ish/all.ish");
     },
     u"C:\\WORK\\DATA.LZH /n /m /s7 /YA \"/home/u/my ish/all.ish\""},
    {"patterns_of_semicolons_only_add_nothing",
     [](CommandSettings &s) {
         restore(s);
         s.decodeChecked = true;
         s.decodePatterns = QStringLiteral(";;;");
     },
     u"C:\\WORK\\DATA.ISH /q"},
    {"checked_patterns_that_are_empty_add_nothing",
     [](CommandSettings &s) {
         restore(s);
         s.decodeChecked = true;
     },
     u"C:\\WORK\\DATA.ISH /q"},
    {"patterns_ignored_while_unchecked",
     [](CommandSettings &s) {
         restore(s);
         s.decodePatterns = QStringLiteral("A.TXT");
     },
     u"C:\\WORK\\DATA.ISH /q"},
    {"single_name_gives_one_piece",
     [](CommandSettings &s) {
         restore(s);
         s.decodeChecked = true;
         s.decodePatterns = QStringLiteral("A.TXT");
     },
     u"C:\\WORK\\DATA.ISH /q /Y A.TXT"},
    {"append_ignored_in_restore_mode",
     [](CommandSettings &s) {
         restore(s);
         s.appendChecked = true;
         s.appendFile = QStringLiteral("ALL.ISH");
     },
     u"C:\\WORK\\DATA.ISH /q"},
    {"restore_patterns_ignored_in_create_mode",
     [](CommandSettings &s) {
         s.decodeChecked = true;
         s.decodePatterns = QStringLiteral("A.TXT");
     },
     u"C:\\WORK\\DATA.LZH /n /m /s7"},
    {"each_os_and_mode",
     [](CommandSettings &s) {
         s.os = 5;
         s.mode = 3;
     },
     u"C:\\WORK\\DATA.LZH /n /* /sn"},
    {"no_button_selected_adds_no_switch",
     [](CommandSettings &s) {
         s.os = -1;
         s.mode = -1;
     },
     u"C:\\WORK\\DATA.LZH /n"},
};

class CommandLineTest : public testing::TestWithParam<LineRow>
{
};

TEST_P(CommandLineTest, BuildsTheLine)
{
    CommandSettings settings = createDefaults();
    GetParam().set(settings);
    EXPECT_EQ(makeCommandLine(settings, SwitchTables::standard()).toStdU16String(),
              std::u16string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<LineRow> &info) { return std::string(info.param.name); });

DecodePiece pattern(const char *text)
{
    return {QString::fromUtf8(text), false};
}

DecodePiece literal(const char *text)
{
    return {QString::fromUtf8(text), true};
}

struct SplitRow
{
    const char *patterns;
    QList<DecodePiece> pieces;
};

class SplitPatterns : public testing::TestWithParam<SplitRow>
{
};

TEST_P(SplitPatterns, GivesItsPieces)
{
    EXPECT_EQ(splitPatterns(QString::fromUtf8(GetParam().patterns)), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SplitPatterns,
    testing::Values(SplitRow{" a ;b;;c", {pattern(" a "), pattern("b"), pattern("c")}}, SplitRow{"", {}},
                    SplitRow{"\"notes;*\";*.txt", {literal("notes;*"), pattern("*.txt")}},
                    SplitRow{"a;\"*.txt\"", {pattern("a"), literal("*.txt")}},
                    SplitRow{"\"say \"\"hi\"\"\"", {literal("say \"hi\"")}},
                    // Only a quote that closes the piece makes it a name; otherwise it is typed text as any other.
                    SplitRow{"\"a\"b;c", {pattern("\"a\"b"), pattern("c")}},
                    SplitRow{"\"open;x", {pattern("\"open"), pattern("x")}}, SplitRow{"\"\";a", {pattern("a")}}));

struct EntriesRow
{
    const char *name;
    QStringList chosen;
    QStringList listed;
    QStringList entries;
};

class ChosenPatterns : public testing::TestWithParam<EntriesRow>
{
};

TEST_P(ChosenPatterns, ChooseEachNameAlone)
{
    EXPECT_EQ(chosenPatterns(GetParam().chosen, GetParam().listed), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ChosenPatterns,
    testing::Values(EntriesRow{"plain_names_stand_as_they_are",
                               {u"A.TXT"_s, u"B.DOC"_s},
                               {u"A.TXT"_s, u"B.DOC"_s, u"C.BIN"_s},
                               {u"A.TXT"_s, u"B.DOC"_s}},
                    EntriesRow{
                        "a_semicolon_cannot_split", {u"notes;*"_s}, {u"notes"_s, u"notes;*"_s}, {u"\"notes;*\""_s}},
                    EntriesRow{"wildcards_are_taken_as_they_stand",
                               {u"*.txt"_s, u"a?b"_s},
                               {u"*.txt"_s, u"a?b"_s},
                               {u"\"*.txt\""_s, u"\"a?b\""_s}},
                    EntriesRow{"quotes_are_doubled", {u"\"q\""_s}, {u"\"q\""_s}, {u"\"\"\"q\"\"\""_s}},
                    EntriesRow{"names_that_differ_in_case_only",
                               {u"read.me"_s, u"Other"_s},
                               {u"READ.ME"_s, u"read.me"_s, u"Other"_s},
                               {u"\"read.me\""_s, u"Other"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// What the list writes, the command line carries as names taken exactly: no name can choose another file.
TEST(DecodePatterns, ChosenNamesBecomeExactNamesOnTheCommandLine)
{
    CommandSettings s = createDefaults();
    restore(s);
    s.decodeChecked = true;
    const QStringList listed{u"notes"_s, u"notes;*"_s, u"*.txt"_s, u"a b;c"_s};
    s.decodePatterns = chosenPatterns({u"notes;*"_s, u"*.txt"_s, u"a b;c"_s}, listed).join(u';') + u";*.doc"_s;
    EXPECT_EQ(makeCommandLine(s, SwitchTables::standard()),
              u"C:\\WORK\\DATA.ISH /q /YN notes;* /YN *.txt /YN \"a b;c\" /Y *.doc"_s);
}

TEST(QuoteArgument, PlainTextStaysAsItIs)
{
    EXPECT_EQ(quoteArgument(QStringLiteral("C:\\WORK\\*.LZH")), QStringLiteral("C:\\WORK\\*.LZH"));
    EXPECT_EQ(quoteArgument(QString()), QString());
    EXPECT_EQ(quoteArgument(QStringLiteral("\"")), QStringLiteral("\"\"\"\""));
    // An ideographic space is white space too.
    EXPECT_EQ(quoteArgument(QStringLiteral("a　b")), QStringLiteral("\"a　b\""));
}

} // namespace
