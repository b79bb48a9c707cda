#include <gtest/gtest.h>

#include "IshTestUtil.h"
#include "codesystems.h"
#include "commandline.h"
#include "targets.h"

#include <cctype>

using ish::detail::CodeSystem;
using ish::detail::CommandLine;
using ish::detail::parseCommandLine;
using ish::detail::SamePolicy;
using ish::detail::TargetOs;

namespace {

struct Good
{
    const char *line;
    std::string target;
    std::optional<std::string> folder;
    std::optional<TargetOs> os;
    std::optional<CodeSystem> code;
    std::optional<std::string> append;
    std::optional<SamePolicy> policy;
    std::vector<std::string> patterns;
    std::optional<int> title;
    std::optional<bool> escape;
    std::optional<int> width = {};
};

class ParsesGood : public testing::TestWithParam<Good>
{
};

TEST_P(ParsesGood, ReadsEveryPiece)
{
    const Good g = GetParam();
    CommandLine c;
    std::string bad;
    ASSERT_TRUE(parseCommandLine(g.line, c, bad)) << bad;
    EXPECT_EQ(c.target, g.target);
    EXPECT_EQ(c.folder, g.folder);
    EXPECT_EQ(c.os, g.os);
    EXPECT_EQ(c.code, g.code);
    EXPECT_EQ(c.appendFile, g.append);
    EXPECT_EQ(c.policy, g.policy);
    EXPECT_EQ(c.patterns, g.patterns);
    EXPECT_EQ(c.titleEvery, g.title);
    EXPECT_EQ(c.escape, g.escape);
    EXPECT_EQ(c.lineWidth, g.width);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsesGood,
    testing::Values(
        Good{"/w/DATA.LZH /n /m /s7", "/w/DATA.LZH", {}, TargetOs::MsDos, CodeSystem::Jis7, {}, {}, {}, {}, false},
        Good{"/w/DATA.LZH /f=/out /e /t20 /u /ss /YA /w/ALL.ISH",
             "/w/DATA.LZH",
             "/out",
             TargetOs::Unix,
             CodeSystem::Sjis,
             "/w/ALL.ISH",
             {},
             {},
             20,
             true},
        Good{"/w/DATA.ISH /q", "/w/DATA.ISH", {}, {}, {}, {}, SamePolicy::Ask, {}, {}, {}},
        Good{"/w/DATA.ISH /f=/out /r /Y A.TXT /Y *.DOC",
             "/w/DATA.ISH",
             "/out",
             {},
             {},
             {},
             SamePolicy::Newer,
             {"A.TXT", "*.DOC"},
             {},
             {}},
        Good{"/w/DATA.ISH /a /Y A.TXT /Y B.TXT",
             "/w/DATA.ISH",
             {},
             {},
             {},
             {},
             SamePolicy::All,
             {"A.TXT", "B.TXT"},
             {},
             {}},
        Good{"/w/DATA.ISH /q /Y A.TXT /Y \" B.TXT\"",
             "/w/DATA.ISH",
             {},
             {},
             {},
             {},
             SamePolicy::Ask,
             {"A.TXT", " B.TXT"},
             {},
             {}},
        // Quoting: white space and doubled quotes in paths and texts.
        Good{"\"/my dir/da\"\"ta.lzh\" /f=\"/out dir\" /n /9 /s8 /YA \"/a b/all.ish\"",
             "/my dir/da\"ta.lzh",
             "/out dir",
             TargetOs::Os9,
             CodeSystem::Jis8,
             "/a b/all.ish",
             {},
             {},
             {},
             false},
        // " /Y " takes the next piece whatever it begins with.
        Good{"/x.ish /a /Y /a /Y /YA", "/x.ish", {}, {}, {}, {}, SamePolicy::All, {"/a", "/YA"}, {}, {}},
        Good{"/x.lzh /n /? /sn", "/x.lzh", {}, TargetOs::Other, CodeSystem::NonKana, {}, {}, {}, {}, false},
        Good{"/x.lzh /n /* /s7 /t0", "/x.lzh", {}, TargetOs::All, CodeSystem::Jis7, {}, {}, {}, 0, false},
        Good{"/x.lzh /N /C /S7", "/x.lzh", {}, TargetOs::Cpm, CodeSystem::Jis7, {}, {}, {}, {}, false},
        Good{"/x.lzh /n /w60 /s8", "/x.lzh", {}, {}, CodeSystem::Jis8, {}, {}, {}, {}, false, 60},
        Good{"/x.lzh /W20", "/x.lzh", {}, {}, {}, {}, {}, {}, {}, {}, 20},
        Good{"/x.lzh /w100", "/x.lzh", {}, {}, {}, {}, {}, {}, {}, {}, 100},
        Good{"/x.ish", "/x.ish", {}, {}, {}, {}, {}, {}, {}, {}}));

struct Bad
{
    const char *line;
    const char *piece; // what the parser names
};

class RefusesBad : public testing::TestWithParam<Bad>
{
};

TEST_P(RefusesBad, NamesThePiece)
{
    const Bad b = GetParam();
    CommandLine c;
    std::string bad;
    EXPECT_FALSE(parseCommandLine(b.line, c, bad));
    EXPECT_EQ(bad, b.piece);
    // The whole run gives 0x801C and names the same piece.
    ish::DefaultAnswers ui;
    std::string named;
    EXPECT_EQ(ish::run(b.line, ui, named), 0x801C);
    EXPECT_EQ(named, b.piece);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusesBad,
                         testing::Values(Bad{"/x.lzh /n /z", "/z"}, Bad{"/x.lzh /tx", "/tx"}, Bad{"/x.lzh /t", "/t"},
                                         Bad{"/x.lzh /t-1", "/t-1"}, Bad{"/x.lzh n", "n"},
                                         Bad{"\"/x.lzh /n", "\"/x.lzh /n"}, Bad{"/x\"y.lzh /n", "/x\"y.lzh"},
                                         Bad{"\"/a\"b /n", "\"/a\"b"}, Bad{"/x.ish /Y", "/Y"},
                                         Bad{"/x.ish /Y  B.TXT", "/Y"}, Bad{"/x.lzh /s9", "/s9"},
                                         Bad{"/x.lzh /YA \"\"", "/YA \"\""}, Bad{"/x.lzh /w", "/w"},
                                         Bad{"/x.lzh /w19", "/w19"}, Bad{"/x.lzh /w101", "/w101"},
                                         Bad{"/x.lzh /w6O", "/w6O"}));

struct PartSwitch
{
    const char *word;
    std::optional<std::uint64_t> kib; // none: refused
    int recovery = 0;
};

class PartSwitches : public testing::TestWithParam<PartSwitch>
{
};

TEST_P(PartSwitches, ReadTheSizeAndTheRecoveryParts)
{
    const PartSwitch p = GetParam();
    CommandLine c;
    std::string bad;
    const bool read = parseCommandLine(std::string("/x.lzh ") + p.word, c, bad);
    ASSERT_EQ(read, p.kib.has_value()) << p.word;
    if (!read) {
        EXPECT_EQ(bad, p.word);
        return;
    }
    EXPECT_EQ(c.partKiB, p.kib);
    EXPECT_EQ(c.recoveryParts, p.recovery);
    EXPECT_TRUE(c.hasCreateSwitch());
    const ish::CreateOptions options = ish::detail::createOptions(c);
    EXPECT_EQ(options.partBytes, *p.kib * 1024);
    EXPECT_EQ(options.recoveryParts, p.recovery);
}

INSTANTIATE_TEST_SUITE_P(Table, PartSwitches,
                         testing::Values(PartSwitch{"/p1", 1}, PartSwitch{"/P2048+2", 2048, 2},
                                         PartSwitch{"/p4194304+32", 4194304, 32}, PartSwitch{"/p64+0", 64, 0},
                                         PartSwitch{"/p", {}}, PartSwitch{"/p0", {}}, PartSwitch{"/p4194305", {}},
                                         PartSwitch{"/p2+33", {}}, PartSwitch{"/p2+", {}}, PartSwitch{"/p+2", {}},
                                         PartSwitch{"/p2+-1", {}}, PartSwitch{"/p-1", {}}, PartSwitch{"/p2k", {}},
                                         PartSwitch{"/p2+1+1", {}}));

// The parser reads the switches of the code and target systems from their tables, letters in any case,
// and one system's switch sets nothing else.
TEST(CommandLine, EverySystemsSwitchGivesItsOwnRow)
{
    const auto upper = [](std::string_view s) {
        std::string u(s);
        for (char &c : u)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    };
    struct Row
    {
        std::string word;
        std::optional<CodeSystem> code;
        std::optional<TargetOs> os;
    };
    std::vector<Row> rows;
    for (const ish::detail::CodeSystemInfo &row : ish::detail::kCodeSystems)
        rows.push_back({std::string(row.switchText), row.code, {}});
    for (const ish::detail::TargetSystem &row : ish::detail::kTargetSystems)
        rows.push_back({std::string(row.switchText), {}, row.os});
    for (const Row &row : rows)
        for (const std::string &word : {row.word, upper(row.word)}) {
            CommandLine c;
            std::string bad;
            ASSERT_TRUE(parseCommandLine("/x.lzh " + word, c, bad)) << word;
            EXPECT_EQ(c.code, row.code) << word;
            EXPECT_EQ(c.os, row.os) << word;
            EXPECT_FALSE(c.escape || c.policy || c.titleEvery || c.lineWidth) << word;
        }
}

TEST(CommandLine, EmptyTargetAndMixedModesAreRefused)
{
    ish::DefaultAnswers ui;
    std::string named;
    EXPECT_EQ(ish::run(" /n /m /s7", ui, named), 0x801C);
    EXPECT_EQ(ish::run("", ui, named), 0x801C);
    EXPECT_EQ(ish::run("/x.lzh /n /q", ui, named), 0x801C);
    EXPECT_EQ(ish::run("/x.ish /w60 /a", ui, named), 0x801C);
    EXPECT_EQ(ish::run("/x.ish /p64 /a", ui, named), 0x801C);
}

TEST(CommandLine, QuotePieceRoundTrips)
{
    for (const std::string s : {"plain", "with space", "quo\"te", "\"", "tab\there", "/Y"}) {
        CommandLine c;
        std::string bad;
        ASSERT_TRUE(parseCommandLine(ish::detail::quotePiece(s) + " /q", c, bad)) << s;
        EXPECT_EQ(c.target, s);
    }
}

} // namespace
