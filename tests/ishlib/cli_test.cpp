// The `ish` command: its own options, exit status, several targets, and the message for a code.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "IshTestUtil.h"
#include "codesystems.h"
#include "ish/terminal.h"
#include "targets.h"

using namespace ishtest;

namespace {

struct Result
{
    int status;
    std::string out; // stdout and stderr together
};

Result ish(const std::string &args, const fs::path &cwd = {})
{
    const std::string cd = cwd.empty() ? std::string() : "cd '" + cwd.string() + "' && ";
    // A redirection in `args` comes later and wins over /dev/null.
    const ShellRun r = runShell(cd + std::string(ISH_COMMAND) + " </dev/null " + args + " 2>&1");
    return {r.status, r.out};
}

std::string sh(const fs::path &p)
{
    return "'" + p.string() + "'";
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

Result help()
{
    return ish("--help");
}

TEST(Cli, HelpFitsEightyColumnsAndVersionNamesThePackageAndItsLicence)
{
    const Result help = ish("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "/YA FILE"));
    for (const std::string &line : splitLines(help.out))
        EXPECT_LE(line.size(), 80u) << line;
    const Result version = ish("--version");
    EXPECT_EQ(version.status, 0);
    const std::vector<std::string> lines = splitLines(version.out);
    ASSERT_GE(lines.size(), 3u) << version.out;
    EXPECT_EQ(lines[0], "ish (Fumibako) " ISH_PACKAGE_VERSION);
    EXPECT_TRUE(contains(version.out, "\nCopyright (C) ")) << version.out;
    EXPECT_TRUE(contains(version.out, "\nLicense MIT")) << version.out;
}

// The help names every default, and its lines of code and target systems are those of the codec's tables.
TEST(Cli, HelpStatesTheDefaults)
{
    const Result help = ish("--help");
    ASSERT_EQ(help.status, 0);
    for (const char *stated : {"(create; default /u)", "(default /s7)", "(default /q;", "(default /n)", "(default 50;"})
        EXPECT_NE(help.out.find(stated), std::string::npos) << stated;
    for (const ish::detail::TargetSystem &t : ish::detail::kTargetSystems) {
        std::string line = "  " + std::string(t.switchText);
        line.resize(21, ' ');
        line += std::string(t.name) + ": " + std::string(t.namesHelp) + "; " + ish::detail::lineEndName(t.lineEnd);
        EXPECT_NE(help.out.find("\n" + line + "\n"), std::string::npos) << line;
    }
    // Its line of code systems names each row's switch and name.
    const std::size_t at = help.out.find("code system: ");
    ASSERT_NE(at, std::string::npos);
    const std::string codes =
        help.out.substr(help.out.rfind('\n', at) + 1, help.out.find('\n', at) - help.out.rfind('\n', at));
    for (const ish::detail::CodeSystemInfo &c : ish::detail::kCodeSystems) {
        EXPECT_NE(codes.find(" " + std::string(c.switchText) + " "), std::string::npos) << codes;
        EXPECT_NE(codes.find(std::string(c.helpName)), std::string::npos) << codes;
    }
}

// A shell user's file keeps its name; a target-system switch still gives that system's names.
TEST(Cli, StoresUnixNamesUnlessToldOtherwise)
{
    TempDir dir;
    writeFile(dir / "rnd.bin", "data");
    fs::create_directory(dir / "dos");
    EXPECT_EQ(ish("rnd.bin", dir.path()).status, 0);
    EXPECT_NE(ish("--list rnd.ish", dir.path()).out.find("\nrnd.bin\n"), std::string::npos);
    EXPECT_EQ(ish("rnd.bin /f=dos /m", dir.path()).status, 0);
    EXPECT_NE(ish("--list dos/rnd.ish", dir.path()).out.find("\nRND.BIN\n"), std::string::npos);
}

// A file that does not go under its own name is named on standard error, the names on one line and
// harmless to the terminal; the run still succeeds.
TEST(Cli, NamesEveryFileThatGoesUnderAnotherName)
{
    TempDir dir;
    const std::string name = "a\xc2\x9b"
                             "2J.txt";
    const std::string ishName = fs::path(name).stem().string() + ".ish";
    const std::string shown = "a\\u009b2J";
    for (const char *folder : {"one", "two"}) {
        fs::create_directory(dir / folder);
        writeFile(dir / folder / name, folder);
        EXPECT_EQ(ish(sh(dir / folder / name) + " /f=" + sh(dir / folder) + " /n").status, 0);
    }
    const Result appended = ish(sh(dir / "two" / name) + " /n /YA " + sh(dir / "one" / ishName));
    EXPECT_EQ(appended.status, 0);
    EXPECT_EQ(appended.out, "ish: " + (dir / "two").string() + "/" + shown +
                                ".txt: the ish file already holds a file of its name; stored as " + shown + "~1.txt\n");

    // Sections of one name, as joined ish files or an ish file from before can hold them: the second takes
    // ~1, and the third, stored as ~1, finds that taken by this run as well and goes on to ~2.
    fs::create_directory(dir / "out");
    writeFile(dir / "joined.ish", readFile(dir / "two" / ishName) + readFile(dir / "one" / ishName));
    const Result restored = ish(sh(dir / "joined.ish") + " /f=" + sh(dir / "out") + " /a");
    EXPECT_EQ(restored.status, 0);
    const std::string out = (dir / "out").string() + "/";
    EXPECT_EQ(restored.out, "ish: " + shown + ".txt: another file of this name came first in this run; restored as " +
                                out + shown + "~1.txt\n" + "ish: " + shown +
                                "~1.txt: another file of this name came first in this run; " + "restored as " + out +
                                shown + "~2.txt\n");
    EXPECT_EQ(readFile(dir / "out" / name), "two");
    EXPECT_EQ(readFile(dir / "out" / (fs::path(name).stem().string() + "~1.txt")), "one");
    EXPECT_EQ(readFile(dir / "out" / (fs::path(name).stem().string() + "~2.txt")), "two");
}

TEST(Cli, EncodesListsAndRestoresWithTheProgramsSwitches)
{
    TempDir dir;
    const std::string data = randomBytes(10000, 3);
    writeFile(dir / "DATA.LZH", data);
    fs::create_directory(dir / "out dir");
    EXPECT_EQ(ish(sh(dir / "DATA.LZH") + " /f=" + sh(dir.path()) + " /e /t20 /u /ss").status, 0);
    const Result list = ish("--list " + sh(dir / "DATA.ish"));
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("\nDATA.LZH\n"), std::string::npos) << list.out;
    // The folder has a space: the command quotes it for the library as the program would.
    EXPECT_EQ(ish(sh(dir / "DATA.ish") + " " + sh("/f=" + (dir / "out dir").string()) + " /a").status, 0);
    EXPECT_TRUE(readFile(dir / "out dir" / "DATA.LZH") == data);
    // One argument holding the whole command line works too.
    fs::remove(dir / "out dir" / "DATA.LZH");
    EXPECT_EQ(ish(sh(quote(dir / "DATA.ish") + " /f=" + quote(dir / "out dir") + " /a")).status, 0);
    EXPECT_TRUE(readFile(dir / "out dir" / "DATA.LZH") == data);
}

TEST(Cli, FailureShowsTheCodeAndItsMeaning)
{
    TempDir dir;
    writeFile(dir / "plain.txt", "no ish here\n");
    const Result r = ish(sh(dir / "plain.txt") + " /a");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("8019"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no ish data"), std::string::npos) << r.out;
    const Result list = ish("--list " + sh(dir / "plain.txt"));
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.out.find("8019"), std::string::npos);
}

TEST(Cli, NamesThePieceItCannotRead)
{
    const Result r = ish("/x.lzh /n /bogus");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("801C"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"/bogus\""), std::string::npos) << r.out;
}

TEST(Cli, WithoutArgumentsShowsAOneLineUsageAndWhereToLookFurther)
{
    const Result r = ish("");
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].rfind("Usage: ish ", 0), 0u) << r.out;
    EXPECT_NE(lines[1].find("ish --help"), std::string::npos) << r.out;
}

struct Named
{
    const char *name;
    const char *args; // run in a folder holding DATA.LZH, DATA.ish, plain.txt and a read-only old.bin
    const char *message;
    const char *environment = "";
};

class Messages : public ::testing::TestWithParam<Named>
{
};

// Each message names what it concerns first, as the user wrote it, then what happened in the words of
// the case, and the code. No terminal is at hand, so nobody can be asked.
TEST_P(Messages, NameWhatTheyConcern)
{
    TempDir dir;
    writeFile(dir / "DATA.LZH", randomBytes(3000, 9));
    writeFile(dir / "plain.txt", "no ish here\n");
    writeFile(dir / "old.bin", "old\n");
    ASSERT_EQ(ish(sh(dir / "DATA.LZH") + " /f=" + sh(dir.path()) + " /u").status, 0);
    ASSERT_EQ(ish(sh(dir / "old.bin") + " /f=" + sh(dir.path()) + " /u").status, 0);
    fs::permissions(dir / "old.bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const ShellRun r = runShell("cd " + sh(dir.path()) + " && " + GetParam().environment + " setsid -w " + ISH_COMMAND +
                                " " + GetParam().args + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Messages,
    ::testing::Values(
        Named{"MissingTarget", "nothere.lzh", "ish: nothere.lzh: no such file (800F)"},
        Named{"MissingList", "--list nothere.ish", "ish: nothere.ish: no such file (800F)"},
        Named{"NoIshData", "plain.txt /a", "ish: plain.txt: no ish data (8019)"},
        Named{"NoIshDataListed", "--list plain.txt", "ish: plain.txt: no ish data (8019)"},
        Named{"NoIshDataFromInput", "- /a < plain.txt", "ish: standard input: no ish data (8019)"},
        Named{"NoNameMatches", "DATA.ish /a /Y '*.TXT' /f=.", "ish: *.TXT: no such file (800F)"},
        Named{"MissingFolderToRestore", "DATA.ish /a /f=nowhere",
              "ish: nowhere: a folder is missing or stands in the way (8012)"},
        Named{"MissingFolderToCreate", "DATA.LZH /n /f=nowhere",
              "ish: nowhere: the ish file cannot be created: No such file or directory (8030)"},
        Named{"FolderAsAppendFile", "DATA.LZH /n /YA .",
              "ish: .: the ish file cannot be created: Is a directory (8030)"},
        Named{"UnreadableLine", "DATA.LZH /n /bogus", "ish: \"/bogus\": the command line cannot be read (801C)"},
        // The ish file is there and stays: nobody could be asked, and -f would have replaced it.
        Named{"IshFileExists", "DATA.LZH /u",
              "ish: DATA.ish: exists and was not replaced, as no terminal could ask (-f replaces it) (8030)"},
        // The file skipped is the restored one, not the ish file, and no one answered.
        Named{"RestoredFileExists", "DATA.ish",
              "ish: DATA.LZH: exists and was skipped, as no terminal could ask (/a replaces it, /r when it is "
              "older) (8007)"},
        Named{"QuietAsksNothing", "-q DATA.LZH /u",
              "ish: DATA.ish: exists and was not replaced, as -q asks nothing (-f replaces it) (8030)"},
        // /a replaces all but a read-only file, which is named itself.
        Named{"ReadOnlyRestoredFile", "old.ish /a",
              "ish: old.bin: the file to replace is read-only: Permission denied (8006)"},
        // A stream is kept in TMPDIR until its length is known, and TMPDIR is named as such.
        Named{"ScratchFolderIsTmpdir", "-c - < /dev/null",
              "ish: TMPDIR (/nowhere/tmp): no scratch file can be made or written there: No such file or directory "
              "(8030)",
              "TMPDIR=/nowhere/tmp"}),
    [](const ::testing::TestParamInfo<Named> &info) { return std::string(info.param.name); });

TEST(Cli, ForceReplacesAnExistingIshFile)
{
    TempDir dir;
    writeFile(dir / "DATA.LZH", randomBytes(3000, 9));
    ASSERT_EQ(ish("DATA.LZH /u", dir.path()).status, 0);
    const std::string before = readFile(dir / "DATA.ish");
    writeFile(dir / "DATA.LZH", randomBytes(3000, 10));
    ASSERT_EQ(ish("DATA.LZH /u", dir.path()).status, 1);
    EXPECT_TRUE(readFile(dir / "DATA.ish") == before);
    const Result forced = ish("-f DATA.LZH /u", dir.path());
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_EQ(forced.out, "");
    fs::create_directory(dir / "out");
    ASSERT_EQ(ish("DATA.ish /a /f=out", dir.path()).status, 0);
    EXPECT_TRUE(readFile(dir / "out" / "DATA.LZH") == readFile(dir / "DATA.LZH"));
}

// `ish *.bin /u` and `find -exec ish {} +` hand over one path an argument, each encoded as a wildcard's
// match would be, with one exit status.
TEST(Cli, TakesSeveralTargetsAsAWildcardWould)
{
    TempDir dir;
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin"};
    for (std::size_t i = 0; i < names.size(); ++i)
        writeFile(dir / names[i], randomBytes(2000 + i, static_cast<std::uint32_t>(i)));
    const Result created = ish("a.bin b.bin c.bin /u", dir.path());
    ASSERT_EQ(created.status, 0) << created.out;
    fs::create_directory(dir / "out");
    // Absolute paths, which begin with a slash as switches do, and a switch before them.
    const Result restored =
        ish("/f=out " + sh(dir / "a.ish") + " " + sh(dir / "b.ish") + " " + sh(dir / "c.ish") + " /a", dir.path());
    ASSERT_EQ(restored.status, 0) << restored.out;
    for (const std::string &name : names)
        EXPECT_TRUE(readFile(dir / "out" / name) == readFile(dir / name)) << name;

    for (const std::string &name : names)
        fs::remove(dir / (name.substr(0, 1) + ".ish"));
    const ShellRun found = runShell("cd " + sh(dir.path()) + " && find . -maxdepth 1 -name '*.bin' -exec " +
                                    ISH_COMMAND + " /u {} + 2>&1");
    EXPECT_EQ(found.status, 0) << found.out;
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"a.bin", "a.ish", "b.bin", "b.ish", "c.bin", "c.ish", "out"}));
}

TEST(Cli, OneTargetThatFailsLeavesTheOthersDoneAndIsNamed)
{
    TempDir dir;
    writeFile(dir / "a.bin", randomBytes(2000, 1));
    writeFile(dir / "c.bin", randomBytes(2000, 2));
    const Result r = ish("a.bin missing.bin c.bin /u", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ish: missing.bin: a file to encode cannot be opened: No such file or directory (8031)\n");
    EXPECT_TRUE(fs::exists(dir / "a.ish"));
    EXPECT_TRUE(fs::exists(dir / "c.ish"));
}

// A list the command cannot take says why, in the words users of other tools know.
TEST(Cli, RefusesAnExtraOperandItCannotTake)
{
    TempDir dir;
    writeFile(dir / "a.bin", randomBytes(2000, 1));
    ASSERT_EQ(ish("a.bin /u", dir.path()).status, 0);
    for (const char *args : {"-dc a.ish a.ish", "-c - a.bin", "-c --name=x a.bin a.bin"}) {
        const Result r = ish(args, dir.path());
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_TRUE(contains(r.out, "extra operand '")) << args << ": " << r.out;
        EXPECT_TRUE(contains(r.out, "ish --help")) << r.out;
    }
}

// A test as `gzip -t` is one: the list's checks decide the status, and only damage is told.
TEST(Cli, ListAndTestExitOneForDamageBeyondRepair)
{
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(20000, 4));
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /s7"), 0);
    fs::copy_file(dir / "d.ish", dir / "good.ish");
    fs::copy_file(dir / "d.ish", dir / "rebuilt.ish");
    damageFirstRows(dir / "rebuilt.ish", 1);
    damageFirstRows(dir / "d.ish", 3);

    const Result list = ish("--list d.ish", dir.path());
    EXPECT_EQ(list.status, 1);
    EXPECT_TRUE(contains(list.out, " damaged\n")) << list.out;
    EXPECT_TRUE(contains(list.out, "ish: d.ish: d.bin: damage beyond what the parity can rebuild (800C)\n"))
        << list.out;
    const Result test = ish("-t d.ish", dir.path());
    EXPECT_EQ(test.status, 1);
    EXPECT_EQ(test.out, "ish: d.ish: d.bin: damage beyond what the parity can rebuild (800C)\n");
    EXPECT_EQ(ish("-t good.ish d.ish", dir.path()).status, 1);

    const Result good = ish("-t good.ish rebuilt.ish", dir.path());
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    const ShellRun told = runShell("cd " + sh(dir.path()) + " && " + ISH_COMMAND + " -tv rebuilt.ish 2>&1 >/dev/null");
    EXPECT_EQ(told.status, 0);
    EXPECT_TRUE(contains(told.out, "rebuilt.ish: d.bin: 1 line rebuilt from parity\n")) << told.out;
    const Result listed = ish("--list good.ish", dir.path());
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(contains(listed.out, " ok\n")) << listed.out;
    EXPECT_EQ(ish("-t < d.ish", dir.path()).status, 1);
    EXPECT_EQ(ish("-t - < rebuilt.ish", dir.path()).status, 0);
}

// Several lists go out one after another as each file is read, and the status tells of the damaged one.
TEST(Cli, ListsSeveralFilesInTurnAndExitsFromTheirChecks)
{
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(20000, 4));
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /s7"), 0);
    fs::copy_file(dir / "d.ish", dir / "good.ish");
    damageFirstRows(dir / "d.ish", 3);
    const ShellRun r = runShell("cd " + sh(dir.path()) + " && " + ISH_COMMAND + " --list good.ish d.ish 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    const std::size_t good = r.out.find("ISH file: good.ish\n"), damaged = r.out.find("ISH file: d.ish\n");
    ASSERT_NE(good, std::string::npos) << r.out;
    ASSERT_NE(damaged, std::string::npos) << r.out;
    EXPECT_LT(good, damaged);
    EXPECT_NE(r.out.find(" ok\n"), std::string::npos) << r.out;
    EXPECT_GT(r.out.find(" damaged\n"), damaged) << r.out;
    EXPECT_EQ(ish("--list good.ish good.ish", dir.path()).status, 0);
}

// A file in parts: to files or one after another on standard output, back from any of them, and the parts
// a file lacks named when it cannot be made.
TEST(Cli, SplitsIntoPartsAndNamesThePartsAFileLacks)
{
    TempDir dir;
    const std::string data = randomBytes(20000, 27);
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(ish("d.bin /p4+1", dir.path()).status, 0);
    std::vector<std::string> parts;
    for (const std::string &name : listFolder(dir.path()))
        if (name.ends_with(".ish"))
            parts.push_back(name);
    ASSERT_EQ(parts.size(), 9u);
    EXPECT_EQ(parts.front(), "d.01.ish");
    EXPECT_EQ(parts.back(), "d.09.ish");

    // Standard output holds the same parts, a line to split at between two.
    const ShellRun out = runShell("cd " + sh(dir.path()) + " && " + ISH_COMMAND + " -c d.bin /p4+1");
    ASSERT_EQ(out.status, 0);
    std::string expected;
    for (const std::string &name : parts)
        expected += (expected.empty() ? "" : "# ---- cut here ----\n") + readFile(dir / name);
    EXPECT_TRUE(out.out == expected);

    fs::create_directory(dir / "out");
    // Two parts lost of nine, one recovery part: named, and nothing written.
    const Result lacking = ish("d.03.ish d.04.ish d.05.ish d.06.ish d.07.ish d.08.ish d.09.ish /f=out /a", dir.path());
    EXPECT_EQ(lacking.status, 1);
    EXPECT_EQ(lacking.out,
              "ish: out/d.bin: parts 1 and 2 of 9 are missing or damaged beyond repair; any 8 of the "
              "parts restore the file\nish: out/d.bin: damage beyond what the parity can rebuild (800C)\n");
    EXPECT_TRUE(listFolder(dir / "out").empty());
    const Result tested = ish("-t - < d.05.ish", dir.path());
    EXPECT_EQ(tested.status, 1);
    EXPECT_TRUE(contains(tested.out, "standard input: d.bin: parts 1, 2, 3, 4, 6, 7, 8 and 9 of 9 are missing"))
        << tested.out;

    // One lost: rebuilt, from a quoted wildcard as from standard input.
    fs::remove(dir / "d.02.ish");
    EXPECT_EQ(ish("'d.*.ish' /f=out /a", dir.path()).status, 0);
    EXPECT_TRUE(readFile(dir / "out" / "d.bin") == data);
    fs::remove(dir / "out" / "d.bin");
    EXPECT_EQ(ish("- /f=out < " + sh(dir / "d.09.ish"), dir.path()).status, 1);
    const ShellRun piped = runShell("cd " + sh(dir.path()) + " && cat d.0*.ish | " + ISH_COMMAND + " -d");
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == data);
    const ShellRun told = runShell("cd " + sh(dir.path()) + " && cat d.0*.ish | " + ISH_COMMAND + " -tv - 2>&1");
    EXPECT_EQ(told.status, 0);
    EXPECT_TRUE(contains(told.out, "standard input: d.bin: 1 of 9 parts missing, which its other parts rebuild\n"))
        << told.out;
    const Result list = ish("--list d.01.ish d.05.ish", dir.path());
    EXPECT_TRUE(contains(list.out, "1/9 parts, missing 2 3 4 5 6 7 8 9, damaged\n")) << list.out;
    // Tested together, as they restore together: one part lost is spared, two are not.
    const Result together =
        ish("-t d.01.ish d.03.ish d.04.ish d.05.ish d.06.ish d.07.ish d.08.ish d.09.ish", dir.path());
    EXPECT_EQ(together.status, 0) << together.out;
    EXPECT_EQ(together.out, "");
    const Result short2 = ish("-t d.01.ish d.03.ish d.04.ish d.05.ish d.06.ish d.07.ish d.08.ish", dir.path());
    EXPECT_EQ(short2.status, 1);
    EXPECT_EQ(short2.out, "ish: d.bin: parts 2 and 9 of 9 are missing or damaged beyond repair; any 8 of the parts "
                          "restore the file\nish: d.bin: damage beyond what the parity can rebuild (800C)\n");
    EXPECT_TRUE(contains(help().out, "/pN+K")) << help().out;
}

// Every write to standard output is checked: a full disk, a closed descriptor.
TEST(Cli, AFailedWriteToStandardOutputIsToldAndFails)
{
    TempDir dir;
    writeFile(dir / "DATA.LZH", randomBytes(3000, 9));
    ASSERT_EQ(ish("DATA.LZH /u", dir.path()).status, 0);
    const std::string full = "ish: standard output: No space left on device";
    const std::string closed = "ish: standard output: Bad file descriptor";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--list DATA.ish >/dev/full", full}, {"--list DATA.ish >&-", closed},
        {"--help >/dev/full", full},          {"--help >&-", closed},
        {"--version >/dev/full", full},       {"-c DATA.LZH >/dev/full", full},
        {"-dc DATA.ish >/dev/full", full},    {"-c DATA.LZH >&-", closed},
    };
    for (const auto &[args, says] : cases) {
        const ShellRun r = runShell("cd " + sh(dir.path()) + " && " + ISH_COMMAND + " 2>&1 </dev/null " + args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out.rfind(says, 0), 0u) << args << ": " << r.out;
    }
}

// A mail whose ish text a mailer wrapped in base64 is not silently encoded into mail.ish: the reader
// undoes the mail and restores it, and a mail that holds no ish text stops with a word of why.
TEST(Cli, AutomaticModeNeverEncodesAMailUnasked)
{
    TempDir dir;
    writeFile(dir / "DATA.LZH", randomBytes(3000, 9));
    ASSERT_EQ(ish("DATA.LZH /u", dir.path()).status, 0);
    const std::string data = readFile(dir / "DATA.LZH");
    fs::remove(dir / "DATA.LZH");
    const std::string head = "From: a@example.org\nTo: b@example.org\nSubject: photos\nMIME-Version: 1.0\n"
                             "Content-Type: text/plain; charset=utf-8\n";
    ASSERT_EQ(runShell("cd " + sh(dir.path()) + " && { printf '" + head +
                       "Content-Transfer-Encoding: base64\\n\\n'; base64 DATA.ish; } > mail.txt")
                  .status,
              0);
    writeFile(dir / "note.txt", head + "Content-Transfer-Encoding: quoted-printable\n\nA note=\n with no ish=3D\n");

    const Result mail = ish("mail.txt", dir.path());
    EXPECT_FALSE(fs::exists(dir / "mail.ish"));
    EXPECT_EQ(mail.status, 0) << mail.out;
    EXPECT_TRUE(readFile(dir / "DATA.LZH") == data);
    const Result note = ish("note.txt", dir.path());
    EXPECT_EQ(note.status, 1);
    EXPECT_TRUE(contains(note.out, "ish: note.txt: looks like a mail")) << note.out;
    EXPECT_TRUE(contains(note.out, "(801B)")) << note.out;
    EXPECT_FALSE(fs::exists(dir / "note.ish"));
    // Asked to, it encodes the mail itself.
    EXPECT_EQ(ish("note.txt /u", dir.path()).status, 0);
    EXPECT_TRUE(fs::exists(dir / "note.ish"));
}

struct FlushCase
{
    const char *name;
    const char *args;
    bool old;            // an old file is in the place of the one written
    const char *written; // in "out"
    const char *flushes; // as the preloaded library writes them down
};

class Flushes : public ::testing::TestWithParam<FlushCase>
{
};

// A file that replaces another is on the disk before it takes the name; a new one is not flushed, unless
// --synchronous asks for everything, its name in the folder too.
TEST_P(Flushes, AreThoseThatKeepAFileWhole)
{
    const FlushCase &c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(3000, 9);
    writeFile(dir / "DATA.LZH", data);
    ASSERT_EQ(ish(sh(dir / "DATA.LZH") + " /u", dir.path()).status, 0);
    fs::create_directory(dir / "out");
    if (c.old) {
        ASSERT_EQ(ish(sh(dir / "DATA.LZH") + " /u /f=out", dir.path()).status, 0);
        writeFile(dir / "out" / "DATA.LZH", "old");
    }
    const std::string before = readFile(dir / "out" / c.written);
    const fs::path log = dir / "flushes.log";
    const ShellRun r = runShell("cd " + sh(dir.path()) + " && ISH_SYNC_LOG=" + sh(log) +
                                " LD_PRELOAD=" + sh(SYNC_LOG_LIBRARY) + " " + ISH_COMMAND + " " + c.args + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(log), c.flushes);
    EXPECT_NE(readFile(dir / "out" / c.written), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Flushes,
    ::testing::Values(FlushCase{"RestoreNew", "DATA.ish /f=out /a", false, "DATA.LZH", ""},
                      FlushCase{"RestoreOverOld", "DATA.ish /f=out /a", true, "DATA.LZH", "fdatasync file\n"},
                      FlushCase{"CreateNew", "DATA.LZH /f=out /u", false, "DATA.ish", ""},
                      FlushCase{"AppendToOld", "DATA.LZH /u /YA out/DATA.ish", true, "DATA.ish", "fdatasync file\n"},
                      FlushCase{"RestoreNewSynchronous", "--synchronous DATA.ish /f=out /a", false, "DATA.LZH",
                                "fsync file\nfsync folder\n"},
                      FlushCase{"RestoreOverOldSynchronous", "DATA.ish /f=out /a --synchronous", true, "DATA.LZH",
                                "fsync file\nfsync folder\n"}),
    [](const ::testing::TestParamInfo<FlushCase> &info) { return std::string(info.param.name); });

TEST(TerminalInteraction, WithoutATerminalAnswersLikeTheDefaults)
{
    // In a new session the child has no controlling terminal, whatever the test runs under.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ish::TerminalInteraction ui;
        const bool ok = ui.askSameFile("/x") == ish::SameFileAnswer::No && !ui.askOverwrite("/x") &&
                        ui.progress(1, 2, "x") && !ui.canAsk();
        ::_exit(ok ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// `find -exec ish {} \;` hands over whatever names a tree holds: one that looks like a command line
// is still the file it names.
TEST(Cli, ALoneArgumentThatNamesAFileIsThatFile)
{
    TempDir dir;
    writeFile(dir / "p.bin", randomBytes(3000, 5));
    ASSERT_EQ(encodeFileInto(dir / "p.bin", dir.path(), "/n /u /s7"), 0);
    fs::create_directories(dir / "tree");
    fs::create_directories(dir / "elsewhere");
    fs::copy_file(dir / "p.ish", dir / "tree" / "x");
    // A planted folder "x /f=" holds a path that reads as the folder "elsewhere".
    const fs::path planted = fs::path(dir / "tree" / "x /f=").string() + (dir / "elsewhere").string();
    fs::create_directories(planted.parent_path());
    fs::copy_file(dir / "p.ish", planted);
    const std::string arg = "./x /f=" + (dir / "elsewhere").string();
    const Result r = ish("'" + arg + "'", dir / "tree");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(readFile(dir / "tree" / "p.bin"), readFile(dir / "p.bin"));
    // A lone argument that names no file is still a whole command line.
    fs::remove(dir / "tree" / "p.bin");
    const Result line = ish("'x /f=" + (dir / "elsewhere").string() + " /a'", dir / "tree");
    EXPECT_EQ(line.status, 0) << line.out;
    EXPECT_EQ(listFolder(dir / "elsewhere"), std::vector<std::string>{"p.bin"});
}

} // namespace

namespace {

// A list shows a text cut short, however long, and ends with status 1 for it, from a file and from
// standard input; the whole text lists with status 0.
TEST(Cli, ListOfATextCutShortFails)
{
    TempDir dir;
    writeFile(dir / "big.bin", randomBytes(2000000, 9));
    ASSERT_EQ(ish(sh(dir / "big.bin") + " /f=" + sh(dir.path())).status, 0);
    const std::string whole = readFile(dir / "big.ish");
    writeFile(dir / "cut.ish", whole.substr(0, whole.size() - 20000));
    EXPECT_EQ(ish("--list " + sh(dir / "big.ish")).status, 0);
    for (const std::string &args : {"--list " + sh(dir / "cut.ish"), "--list - < " + sh(dir / "cut.ish")}) {
        const ShellRun r = runShell(std::string(ISH_COMMAND) + " " + args + " 2>&1");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.out.find("cut short"), std::string::npos) << r.out;
    }
}

} // namespace
