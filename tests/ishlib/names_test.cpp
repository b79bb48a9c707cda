// Stored names never leave the output folder, and names are fitted to the target system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "IshTestUtil.h"
#include "encoder.h"
#include "input.h"
#include "names.h"
#include "outbuffer.h"
#include "tempfile.h"
#include "text.h"

#include <algorithm>
#include <tuple>

using namespace ishtest;
using ish::detail::fitName;
using ish::detail::safeName;
using ish::detail::TargetOs;

namespace {

struct NameCase
{
    const char *stored;
    const char *safe;
};

class SafeNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(SafeNames, StayInTheFolder)
{
    EXPECT_EQ(safeName(GetParam().stored), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, SafeNames,
    testing::Values(NameCase{"DATA.LZH", "DATA.LZH"}, NameCase{"../../etc/passwd", "passwd"}, NameCase{"..", "_._"},
                    NameCase{".", "__"}, NameCase{"...", "_.._"}, NameCase{"/abs/path.txt", "path.txt"},
                    NameCase{"C:\\WINDOWS\\win.ini", "win.ini"}, NameCase{"C:evil.exe", "C_evil.exe"},
                    NameCase{"dir/", "_"},
                    NameCase{"a\x01"
                             "b\x7f"
                             "c\n",
                             "a_b_c_"},
                    NameCase{"CON", "_CON"}, NameCase{"nul.txt", "_nul.txt"}, NameCase{"COM1.log", "_COM1.log"},
                    NameCase{"LPT9", "_LPT9"}, NameCase{"CONSOLE", "CONSOLE"}, NameCase{"name. ", "name._"},
                    NameCase{".notes.0123456789ab.ishtmp", "_notes.0123456789ab.ishtmp"},
                    NameCase{".notes.0123456789ax.ishtmp", ".notes.0123456789ax.ishtmp"},
                    NameCase{"\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin", "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin"}));

struct FitCase
{
    const char *name;
    TargetOs os;
    const char *fitted;
};

class FitNames : public testing::TestWithParam<FitCase>
{
};

TEST_P(FitNames, FollowTheSystemsRules)
{
    EXPECT_EQ(fitName(GetParam().name, GetParam().os), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, FitNames,
    testing::Values(
        FitCase{"data.lzh", TargetOs::MsDos, "DATA.LZH"}, FitCase{"my archive.tar.gz", TargetOs::MsDos, "MYARCHIV.GZ"},
        FitCase{"longextension.html", TargetOs::MsDos, "LONGEXTE.HTM"}, FitCase{"con.txt", TargetOs::MsDos, "XCON.TXT"},
        FitCase{"a+b=c.txt", TargetOs::Cpm, "AXBXC.TXT"}, FitCase{"Report 2026.txt", TargetOs::Unix, "Report 2026.txt"},
        FitCase{"../x", TargetOs::Unix, "x"}, FitCase{"2026 report-final.txt", TargetOs::Os9, "F2026_report_final.txt"},
        FitCase{"a_very_long_name_for_os9_systems.txt", TargetOs::Os9, "a_very_long_name_for_os9_sys"},
        FitCase{"9lives.doc", TargetOs::All, "F9LIVES.DOC"}, FitCase{"read_me.txt", TargetOs::All, "READXME.TXT"},
        FitCase{"anything goes.txt", TargetOs::Other, "anything goes.txt"}));

// MS-DOS keeps what Shift_JIS (CP932) writes, counted in its bytes; the other 8.3 systems and OS-9 stay ASCII.
INSTANTIATE_TEST_SUITE_P(
    Japanese, FitNames,
    testing::Values(FitCase{"写真.lzh", TargetOs::MsDos, "写真.LZH"},
                    FitCase{"日本語の名前.bin", TargetOs::MsDos, "日本語の.BIN"},
                    FitCase{"report写真2026.txt", TargetOs::MsDos, "REPORT写.TXT"},
                    FitCase{"abcdefg写.txt", TargetOs::MsDos, "ABCDEFG.TXT"},
                    FitCase{"ｼｬｼﾝﾃﾞｰﾀｰ.lzh", TargetOs::MsDos, "ｼｬｼﾝﾃﾞｰﾀ.LZH"},
                    FitCase{"データ.ｴｸｾﾙ", TargetOs::MsDos, "データ.ｴｸｾ"}, FitCase{"写.日本", TargetOs::MsDos, "写.日"},
                    FitCase{"con.写真", TargetOs::MsDos, "XCON.写"}, FitCase{"한글😀€.txt", TargetOs::MsDos, "____.TXT"},
                    FitCase{"café ¥.txt", TargetOs::MsDos, "CAF__.TXT"},
                    FitCase{"〜ｗ①.txt", TargetOs::MsDos, "〜ｗ①.TXT"}, FitCase{"写真.lzh", TargetOs::Cpm, "XX.LZH"},
                    FitCase{"1写真.lzh", TargetOs::All, "F1XX.LZH"}, FitCase{"写真.lzh", TargetOs::Os9, "F__.lzh"},
                    FitCase{"写真 ｼｬｼﾝ 한.lzh", TargetOs::Unix, "写真 ｼｬｼﾝ 한.lzh"}));

struct DistinctCase
{
    std::string name;
    TargetOs os;
    int n;
    std::string distinct;
};

std::string repeated(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class DistinctNames : public testing::TestWithParam<DistinctCase>
{
};

TEST_P(DistinctNames, KeepTheSystemsLengths)
{
    const DistinctCase &c = GetParam();
    EXPECT_EQ(ish::detail::distinctName(c.name, c.os, c.n), c.distinct);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DistinctNames,
    testing::Values(DistinctCase{"写真.LZH", TargetOs::MsDos, 1, "写真~1.LZH"},
                    DistinctCase{"日本語の.BIN", TargetOs::MsDos, 1, "日本語~1.BIN"},
                    DistinctCase{"日本語の.BIN", TargetOs::MsDos, 10, "日本~10.BIN"},
                    DistinctCase{"ABCDE写X.TXT", TargetOs::MsDos, 1, "ABCDE~1.TXT"},
                    DistinctCase{"ｼｬｼﾝﾃﾞｰﾀ.LZH", TargetOs::MsDos, 1, "ｼｬｼﾝﾃﾞ~1.LZH"},
                    DistinctCase{"README", TargetOs::MsDos, 2, "README~2"},
                    DistinctCase{"DATA~1.TXT", TargetOs::MsDos, 2, "DATA~2.TXT"},
                    DistinctCase{"写真~9.LZH", TargetOs::MsDos, 10, "写真~10.LZH"},
                    DistinctCase{"~1", TargetOs::Unix, 2, "~1~2"}, DistinctCase{"v~1a", TargetOs::Unix, 1, "v~1a~1"},
                    DistinctCase{"PART-2.TXT", TargetOs::Cpm, 3, "PART-3.TXT"},
                    DistinctCase{"DATA.TXT", TargetOs::Cpm, 1, "DATA-1.TXT"},
                    DistinctCase{"FILEDATA.TXT", TargetOs::All, 1, "FILEDAT1.TXT"},
                    DistinctCase{"写真.lzh", TargetOs::Unix, 1, "写真~1.lzh"},
                    DistinctCase{"archive.tar.gz", TargetOs::Other, 2, "archive.tar~2.gz"},
                    DistinctCase{".bashrc", TargetOs::Unix, 1, ".bashrc~1"},
                    DistinctCase{std::string(251, 'x') + ".txt", TargetOs::Unix, 1, std::string(249, 'x') + "~1.txt"},
                    // 85 letters of 3 bytes fill 255: the number takes the room of one, never half of it.
                    DistinctCase{repeated("あ", 85), TargetOs::Unix, 1, repeated("あ", 84) + "~1"},
                    DistinctCase{"a_very_long_name_for_os9_sys", TargetOs::Os9, 1, "a_very_long_name_for_os9_s_1"}));

// A name through create and restore with every code system: the file comes back under the name the
// target's rule gives, exactly, whatever the title lines can show of it.
struct RoundTripCase
{
    std::string name;
    std::string os;
    std::string restored;
};

class NamesRoundTrip : public testing::TestWithParam<std::tuple<RoundTripCase, const char *>>
{
};

TEST_P(NamesRoundTrip, ComeBackUnderTheRulesName)
{
    const auto &[c, code] = GetParam();
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    const std::string data = randomBytes(5000, 7);
    writeFile(dir / "src" / c.name, data);
    ASSERT_EQ(encodeFileInto(dir / "src" / c.name, dir.path(), "/n " + c.os + " " + code), 0);
    const fs::path ish = dir / (fs::path(c.name).stem().string() + ".ish");
    ASSERT_EQ(runIsh(quote(ish) + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{c.restored});
    EXPECT_EQ(readFile(dir / "out" / c.restored), data);
    std::string list;
    ASSERT_EQ(ish::fileListText(ish.string(), list), 0);
    const std::vector<std::string> lines = splitLines(list);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.restored), lines.end()) << list;
}

INSTANTIATE_TEST_SUITE_P(Table, NamesRoundTrip,
                         testing::Combine(testing::Values(RoundTripCase{"写真.lzh", "/m", "写真.LZH"},
                                                          RoundTripCase{"日本語の名前.bin", "/m", "日本語の.BIN"},
                                                          RoundTripCase{"report写真2026.txt", "/m", "REPORT写.TXT"},
                                                          RoundTripCase{"ｼｬｼﾝﾃﾞｰﾀｰ.lzh", "/m", "ｼｬｼﾝﾃﾞｰﾀ.LZH"},
                                                          RoundTripCase{"abcdefg写.txt", "/m", "ABCDEFG.TXT"},
                                                          RoundTripCase{"con.写真", "/m", "XCON.写"},
                                                          RoundTripCase{"한글😀€.txt", "/m", "____.TXT"},
                                                          RoundTripCase{"〜ｗ①.txt", "/m", "〜ｗ①.TXT"},
                                                          RoundTripCase{"写真 ｼｬｼﾝ 한.lzh", "/u", "写真 ｼｬｼﾝ 한.lzh"},
                                                          RoundTripCase{"con.txt", "/u", "_con.txt"},
                                                          RoundTripCase{"写真.lzh", "/c", "XX.LZH"},
                                                          RoundTripCase{"写真.lzh", "/9", "F__.lzh"},
                                                          RoundTripCase{"写真.lzh", "/*", "XX.LZH"},
                                                          RoundTripCase{"写真.lzh", "/?", "写真.lzh"}),
                                          testing::Values("/s7", "/s8", "/ss", "/sn")));

// Where a code system cannot show the name, only the title lines fall back; the stored name stays.
TEST(TitleLines, FallBackWithoutTouchingTheStoredName)
{
    TempDir dir;
    writeFile(dir / "写真.lzh", "x");
    for (const char *code : {"/sn", "/ss"}) {
        ASSERT_EQ(encodeFileInto(dir / "写真.lzh", dir.path(), std::string("/n /m ") + code), 0);
        const std::string text = readFile(dir / "写真.ish");
        const std::string title = splitLines(text).at(0);
        if (std::string(code) == "/sn")
            EXPECT_EQ(title, "# ish __.LZH  1 bytes  MS-DOS  non-kana\r");
        else
            EXPECT_EQ(title, "# ish \x8e\xca\x90\x5e.LZH  1 bytes  MS-DOS  SJIS\r");
        std::string list;
        ASSERT_EQ(ish::fileListText((dir / "写真.ish").string(), list), 0);
        EXPECT_NE(list.find("\n写真.LZH\n"), std::string::npos) << list;
        fs::remove(dir / "写真.ish");
    }
}

// A title line shows what each code system's channel carries: JIS7 as ISO-2022-JP, which has no half-width
// katakana, JIS8 only single bytes, non-kana ASCII alone; whatever it cannot show is an '_'.
struct TitleNameCase
{
    const char *name;
    ish::CodeSystem code;
    const char *shown;
};

class TitleNames : public testing::TestWithParam<TitleNameCase>
{
};

TEST_P(TitleNames, ShowWhatTheCodeSystemCarries)
{
    const TitleNameCase c = GetParam();
    EXPECT_EQ(ish::detail::titleName(c.name, c.code), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, TitleNames,
                         testing::Values(TitleNameCase{"ｱ写a", ish::CodeSystem::Jis8, "\xb1_a"},
                                         TitleNameCase{"ｱ写a", ish::CodeSystem::Sjis,
                                                       "\xb1\x8e\xca"
                                                       "a"},
                                         TitleNameCase{"ｱ写a", ish::CodeSystem::Jis7, "__a"},
                                         TitleNameCase{"写a", ish::CodeSystem::Jis7, "\x1b$B<L\x1b(Ba"},
                                         TitleNameCase{"写a", ish::CodeSystem::NonKana, "_a"},
                                         TitleNameCase{"写\x01", ish::CodeSystem::Sjis, "\x8e\xca_"},
                                         TitleNameCase{"a\x01"
                                                       "b",
                                                       ish::CodeSystem::Jis8, "a_b"}));

// Writes an ish file whose stored name is `name`, as a hostile sender could.
void writeIshWithName(const fs::path &ish, const std::string &name, const std::string &data)
{
    const fs::path src = ish.parent_path() / "payload.bin";
    writeFile(src, data);
    ish::detail::TempFile file;
    ASSERT_EQ(file.create(ish), 0);
    ish::detail::OutBuffer out(file);
    ish::DefaultAnswers ui;
    ish::detail::Work work(ui, data.size());
    ish::detail::Header h;
    h.size = data.size();
    h.mtime = 1000000000;
    h.name = name;
    h.os = TargetOs::Other;
    ish::detail::Input in;
    ASSERT_EQ(in.open(src), ish::detail::Input::Opened::Ok);
    ASSERT_EQ(ish::detail::encodeSection(in, h, ish::CreateOptions{}, file, out, work), 0);
    ASSERT_EQ(file.commit(), 0);
    fs::remove(src);
}

class HostileRestore : public testing::TestWithParam<const char *>
{
};

TEST_P(HostileRestore, WritesOnlyInsideTheOutputFolder)
{
    TempDir dir;
    fs::create_directories(dir / "a" / "b" / "out");
    writeIshWithName(dir / "evil.ish", GetParam(), "payload");
    const auto before = listFolder(dir.path());
    ASSERT_EQ(runIsh(quote(dir / "evil.ish") + " /f=" + quote(dir / "a" / "b" / "out") + " /a"), 0);
    const auto names = listFolder(dir / "a" / "b" / "out");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(readFile(dir / "a" / "b" / "out" / names[0]), "payload");
    EXPECT_EQ(names[0], safeName(GetParam()));
    EXPECT_EQ(listFolder(dir.path()), before);
    EXPECT_EQ(listFolder(dir / "a"), std::vector<std::string>{"b"});
    EXPECT_EQ(listFolder(dir / "a" / "b"), std::vector<std::string>{"out"});
}

INSTANTIATE_TEST_SUITE_P(Names, HostileRestore,
                         testing::Values("../../escaped.txt", "..", "/tmp/absolute.txt", "C:\\x\\..\\win.ini",
                                         "sub/dir/name.txt", "D:drive.txt", "bad\x1b[2Jname", "CON", "..\\..\\up.txt"));

// Stored names as a hostile sender may choose them, all in one ish file.
const char *const kChoosable[] = {"notes",
                                  "notes;*",
                                  "*.txt",
                                  "a.txt",
                                  "b.txt",
                                  "esc\x1b[2J",
                                  "c1\xc2\x9b"
                                  "2J",
                                  "bad\xff",
                                  "READ.ME",
                                  "read.me"};

void writeIshOfNames(const fs::path &ish)
{
    for (const char *name : kChoosable) {
        writeIshWithName(ish.parent_path() / "one.ish", name, name);
        std::ofstream(ish, std::ios::binary | std::ios::app) << readFile(ish.parent_path() / "one.ish");
    }
    fs::remove(ish.parent_path() / "one.ish");
}

struct ExactCase
{
    const char *name;
    std::vector<std::string> names; // as /YN takes them
    std::vector<std::string> restored;
};

class ExactNames : public testing::TestWithParam<ExactCase>
{
};

// A name given exactly restores that file alone, whatever characters it holds: as a restore writes it or as
// the list shows it, case counting.
TEST_P(ExactNames, RestoreThatFileAlone)
{
    TempDir dir;
    writeIshOfNames(dir / "names.ish");
    fs::create_directory(dir / "out");
    ish::RestoreOptions options;
    options.folder = (dir / "out").string();
    options.sameFile = ish::SamePolicy::All;
    options.names = GetParam().names;
    ish::DefaultAnswers ui;
    const ish::Result r = ish::restoreFile((dir / "names.ish").string(), options, ui);
    EXPECT_EQ(r, GetParam().restored.empty() ? ish::Result::NotExist : ish::Result::Ok);
    EXPECT_EQ(listFolder(dir / "out"), GetParam().restored);

    // The same through the command line's switch.
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    std::string line = quote(dir / "names.ish") + " /f=" + quote(dir / "out") + " /a";
    for (const std::string &n : GetParam().names)
        line += " /YN " + ish::detail::quotePiece(n);
    EXPECT_EQ(runIsh(line), r);
    EXPECT_EQ(listFolder(dir / "out"), GetParam().restored);
}

INSTANTIATE_TEST_SUITE_P(Hostile, ExactNames,
                         testing::Values(ExactCase{"semicolon", {"notes;*"}, {"notes;*"}},
                                         ExactCase{"star", {"*.txt"}, {"*.txt"}},
                                         ExactCase{"control_as_restored", {"esc_[2J"}, {"esc_[2J"}},
                                         ExactCase{"c1_as_listed",
                                                   {"c1?2J"},
                                                   {"c1\xc2\x9b"
                                                    "2J"}},
                                         ExactCase{"byte_outside_utf8_as_listed", {"bad?"}, {"bad\xff"}},
                                         ExactCase{"case_counts", {"read.me"}, {"read.me"}},
                                         ExactCase{"wrong_case", {"Notes"}, {}},
                                         ExactCase{"two", {"a.txt", "notes"}, {"a.txt", "notes"}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
