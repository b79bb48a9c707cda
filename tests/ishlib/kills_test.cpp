// Runs killed outright, at random moments, while they replace a file: every time the old file or the
// whole new one is in its place, and nothing else is in the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "IshTestUtil.h"
#include "pool.h"

using namespace ishtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kKills = 300;

struct KillCase
{
    const char *name;
    // Makes the input in `dir` and the old file in "out"; gives the command line.
    std::function<std::string(const TempDir &dir)> prepare;
    const char *target;  // in "out"
    bool pooled = false; // on worker threads, a restored file written behind
};

std::string restoreOverOld(const TempDir &dir)
{
    writeFile(dir / "data.bin", randomBytes(1 << 20, 91));
    EXPECT_EQ(encodeFileInto(dir / "data.bin", dir.path(), "/n /u /s7"), 0);
    writeFile(dir / "out" / "data.bin", "old contents");
    return quote(dir / "data.ish") + " /f=" + quote(dir / "out") + " /a";
}

std::string appendToOld(const TempDir &dir)
{
    writeFile(dir / "first.bin", randomBytes(1 << 20, 92));
    EXPECT_EQ(appendFileTo(dir / "first.bin", dir / "out" / "all.ish", "/n /u /s7"), 0);
    writeFile(dir / "second.bin", randomBytes(64 << 10, 93));
    return quote(dir / "second.bin") + " /n /u /s7 /YA " + quote(dir / "out" / "all.ish");
}

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string appendLargeToOld(const TempDir &dir)
{
    writeFile(dir / "first.bin", randomBytes(64 << 10, 94));
    EXPECT_EQ(appendFileTo(dir / "first.bin", dir / "out" / "all.ish", "/n /u /s7"), 0);
    writeFile(dir / "second.bin", randomBytes(1 << 20, 95));
    return quote(dir / "second.bin") + " /n /u /s7 /YA " + quote(dir / "out" / "all.ish");
}

const KillCase kCases[] = {{"restore_over_old", restoreOverOld, "data.bin"},
                           {"append", appendToOld, "all.ish"},
                           {"restore_over_old_pooled", restoreOverOld, "data.bin", true},
                           {"append_pooled", appendLargeToOld, "all.ish", true}};

// Waits for every process this one started and for those they started, which come to it as orphans.
void waitForEveryDescendant()
{
    while (::waitpid(-1, nullptr, __WALL) > 0 || errno == EINTR) {
    }
}

struct Ended
{
    bool killed = false;
    Clock::duration took{};
};

// Runs the command line in a child process, killed with SIGKILL after `after` unless it ends first.
Ended runKilledAfter(const std::string &line, Clock::duration after)
{
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ish::DefaultAnswers ui;
        ::_exit(ish::run(line, ui) == 0 ? 0 : 1);
    }
    Ended e;
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() - start < after)
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    e.took = Clock::now() - start;
    e.killed = WIFSIGNALED(status);
    if (!e.killed) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    waitForEveryDescendant();
    return e;
}

class KilledAtRandom : public testing::TestWithParam<KillCase>
{
};

TEST_P(KilledAtRandom, LeavesTheOldFileOrTheWholeNewOneAndNothingElse)
{
    // What the runs start is ours to wait for, also once its parent is gone.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const KillCase &c = GetParam();
    // A thread for every job, so that a file this small goes through the pool; the runs' processes inherit it.
    std::optional<ish::detail::ScopedJobsPerThread> eachJob;
    std::optional<Threads> threads;
    if (c.pooled) {
        eachJob.emplace(1);
        threads.emplace("4");
    }
    TempDir dir;
    fs::create_directory(dir / "out");
    const std::string line = c.prepare(dir);
    const fs::path target = dir / "out" / c.target;
    const std::string old = readFile(target);
    const std::vector<std::string> names = listFolder(dir / "out");

    // Runs left alone: the new file, and how long a run takes here and now, measured again now and then as
    // the machine's load changes.
    const auto typicalRun = [&] {
        std::vector<Clock::duration> times;
        for (int i = 0; i < 3; ++i) {
            writeFile(target, old);
            const Ended e = runKilledAfter(line, std::chrono::seconds(60));
            EXPECT_FALSE(e.killed);
            times.push_back(e.took);
        }
        std::sort(times.begin(), times.end());
        return times[1];
    };
    auto typical = typicalRun();
    const std::string fresh = readFile(target);
    ASSERT_NE(fresh, old);

    // Half the kills fall anywhere in a run, half near its end, where the file is put in place.
    std::mt19937 random(7);
    int keptOld = 0, tookNew = 0, endedFirst = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kKills; ++i) {
        if (i > 0 && i % 50 == 0)
            typical = typicalRun();
        writeFile(target, old);
        const double from = i % 2 ? 0.0 : 0.7, to = i % 2 ? 1.2 : 1.05;
        const auto after = std::chrono::duration_cast<Clock::duration>(
            typical * std::uniform_real_distribution<double>(from, to)(random));
        const Ended e = runKilledAfter(line, after);
        const std::vector<std::string> left = listFolder(dir / "out");
        const std::string now = readFile(target);
        ASSERT_EQ(left, names) << "kill " << i << " left something";
        ASSERT_TRUE(now == old || now == fresh)
            << "kill " << i << " left a file neither old nor new, " << now.size() << " bytes";
        if (!e.killed)
            ++endedFirst;
        else if (now == old)
            ++keptOld;
        else
            ++tookNew;
    }
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("%d kills in %.0f ms (a run %.1f ms): old file %d, new file %d, run ended first %d\n", kKills,
                ms(Clock::now() - start), ms(typical), keptOld, tookNew, endedFirst);
    EXPECT_GT(keptOld + tookNew, kKills / 4) << "too few runs were killed to tell anything";
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledAtRandom, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
