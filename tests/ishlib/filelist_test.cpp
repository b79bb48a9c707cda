// The file list as the program reads it: LF lines, eight header lines, names on the odd lines from 9
// with one line after each, up to a line beginning "-----", then a NUL within size-1 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/resource.h>

#include "IshTestUtil.h"
#include "encoder.h"
#include "filelist.h"
#include "header.h"
#include "input.h"
#include "outbuffer.h"
#include "pool.h"
#include "rows.h"
#include "skim.h"
#include "tempfile.h"

using namespace ishtest;

namespace {

// Reads the names exactly by the program's rules: only text followed by an LF forms a line.
std::vector<std::string> programNames(const char *buffer, std::size_t size)
{
    const std::size_t len = strnlen(buffer, size);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < len; ++i)
        if (buffer[i] == '\n') {
            lines.emplace_back(buffer + start, i - start);
            start = i + 1;
        }
    std::vector<std::string> names;
    for (std::size_t n = 9; n <= lines.size(); n += 2) {
        const std::string &line = lines[n - 1];
        if (line.compare(0, 5, "-----") == 0)
            break;
        names.push_back(line);
    }
    return names;
}

fs::path makeIsh(const TempDir &dir, const std::vector<std::string> &names)
{
    const fs::path ish = dir / "all.ish";
    for (std::size_t i = 0; i < names.size(); ++i) {
        writeFile(dir / names[i], randomBytes(100 + i * 37, static_cast<std::uint32_t>(i)));
        EXPECT_EQ(appendFileTo(dir / names[i], ish, "/n /u /ss"), 0);
    }
    return ish;
}

// The program's list window shows about fifty columns; only the path and the names may be longer.
TEST(FileList, FitsTheListWindowsWidth)
{
    TempDir dir;
    const fs::path ish = makeIsh(dir, {"a.lzh", "b.txt", "c.doc"});
    std::vector<char> buffer(1024, ' ');
    ASSERT_EQ(ish::detail::fileList(ish.string(), buffer.data(), 1023), 0);
    const std::vector<std::string> lines = splitLines(std::string(buffer.data(), strnlen(buffer.data(), 1023)));
    ASSERT_GE(lines.size(), 15u);
    for (std::size_t n = 2; n <= lines.size(); ++n) {
        const bool name = n >= 9 && n % 2 == 1 && n < lines.size();
        if (!name) {
            EXPECT_LE(lines[n - 1].size(), 49u) << "line " << n << ": " << lines[n - 1];
        }
    }
}

TEST(FileList, NamesEverySectionByTheProgramsRules)
{
    TempDir dir;
    const std::vector<std::string> names = {"a.lzh", "b b.txt", "\xe6\x97\xa5\xe6\x9c\xac.doc", "-----x.bin"};
    const fs::path ish = makeIsh(dir, names);
    std::vector<char> buffer(1024, ' ');
    ASSERT_EQ(ish::detail::fileList(ish.string(), buffer.data(), 1023), 0);
    // A name that would read as the closing rule is listed as a pattern that still selects it.
    EXPECT_EQ(programNames(buffer.data(), 1023),
              (std::vector<std::string>{"a.lzh", "b b.txt", "\xe6\x97\xa5\xe6\x9c\xac.doc", "?----x.bin"}));
    const std::size_t len = strnlen(buffer.data(), 1023);
    ASSERT_LT(len, 1023u);
    EXPECT_EQ(buffer[len], '\0');
    EXPECT_EQ(buffer[1023], ' ') << "wrote past size";
    EXPECT_EQ(std::string(buffer.data(), len).find('\r'), std::string::npos);
}

TEST(FileList, DetailsSayWhatEachSectionIs)
{
    TempDir dir;
    const fs::path ish = makeIsh(dir, {"one.bin"});
    std::string text;
    ASSERT_EQ(ish::fileListText(ish.string(), text), 0);
    const auto lines = splitLines(text);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_NE(lines[9].find(" 100 "), std::string::npos) << lines[9];
    EXPECT_NE(lines[9].find("UNIX"), std::string::npos);
    EXPECT_NE(lines[9].find("SJIS"), std::string::npos);
    EXPECT_NE(lines[9].find("ok"), std::string::npos);
    EXPECT_EQ(lines[10].compare(0, 5, "-----"), 0);
}

class SmallBuffers : public testing::TestWithParam<std::size_t>
{
};

TEST_P(SmallBuffers, CutAtALineBoundaryAndStayWithinSize)
{
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("file" + std::to_string(i) + ".bin");
    const fs::path ish = makeIsh(dir, names);
    std::string full;
    ASSERT_EQ(ish::fileListText(ish.string(), full), 0);
    const std::size_t size = GetParam();
    std::vector<char> buffer(size + 16, '\x7f');
    ASSERT_EQ(ish::detail::fileList(ish.string(), buffer.data(), size), 0);
    const std::size_t len = strnlen(buffer.data(), size);
    ASSERT_LT(len, size);
    EXPECT_EQ(buffer[size], '\x7f') << "wrote past size";
    const std::string got(buffer.data(), len);
    if (len > 0) {
        EXPECT_EQ(got.back(), '\n');
    }
    const auto listed = programNames(buffer.data(), size);
    // Every name listed is a real one, in order, and a cut list still ends with the rule when it fits.
    ASSERT_LE(listed.size(), names.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i], names[i]);
    if (full.size() < size) {
        EXPECT_EQ(got, full);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallBuffers, testing::Values(1, 2, 50, 300, 500, 700, 1023, 4096));

TEST(FileList, NoIshDataIsNotAnArchive)
{
    TempDir dir;
    writeFile(dir / "plain.txt", "nothing here\n");
    char buffer[64];
    EXPECT_EQ(ish::detail::fileList((dir / "plain.txt").string(), buffer, sizeof buffer), 0x8019);
    EXPECT_EQ(ish::detail::fileList((dir / "missing.ish").string(), buffer, sizeof buffer), 0x800F);
}

TEST(FileList, DamagedSectionIsMarked)
{
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(38 * 78 * 2, 3));
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /ss"), 0);
    damageFirstRows(dir / "d.ish", 3);
    std::string text;
    ASSERT_EQ(ish::fileListText((dir / "d.ish").string(), text), 0);
    EXPECT_NE(splitLines(text)[9].find("damaged"), std::string::npos) << text;
}

// A section whose rows end near its header has them checked; one whose rows reach further has its
// header read alone, damaged or not, unless every row is asked to be checked.
TEST(FileList, LongSectionsAreListedFromTheirHeaders)
{
    TempDir dir;
    writeFile(dir / "short.bin", randomBytes(38 * 78 * 2, 4));
    writeFile(dir / "long.bin", randomBytes(300000, 5));
    ASSERT_EQ(encodeFileInto(dir / "short.bin", dir.path(), "/n /u /ss"), 0);
    ASSERT_EQ(encodeFileInto(dir / "long.bin", dir.path(), "/n /u /ss"), 0);
    damageFirstRows(dir / "short.ish", 3);
    damageFirstRows(dir / "long.ish", 3);
    writeFile(dir / "both.ish", readFile(dir / "short.ish") + readFile(dir / "long.ish"));
    std::string text;
    ish::detail::ListChecks found;
    ASSERT_EQ(ish::detail::listText((dir / "both.ish").string(), text, ish::detail::kListChecksUpTo, std::string::npos,
                                    true, nullptr, &found),
              0);
    EXPECT_NE(splitLines(text)[9].find("damaged"), std::string::npos) << text;
    EXPECT_NE(splitLines(text)[11].find("header ok"), std::string::npos) << text;
    EXPECT_EQ(found.damaged, std::vector<std::string>{"short.bin"});
    EXPECT_EQ(found.unchecked, 1u);
    EXPECT_TRUE(found.cut.empty());
    found = {};
    ASSERT_EQ(ish::detail::listText((dir / "both.ish").string(), text, ~std::uint64_t{0}, std::string::npos, true,
                                    nullptr, &found),
              0);
    EXPECT_NE(splitLines(text)[11].find("damaged"), std::string::npos) << text;
    EXPECT_EQ(found.damaged, (std::vector<std::string>{"short.bin", "long.bin"}));
}

// An ish text of `count` empty files named file0 ... , each section only its title, header and end.
std::string manyEmptySections(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        ish::detail::Header h;
        h.os = ish::detail::TargetOs::Unix;
        h.name = "file" + std::to_string(i);
        const std::string row = ish::detail::headerRowText(h, 0);
        text += "# ish " + h.name + "  0 bytes  UNIX  JIS7\n" + row + "\n" + row + "\n# end " + h.name + "\n";
    }
    return text;
}

// A file of very many sections: the list stops reading once the caller's buffer is full, says that it
// did, and takes no more memory for a longer file.
TEST(FileList, StopsReadingWhenTheBufferIsFull)
{
    TempDir dir;
    writeFile(dir / "many.ish", manyEmptySections(150000));
    std::string text(1024, ' ');
    const ChildOutcome r = inChild([&]() -> ish::Result {
        // Room for what the process has now and 16 MiB more.
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (16u << 20);
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_AS, &rl);
        const ish::Result code = ish::detail::fileList((dir / "many.ish").string(), text.data(), 1023);
        // The child's copy of the text goes back through a file.
        writeFile(dir / "list.txt", std::string(text.data(), strnlen(text.data(), 1023)));
        return code;
    });
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    ASSERT_EQ(r.code, 0);
    const std::string list = readFile(dir / "list.txt");
    const auto lines = splitLines(list);
    ASSERT_GE(lines.size(), 11u) << list;
    EXPECT_NE(lines[2].find("list cut"), std::string::npos) << list;
    const auto names = programNames(list.c_str(), list.size() + 1);
    ASSERT_FALSE(names.empty());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], "file" + std::to_string(i));
    EXPECT_EQ(lines.back().compare(0, 5, "-----"), 0);
}

TEST(FileList, AFullListSaysItIsCutAndAWholeOneDoesNot)
{
    TempDir dir;
    writeFile(dir / "few.ish", manyEmptySections(40));
    std::vector<char> buffer(1024, ' ');
    ASSERT_EQ(ish::detail::fileList((dir / "few.ish").string(), buffer.data(), 1023), 0);
    const std::string cut(buffer.data(), strnlen(buffer.data(), 1023));
    EXPECT_NE(splitLines(cut)[2].find("list cut"), std::string::npos) << cut;
    const auto names = programNames(buffer.data(), 1023);
    ASSERT_GT(names.size(), 3u);
    EXPECT_LT(names.size(), 40u);
    std::string whole;
    ASSERT_EQ(ish::fileListText((dir / "few.ish").string(), whole), 0);
    EXPECT_EQ(splitLines(whole)[2], "Files: 40, 0 bytes");
    EXPECT_EQ(programNames(whole.c_str(), whole.size() + 1).size(), 40u);
}

// The path of the ish file and every stored name stand on one line each, so that no name can shift the
// lines the program reads.
TEST(FileList, EveryNameStandsOnOneLine)
{
    TempDir dir;
    const std::string sneaky = "x\nFiles: 0\n\nName\n-----\r\x1b[2Jhidden\xe2\x80\xa8.ish";
    writeFile(dir / "a.bin", "A");
    writeFile(dir / "b\xe2\x80\xa8\xc2\x85z.bin", "B");
    ASSERT_EQ(appendFileTo(dir / "a.bin", dir / sneaky, "/n /u /s7"), 0);
    ASSERT_EQ(appendFileTo(dir / "b\xe2\x80\xa8\xc2\x85z.bin", dir / sneaky, "/n /u /s7"), 0);
    std::vector<char> buffer(1024, ' ');
    ASSERT_EQ(ish::detail::fileList((dir / sneaky).string(), buffer.data(), 1023), 0);
    const std::string text(buffer.data(), strnlen(buffer.data(), 1023));
    const auto lines = splitLines(text);
    ASSERT_GE(lines.size(), 13u) << text;
    EXPECT_EQ(lines[0], "ISH file: " + (dir / "x\\nFiles: 0\\n\\nName\\n-----\\r\\x1b[2Jhidden\\u2028.ish").string());
    EXPECT_EQ(lines[2], "Files: 2, 2 bytes");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // A line break Unicode knows of is listed as '?', which as a pattern still selects the file.
    const auto names = programNames(buffer.data(), 1023);
    ASSERT_EQ(names, (std::vector<std::string>{"a.bin", "b??z.bin"}));
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / sneaky) + " /f=" + quote(dir / "out") + " /a /Y " + quote(names[1])), 0);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"b\xe2\x80\xa8\xc2\x85z.bin"});
}

// Sections of many shapes in one file: sizes past and within the jump's first look, every code system
// and line end, title lines after every row, none, and coloured.
struct Section
{
    const char *name;
    std::size_t size;
    const char *switches;
};
const Section kSections[] = {{"big7.bin", 400000, "/s7 /u"},     {"dos8.bin", 300000, "/s8 /m"},
                             {"os9.bin", 250000, "/sn /9"},      {"every.bin", 120000, "/ss /u /t1"},
                             {"none.bin", 500000, "/s7 /u /t0"}, {"small.bin", 100, "/s7 /u"},
                             {"empty.bin", 0, "/s8 /u"},         {"colour.bin", 200000, "/s7 /e /u /t13"},
                             {"tiny.bin", 3000, "/s8 /u /t2"},   {"last.bin", 1000000, "/s7 /u"}};

fs::path manyShapes(const TempDir &dir, const fs::path &ish)
{
    std::uint32_t seed = 40;
    for (const Section &s : kSections) {
        writeFile(dir / s.name, randomBytes(s.size, seed++));
        EXPECT_EQ(appendFileTo(dir / s.name, ish, std::string("/n ") + s.switches), 0);
    }
    return ish;
}

// The list as the skim reads it and as a reading of every line for headers does.
struct HeaderLists
{
    std::string jumping, reading;
    ish::detail::SkimStats stats;
    ish::detail::ListChecks found;
};

HeaderLists headerLists(const fs::path &ish, std::size_t room = std::string::npos)
{
    HeaderLists l;
    EXPECT_EQ(ish::detail::listText(ish.string(), l.jumping, 0, room, true, &l.stats, &l.found), 0);
    EXPECT_EQ(ish::detail::listText(ish.string(), l.reading, 0, room, false), 0);
    return l;
}

// A section's details line cut after its code system, and what its checks found (the last field).
std::pair<std::string, std::string> splitDetails(const std::string &line)
{
    for (const char *code : {" JIS7 ", " JIS8 ", " SJIS ", " non-kana "})
        if (const std::size_t at = line.find(code); at != std::string::npos) {
            const std::size_t end = at + std::strlen(code);
            return {line.substr(0, end), line.substr(end)};
        }
    return {line, {}};
}

// The list with the last field of every section's details left out.
std::vector<std::string> withoutChecks(const std::string &list)
{
    auto lines = splitLines(list);
    for (std::size_t i = 9; i < lines.size(); i += 2)
        lines[i] = splitDetails(lines[i]).first;
    return lines;
}

// The state a list gives each section, in order.
std::vector<std::string> checksOf(const std::string &list)
{
    std::vector<std::string> states;
    const auto lines = splitLines(list);
    for (std::size_t i = 9; i < lines.size(); i += 2)
        if (const auto [details, state] = splitDetails(lines[i]); !state.empty())
            states.push_back(state);
    return states;
}

TEST(FileList, HeadersAloneJumpOverTheRowsAndAgreeWithTheFullList)
{
    TempDir dir;
    const fs::path ish = manyShapes(dir, dir / "all.ish");
    const HeaderLists l = headerLists(ish);
    EXPECT_EQ(withoutChecks(l.jumping), withoutChecks(l.reading));
    // The full list says what checking the rows found where the other says they were not read; the rows
    // of the short sections are checked in both.
    std::string full;
    ASSERT_EQ(ish::detail::listText(ish.string(), full, ~std::uint64_t{0}), 0);
    EXPECT_EQ(withoutChecks(l.jumping), withoutChecks(full));
    std::vector<std::string> expected;
    for (const Section &s : kSections)
        expected.push_back(s.size >= 100000 ? "header ok" : "ok");
    EXPECT_EQ(checksOf(l.jumping), expected);
    EXPECT_EQ(checksOf(full), std::vector<std::string>(std::size(kSections), "ok"));
    EXPECT_EQ(splitLines(l.jumping)[2], "Files: 10, 2773100 bytes");
    // Every section whose rows reach past the first look is jumped over; little of the text is read.
    EXPECT_EQ(l.stats.jumps, 7);
    EXPECT_EQ(l.stats.walks, 0);
    EXPECT_LT(l.stats.bytesRead, fs::file_size(ish) / 3);
    // Cut short by the caller's room, both cut at the same place.
    const HeaderLists cut = headerLists(ish, 700);
    EXPECT_EQ(withoutChecks(cut.jumping), withoutChecks(cut.reading));
    EXPECT_NE(splitLines(cut.jumping)[2].find("list cut"), std::string::npos);
}

// A text whose rows are not where their header and first lines say: the list walks over rows that
// lines lost moved, reads on line by line from the last row it trusts where something else is in the
// way, and lists what a reading of every line lists.
struct Odd
{
    const char *name;
    int jumps; // the sections jumped over, whole or up to where their rows leave the layout
    int walks; // of those, walked over
    std::function<std::string(const std::vector<std::string> &a, const std::vector<std::string> &b,
                              const std::vector<std::string> &c)>
        join;
};

std::string joined(const std::vector<std::string> &lines, std::size_t from = 0, std::size_t to = std::string::npos)
{
    std::string s;
    for (std::size_t i = from; i < lines.size() && i < to; ++i)
        s += lines[i] + "\n";
    return s;
}

std::vector<Odd> oddTexts()
{
    using L = std::vector<std::string>;
    return {
        {"as_made", 2, 0, [](const L &a, const L &b, const L &c) { return joined(a) + joined(b) + joined(c); }},
        {"a_row_lost", 2, 1,
         [](const L &a, const L &b, const L &c) {
             L x = a;
             x.erase(x.begin() + 3000);
             return joined(x) + joined(b) + joined(c);
         }},
        {"a_row_longer", 2, 1,
         [](const L &a, const L &b, const L &c) {
             L x = a;
             x[2000] += "  ";
             return joined(x) + joined(b) + joined(c);
         }},
        {"b_inside_a", 2, 1,
         [](const L &a, const L &b, const L &c) {
             return joined(a, 0, 2500) + joined(b) + joined(a, 2500) + joined(c);
         }},
        {"b_inside_a_for_rows_of_a", 2, 1,
         [](const L &a, const L &b, const L &c) {
             // Lines of a left out for b's whole text and a line of dots, byte for byte, so that a's last
             // row stands where it would: only the rows between show that the text is not a's.
             std::size_t bytes = 2;
             for (const auto &l : b)
                 bytes += l.size() + 1;
             std::size_t drop = 2500, dropped = 0;
             for (; dropped < bytes; ++drop)
                 dropped += a[drop].size() + 1;
             return joined(a, 0, 2500) + joined(b) + std::string(dropped - bytes + 1, '.') + "\n" + joined(a, drop) +
                    joined(c);
         }},
        {"a_cut_short", 2, 1,
         [](const L &a, const L &b, const L &c) { return joined(a, 0, a.size() - 500) + joined(b) + joined(c); }},
        {"end_run_into_the_next_title", 2, 0,
         [](const L &a, const L &b, const L &c) {
             std::string s = joined(a);
             s.pop_back();
             return s + joined(b) + joined(c);
         }},
        {"line_ends_changed_halfway", 2, 1,
         [](const L &a, const L &b, const L &c) {
             std::string s = joined(a, 0, 3000);
             for (std::size_t i = 3000; i < a.size(); ++i)
                 s += a[i] + "\r\n";
             return s + joined(b) + joined(c);
         }},
        {"a_sent_twice", 2, 0,
         [](const L &a, const L &b, const L &c) { return joined(a) + joined(a) + joined(b) + joined(c); }},
        {"a_stray_row_of_a_in_b", 2, 1,
         [](const L &a, const L &b, const L &c) {
             L x = b;
             x.insert(x.begin() + 100, a[500]);
             return joined(a) + joined(x) + joined(c);
         }},
        {"a_wrapped", 1, 0,
         [](const L &a, const L &b, const L &c) {
             std::string s;
             for (const auto &l : a)
                 for (std::size_t at = 0; at < l.size() || at == 0; at += 76)
                     s += l.substr(at, 76) + "\n";
             return s + joined(b) + joined(c);
         }},
        {"cr_lf_throughout", 2, 0,
         [](const L &a, const L &b, const L &c) {
             std::string s;
             for (const L *l : {&a, &b, &c})
                 for (const auto &line : *l)
                     s += line + "\r\n";
             return s;
         }},
    };
}

void PrintTo(const Odd &o, std::ostream *os)
{
    *os << o.name;
}

class OddTexts : public testing::TestWithParam<Odd>
{
};

TEST_P(OddTexts, HeadersAloneFallBackToReadingEveryLine)
{
    const Odd odd = GetParam();
    TempDir dir;
    std::vector<std::string> parts[3];
    const Section sections[3] = {{"a.bin", 600000, "/s7 /u"}, {"b.bin", 200000, "/s8 /u"}, {"c.bin", 500, "/s7 /u"}};
    for (int i = 0; i < 3; ++i) {
        writeFile(dir / sections[i].name, randomBytes(sections[i].size, 60u + static_cast<unsigned>(i)));
        ASSERT_EQ(runIsh(quote(dir / sections[i].name) + " /n " + sections[i].switches + " /f=" + quote(dir.path())),
                  0);
        parts[i] = splitLines(readFile(dir / (std::string(1, sections[i].name[0]) + ".ish")));
    }
    writeFile(dir / "odd.ish", odd.join(parts[0], parts[1], parts[2]));
    const HeaderLists l = headerLists(dir / "odd.ish");
    EXPECT_EQ(withoutChecks(l.jumping), withoutChecks(l.reading));
    EXPECT_EQ(l.stats.jumps, odd.jumps);
    EXPECT_EQ(l.stats.walks, odd.walks);
    // a and b are listed from their headers, c, short, has its rows checked.
    EXPECT_EQ(checksOf(l.jumping), (std::vector<std::string>{"header ok", "header ok", "ok"})) << l.jumping;
    const auto names = programNames(l.jumping.c_str(), l.jumping.size() + 1);
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin", "c.bin"})) << l.jumping;
}

INSTANTIATE_TEST_SUITE_P(Joins, OddTexts, testing::ValuesIn(oddTexts()),
                         [](const auto &info) { return info.param.name; });

} // namespace

namespace {

// The text of `size` random bytes encoded with `switches`, as lines.
std::vector<std::string> encodedLines(const TempDir &dir, const std::string &name, std::size_t size,
                                      const std::string &switches, std::uint32_t seed)
{
    writeFile(dir / name, randomBytes(size, seed));
    EXPECT_EQ(runIsh(quote(dir / name) + " /n " + switches + " /f=" + quote(dir.path())), 0);
    return splitLines(readFile(dir / (fs::path(name).stem().string() + ".ish")));
}

// Two rows in every block of 40 damaged, as mail may: one dropped, one with a letter changed.
std::vector<std::string> damaged(const std::vector<std::string> &lines, bool drop, bool garble)
{
    std::vector<std::string> out;
    long row = 0;
    for (std::string l : lines) {
        if (!l.empty() && l[0] != '#') {
            const long k = row++ % 40;
            if (k == 7 && drop)
                continue;
            if (k == 23 && garble)
                l[11] = l[11] == 'A' ? 'B' : 'A';
        }
        out.push_back(l);
    }
    return out;
}

struct Damage
{
    const char *name;
    const char *switches;
    bool drop, garble;
    const char *eol;
};

void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.name;
}

class DamagedRows : public testing::TestWithParam<Damage>
{
};

// A long section with damaged rows is walked over, not read line by line, and the sections after it
// are all listed.
TEST_P(DamagedRows, AreWalkedOverToTheNextSection)
{
    const Damage d = GetParam();
    TempDir dir;
    const auto a = damaged(encodedLines(dir, "a.bin", 3000000, d.switches, 70), d.drop, d.garble);
    const auto b = encodedLines(dir, "b.bin", 700, "/s7 /u", 71);
    const auto c = encodedLines(dir, "c.bin", 400000, "/s8 /u", 72);
    std::string text;
    for (const auto *part : {&a, &b, &c})
        for (const std::string &l : *part)
            text += l + d.eol;
    writeFile(dir / "d.ish", text);
    const HeaderLists l = headerLists(dir / "d.ish");
    EXPECT_EQ(withoutChecks(l.jumping), withoutChecks(l.reading));
    EXPECT_EQ(checksOf(l.jumping), (std::vector<std::string>{"header ok", "ok", "header ok"})) << l.jumping;
    EXPECT_EQ(l.stats.jumps, 2);
    // Rows only changed may stand where the layout's probes find them all good.
    if (d.drop) {
        EXPECT_EQ(l.stats.walks, 1);
    } else {
        EXPECT_LE(l.stats.walks, 1);
    }
    EXPECT_LT(l.stats.bytesRead, text.size() / 10);
    EXPECT_TRUE(l.found.damaged.empty());
    EXPECT_TRUE(l.found.cut.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, DamagedRows,
                         testing::Values(Damage{"lost_and_changed", "/s7 /u", true, true, "\n"},
                                         Damage{"lost_eight_bit_crlf", "/s8 /m /t20", true, false, "\r\n"},
                                         Damage{"changed_only", "/sn /u /t0", false, true, "\n"}),
                         [](const auto &info) { return info.param.name; });

struct Cut
{
    const char *name;
    std::size_t first, second; // sizes of the two files; 0: none
    double keep;               // of the text, from its start
};

void PrintTo(const Cut &c, std::ostream *os)
{
    *os << c.name;
}

class CutText : public testing::TestWithParam<Cut>
{
};

// A text that ends inside a section's rows lists that section as cut short, and says so in its
// findings; the same text whole does not.
TEST_P(CutText, IsListedAsCutShort)
{
    const Cut c = GetParam();
    TempDir dir;
    std::string whole;
    for (const auto &[name, size] : {std::pair{"a.bin", c.first}, std::pair{"b.bin", c.second}})
        if (size > 0)
            for (const std::string &l : encodedLines(dir, name, size, "/s7 /u", 80))
                whole += l + "\n";
    const auto cutAt = static_cast<std::size_t>(static_cast<double>(whole.size()) * c.keep);
    writeFile(dir / "whole.ish", whole);
    writeFile(dir / "cut.ish", whole.substr(0, cutAt));
    std::string text;
    ish::detail::ListChecks found;
    ASSERT_EQ(ish::detail::listText((dir / "whole.ish").string(), text, 0, std::string::npos, true, nullptr, &found),
              0);
    EXPECT_TRUE(found.cut.empty());
    EXPECT_EQ(text.find("cut short"), std::string::npos) << text;
    found = {};
    ASSERT_EQ(ish::detail::listText((dir / "cut.ish").string(), text, 0, std::string::npos, true, nullptr, &found), 0);
    EXPECT_EQ(found.cut, std::vector<std::string>{c.second > 0 ? "b.bin" : "a.bin"});
    EXPECT_TRUE(found.damaged.empty());
    const auto checks = checksOf(text);
    ASSERT_FALSE(checks.empty()) << text;
    EXPECT_EQ(checks.back(), "cut short") << text;
}

INSTANTIATE_TEST_SUITE_P(Places, CutText,
                         testing::Values(Cut{"long_cut_in_the_middle", 2000000, 0, 0.5},
                                         Cut{"long_cut_near_its_end", 2000000, 0, 0.999},
                                         Cut{"short_cut_in_the_middle", 20000, 0, 0.5},
                                         Cut{"second_of_two_cut", 2000000, 300000, 0.9}),
                         [](const auto &info) { return info.param.name; });

// The text of `size` random bytes as format version 1 wrote it, each row's first byte its sequence's
// low byte, as lines.
std::vector<std::string> versionOneLines(const TempDir &dir, const std::string &name, std::size_t size,
                                         ish::CodeSystem code, std::uint32_t seed)
{
    using namespace ish::detail;
    writeFile(dir / name, randomBytes(size, seed));
    const fs::path ish = dir / "version1.ish";
    TempFile file;
    EXPECT_EQ(file.create(ish), 0);
    {
        OutBuffer out(file);
        ish::DefaultAnswers ui;
        Work work(ui, size);
        Header h;
        h.version = 1;
        h.size = size;
        h.name = name;
        h.code = code;
        h.os = ish::TargetOs::Unix;
        Input in;
        EXPECT_EQ(in.open(dir / name), Input::Opened::Ok);
        EXPECT_EQ(encodeSection(in, h, ish::CreateOptions{}, file, out, work), ish::Result::Ok);
    }
    EXPECT_EQ(file.commit(), 0);
    auto lines = splitLines(readFile(ish));
    fs::remove(ish);
    return lines;
}

struct Versions
{
    const char *name;
    bool firstIsOne, lastIsOne; // the long sections a and c written in format version 1
    bool damage, cut;
};

void PrintTo(const Versions &v, std::ostream *os)
{
    *os << v.name;
}

class MixedVersions : public testing::TestWithParam<Versions>
{
};

// Sections of either format version, one text: the list jumps and walks over their rows and finds a cut
// by each one's sequences, and a restore rebuilds their damaged rows, with or without the pool.
TEST_P(MixedVersions, AreListedAndRestoredByTheirOwnSequences)
{
    const Versions v = GetParam();
    TempDir dir;
    std::vector<std::string> a = v.firstIsOne ? versionOneLines(dir, "a.bin", 3000000, ish::CodeSystem::Jis7, 100)
                                              : encodedLines(dir, "a.bin", 3000000, "/s7 /u", 100);
    std::vector<std::string> b = encodedLines(dir, "b.bin", 700, "/s8 /u", 101);
    std::vector<std::string> c = v.lastIsOne ? versionOneLines(dir, "c.bin", 1500000, ish::CodeSystem::Jis8, 102)
                                             : encodedLines(dir, "c.bin", 1500000, "/s8 /u", 102);
    // Written as version 1, rows 0 and 1 of a block begin with one letter; as version 2, never.
    for (const auto &[lines, one] : {std::pair{&a, v.firstIsOne}, std::pair{&c, v.lastIsOne}}) {
        const auto row = std::find_if(lines->begin(), lines->end(), [](const std::string &l) { return l[0] != '#'; });
        ASSERT_LT(row + 1, lines->end());
        EXPECT_EQ(row[0][0] == row[1][0], one) << row[0] << "\n" << row[1];
    }
    if (v.damage)
        a = damaged(a, true, true);
    std::string text;
    for (const auto *part : {&a, &b, &c})
        for (const std::string &l : *part)
            text += l + "\n";
    if (v.cut)
        text.resize(text.size() - 20000);
    writeFile(dir / "m.ish", text);

    const HeaderLists l = headerLists(dir / "m.ish");
    EXPECT_EQ(withoutChecks(l.jumping), withoutChecks(l.reading));
    EXPECT_EQ(checksOf(l.jumping), (std::vector<std::string>{"header ok", "ok", v.cut ? "cut short" : "header ok"}))
        << l.jumping;
    EXPECT_EQ(l.stats.jumps, 2);
    EXPECT_EQ(l.stats.walks, (v.damage ? 1 : 0) + (v.cut ? 1 : 0));
    EXPECT_LT(l.stats.bytesRead, text.size() / 10);
    EXPECT_TRUE(l.found.damaged.empty());
    EXPECT_EQ(l.found.cut, v.cut ? std::vector<std::string>{"c.bin"} : std::vector<std::string>{});

    const std::string wantA = randomBytes(3000000, 100), wantC = randomBytes(1500000, 102);
    for (const std::uint64_t jobsPerThread : {std::uint64_t{0}, std::uint64_t{1}}) {
        SCOPED_TRACE(jobsPerThread ? "on the pool" : "as the pool's thresholds say");
        const ish::detail::ScopedJobsPerThread jobs(jobsPerThread);
        const fs::path out = dir / ("out" + std::to_string(jobsPerThread));
        fs::create_directory(out);
        ish::RestoreOptions options;
        options.folder = out.string();
        ish::DefaultAnswers ui;
        const ish::Result r = ish::restoreFile((dir / "m.ish").string(), options, ui);
        EXPECT_EQ(readFile(out / "a.bin") == wantA, true);
        EXPECT_EQ(readFile(out / "b.bin"), randomBytes(700, 101));
        if (v.cut) {
            EXPECT_EQ(r, ish::Result::Uncorrectable);
            EXPECT_FALSE(fs::exists(out / "c.bin"));
        } else {
            EXPECT_EQ(r, ish::Result::Ok);
            EXPECT_EQ(readFile(out / "c.bin") == wantC, true);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, MixedVersions,
                         testing::Values(Versions{"one_then_two_clean", true, false, false, false},
                                         Versions{"one_damaged_then_one", true, true, true, false},
                                         Versions{"one_damaged_then_one_cut", true, true, true, true},
                                         Versions{"two_damaged_then_one_cut", false, true, true, true},
                                         Versions{"one_damaged_then_two_cut", true, false, true, true}),
                         [](const auto &info) { return info.param.name; });

// Many short sections: each one's rows are read and checked where they stand, and no jump looks ahead
// for any of them, so the list reads the text once.
TEST(FileList, ManyShortSectionsAreReadOnce)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i)
        for (const std::string &l :
             encodedLines(dir, "f" + std::to_string(i) + ".bin", 64, "/s7 /u", 90u + static_cast<unsigned>(i)))
            text += l + "\n";
    writeFile(dir / "many.ish", text);
    const HeaderLists l = headerLists(dir / "many.ish");
    EXPECT_EQ(withoutChecks(l.jumping), withoutChecks(l.reading));
    EXPECT_EQ(checksOf(l.jumping), std::vector<std::string>(200, "ok"));
    EXPECT_EQ(l.stats.jumps, 0);
    EXPECT_LE(l.stats.bytesRead, text.size());
}

} // namespace
