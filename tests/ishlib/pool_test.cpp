// Create and restore on the worker pool give what they give on one thread, byte for byte and code for
// code, around the pool's job and piece sizes, in every code system and with damage; a cancel leaves
// nothing; the caller's callbacks stay on its own thread, and no thread outlives the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <thread>

#include "IshTestUtil.h"
#include "pool.h"
#include "work.h"

using namespace ishtest;

namespace {

// Linux lists one entry per thread of the process in this folder, the calling thread included, so
// the smallest count is 1.
std::size_t threadsOfThisProcess()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The thread count once the threads that have ended are gone: a joined thread can stay listed
// for a moment, until the kernel has reaped it. A thread still alive keeps it above `expected`.
std::size_t threadsOnceSettled(std::size_t expected)
{
    // The steady clock is not moved by changes of the system time, so the wait is at most about
    // ten seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t n = threadsOfThisProcess();
    while (n != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
        n = threadsOfThisProcess();
    }
    // After a timeout this is the true count and not the expected one, so the caller's comparison
    // fails with the number of threads still there.
    return n;
}

// Every file a folder holds, by name, with its bytes.
std::map<std::string, std::string> contents(const fs::path &dir)
{
    // A map is ordered by name, so two folders compare equal whatever order the directory is read
    // in.
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = readFile(e.path());
    return files;
}

// What a run gave: its code and the files it left.
struct Outcome
{
    ish::Result code = ish::Result::Ok;
    std::map<std::string, std::string> files;
};

Outcome runIn(const char *threads, const std::string &line, const fs::path &out)
{
    // The variable is set before the run starts and stays until its outcome is collected.
    const Threads t(threads);
    // An emptied folder makes sure that the files collected afterwards come from this run alone.
    fs::remove_all(out);
    fs::create_directories(out);
    Outcome o;
    o.code = runIsh(line + " /f=" + quote(out));
    o.files = contents(out);
    return o;
}

constexpr const char *kPool = "4";

TEST(Pool, TakesItsSizeFromTheEnvironment)
{
    using ish::detail::Pool;
    {
        // One thread means no pool at all: the work stays on the caller's thread, and the
        // configured size is 0 and not 1.
        const Threads t("1");
        EXPECT_EQ(Pool::configured(), 0);
    }
    {
        const Threads t("3");
        EXPECT_EQ(Pool::configured(), 3);
    }
    {
        const Threads t("1000");
        EXPECT_EQ(Pool::configured(), Pool::kMaxThreads);
    }
    const Threads t(nullptr);
    const int machine = Pool::configured();
    EXPECT_LE(machine, Pool::kMaxThreads);
    // The machine's own choice is either no pool or at least two workers, for the same reason that
    // "1" gives 0.
    EXPECT_NE(machine, 1);
    // A text that is no number counts as if the variable were not set. The scope with the unset
    // variable is still open here, and machine was measured in it.
    const Threads nonsense("many");
    EXPECT_EQ(Pool::configured(), machine);
}

constexpr std::uint64_t kPerThread = ish::detail::Pool::kCreateJobsPerThread;

struct ThreadsForJobs
{
    const char *name;
    const char *threads; // ISH_THREADS
    std::uint64_t jobs;
    int started; // 0: the work stays on the calling thread
};

class PoolForJobs : public testing::TestWithParam<ThreadsForJobs>
{
};

// A thread is started for every so many jobs, and two at least, or none: below that, starting threads
// costs more than they save.
TEST_P(PoolForJobs, StartsAThreadForEveryFewJobsWithinTheConfiguredNumber)
{
    const ThreadsForJobs c = GetParam();
    const Threads t(c.threads);
    ScriptedAnswers ui;
    ish::detail::Work work(ui, 0);
    ish::detail::Pool *pool = work.pool(c.jobs, kPerThread);
    EXPECT_EQ(pool ? pool->threads() : 0, c.started);
}

INSTANTIATE_TEST_SUITE_P(Table, PoolForJobs,
                         testing::Values(ThreadsForJobs{"one_job", "8", 1, 0},
                                         ThreadsForJobs{"too_few_for_two", "8", 2 * kPerThread - 1, 0},
                                         ThreadsForJobs{"two", "8", 2 * kPerThread, 2},
                                         ThreadsForJobs{"six", "8", 6 * kPerThread + kPerThread - 1, 6},
                                         ThreadsForJobs{"all_eight", "8", 1000 * kPerThread, 8},
                                         ThreadsForJobs{"as_configured", "3", 1000 * kPerThread, 3},
                                         ThreadsForJobs{"one_thread_configured", "1", 1000 * kPerThread, 0}),
                         [](const auto &info) { return info.param.name; });

TEST(Pool, GrowsForALaterFileWithMoreJobs)
{
    const Threads t("8");
    ScriptedAnswers ui;
    ish::detail::Work work(ui, 0);
    ish::detail::Pool *small = work.pool(2 * kPerThread, kPerThread);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->threads(), 2);
    ish::detail::Pool *large = work.pool(100 * kPerThread, kPerThread);
    EXPECT_EQ(large, small);
    EXPECT_EQ(large->threads(), 8);
    EXPECT_EQ(work.pool(3 * kPerThread, kPerThread), large);
    EXPECT_EQ(large->threads(), 8);
    EXPECT_EQ(work.pool(1, kPerThread), nullptr);
}

constexpr std::uint64_t kRestorePerThread = ish::detail::Pool::kRestoreJobsPerThread;
constexpr std::uint64_t kPiece = 64 * 1024;

struct FileOfARun
{
    const char *name;
    const char *threads;     // ISH_THREADS
    std::uint64_t runBytes;  // the run's targets together
    std::uint64_t fileBytes; // this file's text
    int started;
};

class PoolForFilesOfARun : public testing::TestWithParam<FileOfARun>
{
};

// Threads started once serve every file of a run, so a file too small to pay for them alone takes them
// when the run together pays; a file of very few pieces never does, nor a run that is itself small.
TEST_P(PoolForFilesOfARun, CountsTheWholeRunForStartingThreads)
{
    const FileOfARun c = GetParam();
    const Threads t(c.threads);
    ScriptedAnswers ui;
    ish::detail::Work work(ui, c.runBytes);
    ish::detail::Pool *pool = work.pool((c.fileBytes + kPiece - 1) / kPiece, kRestorePerThread, c.fileBytes);
    EXPECT_EQ(pool ? pool->threads() : 0, c.started);
}

constexpr std::uint64_t kMiB = 1024 * 1024;
INSTANTIATE_TEST_SUITE_P(
    Table, PoolForFilesOfARun,
    testing::Values(FileOfARun{"part_of_a_large_run", "8", 146 * kMiB, 2 * kMiB, 8},
                    FileOfARun{"run_pays_for_three", "8", 3 * kRestorePerThread *kPiece + kMiB, kMiB, 3},
                    FileOfARun{"capped_as_configured", "3", 146 * kMiB, 2 * kMiB, 3},
                    FileOfARun{"one_thread_configured", "1", 146 * kMiB, 2 * kMiB, 0},
                    FileOfARun{"too_few_pieces_of_its_own", "8", 146 * kMiB,
                               (ish::detail::Pool::kJobsOnRunningPool - 1) * kPiece, 0},
                    FileOfARun{"alone_in_its_run", "8", 2 * kMiB, 2 * kMiB, 0},
                    FileOfARun{"run_too_small_together", "8", 2 * kRestorePerThread *kPiece - 1, 2 * kMiB, 0}),
    [](const auto &info) { return info.param.name; });

TEST(Pool, AFileOfAFewPiecesUsesThePoolItsRunHasStarted)
{
    const Threads t("8");
    ScriptedAnswers ui;
    ish::detail::Work work(ui, 0);
    ish::detail::Pool *large = work.pool(100 * kRestorePerThread, kRestorePerThread, 100 * kRestorePerThread * kPiece);
    ASSERT_NE(large, nullptr);
    const std::uint64_t few = ish::detail::Pool::kJobsOnRunningPool;
    EXPECT_EQ(work.pool(few, kRestorePerThread, few * kPiece), large);
    EXPECT_EQ(large->threads(), 8);
    EXPECT_EQ(work.pool(few - 1, kRestorePerThread, (few - 1) * kPiece), nullptr);
    // Work that is no file of the run keeps to its own jobs.
    EXPECT_EQ(work.pool(few, kRestorePerThread), nullptr);
}

// Records the most threads the process had at any report of a run.
class ThreadCounter : public ScriptedAnswers
{
public:
    std::size_t most = 0;
    bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override
    {
        most = std::max(most, threadsOfThisProcess());
        return ScriptedAnswers::progress(done, total, what);
    }
};

// The threads of a create and a restore of `size` bytes, at the most, beside the caller's own.
std::pair<std::size_t, std::size_t> threadsOfARun(std::size_t size)
{
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(size, 21));
    const std::size_t before = threadsOnceSettled(1);
    ThreadCounter create;
    EXPECT_EQ(ish::run(quote(dir / "d.bin") + " /u /f=" + quote(dir.path()), create), 0);
    ThreadCounter restore;
    EXPECT_EQ(ish::run(quote(dir / "d.ish") + " /a /f=" + quote(dir.path()), restore), 0);
    EXPECT_GT(create.progressCalls, 0);
    EXPECT_GT(restore.progressCalls, 0);
    return {create.most - before, restore.most - before};
}

TEST(Pool, ASmallFileStartsNoThread)
{
    const Threads t("8");
    EXPECT_EQ(threadsOfARun(100 * 1024), std::make_pair(std::size_t{0}, std::size_t{0}));
}

TEST(Pool, StartsNoMoreThreadsThanItHasJobs)
{
    const Threads t("8");
    const ish::detail::ScopedJobsPerThread eachJob(1);
    // Three jobs of a create (16 blocks of seven-bit rows each) and three pieces of text to restore.
    const auto [create, restore] = threadsOfARun(3 * 16 * 38 * 74 - 100);
    EXPECT_GE(create, 2u);
    EXPECT_LE(create, 3u);
    EXPECT_GE(restore, 2u);
    EXPECT_LE(restore, 3u);
}

class PoolForParts : public testing::TestWithParam<const char *>
{
};

// The parts of a split file restored together from separate files, each part too small to pay for
// threads alone: the run starts them for all its parts, within ISH_THREADS.
TEST_P(PoolForParts, RestoresSeparatePartsOfALargeFileOnTheRunsThreads)
{
    const int configured = std::atoi(GetParam());
    TempDir dir;
    const std::string data = randomBytes(12 * 1024 * 1024, 23);
    writeFile(dir / "d.bin", data);
    fs::create_directories(dir / "parts");
    fs::create_directories(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /n /u /s7 /p1536 /f=" + quote(dir / "parts")), 0);
    std::vector<std::string> parts;
    std::uint64_t text = 0;
    for (const auto &e : fs::directory_iterator(dir / "parts")) {
        parts.push_back(e.path().string());
        text += e.file_size();
        EXPECT_LT(e.file_size(), 2 * kRestorePerThread * kPiece); // none would have threads alone
    }
    ASSERT_GE(text, 4 * kRestorePerThread * kPiece);

    const Threads t(GetParam());
    const std::size_t before = threadsOnceSettled(1);
    ThreadCounter restore;
    std::string bad;
    ASSERT_EQ(ish::run(parts, "/a /f=" + quote(dir / "out"), {}, restore, bad), 0) << bad;
    EXPECT_EQ(readFile(dir / "out" / "d.bin"), data);
    // Beside the pool, the split file is written behind by a thread of its own where there are threads.
    const std::size_t started = restore.most - before;
    if (configured <= 1) {
        EXPECT_EQ(started, 0u);
    } else {
        EXPECT_GE(started, 3u);
        EXPECT_LE(started, static_cast<std::size_t>(configured) + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, PoolForParts, testing::Values("8", "3", "1"),
                         [](const auto &info) { return std::string("threads_") + info.param; });

TEST(Pool, HandsJobsBackInOrderAndNeverRunsTooFarAhead)
{
    using namespace ish::detail;
    Pool pool(4);
    ASSERT_EQ(pool.threads(), 4);
    // Fewer slots than jobs, so each slot is used again and again and the workers have to wait for
    // the consumer.
    constexpr std::size_t kSlots = 5;
    constexpr std::uint64_t kCount = 2000;
    std::vector<std::uint64_t> slots(kSlots);
    // How many results the consumer has finished with. Workers read it while the consumer writes
    // it, hence atomic.
    std::atomic<std::uint64_t> taken{0};
    std::atomic<bool> tooFar{false};
    std::set<int> workers;
    std::mutex workersMutex;
    {
        Jobs jobs(pool, kSlots, kCount, [&](std::uint64_t job, std::size_t slot, int worker) {
            // With nothing taken yet, jobs 0 to 4 may run and job 5 may not, because its slot
            // still belongs to job 0.
            if (job >= taken.load() + kSlots)
                tooFar = true;
            // Written without a lock: the test relies on Jobs to give a slot to one side at a time
            // and to order this write before next() returns.
            slots[slot] = job;
            {
                const std::lock_guard lock(workersMutex);
                workers.insert(worker);
            }
            // Some jobs give up their turn, which mixes the order in which they finish. The
            // consumer must still see them by number.
            if (job % 7 == 0)
                std::this_thread::yield();
        });
        for (std::uint64_t j = 0; j < kCount; ++j) {
            const std::size_t slot = jobs.next();
            ASSERT_EQ(slots[slot], j);
            // Raised before the following call of next(), which is the point where the slot just
            // read may be given to job j + kSlots. Raised later, a worker acting correctly could
            // be taken for one too far ahead.
            taken = j + 1;
        }
    }
    EXPECT_FALSE(tooFar);
    // Runs after the scope of jobs has closed, so no worker is adding to the set any more. How
    // many workers took part is left open, as one fast worker may do much of the work.
    EXPECT_TRUE(std::all_of(workers.begin(), workers.end(), [](int w) { return w >= 0 && w < 4; }));
}

TEST(Pool, JobsLeftWhenTheConsumerStopsAreNotRun)
{
    using namespace ish::detail;
    Pool pool(3);
    std::atomic<std::uint64_t> ran{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> ranAfterEnd{false};
    {
        // Far more jobs than are taken, so the scope closes with nearly the whole set unstarted,
        // and its destructor has to drop the rest and wait for those running.
        Jobs jobs(pool, 4, 100000, [&](std::uint64_t, std::size_t, int) {
            if (ended)
                ranAfterEnd = true;
            ++ran;
        });
        for (int j = 0; j < 10; ++j)
            jobs.next();
    }
    ended = true;
    // The count at the moment the first set is gone. It is compared again after the second set,
    // when any late job would have had time to show.
    const std::uint64_t atEnd = ran;
    // A second set of jobs on the same pool runs, and the first set's never come back.
    {
        Jobs jobs(pool, 2, 3, [&](std::uint64_t, std::size_t, int) {});
        for (int j = 0; j < 3; ++j)
            jobs.next();
    }
    EXPECT_FALSE(ranAfterEnd);
    // Ten results were taken and at most four slots could be filled ahead of the consumer, so no
    // more than 14 jobs can have run.
    EXPECT_LE(atEnd, 10u + 4u);
    EXPECT_EQ(ran.load(), atEnd);
}

struct Shape
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::size_t size;
    std::string switches;
};

// Sizes around the pool's jobs of 16 blocks (44992 bytes in seven-bit rows, 47424 in eight-bit) and the
// restore's pieces of 64 KiB of text, in every code system, line end, title interval and short lines.
std::vector<Shape> shapes()
{
    const std::vector<std::pair<std::string, std::string>> forms = {{"s7", "/s7 /u"},
                                                                    {"sn_dos", "/sn /m"},
                                                                    {"s8_os9", "/s8 /9"},
                                                                    {"ss_all", "/ss /*"},
                                                                    {"s7_t1", "/s7 /u /t1"},
                                                                    {"s8_t7", "/s8 /u /t7"},
                                                                    {"s7_t0_dos", "/s7 /t0 /m"},
                                                                    {"s7_w60", "/s7 /u /w60"},
                                                                    {"s8_w20", "/s8 /m /w20"},
                                                                    {"s7_coloured", "/s7 /e /u /t13"}};
    // 44993 is 44992 + 1 and 89984 is 2 * 44992, so a last job of one byte and an exactly full one
    // both occur. 131073 is two times 64 KiB and one byte, 1048577 a mebibyte and one.
    const std::vector<std::pair<std::string, std::size_t>> sizes = {
        {"one_job_and_a_byte", 44993},  {"two_jobs", 89984},      {"two_jobs_and_a_byte", 89985},
        {"eight_bit_jobs", 3 * 47424},  {"three_pieces", 131073}, {"many_jobs", 1000003},
        {"a_mebibyte_and_one", 1048577}};
    std::vector<Shape> v;
    // Each of the ten forms meets each of the seven sizes, 70 shapes in all, with names such as
    // s7_two_jobs.
    for (const auto &[form, switches] : forms)
        for (const auto &[sizeName, size] : sizes)
            v.push_back({form + "_" + sizeName, size, switches});
    return v;
}

// GoogleTest finds this by the type's namespace and prints the name in messages; without it the
// value would be shown in some less readable form.
void PrintTo(const Shape &s, std::ostream *os)
{
    *os << s.name;
}

class PoolAgainstOneThread : public testing::TestWithParam<Shape>
{
};

TEST_P(PoolAgainstOneThread, WritesAndReadsTheSameBytes)
{
    // Sizes around job boundaries are small: the pool takes them with a thread for every job.
    const ish::detail::ScopedJobsPerThread eachJob(1);
    const Shape s = GetParam();
    TempDir dir;
    const std::string data = randomBytes(s.size, static_cast<std::uint32_t>(s.size));
    writeFile(dir / "d.bin", data);
    const std::string create = quote(dir / "d.bin") + " " + s.switches;
    const Outcome one = runIn("1", create, dir / "one");
    const Outcome pooled = runIn(kPool, create, dir / "pool");
    ASSERT_EQ(one.code, 0);
    ASSERT_EQ(pooled.code, 0);
    ASSERT_EQ(one.files.size(), 1u);
    ASSERT_EQ(pooled.files, one.files);

    const fs::path ish = dir / "one" / one.files.begin()->first;
    const Outcome back1 = runIn("1", quote(ish) + " /a", dir / "back1");
    const Outcome backN = runIn(kPool, quote(ish) + " /a", dir / "backN");
    ASSERT_EQ(back1.code, 0);
    EXPECT_EQ(backN.code, 0);
    ASSERT_EQ(back1.files.size(), 1u); // d.bin, or D.BIN where the target system names it so
    EXPECT_EQ(back1.files.begin()->second, data);
    EXPECT_EQ(backN.files, back1.files);
}

INSTANTIATE_TEST_SUITE_P(Table, PoolAgainstOneThread, testing::ValuesIn(shapes()),
                         [](const auto &info) { return info.param.name; });

struct Append
{
    const char *name;
    const char *switches;
    enum
    {
        None,     // the file to append to is made
        IshFile,  // it holds a section already
        OpenLine, // it holds text whose last line has no line end
    } old;
};

class PoolAppends : public testing::TestWithParam<Append>
{
};

// A pooled append puts the new section after whatever the file held: the same bytes as one thread writes.
TEST_P(PoolAppends, PutsTheNewSectionAfterTheOldTextAsOneThreadDoes)
{
    const ish::detail::ScopedJobsPerThread eachJob(1);
    const Append c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(1000003, 31);
    writeFile(dir / "d.bin", data);
    std::string old;
    if (c.old == Append::IshFile) {
        writeFile(dir / "e.bin", randomBytes(300000, 32));
        ASSERT_EQ(appendFileTo(dir / "e.bin", dir / "old.ish", c.switches), 0);
        old = readFile(dir / "old.ish");
    } else if (c.old == Append::OpenLine) {
        old = "notes\nwithout a line end";
    }
    const fs::path all = dir / "out" / "all.ish";
    std::map<std::string, std::string> made;
    for (const char *threads : {"1", kPool}) {
        const Threads t(threads);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        if (c.old != Append::None)
            writeFile(all, old);
        ASSERT_EQ(runIsh(quote(dir / "d.bin") + " " + c.switches + " /YA " + quote(all)), 0);
        EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"all.ish"});
        made[threads] = readFile(all);
    }
    ASSERT_TRUE(made["1"] == made[kPool]);
    EXPECT_EQ(made["1"].compare(0, old.size(), old), 0);
    const Outcome back = runIn(kPool, quote(all) + " /a", dir / "back");
    ASSERT_EQ(back.code, 0);
    EXPECT_EQ(back.files.size(), c.old == Append::IshFile ? 2u : 1u);
    EXPECT_TRUE(std::any_of(back.files.begin(), back.files.end(), [&](const auto &f) { return f.second == data; }));
}

INSTANTIATE_TEST_SUITE_P(Table, PoolAppends,
                         testing::Values(Append{"to_a_new_file", "/s7 /u", Append::None},
                                         Append{"after_an_ish_file", "/s8 /u /t7", Append::IshFile},
                                         Append{"after_an_open_line", "/sn /m /w20", Append::OpenLine},
                                         Append{"after_an_ish_file_short_lines", "/s7 /9 /w60 /t3", Append::IshFile}),
                         [](const auto &info) { return info.param.name; });

class PoolWriteFails : public testing::TestWithParam<bool>
{
};

// A write that fails in a pooled create, or behind the decoder, fails the run with the code one thread
// gives, and leaves nothing: here the file may not grow past 1 MiB.
TEST_P(PoolWriteFails, AsOnOneThreadAndLeavesNothing)
{
    const ish::detail::ScopedJobsPerThread eachJob(1);
    const bool restore = GetParam();
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(3000000, 41));
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /u /f=" + quote(dir.path())), 0);
    const std::string line = restore ? quote(dir / "d.ish") + " /a /f=" + quote(dir / "out")
                                     : quote(dir / "d.bin") + " /u /f=" + quote(dir / "out");
    for (const char *threads : {"1", kPool}) {
        const Threads t(threads);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        const ChildOutcome o = inChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return static_cast<int>(runIsh(line));
        });
        EXPECT_EQ(o.signal, 0) << threads << " threads";
        EXPECT_EQ(o.code, restore ? 0x8013 : 0x8030) << threads << " threads";
        EXPECT_TRUE(fs::is_empty(dir / "out")) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, PoolWriteFails, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "restore" : "create"; });

// Ish text as lines, each with its line end, and which of them are rows.
struct Lines
{
    std::vector<std::string> lines;
    // A row is told by its first letter alone: lines that begin with '#' or an escape are not
    // rows, nor are empty lines. A row that has been cleared therefore no longer counts.
    bool isRow(std::size_t i) const
    {
        const std::string &l = lines[i];
        return !l.empty() && l[0] != '#' && l[0] != '\x1b';
    }
    // Gives positions in lines. They hold as long as lines are changed in place; an insertion or
    // removal shifts those behind it.
    std::vector<std::size_t> rows() const
    {
        std::vector<std::size_t> r;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (isRow(i))
                r.push_back(i);
        return r;
    }
    // Adds the line end after each line, the last one included, so one call can change the line
    // ends of a whole file.
    std::string text(const std::string &eol = "\n") const
    {
        std::string s;
        for (const std::string &l : lines)
            s += l + eol;
        return s;
    }
};

Lines linesOf(const std::string &text)
{
    return {splitLines(text)};
}

struct Harm
{
    // Also decides the expected result: a name with "beyond" or "cut" in it is taken as damage
    // that cannot be restored.
    std::string name;
    const char *code;
    // The damaged text from the text of a file, and from that of a second file where it needs one.
    std::function<std::string(const std::string &, const std::string &)> apply;
};

std::vector<Harm> harms()
{
    return {
        {"rebuilt_rows", "/s7",
         [](const std::string &t, const std::string &) {
             Lines l = linesOf(t);
             Lines out;
             // Counts rows only, so that headings do not shift the pattern. In each run of forty,
             // row 7 is dropped and row 23 garbled, and the file must still restore.
             std::size_t row = 0;
             for (std::size_t i = 0; i < l.lines.size(); ++i) {
                 if (l.isRow(i)) {
                     const std::size_t k = row++ % 40;
                     if (k == 7)
                         continue;
                     if (k == 23) {
                         out.lines.push_back(garbled(l.lines[i]));
                         // Skips the push below, which would add the intact row after the garbled
                         // one.
                         continue;
                     }
                 }
                 out.lines.push_back(l.lines[i]);
             }
             return out.text();
         }},
        {"rebuilt_rows_eight_bit_crlf", "/s8",
         [](const std::string &t, const std::string &) {
             Lines l = linesOf(t);
             // The lines are changed in place from here on, so these positions stay right. A
             // cleared row leaves an empty line behind.
             const auto rows = l.rows();
             for (std::size_t k = 3; k < rows.size(); k += 40)
                 l.lines[rows[k]] = garbled(l.lines[rows[k]]);
             for (std::size_t k = 30; k < rows.size(); k += 40)
                 l.lines[rows[k]].clear();
             return l.text("\r\n");
         }},
        {"rows_out_of_order", "/s7",
         [](const std::string &t, const std::string &) {
             Lines l = linesOf(t);
             const auto rows = l.rows();
             // Swaps row 0 with 900, 977 with 1877 and so on. The step is longer than the
             // distance, so no row is swapped twice, and the condition keeps the far partner
             // inside the text.
             for (std::size_t k = 0; k + 900 < rows.size(); k += 977)
                 std::swap(l.lines[rows[k]], l.lines[rows[k + 900]]);
             // A whole block moved thirty blocks on, and one row far from its place.
             std::rotate(l.lines.begin() + static_cast<long>(rows[400]), l.lines.begin() + static_cast<long>(rows[440]),
                         l.lines.begin() + static_cast<long>(rows[1640]));
             // Comes last because an insertion shifts the lines behind it. The row also stays in
             // its old place, so the text now holds it twice.
             l.lines.insert(l.lines.begin() + static_cast<long>(rows[50]), l.lines[rows[rows.size() - 3]]);
             return l.text();
         }},
        {"section_sent_twice", "/s8",
         [](const std::string &t, const std::string &) { return t + "\n" + folded(t, 1000, "> "); }},
        {"first_copy_ruined", "/s7",
         [](const std::string &t, const std::string &) {
             Lines l = linesOf(t);
             const auto rows = l.rows();
             // Two gaps of three neighbouring rows, the kind of gap that beyond_repair shows to be
             // fatal when there is one copy. Here the intact text follows, and the restore has to
             // take the rows from it.
             for (std::size_t k : {205, 206, 207, 5000, 5001, 5002})
                 l.lines[rows[k]].clear();
             return l.text() + t;
         }},
        {"wrapped_at_76", "/s7", [](const std::string &t, const std::string &) { return folded(t, 76, ""); }},
        {"wrapped_and_quoted", "/s8", [](const std::string &t, const std::string &) { return folded(t, 60, "> "); }},
        {"beyond_repair", "/s7",
         [](const std::string &t, const std::string &) {
             Lines l = linesOf(t);
             const auto rows = l.rows();
             for (std::size_t k : {4001, 4002, 4003})
                 l.lines[rows[k]].clear();
             return l.text();
         }},
        {"cut_in_the_middle", "/ss",
         [](const std::string &t, const std::string &) { return t.substr(0, t.size() / 2); }},
        {"two_files_second_beyond_repair", "/sn",
         [](const std::string &t, const std::string &second) {
             // Only the second file is spoiled; the first goes before it untouched. The run as a
             // whole must report the failure.
             Lines l = linesOf(second);
             const auto rows = l.rows();
             for (std::size_t k : {100, 101, 102})
                 l.lines[rows[k]] = garbled(l.lines[rows[k]]);
             return t + l.text();
         }},
        {"damage_at_every_piece_boundary", "/s7",
         [](const std::string &t, const std::string &) {
             std::string s = t;
             // Touches one letter at each multiple of 64 KiB, where one piece of text ends and the
             // next begins. Line ends and '#' are left alone so that the division into lines stays
             // as it was.
             for (std::size_t at = 65536; at + 1 < s.size(); at += 65536)
                 if (s[at] != '\n' && s[at] != '#')
                     s[at] = s[at] == 'A' ? 'B' : 'A';
             return s;
         }},
        {"mixed_line_ends", "/s7",
         [](const std::string &t, const std::string &) {
             std::string s;
             int k = 0;
             // The ends go round in threes: the first line gets a line feed, the second a carriage
             // return, the third both.
             for (const std::string &l : splitLines(t))
                 s += l + (++k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r");
             return s;
         }},
        {"utf16", "/s8",
         [](const std::string &t, const std::string &) {
             // The two bytes are the UTF-16 byte order mark for low byte first, so each unit below
             // is written in that order.
             std::string s = "\xFF\xFE";
             // Taken as unsigned, since a kana byte in a signed char would be negative and miss
             // the range. 0xB1 becomes U+FF71 and is written as 71 FF.
             for (unsigned char c : t) {
                 // Half-width katakana as U+FF61.., the rest as it is.
                 const unsigned u = c >= 0xA1 && c <= 0xDF ? 0xFF61 + (c - 0xA1) : c;
                 s.push_back(static_cast<char>(u & 0xFF));
                 s.push_back(static_cast<char>(u >> 8));
             }
             return s;
         }},
    };
}

void PrintTo(const Harm &h, std::ostream *os)
{
    *os << h.name;
}

class PoolAgainstOneThreadWithDamage : public testing::TestWithParam<Harm>
{
};

TEST_P(PoolAgainstOneThreadWithDamage, RestoresTheSameOrFailsTheSame)
{
    const ish::detail::ScopedJobsPerThread eachJob(1);
    const Harm h = GetParam();
    TempDir dir;
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "d.bin" : "e.bin";
        writeFile(dir / name, randomBytes(1500000 + 77 * static_cast<std::size_t>(i), 7u + static_cast<unsigned>(i)));
        const Outcome made = runIn("1", quote(dir / name) + " /u /n " + h.code, dir / "made");
        ASSERT_EQ(made.code, 0);
        texts[i] = made.files.begin()->second;
    }
    writeFile(dir / "hurt.ish", h.apply(texts[0], texts[1]));
    const Outcome one = runIn("1", quote(dir / "hurt.ish") + " /a", dir / "one");
    const Outcome pooled = runIn(kPool, quote(dir / "hurt.ish") + " /a", dir / "pool");
    EXPECT_EQ(pooled.code, one.code);
    EXPECT_EQ(pooled.files, one.files);
    // The cases are the ones they are meant to be: the repairable restore, the others do not.
    const bool repairable = h.name.find("beyond") == std::string::npos && h.name.find("cut") == std::string::npos;
    EXPECT_EQ(one.code, repairable ? 0 : 0x800C);
    if (repairable) {
        EXPECT_EQ(one.files.at("d.bin"), readFile(dir / "d.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PoolAgainstOneThreadWithDamage, testing::ValuesIn(harms()),
                         [](const auto &info) { return info.param.name; });

// A restored file many buffers long, written behind the decoder at its places, comes out as on one thread
// from damaged and wrapped text too.
TEST(PoolWritesBehind, ALargeFileFromDamagedAndWrappedText)
{
    const ish::detail::ScopedJobsPerThread eachJob(1);
    TempDir dir;
    // A fixed file time, so that the damage falls on the same text every run.
    std::string data;
    ASSERT_EQ(encodeRandom(dir, 6000000, 51, "/u /s7", data), 0);
    Lines l = linesOf(readFile(dir / "d.ish"));
    const auto rows = l.rows();
    for (std::size_t k = 5; k < rows.size(); k += 40)
        l.lines[rows[k]] = garbled(l.lines[rows[k]]);
    for (std::size_t k = 17; k < rows.size(); k += 40)
        l.lines[rows[k]].clear();
    writeFile(dir / "hurt.ish", folded(l.text(), 76, "> "));
    const Outcome one = runIn("1", quote(dir / "hurt.ish") + " /a", dir / "one");
    const Outcome pooled = runIn(kPool, quote(dir / "hurt.ish") + " /a", dir / "pool");
    ASSERT_EQ(one.code, 0);
    EXPECT_EQ(pooled.code, 0);
    EXPECT_TRUE(one.files.at("d.bin") == data);
    EXPECT_TRUE(pooled.files == one.files);
}

// Records where and what the run reports.
class Recorder : public ScriptedAnswers
{
public:
    // Filled without a lock, as the calls are expected on a single thread. A second id in the set
    // means that a worker called back.
    std::set<std::thread::id> threads;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    // The answer comes from the base class, so a cancel set through cancelAfter still takes
    // effect.
    bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override
    {
        threads.insert(std::this_thread::get_id());
        reports.emplace_back(done, total);
        return ScriptedAnswers::progress(done, total, what);
    }
    ish::SameFileAnswer askSameFile(const std::string &path) override
    {
        threads.insert(std::this_thread::get_id());
        return ScriptedAnswers::askSameFile(path);
    }
};

// The code of `line` run and cancelled at its first report.
ish::Result cancelledAtFirstReport(const std::string &line)
{
    Recorder ui;
    ui.cancelAfter = 0;
    return ish::run(line, ui);
}

class PoolRun : public testing::TestWithParam<const char *>
{
};

TEST_P(PoolRun, ReportsOnTheCallersThreadAndLeavesNoThreadBehind)
{
    const Threads t(GetParam());
    TempDir dir;
    const std::string data = randomBytes(3000000, 11);
    writeFile(dir / "d.bin", data);
    // At rest the test has its own thread alone; those of earlier runs may still be listed.
    const std::size_t before = threadsOnceSettled(1);
    // Creation has to come first: the restore reads the d.ish it leaves in the same folder.
    for (const bool restore : {false, true}) {
        Recorder ui;
        // The restore writes to the folder where d.bin still lies, so it asks about the existing
        // file and needs this answer to go on.
        ui.sameAnswers = {ish::SameFileAnswer::Yes};
        const std::string line = restore ? quote(dir / "d.ish") + " /q /f=" + quote(dir.path())
                                         : quote(dir / "d.bin") + " /u /f=" + quote(dir.path());
        EXPECT_EQ(ish::run(line, ui), 0);
        EXPECT_EQ(threadsOnceSettled(before), before);
        // Exactly the caller's id: a worker's id beside it fails, and so does an empty set, which
        // would mean that nothing was reported.
        EXPECT_EQ(ui.threads, std::set{std::this_thread::get_id()});
        // Progress goes forward only and ends at the whole.
        ASSERT_GT(ui.reports.size(), 1u);
        // Equal neighbours are allowed, as a report may repeat the amount already done.
        for (std::size_t i = 1; i < ui.reports.size(); ++i)
            EXPECT_LE(ui.reports[i - 1].first, ui.reports[i].first);
        EXPECT_EQ(ui.reports.back().first, ui.reports.back().second);
        // The whole is the size of the file being read: the ish file on restore, the data file on
        // creation.
        EXPECT_EQ(ui.reports.back().second, fs::file_size(restore ? dir / "d.ish" : dir / "d.bin"));
    }
    EXPECT_EQ(readFile(dir / "d.bin"), data);
}

// For a cancel: the input d.bin and its text d.ish, an empty folder "made" and "back" holding an old d.bin.
void prepareCancel(const TempDir &dir, unsigned seed)
{
    writeFile(dir / "d.bin", randomBytes(6000000, seed));
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /u /f=" + quote(dir.path())), 0);
    fs::create_directories(dir / "made");
    fs::create_directories(dir / "back");
    writeFile(dir / "back" / "d.bin", "mine");
}

TEST_P(PoolRun, CancelLeavesNothingAndKeepsTheOldFile)
{
    const Threads t(GetParam());
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(prepareCancel(dir, 12));
    // At rest the test has its own thread alone; those of earlier runs may still be listed.
    const std::size_t before = threadsOnceSettled(1);
    // Cancelled at the first report, which comes with the first piece of work: the pool is then at
    // work on the pieces after it. The second time the restored file is written behind too, from buffers
    // at their places.
    for (const bool small : {false, true}) {
        std::optional<ish::detail::ScopedJobsPerThread> eachJob;
        if (small)
            eachJob.emplace(1);
        EXPECT_EQ(cancelledAtFirstReport(quote(dir / "d.bin") + " /u /f=" + quote(dir / "made")), 0x8020);
        EXPECT_TRUE(fs::is_empty(dir / "made"));
        EXPECT_EQ(cancelledAtFirstReport(quote(dir / "d.ish") + " /a /f=" + quote(dir / "back")), 0x8020);
        EXPECT_EQ(listFolder(dir / "back"), std::vector<std::string>{"d.bin"});
        EXPECT_EQ(readFile(dir / "back" / "d.bin"), "mine");
        EXPECT_EQ(threadsOnceSettled(before), before);
    }
}

// Cancelled halfway: the workers are at work and a restored file's buffers have gone behind the decoder
// to be written at their places.
TEST_P(PoolRun, CancelHalfwayLeavesNothingAndKeepsTheOldFile)
{
    const Threads t(GetParam());
    const ish::detail::ScopedJobsPerThread eachJob(1);
    const ish::detail::ScopedReportEveryStep everyStep;
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(prepareCancel(dir, 13));
    const std::size_t before = threadsOnceSettled(1);
    struct Halfway : Recorder
    {
        bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override
        {
            Recorder::progress(done, total, what);
            return 2 * done < total;
        }
    };
    for (const bool restore : {false, true}) {
        Halfway ui;
        const std::string line = restore ? quote(dir / "d.ish") + " /a /f=" + quote(dir / "back")
                                         : quote(dir / "d.bin") + " /u /f=" + quote(dir / "made");
        EXPECT_EQ(ish::run(line, ui), 0x8020);
        ASSERT_FALSE(ui.reports.empty());
        EXPECT_GE(2 * ui.reports.back().first, ui.reports.back().second);
        EXPECT_LT(ui.reports.back().first, ui.reports.back().second);
        EXPECT_TRUE(fs::is_empty(dir / "made"));
        EXPECT_EQ(listFolder(dir / "back"), std::vector<std::string>{"d.bin"});
        EXPECT_EQ(readFile(dir / "back" / "d.bin"), "mine");
        EXPECT_EQ(threadsOnceSettled(before), before);
    }
}

// A file in parts: the same parts whatever the threads, restored the same with a part lost, and a cancel
// leaves no part, no file and no thread behind.
TEST_P(PoolRun, PartsAreTheSameAndACancelLeavesNothing)
{
    TempDir dir;
    const std::string data = randomBytes(3000000, 13);
    writeFile(dir / "d.bin", data);
    fs::create_directories(dir / "one");
    {
        const Threads one("1");
        ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /u /p256+2 /f=" + quote(dir / "one")), 0);
    }
    const Threads t(GetParam());
    fs::create_directories(dir / "parts");
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /u /p256+2 /f=" + quote(dir / "parts")), 0);
    const std::vector<std::string> names = listFolder(dir / "parts");
    ASSERT_EQ(names, listFolder(dir / "one"));
    ASSERT_GT(names.size(), 10u);
    for (const std::string &name : names)
        EXPECT_TRUE(readFile(dir / "parts" / name) == readFile(dir / "one" / name)) << name;
    // The second part lost: the first recovery part makes it as it comes.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (i != 1)
            text += readFile(dir / "parts" / names[i]);
    writeFile(dir / "lost.txt", text);
    fs::create_directories(dir / "back");
    ASSERT_EQ(runIsh(quote(dir / "lost.txt") + " /a /f=" + quote(dir / "back")), 0);
    EXPECT_TRUE(readFile(dir / "back" / "d.bin") == data);

    fs::create_directories(dir / "made");
    fs::remove(dir / "back" / "d.bin");
    const std::size_t before = threadsOnceSettled(1);
    EXPECT_EQ(cancelledAtFirstReport(quote(dir / "d.bin") + " /u /p256+2 /f=" + quote(dir / "made")), 0x8020);
    EXPECT_TRUE(fs::is_empty(dir / "made"));
    EXPECT_EQ(cancelledAtFirstReport(quote(dir / "lost.txt") + " /a /f=" + quote(dir / "back")), 0x8020);
    EXPECT_TRUE(fs::is_empty(dir / "back"));
    EXPECT_EQ(threadsOnceSettled(before), before);
}

// "1" runs without a pool, so the rules for callbacks and cancelling are checked to be the same
// with and without workers.
INSTANTIATE_TEST_SUITE_P(Threads, PoolRun, testing::Values("1", "2", "8"),
                         [](const auto &info) { return std::string("threads_") + info.param; });

} // namespace
