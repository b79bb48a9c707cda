// The `ish` command in pipes: ish text from standard input or of standard input, the ish text of a
// create and a restored file on standard output, nothing left in TMPDIR however the command ends, and
// progress and messages only where a person watches them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "IshTestUtil.h"
#include "OnTerminal.h"

using namespace ishtest;

namespace {

// Keeps standard error apart from standard output, so a test can compare piped ish text byte for
// byte and still check messages on their own.
struct Ran
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a bash script in `folder`, `ish` standing for the command, with TMPDIR in `scratch`.
Ran shell(const fs::path &folder, const std::string &script, const fs::path &scratch)
{
    const fs::path err = scratch.parent_path() / "stderr.txt";
    const fs::path file = scratch.parent_path() / "script.sh";
    writeFile(file, "cd '" + folder.string() + "' && export TMPDIR='" + scratch.string() + "' ish='" + ISH_COMMAND +
                        "' && ( " + script + " ) 2>'" + err.string() + "'\n");
    const ShellRun run = runShell("bash '" + file.string() + "'");
    Ran r{run.status, run.out, readFile(err)};
    fs::remove(err);
    fs::remove(file);
    return r;
}

// Starts the command with `args` (its own name first) and `envp`, its standard input read from a pipe that
// in[1] writes to and its standard output a pipe that out[0] reads; the child's ends are closed here. The
// command's pid, or -1 when it could not start.
pid_t spawnPiped(std::vector<std::string> args, char *const envp[], int in[2], int out[2])
{
    if (::pipe(in) != 0)
        return -1;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, ISH_COMMAND, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (failed != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return -1;
    }
    return pid;
}

class Pipes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directory(work / "scratch");
        fs::create_directory(work / "in");
        fs::create_directory(work / "in" / "out");
        writeFile(work / "in" / "DATA.LZH", data);
        writeFile(work / "in" / "NOTE.TXT", note);
    }

    // Everything a run may leave behind once it has ended: the scratch folder stays empty.
    std::vector<std::string> leftInScratch() { return listFolder(work / "scratch"); }

    Ran run(const std::string &script) { return shell(folder(), script, work / "scratch"); }
    fs::path folder() const { return work / "in"; }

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
    EXPECT_FALSE(fs::exists(folder() / "DATA.ish"));
    EXPECT_TRUE(leftInScratch().empty());
    ASSERT_EQ(run("$ish DATA.LZH /u /s8 /t10").status, 0);
    EXPECT_TRUE(piped.out == readFile(folder() / "DATA.ish"));
}

TEST_F(Pipes, RestoresFromStandardInputThroughAPipe)
{
    const Ran r = run("$ish DATA.LZH /u -c | $ish - /f=out /a");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(folder() / "out" / "DATA.LZH") == data);
    EXPECT_EQ(listFolder(folder() / "out"), std::vector<std::string>{"DATA.LZH"});
    EXPECT_TRUE(leftInScratch().empty());
}

TEST_F(Pipes, EveryMatchedFileGoesToStandardOutputInOneText)
{
    const Ran r = run("$ish -c '*.*' /m | $ish - /f=out /a");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(folder() / "out" / "DATA.LZH") == data);
    EXPECT_TRUE(readFile(folder() / "out" / "NOTE.TXT") == note);
}

TEST_F(Pipes, ListsWhatStandardInputHolds)
{
    ASSERT_EQ(run("$ish DATA.LZH /u").status, 0);
    const Ran r = run("cat DATA.ish | $ish --list -");
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the very start, so this is a prefix test.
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
    const pid_t pid = spawnPiped({"ish", "--list", "-"}, environ, in, out);
    ASSERT_GT(pid, 0);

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

// tar at both ends, as with gzip: nothing in between touches the disk but the unnamed copy of the pipe.
TEST_F(Pipes, ATreeGoesThroughTarAndBackWholeWithNothingLeftInTmpdir)
{
    fs::create_directories(folder() / "tree" / "sub");
    writeFile(folder() / "tree" / "a.bin", randomBytes(300000, 1));
    writeFile(folder() / "tree" / "sub" / "b.txt", "b\n");
    writeFile(folder() / "tree" / "sub" / "empty", "");
    const Ran r = run("tar cf - tree | $ish -c - --name=tree.tar /u | $ish -d | (cd out && tar xf -)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char *file : {"a.bin", "sub/b.txt", "sub/empty"})
        EXPECT_TRUE(readFile(folder() / "out" / "tree" / file) == readFile(folder() / "tree" / file)) << file;
    EXPECT_TRUE(leftInScratch().empty());
}

struct Stream
{
    const char *name;
    const char *script; // writes the ish text of DATA.LZH's bytes on standard output
    const char *stored;
};

class StreamsToEncode : public Pipes, public ::testing::WithParamInterface<Stream>
{
};

// A pipe, a FIFO or /dev/stdin given as the file works as standard input does; a descriptor's path is
// no name, so the fixed one stands for it.
TEST_P(StreamsToEncode, AreEncodedUnderTheNameTheyHave)
{
    const Ran made = run(GetParam().script);
    ASSERT_EQ(made.status, 0) << made.err;
    writeFile(work / "made.ish", made.out);
    const Ran listed = run("$ish --list '" + (work / "made.ish").string() + "'");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\n" + std::string(GetParam().stored) + "\n   "), std::string::npos) << listed.out;
    const Ran restored = run("$ish -dc < '" + (work / "made.ish").string() + "'");
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(restored.out == data);
    EXPECT_TRUE(leftInScratch().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, StreamsToEncode,
    ::testing::Values(Stream{"StandardInput", "cat DATA.LZH | $ish -c /u", "stdin"},
                      Stream{"Dash", "cat DATA.LZH | $ish -c - /u", "stdin"},
                      Stream{"ANamedOne", "cat DATA.LZH | $ish -c - --name=photos.lzh /u", "photos.lzh"},
                      Stream{"AFileOnStandardInput", "$ish -c /u < DATA.LZH", "stdin"},
                      Stream{"DevStdin", "cat DATA.LZH | $ish -c /dev/stdin /u", "stdin"},
                      Stream{"ProcessSubstitution", "$ish -c <(cat DATA.LZH) /u", "stdin"},
                      Stream{"Fifo", "mkfifo FIFO && { cat DATA.LZH > FIFO & } && $ish -c FIFO /u", "FIFO"},
                      Stream{"APlainFileNamed", "$ish -c DATA.LZH --name=other.lzh /u", "other.lzh"}),
    [](const ::testing::TestParamInfo<Stream> &info) { return std::string(info.param.name); });

// Standard output gets one file, and only once its checks held.
TEST_F(Pipes, RestoresOneFileToStandardOutputOnlyWhenItChecks)
{
    ASSERT_EQ(run("$ish -c DATA.LZH /u > one.ish && $ish -c DATA.LZH NOTE.TXT /u > two.ish").status, 0);
    const Ran one = run("$ish -dc one.ish");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(one.out == data);

    const Ran two = run("$ish -dc two.ish");
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.err, "ish: two.ish: holds more than one file for standard output; choose one with /Y NAME "
                       "(ish --list names them) (8011)\n");
    const Ran chosen = run("cat two.ish | $ish -c /Y note.txt");
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out, note);

    fs::copy_file(folder() / "one.ish", folder() / "bad.ish");
    damageFirstRows(folder() / "bad.ish", 3);
    const Ran bad = run("$ish -d < bad.ish");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "ish: DATA.LZH: damage beyond what the parity can rebuild (800C)\n");

    // A later copy of the same file is that file again, and a whole one makes up for a damaged one.
    for (const char *twice : {"cat one.ish one.ish | $ish -d", "cat bad.ish one.ish | $ish -d"}) {
        const Ran copies = run(twice);
        EXPECT_EQ(copies.status, 0) << twice << ": " << copies.err;
        EXPECT_TRUE(copies.out == data) << twice;
    }
    EXPECT_TRUE(leftInScratch().empty());
}

// A name given exactly chooses that one file for standard output whatever it holds, where as a pattern it
// chooses two.
TEST_F(Pipes, AnExactNameChoosesTheOneFileForStandardOutput)
{
    writeFile(folder() / "a*.txt", "star\n");
    writeFile(folder() / "ab.txt", "plain\n");
    ASSERT_EQ(run("$ish -c 'a*.txt' /u > two.ish").status, 0);
    const Ran exact = run("$ish -dc two.ish /YN 'a*.txt'");
    ASSERT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(exact.out, "star\n");
    const Ran piped = run("cat two.ish | $ish -d /YN ab.txt");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "plain\n");
    const Ran pattern = run("$ish -dc two.ish /Y 'a*.txt'");
    EXPECT_EQ(pattern.status, 1);
    EXPECT_EQ(pattern.out, "");
    EXPECT_NE(pattern.err.find("(8011)"), std::string::npos) << pattern.err;
    const Ran none = run("$ish -dc two.ish /YN 'A*.TXT'");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "ish: A*.TXT: no such file (800F)\n");
    EXPECT_TRUE(leftInScratch().empty());
}

struct Refused
{
    const char *script;
    const char *says;
};

class Refuses : public Pipes, public ::testing::WithParamInterface<Refused>
{
};

TEST_P(Refuses, WhatItCannotTakeAndSaysWhy)
{
    ASSERT_EQ(run("$ish DATA.LZH /u && mv DATA.ish ONE.ish").status, 0);
    const Ran r = run(GetParam().script);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ish --help"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(folder() / "DATA.ish"));
    EXPECT_TRUE(leftInScratch().empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, Refuses,
                         ::testing::Values(Refused{"$ish -c DATA.LZH /f=out", "no /f= or /YA"},
                                           Refused{"$ish -c DATA.LZH /YA all.ish", "no /f= or /YA"},
                                           Refused{"$ish -c ONE.ish /a", "replaces nothing"},
                                           Refused{"$ish -dc ONE.ish /f=out", "no /f= or /YA"},
                                           Refused{"$ish -c - DATA.LZH < NOTE.TXT", "extra operand 'DATA.LZH'"},
                                           Refused{"$ish -dc ONE.ish ONE.ish", "extra operand 'ONE.ish'"},
                                           Refused{"$ish -d ONE.ish /u", "no create switch"},
                                           Refused{"$ish -c ONE.ish /Y x /u", "no create switch"},
                                           Refused{"$ish - /u < NOTE.TXT", "use ish -c -"},
                                           Refused{"$ish DATA.LZH --name=x /u", "--name names what -c writes"},
                                           Refused{"$ish --list -c ONE.ish", "--list and -t take only"}));

struct Broken
{
    const char *name;
    const char *script; // its first command's status goes into the file "status"
    const char *status = "141\n";
    const char *err = "";
};

class BrokenPipe : public Pipes, public ::testing::WithParamInterface<Broken>
{
};

// A reader that stops early ends the command as it ends base64 and gzip: by SIGPIPE, at once.
TEST_P(BrokenPipe, EndsTheCommandBySigpipe)
{
    // The shell and the command take the signal as this process has it.
    std::signal(SIGPIPE, SIG_DFL);
    writeFile(folder() / "BIG.LZH", randomBytes(8 << 20, 6));
    ASSERT_EQ(run("$ish BIG.LZH /u").status, 0);
    const Ran r = run(std::string("{ ") + GetParam().script + "; echo $? > status; } | head -c 10 > /dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(folder() / "status"), GetParam().status) << r.err;
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_TRUE(leftInScratch().empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, BrokenPipe,
                         ::testing::Values(Broken{"CreateOfAFile", "$ish -c BIG.LZH /u"},
                                           Broken{"CreateOfAPipe", "cat BIG.LZH | $ish -c /u"},
                                           Broken{"Restore", "$ish -dc BIG.ish"},
                                           // A caller that ignores the signal gets the error, as from base64.
                                           Broken{"Ignored", "trap '' PIPE; $ish -c BIG.LZH", "1\n",
                                                  "ish: standard output: Broken pipe (8013)\n"}),
                         [](const ::testing::TestParamInfo<Broken> &info) { return std::string(info.param.name); });

// What /proc says the process holds open inside `folder`: an unnamed file shows as "(deleted)".
std::vector<std::string> openIn(pid_t pid, const fs::path &folder)
{
    std::vector<std::string> held;
    std::error_code ec;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        char target[4096];
        const ssize_t n = ::readlink(fd.path().c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(folder.string() + "/", 0) == 0)
            held.push_back(fd.path().string());
    }
    return held;
}

// The size of what the process holds at /proc/PID/fd/N.
std::uint64_t heldSize(const std::string &fd)
{
    struct stat st
    {
    };
    return ::stat(fd.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

template <typename Done>
bool waitUntil(Done &&done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Interrupted
{
    const char *name;
    std::vector<std::string> args;
    // What is fed on standard input before the kill, which then waits for more; none: a plain file.
    bool fed;
    bool restore;
};

class KilledAtWork : public Pipes, public ::testing::WithParamInterface<std::tuple<Interrupted, int>>
{
};

// However the command ends, TMPDIR keeps nothing: a create of a plain file needs no scratch file, and the
// one of a pipe or of a restore to standard output has no name, and as much room as the input takes.
TEST_P(KilledAtWork, LeavesNothingInTmpdir)
{
    const auto &[what, signal] = GetParam();
    const std::string big = randomBytes(4 << 20, 3);
    writeFile(folder() / "BIG.LZH", big);
    ASSERT_EQ(run("$ish BIG.LZH /u").status, 0);
    // Half of the ish text, so that its one file cannot be whole yet.
    std::string fed = what.restore ? readFile(folder() / "BIG.ish") : big;
    fed.resize(fed.size() / 2);

    std::vector<std::string> args = {"ish"};
    for (const std::string &a : what.args)
        args.push_back(a == "BIG.LZH" ? (folder() / a).string() : a);
    std::string tmpdir = "TMPDIR=" + (work / "scratch").string();
    char *envp[] = {tmpdir.data(), nullptr};
    int in[2];
    int out[2];
    const pid_t pid = spawnPiped(args, envp, in, out);
    ASSERT_GT(pid, 0);
    std::atomic<bool> allFed{false};
    std::thread feeder([&] {
        if (what.fed)
            for (std::size_t at = 0; at < fed.size();) {
                const ssize_t n = ::write(in[1], fed.data() + at, fed.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
        allFed = true;
    });

    if (what.fed) {
        // The stream is held in TMPDIR under no name, and holds what came so far, no more. The command
        // reads on, so all that is fed goes in before the kill.
        std::vector<std::string> held;
        const bool copied = waitUntil([&] {
            held = openIn(pid, work / "scratch");
            return allFed && held.size() == 1 && heldSize(held[0]) >= (what.restore ? 1u << 20 : fed.size());
        });
        EXPECT_TRUE(copied) << "no scratch file in TMPDIR";
        if (!held.empty()) {
            EXPECT_LE(heldSize(held[0]), fed.size());
        }
        EXPECT_EQ(leftInScratch(), std::vector<std::string>{});
        // Nothing of a restored file goes out before it is whole.
        int queued = -1;
        EXPECT_EQ(::ioctl(out[0], FIONREAD, &queued), 0);
        if (what.restore) {
            EXPECT_EQ(queued, 0);
        }
    } else {
        // Nobody reads, so the command stops in its writing once the pipe is full; a write that does not
        // fit whole waits, and the pipe may stay a little short of full.
        const int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
        int queued = 0;
        EXPECT_TRUE(waitUntil([&] { return ::ioctl(out[0], FIONREAD, &queued) == 0 && queued >= capacity / 2; }))
            << "the command never wrote";
        EXPECT_EQ(openIn(pid, work / "scratch"), std::vector<std::string>{}) << "a scratch file for a plain file";
    }

    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(in[1]);
    feeder.join();
    ::close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(leftInScratch(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cli, KilledAtWork,
    ::testing::Combine(::testing::Values(Interrupted{"CreateOfAFile", {"-c", "BIG.LZH"}, false, false},
                                         Interrupted{"CreateOfAPipe", {"-c"}, true, false},
                                         Interrupted{"RestoreToStandardOutput", {"-dc"}, true, true}),
                       ::testing::Values(SIGKILL, SIGINT, SIGTERM, SIGHUP)),
    [](const ::testing::TestParamInfo<std::tuple<Interrupted, int>> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });

TEST_F(Pipes, ProgressGoesToStandardErrorOnlyWhenItIsATerminal)
{
    // Large enough that the run reports progress more than once.
    writeFile(folder() / "BIG.LZH", randomBytes(8 << 20, 5));
    const Ran quiet = run("$ish BIG.LZH /u");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");

    fs::remove(folder() / "BIG.ish");
    const Shown shown = onTerminal(folder(), {"BIG.LZH", "/u"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.text.find("100%"), std::string::npos) << shown.text;
    EXPECT_NE(shown.text.find("BIG.LZH"), std::string::npos) << shown.text;
}

// A message after a progress bar starts a line of its own.
TEST_F(Pipes, AMessageStartsOnAFreshLineAfterTheProgressBar)
{
    writeFile(folder() / "BIG.LZH", randomBytes(8 << 20, 5));
    const Shown shown = onTerminal(folder(), {"BIG.LZH", "nothere.bin", "/u"});
    EXPECT_EQ(shown.status, 1);
    const std::size_t at = shown.text.find("ish: nothere.bin: ");
    ASSERT_NE(at, std::string::npos) << shown.text;
    EXPECT_NE(shown.text.rfind('%', at), std::string::npos) << "no progress before the message: " << shown.text;
    ASSERT_GT(at, 0u);
    EXPECT_EQ(shown.text[at - 1], '\n') << shown.text;
}

// The length of a pipe is not known: its progress counts what was read, never a percentage.
TEST_F(Pipes, ProgressOfStandardInputCountsBytesRead)
{
    writeFile(folder() / "BIG.LZH", randomBytes(8 << 20, 5));
    ASSERT_EQ(run("$ish BIG.LZH /u && mv BIG.LZH BIG.OLD").status, 0);
    const Shown shown = onTerminal(folder(), {"-", "/f=out"}, readFile(folder() / "BIG.ish"));
    EXPECT_EQ(shown.status, 0) << shown.text;
    EXPECT_NE(shown.text.find(" read "), std::string::npos) << shown.text;
    EXPECT_EQ(shown.text.find('%'), std::string::npos) << shown.text;
    EXPECT_TRUE(readFile(folder() / "out" / "BIG.LZH") == readFile(folder() / "BIG.OLD"));
}

TEST_F(Pipes, OnATerminalItAsksAndQuietDoesNot)
{
    ASSERT_EQ(run("$ish DATA.LZH /u").status, 0);
    const Shown asked = onTerminal(folder(), {"DATA.ish"}, {}, "n\n");
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(asked.text.find("DATA.LZH exists. Replace it?"), std::string::npos) << asked.text;
    EXPECT_NE(asked.text.find("ish: DATA.LZH: exists and was skipped at your answer (8007)"), std::string::npos)
        << asked.text;

    const Shown quiet = onTerminal(folder(), {"-q", "DATA.ish"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.text, "ish: DATA.LZH: exists and was skipped, as -q asks nothing (/a replaces it, /r when it "
                          "is older) (8007)\r\n");
}

// Restored bytes could steer the terminal: they go to one only when asked to with -f.
TEST_F(Pipes, ARestoredFileGoesToATerminalOnlyWithForce)
{
    ASSERT_EQ(run("$ish NOTE.TXT /u").status, 0);
    const Shown refused = onTerminal(folder(), {"-dc", "NOTE.ish"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.text.find("not written to a terminal"), std::string::npos) << refused.text;
    EXPECT_EQ(refused.text.find("a short note"), std::string::npos) << refused.text;
    const Shown forced = onTerminal(folder(), {"-dcf", "NOTE.ish"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_NE(forced.text.find("a short note"), std::string::npos) << forced.text;
}

} // namespace
