// The file list as the program reads it: LF lines, eight header lines, names on the odd lines from 9
// with one line after each, up to a line beginning "-----", then a NUL within size-1 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/resource.h>

#include "IshTestUtil.h"
#include "filelist.h"
#include "header.h"
#include "rows.h"
#include "skim.h"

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

TEST(FileList, LargeFilesAreListedFromTheirHeaders)
{
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(38 * 78 * 2, 4));
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /ss"), 0);
    damageFirstRows(dir / "d.ish", 3);
    const std::uint64_t size = fs::file_size(dir / "d.ish");
    std::string text;
    ASSERT_EQ(ish::detail::listText((dir / "d.ish").string(), text, size - 1), 0);
    EXPECT_NE(splitLines(text)[9].find("header ok"), std::string::npos) << text;
    ASSERT_EQ(ish::detail::listText((dir / "d.ish").string(), text, size), 0);
    EXPECT_NE(splitLines(text)[9].find("damaged"), std::string::npos) << text;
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

// The list read for headers alone, with jumps and line by line.
struct HeaderLists
{
    std::string jumping, reading;
    ish::detail::SkimStats stats;
};

HeaderLists headerLists(const fs::path &ish, std::size_t room = std::string::npos)
{
    HeaderLists l;
    EXPECT_EQ(ish::detail::listText(ish.string(), l.jumping, 0, room, true, &l.stats), 0);
    EXPECT_EQ(ish::detail::listText(ish.string(), l.reading, 0, room, false), 0);
    return l;
}

TEST(FileList, HeadersAloneJumpOverTheRowsAndAgreeWithTheFullList)
{
    TempDir dir;
    const fs::path ish = manyShapes(dir, dir / "all.ish");
    const HeaderLists l = headerLists(ish);
    EXPECT_EQ(l.jumping, l.reading);
    // The full list says what checking the rows found where the other says they were not read.
    std::string full;
    ASSERT_EQ(ish::detail::listText(ish.string(), full, ~std::uint64_t{0}), 0);
    auto lines = splitLines(full);
    for (std::size_t i = 9; i + 1 < lines.size(); i += 2)
        if (lines[i].ends_with(" ok"))
            lines[i].replace(lines[i].size() - 2, 2, "header ok");
    EXPECT_EQ(splitLines(l.jumping), lines);
    EXPECT_EQ(splitLines(l.jumping)[2], "Files: 10, 2773100 bytes");
    // Every section whose rows reach past the first look is jumped over; little of the text is read.
    EXPECT_EQ(l.stats.jumps, 7);
    EXPECT_LT(l.stats.bytesRead, fs::file_size(ish) / 3);
    // Cut short by the caller's room, both cut at the same place.
    const HeaderLists cut = headerLists(ish, 700);
    EXPECT_EQ(cut.jumping, cut.reading);
    EXPECT_NE(splitLines(cut.jumping)[2].find("list cut"), std::string::npos);
}

// A text whose rows are not where their header and first lines say: the list reads on line by line
// there and lists what a reading of every line lists.
struct Odd
{
    const char *name;
    int jumps; // the sections still jumped over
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
        {"as_made", 2, [](const L &a, const L &b, const L &c) { return joined(a) + joined(b) + joined(c); }},
        {"a_row_lost", 1,
         [](const L &a, const L &b, const L &c) {
             L x = a;
             x.erase(x.begin() + 3000);
             return joined(x) + joined(b) + joined(c);
         }},
        {"a_row_longer", 1,
         [](const L &a, const L &b, const L &c) {
             L x = a;
             x[2000] += "  ";
             return joined(x) + joined(b) + joined(c);
         }},
        {"b_inside_a", 1,
         [](const L &a, const L &b, const L &c) {
             return joined(a, 0, 2500) + joined(b) + joined(a, 2500) + joined(c);
         }},
        {"b_inside_a_for_rows_of_a", 1,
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
        {"a_cut_short", 1,
         [](const L &a, const L &b, const L &c) { return joined(a, 0, a.size() - 500) + joined(b) + joined(c); }},
        {"end_run_into_the_next_title", 2,
         [](const L &a, const L &b, const L &c) {
             std::string s = joined(a);
             s.pop_back();
             return s + joined(b) + joined(c);
         }},
        {"line_ends_changed_halfway", 1,
         [](const L &a, const L &b, const L &c) {
             std::string s = joined(a, 0, 3000);
             for (std::size_t i = 3000; i < a.size(); ++i)
                 s += a[i] + "\r\n";
             return s + joined(b) + joined(c);
         }},
        {"a_sent_twice", 2,
         [](const L &a, const L &b, const L &c) { return joined(a) + joined(a) + joined(b) + joined(c); }},
        {"a_stray_row_of_a_in_b", 1,
         [](const L &a, const L &b, const L &c) {
             L x = b;
             x.insert(x.begin() + 100, a[500]);
             return joined(a) + joined(x) + joined(c);
         }},
        {"a_wrapped", 1,
         [](const L &a, const L &b, const L &c) {
             std::string s;
             for (const auto &l : a)
                 for (std::size_t at = 0; at < l.size() || at == 0; at += 76)
                     s += l.substr(at, 76) + "\n";
             return s + joined(b) + joined(c);
         }},
        {"cr_lf_throughout", 2,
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
    EXPECT_EQ(l.jumping, l.reading);
    EXPECT_EQ(l.stats.jumps, odd.jumps);
    const auto names = programNames(l.jumping.c_str(), l.jumping.size() + 1);
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin", "c.bin"})) << l.jumping;
}

INSTANTIATE_TEST_SUITE_P(Joins, OddTexts, testing::ValuesIn(oddTexts()),
                         [](const auto &info) { return info.param.name; });

} // namespace
