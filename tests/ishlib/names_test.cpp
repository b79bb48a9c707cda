// Stored names never leave the output folder, and names are fitted to the target system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "IshTestUtil.h"
#include "encoder.h"
#include "outbuffer.h"
#include "tempfile.h"
#include "names.h"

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
    ish::detail::EncodeOptions opt;
    opt.os = TargetOs::Other;
    ish::detail::Input in;
    ASSERT_EQ(in.open(src), ish::detail::Input::Opened::Ok);
    ASSERT_EQ(ish::detail::encodeSection(in, h, opt, file, out, work), 0);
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
