// Damaged, missing, repeated and reordered lines: up to two a block come back, three do not.
#include <gtest/gtest.h>

#include "IshTestUtil.h"
#include "decoder.h"
#include "header.h"
#include "rows.h"

using namespace ishtest;

namespace {

// Garble leaves the line in place with one wrong letter, Delete takes the line out, and Repeat
// writes it twice in a row.
enum class Harm
{
    Garble,
    Delete,
    Repeat
};

// Block and row both count from 0. In a short last block 38 and 39 still mean P and Q, although
// they stand earlier in the text; rowIndex does that mapping.
struct Hit
{
    int block;
    int row; // 0..37 data, 38 P, 39 Q
    Harm harm;
};

// The hits are applied together to one encoded text. Code is the encoding option passed to the
// run, and expected is the result of the restore, 0 for success.
struct Case
{
    const char *name;
    const char *code;
    std::vector<Hit> hits;
    std::uint16_t expected;
};

// That is 12248 bytes. At 74 bytes a row they take 166 data rows, which leaves 14 for block 4; at
// 78 bytes a row they take 158, which leaves 6. Hits on data rows of block 4 must stay below those
// counts.
constexpr std::size_t kSize = 4 * 38 * 74 + 1000; // four whole blocks and a short fifth in 7-bit

// The ish text as lines, with the indexes of its data and parity rows in order.
struct IshText
{
    std::vector<std::string> lines;
    std::vector<std::size_t> rows;
};

// Tells rows from other lines by the first byte alone. '#' starts the title, header and end lines
// and is not a letter that a row can hold, so no row is skipped by it. The indexes point into
// lines, so they hold only while no line is added or removed.
IshText load(const fs::path &p)
{
    IshText t;
    t.lines = splitLines(readFile(p));
    for (std::size_t i = 0; i < t.lines.size(); ++i)
        if (!t.lines[i].empty() && t.lines[i][0] != '#' && t.lines[i][0] != '\x1b')
            t.rows.push_back(i);
    return t;
}

// Every line gets a bare LF, the last one too. The test that mixes line ends builds its text
// itself.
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
    // An 'A' becomes 'B' and all else becomes 'A', so one call always changes the byte. A second
    // call at the same place can undo the first: 'A' to 'B' and back to 'A'. The line must be
    // longer than the given position.
    line[at] = line[at] == 'A' ? 'B' : 'A';
}

// P and Q count toward the two rows a block may lose. So a lost data row together with P and Q is
// beyond repair, as in three_with_parity, while losing both parity rows alone costs no data. Two
// hits in each of the five blocks still pass, because the limit holds for each block and not for
// the whole text.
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
             // Forty rows are the 38 data rows and both parity rows, so nothing of block 2 is
             // left.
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

// Encodes random data, harms the chosen lines, restores from the harmed text and compares. The
// random data has a fixed seed, so a failure repeats.
TEST_P(Damage, RebuildsUpToTwoLinesABlock)
{
    const Case c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(kSize, 23);
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /t7 " + c.code), 0);
    IshText t = load(dir / "d.ish");
    // The data bytes in a row depend on the code, and rowIndex needs them to know how long the
    // last block is.
    const bool eight = std::string(c.code) == "/s8" || std::string(c.code) == "/ss";
    const std::size_t perRow = eight ? 78 : 74;
    const std::size_t dataRows = (kSize + perRow - 1) / perRow;
    const auto rowIndex = [&](int block, int row) {
        // Every block holds 40 rows but the last, which holds its data rows and the two parity rows.
        std::size_t i = static_cast<std::size_t>(block) * 40;
        // In 7-bit, block 4 gives 166 - 152 = 14, so its P, row 38, becomes row 14 and is found at
        // 4 * 40 + 14 = 174. For block 0 the result is 166, not under 38, and the row stays as it
        // is.
        const std::size_t inLast = dataRows - static_cast<std::size_t>(block) * 38;
        if (row >= 38 && inLast < 38)
            row = static_cast<int>(inLast) + (row - 38);
        return t.rows.at(i + static_cast<std::size_t>(row));
    };
    // Deletions and repeats are only noted here and carried out in one pass below. Changing the
    // list at once would shift the lines after it and make the indexes in t.rows wrong. Garbling
    // keeps the line count, so it is done in place.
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
    // An older file stands where the result goes. A good restore must replace it and a failed one
    // must leave its content untouched, so an overwrite that starts too early shows up.
    writeFile(dir / "out" / "d.bin", "what was there before");
    EXPECT_EQ(runIsh(quote(dir / "hurt.ish") + " /f=" + quote(dir / "out") + " /a"), c.expected);
    if (c.expected == 0)
        EXPECT_EQ(readFile(dir / "out" / "d.bin"), data);
    else
        EXPECT_EQ(readFile(dir / "out" / "d.bin"), "what was there before");
    // Holds for failed restores as well: the folder must contain the one file and nothing else.
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"d.bin"}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, Damage, testing::ValuesIn(cases()), [](const auto &info) { return info.param.name; });

// No row is lost here, only moved, so the reader has to place each row by what the row itself says
// and not by its position.
TEST(Damage, ReorderedLinesArePlaced)
{
    TempDir dir;
    const std::string data = randomBytes(kSize, 29);
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /t0 /s7"), 0);
    IshText t = load(dir / "d.ish");
    std::swap(t.lines[t.rows[3]], t.lines[t.rows[30]]);  // within a block
    // Row 39 is Q of block 0 and row 41 is the second data row of block 1, so each block gets a
    // row while the other is being read.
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
        // These 8992 bytes make 122 data rows in 7-bit and 116 in 8-bit, with a short fourth block
        // in both. With two parity rows a block that is 130 and 124 rows, and the loop below
        // restores the file once for each.
        const std::string data = randomBytes(3 * 38 * 78 + 100, 37);
        writeFile(dir / "d.bin", data);
        ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /t7 " + code), 0);
        const IshText t = load(dir / "d.ish");
        fs::create_directory(dir / "out");
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            // A fresh copy each time keeps the damage to one row. Without it the garbled rows
            // would add up to three in a block and the restore would rightly fail.
            std::vector<std::string> lines = t.lines;
            garble(lines[t.rows[r]], 50);
            std::string text;
            // Line ends go round by line index: LF, CRLF, CR. Neighbouring rows therefore end
            // differently, and a reader that expects one fixed line length goes wrong.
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
    ASSERT_EQ(encodeFileInto(dir / "a.bin", dir.path(), "/n /u /t0 /s7"), 0);
    ASSERT_EQ(encodeFileInto(dir / "b.bin", dir.path(), "/n /u /t0 /s7"), 0);
    IshText a = load(dir / "a.ish");
    // The last block once more right after its first copy, where its end line stood, then the next file.
    std::vector<std::string> lines(a.lines.begin(), a.lines.end() - 1);
    // The 300 bytes past two whole blocks take 5 data rows, so the last block has 7 lines, and the
    // eleven lines copied here begin with the four before it. The end line of a.bin is left out,
    // so these copies are followed directly by the lines of b.bin.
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

// Each kind of header damage has its own code: 0x8017 when both copies fail their row check,
// 0x8016 when the rows pass but the record does not, and 0x8018 when no header row is there. One
// good copy is enough to restore the file.
TEST_P(HeaderDamage, GivesItsCode)
{
    const HeaderCase c = GetParam();
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(3000, 31));
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /s7"), 0);
    std::vector<std::string> lines = splitLines(readFile(dir / "d.ish"));
    std::vector<std::size_t> header;
    // The title line starts with '#' too, so the length is what picks out the header rows: the '#'
    // and 100 letters.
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
            // The row checks are made anew over the changed bytes, so the row passes them and only
            // the record's CRC can notice. Both copies get the same change, or the good one would
            // be used.
            ish::detail::sealRow(row, ish::detail::kPayload7 + ish::detail::kRowExtra, ish::detail::kHeaderSeed);
            ish::detail::encodeRow7(row, lines[at].data() + 1);
        }
    } else if (name == "no_header") {
        // The later line goes first; erasing the earlier one would move the later one up and make
        // its index wrong.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header[1]));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header[0]));
    }
    save(dir / "h.ish", lines);
    fs::create_directory(dir / "out");
    EXPECT_EQ(runIsh(quote(dir / "h.ish") + " /f=" + quote(dir / "out") + " /a"), c.expected);
    // A refused header must leave no file at all, not even an empty one.
    EXPECT_EQ(listFolder(dir / "out").size(), c.expected == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderDamage,
                         testing::Values(HeaderCase{"one_copy_garbled", 0}, HeaderCase{"both_copies_garbled", 0x8017},
                                         HeaderCase{"record_check_wrong", 0x8016}, HeaderCase{"no_header", 0x8018}),
                         [](const auto &info) { return info.param.name; });

TEST(Damage, TextWithoutIshIsNotAnArchive)
{
    TempDir dir;
    // The 200 letters look like row content but have no header or row checks behind them, so they
    // must not make the letter count as ish text.
    writeFile(dir / "letter.txt", "Dear reader,\nnothing here.\n" + std::string(200, 'A') + "\n");
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(runIsh(quote(dir / "letter.txt") + " /f=" + quote(dir.path()) + " /a"), 0x8019);
    EXPECT_EQ(runIsh(quote(dir / "empty.txt") + " /f=" + quote(dir.path()) + " /q"), 0x8019);
}

// Ish texts laid out in unusual ways: rows far from their place, strays, the same text sent twice with
// damage in each copy. Every good row counts wherever it stands; only a block that lacks three rows in
// every copy together is beyond repair.
constexpr int kManyBlocks = 100; // more than a reader keeps open at once

// An ish text in pieces that a case can move, damage or drop. After such edits a block may have
// more or fewer than 40 rows; text() joins whatever is there without checking.
struct Layout
{
    std::vector<std::string> head;              // the title line and the header rows
    std::vector<std::vector<std::string>> rows; // rows[block][j]: data rows, then P and Q
    std::vector<std::string> tail;              // the end line

    std::vector<std::string> text() const
    {
        std::vector<std::string> out = head;
        for (const auto &block : rows)
            out.insert(out.end(), block.begin(), block.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
};

// Needs an undamaged file with a single end line, since it cuts blocks by counting. A new block
// starts after every 40 rows, so 9000 bytes in 7-bit, 122 data rows, give three blocks of 40 and a
// last one of 8 + 2 = 10.
Layout layout(const fs::path &ish)
{
    Layout l;
    const std::vector<std::string> lines = splitLines(readFile(ish));
    std::size_t i = 0;
    for (; i < lines.size() && lines[i][0] == '#'; ++i)
        l.head.push_back(lines[i]);
    // Stops one line short, because the last line is the end line and goes to the tail.
    for (; i + 1 < lines.size(); ++i) {
        if (l.rows.empty() || l.rows.back().size() == 40)
            l.rows.emplace_back();
        l.rows.back().push_back(lines[i]);
    }
    l.tail.push_back(lines.back());
    return l;
}

void ruin(std::string &row)
{
    garble(row, 17);
}

// Ruining a row twice may restore it, as garble works on the same column each time, so list a row
// once.
void ruin(Layout &l, std::size_t block, std::initializer_list<std::size_t> rows)
{
    for (const std::size_t j : rows)
        ruin(l.rows[block][j]);
}

// The function pointer accepts only lambdas that capture nothing. The first layout comes by value,
// so a case can damage it without harming the test's own copy.
struct LayoutCase
{
    const char *name;
    // Gets the text of the section and of a second one, returns the text to restore.
    std::vector<std::string> (*arrange)(Layout a, const Layout &b);
    std::uint16_t expected;
};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<LayoutCase> layoutCases()
{
    return {
        {"rows_of_distant_blocks_swapped",
         [](Layout a, const Layout &) {
             // The swaps reach over four blocks and over seventy. All rows are still there, so
             // both must be restored.
             std::swap(a.rows[0][5], a.rows[4][7]);
             std::swap(a.rows[10][3], a.rows[80][30]);
             return a.text();
         },
         0},
        {"whole_blocks_swapped_far_apart",
         [](Layout a, const Layout &) {
             std::swap(a.rows[2], a.rows[90]);
             return a.text();
         },
         0},
        {"stray_copy_of_a_row_a_few_blocks_on",
         [](Layout a, const Layout &) {
             a.rows[0].insert(a.rows[0].begin() + 10, a.rows[3][0]);
             return a.text();
         },
         0},
        {"stray_copy_of_a_row_far_on",
         [](Layout a, const Layout &) {
             a.rows[1].insert(a.rows[1].begin() + 3, a.rows[90][0]);
             // Position 39 is between P and Q of block 5, and the stray row is itself a parity
             // row, P of block 95.
             a.rows[5].insert(a.rows[5].begin() + 39, a.rows[95][38]);
             return a.text();
         },
         0},
        {"sent_twice_first_copy_ruined",
         [](Layout a, const Layout &) {
             // The good text is taken before the damage, so the second copy is whole.
             const std::vector<std::string> second = a.text();
             for (auto &row : a.rows[2])
                 ruin(row);
             // Drops 18 data rows and both parity rows of block 7, far more than parity can make
             // up, so they must come from the second copy.
             a.rows[7].resize(20);
             return join({a.text(), second});
         },
         0},
        {"sent_twice_each_copy_ruined_elsewhere",
         [](Layout a, const Layout &) {
             Layout second = a;
             // Neither copy can be restored alone. Block 1 has to come from the second and block 3
             // from the first.
             ruin(a, 1, {1, 2, 3});
             second.rows[3].clear();
             return join({a.text(), second.text()});
         },
         0},
        {"sent_twice_losing_rows_that_overlap",
         [](Layout a, const Layout &) {
             Layout second = a;
             // The second copy supplies row 1 and the first supplies row 4, so only rows 2 and 3
             // are missing from both, and two are within what P and Q rebuild. Reading either copy
             // by itself would find three missing.
             ruin(a, 1, {1, 2, 3});
             ruin(second, 1, {2, 3, 4});
             return join({a.text(), second.text()});
         },
         0},
        {"sent_twice_losing_the_same_three_rows",
         [](Layout a, const Layout &) {
             // The same three rows are bad in both copies, so joining them gains nothing and block
             // 1 still lacks one row too many.
             ruin(a, 1, {1, 2, 3});
             return join({a.text(), a.text()});
         },
         0x800C},
        {"first_copy_without_header_second_ruined",
         [](Layout a, const Layout &) {
             Layout first = a;
             // The only good rows of block 1 now stand ahead of any header that describes them, so
             // they must count once the header in the second text is known.
             first.head.resize(1); // only its title line: the header rows are lost
             for (auto &row : a.rows[1])
                 ruin(row);
             return join({first.text(), a.text()});
         },
         0},
        {"another_file_between_the_copies",
         [](Layout a, const Layout &b) {
             // The copies count together even though a whole section of another file lies between
             // them, and that file must be restored as well.
             const std::vector<std::string> second = a.text();
             for (auto &row : a.rows[2])
                 ruin(row);
             return join({a.text(), b.text(), second});
         },
         0},
    };
}

class Layouts : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(Layouts, EveryGoodRowCountsWhereverItStands)
{
    const LayoutCase &c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(kManyBlocks * 38 * 74, 53), other = randomBytes(9000, 59);
    writeFile(dir / "d.bin", data);
    writeFile(dir / "e.bin", other);
    for (const char *n : {"d.bin", "e.bin"})
        ASSERT_EQ(encodeFileInto(dir / n, dir.path(), "/n /u /t0 /s7"), 0);
    const Layout a = layout(dir / "d.ish");
    ASSERT_EQ(a.rows.size(), static_cast<std::size_t>(kManyBlocks));
    // One title line and the header row twice; the case that cuts the head down to one line relies
    // on this order.
    ASSERT_EQ(a.head.size(), 3u);
    save(dir / "mail.ish", c.arrange(a, layout(dir / "e.ish")));

    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "d.bin", "what was there before");
    EXPECT_EQ(runIsh(quote(dir / "mail.ish") + " /f=" + quote(dir / "out") + " /a"), c.expected);
    // A plain comparison keeps a mismatch from printing 281200 bytes of random data.
    if (c.expected == 0)
        EXPECT_TRUE(readFile(dir / "out" / "d.bin") == data);
    else
        EXPECT_EQ(readFile(dir / "out" / "d.bin"), "what was there before");
    for (const std::string &name : listFolder(dir / "out"))
        EXPECT_TRUE(name == "d.bin" || name == "e.bin") << name << " left behind";
    if (std::string(c.name) == "another_file_between_the_copies") {
        EXPECT_TRUE(readFile(dir / "out" / "e.bin") == other);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Layouts, testing::ValuesIn(layoutCases()),
                         [](const auto &info) { return info.param.name; });

// An empty file has no rows, so its whole-file check is all that can tell a wrong header.
TEST(Damage, AnEmptySectionWithAWrongFileCheckFails)
{
    // The check of no bytes is 0 here, so that header passes and an empty file is made. With
    // 0x1234 the section must fail and leave the folder empty.
    for (const std::uint32_t crc : {0u, 0x1234u}) {
        TempDir dir;
        ish::detail::Header h;
        h.code = ish::detail::CodeSystem::Jis7;
        h.os = ish::detail::TargetOs::Unix;
        h.name = "empty.txt";
        h.crc = crc;
        const std::string row = ish::detail::headerRowText(h, 0);
        save(dir / "e.ish", {"# ish empty.txt  0 bytes  UNIX  JIS7", row, row, "# end empty.txt"});
        fs::create_directory(dir / "out");
        const ish::Result r = runIsh(quote(dir / "e.ish") + " /f=" + quote(dir / "out") + " /a");
        if (crc == 0) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"empty.txt"});
        } else {
            EXPECT_EQ(r, 0x800C);
            EXPECT_TRUE(fs::is_empty(dir / "out"));
        }
    }
}

// A row names its block modulo 1024: in a longer section the rows of a second copy are not taken for
// those of the blocks 1024 further on, which the first copy left waiting, and rows strayed from far
// off lead no reading astray.
TEST(Damage, ALongSectionSentTwiceIsReadAsTwoCopies)
{
    TempDir dir;
    const std::string data = randomBytes(1100 * 38 * 74, 73);
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /t0 /s7"), 0);
    Layout first = layout(dir / "d.ish");
    ASSERT_EQ(first.rows.size(), 1100u);
    const Layout second = first;
    // The last block is number 1099, and its rows name it as 1099 - 1024 = 75. With one row gone
    // it is still waiting when the second copy starts, and the rows of block 75 there carry the
    // same number.
    first.rows.back().erase(first.rows.back().begin() + 5);
    first.rows[100].insert(first.rows[100].begin() + 7, first.rows[900][3]);
    // Read near block 1000, a row of block 50 could also mean block 50 + 1024 = 1074, which exists
    // in this section.
    first.rows[1000].insert(first.rows[1000].begin() + 20, first.rows[50][9]);
    save(dir / "mail.ish", join({first.text(), second.text()}));
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "mail.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_TRUE(readFile(dir / "out" / "d.bin") == data);
}

// Text that cannot be read twice, as from a pipe: a section beyond repair fails where it stands, and a
// later copy of it is still read as a whole section of its own.
TEST(Damage, WithoutASecondReadingALaterCopyStillCounts)
{
    // Records how each section ended and throws the data away. Accepting every section and every
    // write means that a bad end can only come from the rows.
    class Ends : public ish::detail::SectionSink
    {
    public:
        std::vector<std::pair<std::string, ish::detail::SectionEnd>> ends;
        Action begin(const ish::detail::Header &) override { return Action::Write; }
        bool write(const unsigned char *, std::size_t) override { return true; }
        void end(const ish::detail::Header &h, ish::detail::SectionEnd how, std::uint64_t) override
        {
            ends.emplace_back(h.name, how);
        }
    } sink;
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(kManyBlocks * 38 * 74, 67));
    writeFile(dir / "e.bin", randomBytes(5000, 71));
    for (const char *n : {"d.bin", "e.bin"})
        ASSERT_EQ(encodeFileInto(dir / n, dir.path(), "/n /u /t0 /s7"), 0);
    Layout ruined = layout(dir / "d.ish");
    for (auto &row : ruined.rows[2])
        ruin(row);
    ish::detail::Decoder decoder(sink);
    // Lines go in one at a time without their line ends, in one pass, so the decoder cannot go
    // back for rows of the first copy.
    for (const auto &line : join({ruined.text(), layout(dir / "e.ish").text(), layout(dir / "d.ish").text()}))
        decoder.line(reinterpret_cast<const unsigned char *>(line.data()), line.size());
    decoder.finish();
    using E = ish::detail::SectionEnd;
    // The order matters as well: the failed section is reported before e.bin and is not held back
    // until its good copy arrives, which then ends as a section of its own.
    EXPECT_EQ(sink.ends, (std::vector<std::pair<std::string, E>>{
                             {"d.bin", E::Uncorrectable}, {"e.bin", E::Ok}, {"d.bin", E::Ok}}));
}

} // namespace
