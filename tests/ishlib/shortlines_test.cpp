// Short lines (/wN): rows written over several lines for channels that wrap, read back whole.
#include <gtest/gtest.h>

#include <cstdlib>

#include "IshTestUtil.h"
#include "encoder.h"

using namespace ishtest;

namespace {

TEST(ShortLines, SplitsEvenlyWithTheLongerLinesFirst)
{
    using ish::detail::shortLines;
    const std::string header = "#" + std::string(100, 'h');
    EXPECT_EQ(shortLines(header, 60, "\n"), "#" + std::string(50, 'h') + "\n" + std::string(50, 'h'));
    const std::string row(96, 'r');
    EXPECT_EQ(shortLines(row, 20, "\r\n"), std::string(20, 'r') + "\r\n" + std::string(19, 'r') + "\r\n" +
                                               std::string(19, 'r') + "\r\n" + std::string(19, 'r') + "\r\n" +
                                               std::string(19, 'r'));
    EXPECT_EQ(shortLines(std::string(100, 'x'), 100, "\n"), std::string(100, 'x'));
    EXPECT_EQ(shortLines(std::string(100, 'x'), 50, "\n"), std::string(50, 'x') + "\n" + std::string(50, 'x'));
}

// No line begins with ': a break that would put one first moves to the nearest other letter, or a row
// takes one line more where the width leaves no room; a header row keeps its number of lines, since it
// is written again in place.
TEST(ShortLines, KeepApostrophesOutOfTheFirstColumn)
{
    using ish::detail::shortLines;
    std::string row(100, 'r');
    row[50] = '\'';
    EXPECT_EQ(shortLines(row, 60, "\n"), row.substr(0, 49) + "\n" + row.substr(49));
    row[49] = '\'';
    EXPECT_EQ(shortLines(row, 60, "\n"), row.substr(0, 51) + "\n" + row.substr(51));
    row[51] = '\'';
    EXPECT_EQ(shortLines(row, 60, "\n"), row.substr(0, 48) + "\n" + row.substr(48));
    std::string tight(100, 't');
    tight[50] = '\'';
    EXPECT_EQ(shortLines(tight, 50, "\n", true),
              tight.substr(0, 34) + "\n" + tight.substr(34, 33) + "\n" + tight.substr(67));
    EXPECT_EQ(shortLines(tight, 50, "\n", false), tight.substr(0, 50) + "\n" + tight.substr(50));
    // Breaks after the first one move along with it where they must.
    std::string header = "#" + std::string(100, 'h');
    header[34] = '\'';
    header[35] = '\'';
    EXPECT_EQ(shortLines(header, 34, "\n"),
              header.substr(0, 33) + "\n" + header.substr(33, 34) + "\n" + header.substr(67));
}

struct Case
{
    const char *code;
    const char *os;
    int width;
};

class Widths : public testing::TestWithParam<Case>
{
};

TEST_P(Widths, EveryRowLineFitsAndTheFileRestores)
{
    const Case c = GetParam();
    TempDir dir;
    std::string data;
    ASSERT_EQ(encodeRandom(dir, 20000, 31,
                           std::string("/n /t7 ") + c.os + " " + c.code + " /w" + std::to_string(c.width), data),
              0);
    const std::string text = readFile(dir / "d.ish");
    std::size_t rowLines = 0;
    for (std::string line : splitLines(text)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("# ")) // title and end lines
            continue;
        ++rowLines;
        EXPECT_LE(line.size(), static_cast<std::size_t>(c.width)) << line;
        EXPECT_FALSE(line.empty());
        // groff drops a line that begins with ', as one that begins with '.'.
        EXPECT_NE(line[0], '\'') << line;
    }
    // Each row and header row took as many lines as its width asks; a row one more where a break had to
    // move off a ' and the width left no room for it.
    const std::size_t rowChars = std::string(c.code) == "/s8" || std::string(c.code) == "/ss" ? 96 : 100;
    const std::size_t rows = fs::file_size(dir / "d.bin") / (rowChars == 96 ? 78 : 74) + 1;
    const std::size_t blocks = (rows + 37) / 38;
    const std::size_t w = static_cast<std::size_t>(c.width);
    const std::size_t fewest = (rows + 2 * blocks) * ((rowChars + w - 1) / w) + 2 * ((101 + w - 1) / w);
    if (rowChars % w == 0 && rowChars != w && rowChars == 100) {
        EXPECT_GT(rowLines, fewest); // some break fell on a ', with about one row in 85 for each break
        EXPECT_LE(rowLines, fewest + rows + 2 * blocks);
    } else {
        EXPECT_EQ(rowLines, fewest);
    }
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "d.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / listFolder(dir / "out").at(0)), data);
    std::string list;
    ASSERT_EQ(ish::fileListText((dir / "d.ish").string(), list), 0);
    EXPECT_NE(list.find(" ok\n"), std::string::npos) << list;
}

std::vector<Case> cases()
{
    std::vector<Case> v;
    for (const char *code : {"/s8", "/s7", "/ss", "/sn"})
        for (const char *os : {"/u", "/m"})
            for (int width : {20, 37, 60, 72, 76, 100})
                v.push_back({code, os, width});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Table, Widths, testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.code + 1) + "_" + (info.param.os + 1) + "_" + std::to_string(info.param.width);
});

// A channel that cuts every line at 64 columns (a gateway of fixed records) leaves nothing to join:
// long rows are lost, short lines pass whole.
TEST(ShortLines, PassAChannelThatCutsLongLines)
{
    for (const char *code : {"/s8", "/s7", "/ss", "/sn"}) {
        TempDir dir;
        std::string data;
        ASSERT_EQ(encodeRandom(dir, 9000, 33, std::string("/n /u ") + code, data), 0);
        fs::create_directories(dir / "short");
        ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir / "short") + " /n /u /w60 " + code), 0);
        for (const auto &[from, to] :
             {std::pair{dir / "d.ish", dir / "cut.txt"}, std::pair{dir / "short" / "d.ish", dir / "short-cut.txt"}})
            ASSERT_EQ(std::system(("cut -c1-64 < " + quote(from) + " > " + quote(to)).c_str()), 0);
        fs::create_directory(dir / "out");
        EXPECT_NE(runIsh(quote(dir / "cut.txt") + " /f=" + quote(dir / "out") + " /a"), 0) << code;
        EXPECT_TRUE(listFolder(dir / "out").empty()) << code;
        ASSERT_EQ(runIsh(quote(dir / "short-cut.txt") + " /f=" + quote(dir / "out") + " /a"), 0) << code;
        EXPECT_EQ(readFile(dir / "out" / "d.bin"), data) << code;
    }
}

// Appending keeps the short lines of the new section, and both sections restore.
TEST(ShortLines, AppendedSectionsRestore)
{
    TempDir dir;
    writeFile(dir / "a.bin", randomBytes(5000, 35));
    writeFile(dir / "b.bin", randomBytes(7000, 36));
    ASSERT_EQ(runIsh(quote(dir / "a.bin") + " /n /u /s8 /w40 /YA " + quote(dir / "all.ish")), 0);
    ASSERT_EQ(runIsh(quote(dir / "b.bin") + " /n /u /s7 /w72 /YA " + quote(dir / "all.ish")), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "all.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / "a.bin"), readFile(dir / "a.bin"));
    EXPECT_EQ(readFile(dir / "out" / "b.bin"), readFile(dir / "b.bin"));
}

} // namespace
