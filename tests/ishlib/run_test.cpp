// What a run does with the files around it: questions, policies, appending, cancelling, result codes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "IshTestUtil.h"

using namespace ishtest;
using ish::SameFileAnswer;

namespace {

std::uint16_t runWith(const std::string &line, ish::Interaction &ui)
{
    return ish::run(line, ui);
}

void setMtime(const fs::path &p, int daysAgo)
{
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo));
}

TEST(Create, AsksBeforeReplacingAnIshFile)
{
    TempDir dir;
    writeFile(dir / "a.lzh", "new content");
    writeFile(dir / "a.ish", "old ish");
    ScriptedAnswers no;
    EXPECT_EQ(runWith(quote(dir / "a.lzh") + " /f=" + quote(dir.path()) + " /n /m /s7", no), 0x8030);
    EXPECT_EQ(no.asked, std::vector<std::string>{(dir / "a.ish").string()});
    EXPECT_EQ(readFile(dir / "a.ish"), "old ish");
    ScriptedAnswers yes;
    yes.overwriteAnswer = true;
    EXPECT_EQ(runWith(quote(dir / "a.lzh") + " /f=" + quote(dir.path()) + " /n /m /s7", yes), 0);
    EXPECT_NE(readFile(dir / "a.ish"), "old ish");
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"a.ish", "a.lzh"}));
}

TEST(Create, AppendsSectionsAndKeepsWhatWasThere)
{
    TempDir dir;
    const std::string one = randomBytes(5000, 1), two = randomBytes(7000, 2);
    writeFile(dir / "one.bin", one);
    writeFile(dir / "two.bin", two);
    const fs::path all = dir / "all files.ish";
    ASSERT_EQ(runIsh(quote(dir / "one.bin") + " /n /u /s7 /YA " + quote(all)), 0); // creates it
    const std::string first = readFile(all);
    ASSERT_EQ(runIsh(quote(dir / "two.bin") + " /n /u /s8 /YA " + quote(all)), 0);
    const std::string both = readFile(all);
    EXPECT_EQ(both.compare(0, first.size(), first), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(all) + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / "one.bin"), one);
    EXPECT_EQ(readFile(dir / "out" / "two.bin"), two);
}

TEST(Create, AppendingAfterTextWithoutALineEndStillReads)
{
    TempDir dir;
    const std::string data = randomBytes(3000, 4);
    writeFile(dir / "d.bin", data);
    writeFile(dir / "mail.txt", "Hello, here is the file:");
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /n /u /s7 /YA " + quote(dir / "mail.txt")), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "mail.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / "d.bin"), data);
}

TEST(Create, CancelLeavesNothingAndTheAppendFileUntouched)
{
    TempDir dir;
    writeFile(dir / "big.bin", randomBytes(48 << 20, 5));
    writeFile(dir / "keep.ish", "existing text\n");
    ScriptedAnswers ui;
    ui.cancelAfter = 0;
    EXPECT_EQ(runWith(quote(dir / "big.bin") + " /n /u /s7 /YA " + quote(dir / "keep.ish"), ui), 0x8020);
    EXPECT_EQ(readFile(dir / "keep.ish"), "existing text\n");
    ScriptedAnswers ui2;
    ui2.cancelAfter = 0;
    EXPECT_EQ(runWith(quote(dir / "big.bin") + " /f=" + quote(dir.path()) + " /n /u /s7", ui2), 0x8020);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"big.bin", "keep.ish"}));
}

TEST(Create, WildcardTargetEncodesEachMatch)
{
    TempDir dir;
    writeFile(dir / "a.lzh", "A");
    writeFile(dir / "B.LZH", "B");
    writeFile(dir / "c.txt", "C");
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "*.lzh") + " /f=" + quote(dir / "out") + " /n /u /s7"), 0);
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"B.ish", "a.ish"}));
}

TEST(Run, WithoutAModeSwitchRestoresIshAndEncodesTheRest)
{
    TempDir dir;
    const std::string data = randomBytes(2000, 6);
    writeFile(dir / "x.dat", data);
    ASSERT_EQ(runIsh(quote(dir / "x.dat") + " /f=" + quote(dir.path())), 0); // encoded: x.ish
    ASSERT_TRUE(fs::exists(dir / "x.ish"));
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "x.ish") + " /f=" + quote(dir / "out")), 0); // restored
    EXPECT_EQ(readFile(dir / "out" / "X.DAT"), data);
}

TEST(Run, ANamedPipeWithoutAModeSwitchIsReadOnce)
{
    TempDir dir;
    const std::string data = randomBytes(30000, 8);
    writeFile(dir / "x.dat", data);
    ASSERT_EQ(runIsh(quote(dir / "x.dat") + " /f=" + quote(dir.path()) + " /u"), 0);
    const std::string text = readFile(dir / "x.ish");
    const fs::path fifo = dir / "mail.pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "out");
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(runIsh(quote(fifo) + " /f=" + quote(dir / "out")) == ish::kOk ? 0 : 1);
    // One writer, once: a run that looked into the pipe first and then opened it again would wait
    // for a second writer that never comes.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    EXPECT_EQ(waitFor(pid, std::chrono::seconds(20)), 0);
    EXPECT_TRUE(readFile(dir / "out" / "x.dat") == data);
}

TEST(Streams, RestoreAndListWhatADescriptorHoldsFromWhereItStands)
{
    TempDir dir;
    const std::string data = randomBytes(5000, 4);
    writeFile(dir / "a.bin", data);
    writeFile(dir / "b.bin", randomBytes(700, 5));
    ASSERT_EQ(runIsh(quote(dir / "a.bin") + " /f=" + quote(dir.path()) + " /u"), 0);
    ASSERT_EQ(runIsh(quote(dir / "b.bin") + " /f=" + quote(dir.path()) + " /u"), 0);
    // Two ish texts in one stream, the first already read by whoever handed the stream on.
    const std::string first = readFile(dir / "b.ish");
    writeFile(dir / "both.txt", first + readFile(dir / "a.ish"));
    const auto openedPastFirst = [&] {
        const int fd = ::open((dir / "both.txt").c_str(), O_RDONLY);
        return fd >= 0 && ::lseek(fd, static_cast<off_t>(first.size()), SEEK_SET) > 0 ? fd : -1;
    };

    std::string text;
    int fd = openedPastFirst();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ish::fileListText(fd, "the mail", text), ish::kOk);
    ::close(fd);
    EXPECT_EQ(text.rfind("ISH file: the mail\n", 0), 0u) << text;
    EXPECT_NE(text.find("\na.bin\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nb.bin\n"), std::string::npos) << text;

    fs::create_directory(dir / "out");
    fd = openedPastFirst();
    ish::DefaultAnswers ui;
    std::string bad;
    EXPECT_EQ(ish::restore(fd, "- /f=" + quote(dir / "out"), ui, bad), ish::kOk);
    ::close(fd);
    EXPECT_TRUE(readFile(dir / "out" / "a.bin") == data);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"a.bin"});

    // Nothing to encode comes through a stream.
    fd = openedPastFirst();
    EXPECT_EQ(ish::restore(fd, "- /u", ui, bad), ish::kCommandName);
    ::close(fd);
    EXPECT_FALSE(bad.empty());
}

struct CodeCase
{
    const char *name;
    std::string (*line)(const TempDir &);
    std::uint16_t expected;
};

class Codes : public testing::TestWithParam<CodeCase>
{
};

TEST_P(Codes, NameTheirSituation)
{
    TempDir dir;
    writeFile(dir / "a.lzh", "data");
    ASSERT_EQ(runIsh(quote(dir / "a.lzh") + " /f=" + quote(dir.path()) + " /n /u /s7"), 0);
    EXPECT_EQ(runIsh(GetParam().line(dir)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Codes,
    testing::Values(
        CodeCase{"create_missing_target", [](const TempDir &d) { return quote(d / "none.lzh") + " /n /m /s7"; },
                 0x8031},
        CodeCase{"create_folder_target", [](const TempDir &d) { return quote(d.path()) + " /n /m /s7"; }, 0x8031},
        CodeCase{"create_into_missing_folder",
                 [](const TempDir &d) { return quote(d / "a.lzh") + " /f=" + quote(d / "nowhere") + " /n /m /s7"; },
                 0x8030},
        CodeCase{"restore_missing_target", [](const TempDir &d) { return quote(d / "none.ish") + " /q"; }, 0x800F},
        CodeCase{"restore_into_missing_folder",
                 [](const TempDir &d) { return quote(d / "a.ish") + " /f=" + quote(d / "nowhere") + " /a"; }, 0x8012},
        CodeCase{"restore_pattern_matches_nothing",
                 [](const TempDir &d) { return quote(d / "a.ish") + " /f=" + quote(d.path()) + " /a /Y b.*"; }, 0x800F},
        CodeCase{"restore_not_ish", [](const TempDir &d) { return quote(d / "a.lzh") + " /a"; }, 0x8019},
        CodeCase{"restore_onto_folder",
                 [](const TempDir &d) {
                     fs::create_directories(d / "out" / "a.lzh");
                     return quote(d / "a.ish") + " /f=" + quote(d / "out") + " /a";
                 },
                 0x8012}),
    [](const auto &info) { return info.param.name; });

struct PolicyCase
{
    const char *name;
    const char *switches;
    int existingDaysAgo; // the file in the way; the stored one is 10 days old
    std::vector<SameFileAnswer> answers;
    std::uint16_t expected;
    bool replaced;
    std::size_t questions;
};

class SameFile : public testing::TestWithParam<PolicyCase>
{
};

TEST_P(SameFile, FollowsThePolicy)
{
    const PolicyCase c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "src");
    fs::create_directory(dir / "out");
    writeFile(dir / "src" / "a.txt", "stored A");
    writeFile(dir / "src" / "b.txt", "stored B");
    setMtime(dir / "src" / "a.txt", 10);
    setMtime(dir / "src" / "b.txt", 10);
    const fs::path ish = dir / "two.ish";
    ASSERT_EQ(runIsh(quote(dir / "src" / "a.txt") + " /n /u /s7 /YA " + quote(ish)), 0);
    ASSERT_EQ(runIsh(quote(dir / "src" / "b.txt") + " /n /u /s7 /YA " + quote(ish)), 0);
    writeFile(dir / "out" / "a.txt", "mine A");
    writeFile(dir / "out" / "b.txt", "mine B");
    setMtime(dir / "out" / "a.txt", c.existingDaysAgo);
    setMtime(dir / "out" / "b.txt", c.existingDaysAgo);
    ScriptedAnswers ui;
    ui.sameAnswers = c.answers;
    EXPECT_EQ(runWith(quote(ish) + " /f=" + quote(dir / "out") + c.switches, ui), c.expected);
    EXPECT_EQ(readFile(dir / "out" / "a.txt"), c.replaced ? "stored A" : "mine A");
    EXPECT_EQ(ui.asked.size(), c.questions);
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

using A = SameFileAnswer;
INSTANTIATE_TEST_SUITE_P(Table, SameFile,
                         testing::Values(PolicyCase{"all", " /a", 1, {}, 0, true, 0},
                                         PolicyCase{"newer_older_file", " /r", 20, {}, 0, true, 0},
                                         PolicyCase{"newer_newer_file", " /r", 1, {}, 0, false, 0},
                                         PolicyCase{"ask_no", " /q", 1, {A::No, A::No}, 0x8007, false, 2},
                                         PolicyCase{"ask_yes", " /q", 1, {A::Yes, A::Yes}, 0, true, 2},
                                         PolicyCase{"ask_all", " /q", 1, {A::All}, 0, true, 1},
                                         PolicyCase{"ask_cancel", " /q", 1, {A::Cancel}, 0x8020, false, 1},
                                         PolicyCase{"no_switch_asks", "", 1, {}, 0x8007, false, 2}),
                         [](const auto &info) { return info.param.name; });

TEST(Restore, ReadOnlyFileInTheWayIsKept)
{
    TempDir dir;
    writeFile(dir / "a.txt", "stored");
    ASSERT_EQ(runIsh(quote(dir / "a.txt") + " /f=" + quote(dir.path()) + " /n /u /s7"), 0);
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "a.txt", "mine");
    fs::permissions(dir / "out" / "a.txt", fs::perms::owner_read);
    EXPECT_EQ(runIsh(quote(dir / "a.ish") + " /f=" + quote(dir / "out") + " /a"), 0x8006);
    EXPECT_EQ(readFile(dir / "out" / "a.txt"), "mine");
}

TEST(Restore, PatternsChooseSectionsWithoutCase)
{
    TempDir dir;
    for (const char *n : {"Alpha.TXT", "beta.doc", "gamma.doc"}) {
        writeFile(dir / n, n);
        ASSERT_EQ(runIsh(quote(dir / n) + " /n /u /s7 /YA " + quote(dir / "all.ish")), 0);
    }
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "all.ish") + " /f=" + quote(dir / "out") + " /a /Y alpha.txt /Y *.DOC"), 0);
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"Alpha.TXT", "beta.doc", "gamma.doc"}));
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "all.ish") + " /f=" + quote(dir / "out") + " /a /Y ?eta.*"), 0);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"beta.doc"});
}

TEST(Restore, CancelLeavesNoPartialFileAndKeepsTheOldOne)
{
    TempDir dir;
    writeFile(dir / "big.bin", randomBytes(40 << 20, 8));
    ASSERT_EQ(runIsh(quote(dir / "big.bin") + " /f=" + quote(dir.path()) + " /n /u /s8"), 0);
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "big.bin", "old");
    ScriptedAnswers ui;
    ui.cancelAfter = 0;
    EXPECT_EQ(runWith(quote(dir / "big.ish") + " /f=" + quote(dir / "out") + " /a", ui), 0x8020);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(readFile(dir / "out" / "big.bin"), "old");
}

TEST(Run, ReportsProgressAndEndsWithTheTotal)
{
    class Recorder : public ish::DefaultAnswers
    {
    public:
        std::uint64_t lastDone = 0, lastTotal = 0;
        int calls = 0;
        bool progress(std::uint64_t done, std::uint64_t total, const std::string &) override
        {
            lastDone = done;
            lastTotal = total;
            ++calls;
            return true;
        }
    } ui;
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(3 << 20, 9));
    ASSERT_EQ(ish::run(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /s7", ui), 0);
    EXPECT_GE(ui.calls, 1);
    EXPECT_EQ(ui.lastTotal, 3u << 20);
    EXPECT_EQ(ui.lastDone, ui.lastTotal);
}

// Runs a command line in a child whose files may not grow past `limit` bytes, so writes fail midway.
std::uint16_t runWithFileSizeLimit(const std::string &line, rlim_t limit)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return 0xFFFF;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        const std::uint16_t code = runIsh(line);
        (void)!::write(fds[1], &code, sizeof code);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::uint16_t code = 0xFFFF;
    (void)!::read(fds[0], &code, sizeof code);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return code;
}

TEST(Failures, AWriteThatFailsLeavesNothingBehind)
{
    TempDir dir;
    const std::string data = randomBytes(2 << 20, 12);
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u /s7"), 0);
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "d.bin", "old");
    EXPECT_EQ(runWithFileSizeLimit(quote(dir / "d.ish") + " /f=" + quote(dir / "out") + " /a", 1 << 20), 0x8013);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"d.bin"});
    EXPECT_EQ(readFile(dir / "out" / "d.bin"), "old");
    // Creating and appending: the ish file in place stays as it was.
    const std::string before = readFile(dir / "d.ish");
    EXPECT_EQ(runWithFileSizeLimit(quote(dir / "d.bin") + " /n /u /s7 /YA " + quote(dir / "d.ish"), 3 << 20), 0x8030);
    EXPECT_EQ(readFile(dir / "d.ish"), before);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"d.bin", "d.ish", "out"}));
}

} // namespace
