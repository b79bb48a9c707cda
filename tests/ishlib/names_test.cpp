// Stored names never leave the output folder, and names are fitted to the target system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "IshTestUtil.h"
#include "encoder.h"
#include "files.h"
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

} // namespace
