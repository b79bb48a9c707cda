// Damaged, missing, repeated and reordered lines: up to two a block come back, three do not.
#include <gtest/gtest.h>

#include "IshTestUtil.h"
#include "format.h"

using namespace ishtest;

namespace {

enum class Harm
{
    Garble,
    Delete,
    Repeat
};

struct Hit
{
    int block;
    int row; // 0..37 data, 38 P, 39 Q
    Harm harm;
};

struct Case
{
    const char *name;
    const char *code;
    std::vector<Hit> hits;
    std::uint16_t expected;
};

constexpr std::size_t kSize = 4 * 38 * 74 + 1000; // four whole blocks and a short fifth in 7-bit

// The ish text as lines, with the indexes of its data and parity rows in order.
struct IshText
{
    std::vector<std::string> lines;
    std::vector<std::size_t> rows;
};

IshText load(const fs::path &p)
{
    IshText t;
    t.lines = splitLines(readFile(p));
    for (std::size_t i = 0; i < t.lines.size(); ++i)
        if (!t.lines[i].empty() && t.lines[i][0] != '#' && t.lines[i][0] != '\x1b')
            t.rows.push_back(i);
    return t;
}

void save(const fs::path &p, const std::vector<std::string> &lines)
{
    std::string s;
    for (const auto &l : lines)
        s += l + "\n";
    writeFile(p, s);
}

// Replaces one character with another letter of the same alphabet, so only the row check can tell.
void garble(std::string &line, std::size_t at)
{
    line[at] = line[at] == 'A' ? 'B' : 'A';
}

std::vector<Case> cases()
{
    using H = Harm;
    return {
        {"one_garbled", "/s7", {{0, 5, H::Garble}}, 0},
        {"two_deleted", "/s7", {{1, 0, H::Delete}, {1, 37, H::Delete}}, 0},
        {"data_and_p", "/s7", {{2, 3, H::Garble}, {2, 38, H::Delete}}, 0},
        {"data_and_q", "/s7", {{2, 3, H::Delete}, {2, 39, H::Garble}}, 0},
        {"both_parity", "/s7", {{0, 38, H::Delete}, {0, 39, H::Delete}}, 0},
        {"two_in_every_block",
         "/s8",
         {{0, 1, H::Garble},
          {0, 2, H::Garble},
          {1, 10, H::Delete},
          {1, 20, H::Garble},
          {2, 0, H::Delete},
          {2, 38, H::Garble},
          {3, 36, H::Delete},
          {3, 37, H::Delete},
          {4, 0, H::Garble},
          {4, 1, H::Delete}},
         0},
        {"short_last_block", "/s7", {{4, 0, H::Delete}, {4, 2, H::Garble}}, 0},
        {"repeated_lines", "/s7", {{0, 4, H::Repeat}, {3, 39, H::Repeat}}, 0},
        {"three_in_a_block", "/s7", {{1, 1, H::Garble}, {1, 2, H::Garble}, {1, 3, H::Delete}}, 0x800C},
        {"three_with_parity", "/ss", {{3, 1, H::Garble}, {3, 38, H::Delete}, {3, 39, H::Delete}}, 0x800C},
        {"whole_block_gone", "/s7",
         [] {
             std::vector<Hit> v;
             for (int r = 0; r < 40; ++r)
                 v.push_back({2, r, Harm::Delete});
             return v;
         }(),
         0x800C},
    };
}

class Damage : public testing::TestWithParam<Case>
{
};

TEST_P(Damage, RebuildsUpToTwoLinesABlock)
{
    const Case c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(kSize, 23);
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /t7 " + c.code), 0);
    IshText t = load(dir / "d.ish");
    const bool eight = std::string(c.code) == "/s8" || std::string(c.code) == "/ss";
    const std::size_t perRow = eight ? 78 : 74;
    const std::size_t dataRows = (kSize + perRow - 1) / perRow;
    const auto rowIndex = [&](int block, int row) {
        // Every block holds 40 rows but the last, which holds its data rows and the two parity rows.
        std::size_t i = static_cast<std::size_t>(block) * 40;
        const std::size_t inLast = dataRows - static_cast<std::size_t>(block) * 38;
        if (row >= 38 && inLast < 38)
            row = static_cast<int>(inLast) + (row - 38);
        return t.rows.at(i + static_cast<std::size_t>(row));
    };
    std::vector<bool> drop(t.lines.size(), false);
    std::vector<std::size_t> repeat;
    for (const Hit &h : c.hits) {
        const std::size_t at = rowIndex(h.block, h.row);
        if (h.harm == Harm::Garble)
            garble(t.lines[at], 17);
        else if (h.harm == Harm::Delete)
            drop[at] = true;
        else
            repeat.push_back(at);
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        if (drop[i])
            continue;
        out.push_back(t.lines[i]);
        if (std::find(repeat.begin(), repeat.end(), i) != repeat.end())
            out.push_back(t.lines[i]);
    }
    save(dir / "hurt.ish", out);

    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "d.bin", "what was there before");
    EXPECT_EQ(runIsh(quote(dir / "hurt.ish") + " /f=" + quote(dir / "out") + " /a"), c.expected);
    if (c.expected == 0)
        EXPECT_EQ(readFile(dir / "out" / "d.bin"), data);
    else
        EXPECT_EQ(readFile(dir / "out" / "d.bin"), "what was there before");
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"d.bin"}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, Damage, testing::ValuesIn(cases()), [](const auto &info) { return info.param.name; });

TEST(Damage, ReorderedLinesArePlaced)
{
    TempDir dir;
    const std::string data = randomBytes(kSize, 29);
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /t0 /s7"), 0);
    IshText t = load(dir / "d.ish");
    std::swap(t.lines[t.rows[3]], t.lines[t.rows[30]]);  // within a block
    std::swap(t.lines[t.rows[39]], t.lines[t.rows[41]]); // the last of block 0 after rows of block 1
    save(dir / "moved.ish", t.lines);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "moved.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / "d.bin"), data);
}

// Rows are taken in batches: a bad row in any place of a batch, under any line end, must still be rebuilt.
TEST(Damage, AGarbledRowAnywhereIsRebuilt)
{
    for (const char *code : {"/s7", "/s8"}) {
        TempDir dir;
        const std::string data = randomBytes(3 * 38 * 78 + 100, 37);
        writeFile(dir / "d.bin", data);
        ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /t7 " + code), 0);
        const IshText t = load(dir / "d.ish");
        fs::create_directory(dir / "out");
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            std::vector<std::string> lines = t.lines;
            garble(lines[t.rows[r]], 50);
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += lines[i] + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
            writeFile(dir / "hurt.ish", text);
            ASSERT_EQ(runIsh(quote(dir / "hurt.ish") + " /f=" + quote(dir / "out") + " /a"), 0) << code << " row " << r;
            ASSERT_EQ(readFile(dir / "out" / "d.bin"), data) << code << " row " << r;
        }
    }
}

TEST(Damage, RowsLeftAfterASectionEndsAreIgnored)
{
    TempDir dir;
    const std::string first = randomBytes(2 * 38 * 74 + 300, 41), second = randomBytes(5000, 43);
    writeFile(dir / "a.bin", first);
    writeFile(dir / "b.bin", second);
    ASSERT_EQ(runIsh(quote(dir / "a.bin") + " /f=" + quote(dir.path()) + " /n /u /t0 /s7"), 0);
    ASSERT_EQ(runIsh(quote(dir / "b.bin") + " /f=" + quote(dir.path()) + " /n /u /t0 /s7"), 0);
    IshText a = load(dir / "a.ish");
    // The last block once more right after its first copy, where its end line stood, then the next file.
    std::vector<std::string> lines(a.lines.begin(), a.lines.end() - 1);
    lines.insert(lines.end(), a.lines.end() - 12, a.lines.end() - 1);
    for (const std::string &l : splitLines(readFile(dir / "b.ish")))
        lines.push_back(l);
    save(dir / "joined.ish", lines);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "joined.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / "a.bin"), first);
    EXPECT_EQ(readFile(dir / "out" / "b.bin"), second);
}

struct HeaderCase
{
    const char *name;
    std::uint16_t expected;
};

class HeaderDamage : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(HeaderDamage, GivesItsCode)
{
    const HeaderCase c = GetParam();
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(3000, 31));
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /s7"), 0);
    std::vector<std::string> lines = splitLines(readFile(dir / "d.ish"));
    std::vector<std::size_t> header;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() == 101 && lines[i][0] == '#')
            header.push_back(i);
    ASSERT_EQ(header.size(), 2u); // one row, twice
    const std::string name = c.name;
    if (name == "one_copy_garbled") {
        garble(lines[header[0]], 40);
    } else if (name == "both_copies_garbled") {
        garble(lines[header[0]], 40);
        garble(lines[header[1]], 40);
    } else if (name == "record_check_wrong") {
        // Rows whose own checks hold but whose record CRC does not.
        for (std::size_t at : header) {
            unsigned char row[ish::detail::kRowBuffer];
            ASSERT_TRUE(ish::detail::decodeRow7(reinterpret_cast<const unsigned char *>(lines[at].data() + 1), row));
            row[2 + 30] ^= 0x01; // a byte of the stored name
            ish::detail::sealRow(row, ish::detail::kPayload7 + ish::detail::kRowExtra, ish::detail::kHeaderSeed);
            ish::detail::encodeRow7(row, lines[at].data() + 1);
        }
    } else if (name == "no_header") {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header[1]));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header[0]));
    }
    save(dir / "h.ish", lines);
    fs::create_directory(dir / "out");
    EXPECT_EQ(runIsh(quote(dir / "h.ish") + " /f=" + quote(dir / "out") + " /a"), c.expected);
    EXPECT_EQ(listFolder(dir / "out").size(), c.expected == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderDamage,
                         testing::Values(HeaderCase{"one_copy_garbled", 0}, HeaderCase{"both_copies_garbled", 0x8017},
                                         HeaderCase{"record_check_wrong", 0x8016}, HeaderCase{"no_header", 0x8018}),
                         [](const auto &info) { return info.param.name; });

TEST(Damage, TextWithoutIshIsNotAnArchive)
{
    TempDir dir;
    writeFile(dir / "letter.txt", "Dear reader,\nnothing here.\n" + std::string(200, 'A') + "\n");
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(runIsh(quote(dir / "letter.txt") + " /f=" + quote(dir.path()) + " /a"), 0x8019);
    EXPECT_EQ(runIsh(quote(dir / "empty.txt") + " /f=" + quote(dir.path()) + " /q"), 0x8019);
}

} // namespace
