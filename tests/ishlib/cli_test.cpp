// The `ish` command: its own options, exit status, and the message for a code.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "IshTestUtil.h"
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
    const ShellRun r = runShell(cd + std::string(ISH_COMMAND) + " " + args + " 2>&1 </dev/null");
    return {r.status, r.out};
}

std::string sh(const fs::path &p)
{
    return "'" + p.string() + "'";
}

TEST(Cli, HelpAndVersion)
{
    const Result help = ish("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("/YA FILE"), std::string::npos);
    const Result version = ish("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ish 0.36\n");
}

// The help names every default, and its lines of target systems are those of the codec's table.
TEST(Cli, HelpStatesTheDefaults)
{
    const Result help = ish("--help");
    ASSERT_EQ(help.status, 0);
    for (const char *stated : {"(create; default /u)", "(default /s7)", "(default /q;", "(default /n)", "(default 50;"})
        EXPECT_NE(help.out.find(stated), std::string::npos) << stated;
    for (const ish::detail::TargetSystem &t : ish::detail::kTargetSystems) {
        std::string line = "  " + std::string(t.switchText);
        line.resize(20, ' ');
        line += std::string(t.name) + ": " + std::string(t.namesHelp) + "; " + ish::detail::lineEndName(t.lineEnd);
        EXPECT_NE(help.out.find("\n" + line + "\n"), std::string::npos) << line;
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
    EXPECT_EQ(readFile(dir / "out dir" / "DATA.LZH"), data);
    // One argument holding the whole command line works too.
    fs::remove(dir / "out dir" / "DATA.LZH");
    EXPECT_EQ(ish(sh(quote(dir / "DATA.ish") + " /f=" + quote(dir / "out dir") + " /a")).status, 0);
    EXPECT_EQ(readFile(dir / "out dir" / "DATA.LZH"), data);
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
    const char *args; // run in a folder holding DATA.LZH, DATA.ish and plain.txt
    const char *message;
};

class Messages : public ::testing::TestWithParam<Named>
{
};

// Each message names what it concerns first, as the user wrote it, then what went wrong and the code.
TEST_P(Messages, NameWhatTheyConcern)
{
    TempDir dir;
    writeFile(dir / "DATA.LZH", randomBytes(3000, 9));
    writeFile(dir / "plain.txt", "no ish here\n");
    ASSERT_EQ(ish(sh(dir / "DATA.LZH") + " /f=" + sh(dir.path()) + " /u").status, 0);
    const ShellRun r = runShell("cd " + sh(dir.path()) + " && " + ISH_COMMAND + " " + GetParam().args + " 2>&1");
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
        Named{"MissingFolderToCreate", "DATA.LZH /n /f=nowhere", "ish: nowhere: the ish file cannot be created (8030)"},
        Named{"FolderAsAppendFile", "DATA.LZH /n /YA .", "ish: .: the ish file cannot be created (8030)"},
        Named{"UnreadableLine", "DATA.LZH /n /bogus", "ish: \"/bogus\": the command line cannot be read (801C)"}),
    [](const ::testing::TestParamInfo<Named> &info) { return std::string(info.param.name); });

TEST(TerminalInteraction, WithoutATerminalAnswersLikeTheDefaults)
{
    // In a new session the child has no controlling terminal, whatever the test runs under.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ish::TerminalInteraction ui;
        const bool ok =
            ui.askSameFile("/x") == ish::SameFileAnswer::No && !ui.askOverwrite("/x") && ui.progress(1, 2, "x");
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
