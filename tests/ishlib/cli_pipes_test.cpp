// The `ish` command in pipes: ish text from standard input, the ish text of a create on standard
// output, and progress only where a person watches it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "IshTestUtil.h"

using namespace ishtest;

namespace {

struct Ran
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell script in `folder`, `ish` standing for the command, with TMPDIR in `scratch`.
Ran shell(const fs::path &folder, const std::string &script, const fs::path &scratch)
{
    const fs::path err = scratch / "stderr.txt";
    const std::string command = "cd '" + folder.string() + "' && export TMPDIR='" + scratch.string() + "' ish='" +
                                ISH_COMMAND + "' && ( " + script + " ) 2>'" + err.string() + "'";
    const ShellRun run = runShell(command);
    Ran r{run.status, run.out, readFile(err)};
    fs::remove(err);
    return r;
}

class Pipes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directory(work / "scratch");
        fs::create_directory(work / "out");
        writeFile(work / "DATA.LZH", data);
        writeFile(work / "NOTE.TXT", note);
    }

    // Everything a run may leave behind once it has ended: the scratch folder stays empty.
    std::vector<std::string> leftInScratch() { return listFolder(work / "scratch"); }

    Ran run(const std::string &script) { return shell(work.path(), script, work / "scratch"); }

    TempDir work;
    const std::string data = randomBytes(50000, 11);
    const std::string note = "a short note\n";
};

TEST_F(Pipes, CreateToStandardOutputWritesTheSameTextAsAFile)
{
    const Ran piped = run("$ish --stdout DATA.LZH /u /s8 /t10");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    // No NAME.ish appears: the text went to standard output only.
    EXPECT_FALSE(fs::exists(work / "DATA.ish"));
    EXPECT_TRUE(leftInScratch().empty());
    ASSERT_EQ(run("$ish DATA.LZH /u /s8 /t10").status, 0);
    EXPECT_TRUE(piped.out == readFile(work / "DATA.ish"));
}

TEST_F(Pipes, RestoresFromStandardInputThroughAPipe)
{
    const Ran r = run("$ish DATA.LZH /u -c | $ish - /f=out /a");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(work / "out" / "DATA.LZH") == data);
    EXPECT_EQ(listFolder(work / "out"), std::vector<std::string>{"DATA.LZH"});
    EXPECT_TRUE(leftInScratch().empty());
}

TEST_F(Pipes, EveryMatchedFileGoesToStandardOutputInOneText)
{
    const Ran r = run("$ish -c '*.*' /m | $ish - /f=out /a");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(work / "out" / "DATA.LZH") == data);
    EXPECT_TRUE(readFile(work / "out" / "NOTE.TXT") == note);
}

TEST_F(Pipes, ListsWhatStandardInputHolds)
{
    ASSERT_EQ(run("$ish DATA.LZH /u").status, 0);
    const Ran r = run("cat DATA.ish | $ish --list -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("ISH file: standard input\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nDATA.LZH\n"), std::string::npos) << r.out;
}

// The list goes out as the sections are read, its counts after it: lines come while the text still flows in.
TEST_F(Pipes, TheListComesOutWhileTheTextStillComesIn)
{
    constexpr int kSections = 300;
    for (int i = 0; i < kSections; ++i) {
        const fs::path file = work / ("F" + std::to_string(i) + ".TXT");
        writeFile(file, "file " + std::to_string(i) + "\n");
        ASSERT_EQ(appendFileTo(file, work / "ALL.ISH", "/n /u /s7"), 0);
        fs::remove(file);
    }
    const std::string text = readFile(work / "ALL.ISH");
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    char *argv[] = {const_cast<char *>("ish"), const_cast<char *>("--list"), const_cast<char *>("-"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, ISH_COMMAND, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);

    // Two thirds of the text, and the pipe held open.
    const std::size_t part = text.size() * 2 / 3;
    ASSERT_EQ(::write(in[1], text.data(), part), static_cast<ssize_t>(part));
    std::string listed;
    char buf[65536];
    pollfd p{out[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1) << "no line of the list before the text ended";
    const ssize_t early = ::read(out[0], buf, sizeof buf);
    ASSERT_GT(early, 0);
    listed.append(buf, static_cast<std::size_t>(early));
    EXPECT_EQ(listed.rfind("ISH file: standard input\n", 0), 0u) << listed;
    EXPECT_NE(listed.find("\nF0.TXT\n"), std::string::npos) << listed;

    ASSERT_EQ(::write(in[1], text.data() + part, text.size() - part), static_cast<ssize_t>(text.size() - part));
    ::close(in[1]);
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        listed.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    EXPECT_EQ(waitFor(pid, std::chrono::seconds(30)), 0);
    EXPECT_NE(listed.find("\nF299.TXT\n"), std::string::npos);
    const std::string end = "------------------------------------------------\nCode system: JIS7\nFiles: 300, ";
    EXPECT_NE(listed.find(end), std::string::npos) << listed.substr(listed.size() - 200);
}

TEST_F(Pipes, StandardInputOnlyRestoresAndSaysWhatItLacks)
{
    const Ran plain = run("$ish - /a < NOTE.TXT");
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, "ish: standard input: no ish data (8019)\n");
    const Ran create = run("$ish - /u < NOTE.TXT");
    EXPECT_EQ(create.status, 1);
    EXPECT_NE(create.err.find("801C"), std::string::npos) << create.err;
}

struct Refused
{
    const char *script;
    const char *says;
};

class StandardOutputRefuses : public Pipes, public ::testing::WithParamInterface<Refused>
{
};

TEST_P(StandardOutputRefuses, WhatWouldWriteAFile)
{
    const Ran r = run(GetParam().script);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ish --help"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(work / "DATA.ish"));
    EXPECT_TRUE(leftInScratch().empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, StandardOutputRefuses,
                         ::testing::Values(Refused{"$ish -c DATA.LZH /f=out", "no /f= or /YA"},
                                           Refused{"$ish -c DATA.LZH /YA all.ish", "no /f= or /YA"},
                                           Refused{"$ish -c DATA.LZH /a", "not restored files"},
                                           Refused{"$ish -c - < DATA.LZH", "only be restored"}));

TEST_F(Pipes, ProgressGoesToStandardErrorOnlyWhenItIsATerminal)
{
    // Large enough that the run reports progress more than once.
    writeFile(work / "BIG.LZH", randomBytes(8 << 20, 5));
    const Ran quiet = run("$ish BIG.LZH /u");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");

    fs::remove(work / "BIG.ish");
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(work.path().c_str()) != 0)
            ::_exit(126);
        ::execl(ISH_COMMAND, "ish", "BIG.LZH", "/u", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    std::string shown;
    char buf[4096];
    for (;;) {
        pollfd p{terminal, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            break;
        const ssize_t n = ::read(terminal, buf, sizeof buf);
        if (n <= 0)
            break;
        shown.append(buf, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    EXPECT_EQ(waitFor(pid, std::chrono::seconds(20)), 0);
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("BIG.LZH"), std::string::npos) << shown;
}

class StandardOutputInterrupted : public Pipes, public ::testing::WithParamInterface<int>
{
};

// Ctrl-C or a kill while the text is copied out: the scratch folder and the text in it go too.
TEST_P(StandardOutputInterrupted, LeavesNoScratchFolder)
{
    writeFile(work / "BIG.LZH", randomBytes(4 << 20, 3));
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string big = (work / "BIG.LZH").string();
    const std::string tmpdir = "TMPDIR=" + (work / "scratch").string();
    char *argv[] = {const_cast<char *>("ish"), const_cast<char *>("--stdout"), const_cast<char *>(big.c_str()),
                    nullptr};
    char *envp[] = {const_cast<char *>(tmpdir.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, ISH_COMMAND, &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // Nobody reads, so the command stops in the copy once the pipe is full: the text is made by then.
    const int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    int queued = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (queued < capacity && std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        ::poll(&p, 1, 10);
        ASSERT_EQ(::ioctl(out[0], FIONREAD, &queued), 0);
    }
    ASSERT_EQ(queued, capacity) << "the command never filled the pipe";
    ASSERT_FALSE(leftInScratch().empty()) << "the text is made in the scratch folder";

    ::kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_EQ(leftInScratch(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cli, StandardOutputInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

} // namespace
