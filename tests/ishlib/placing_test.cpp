// Where a run puts its files while others change the folders around it: the output folder swapped for a
// link as the run goes on, a link in an ish file's place, a stored name that looks like a temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "IshTestUtil.h"
#include "work.h"

using namespace ishtest;

namespace {

// Calls `atStep` with the number of each progress report. Each report takes longer than the run waits
// between two of them, so that every piece of work is a step.
class Steps : public ScriptedAnswers
{
public:
    std::function<void(int)> atStep;
    int steps = 0;

    bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override
    {
        ++steps;
        if (atStep)
            atStep(steps);
        std::this_thread::sleep_for(ish::detail::Work::kReportEvery + std::chrono::milliseconds(2));
        return ScriptedAnswers::progress(done, total, what);
    }
};

struct SwapCase
{
    const char *name;
    // Makes what the run reads in `dir`, and what "out" holds before it.
    std::function<void(const TempDir &dir)> prepare;
    // The command line for the run into "out".
    std::function<std::string(const TempDir &dir)> line;
};

std::string sectionData(int i)
{
    return randomBytes(30000 + 3000 * static_cast<std::size_t>(i), 100 + static_cast<std::uint32_t>(i));
}

void prepareRestore(const TempDir &dir)
{
    if (fs::exists(dir / "all.ish"))
        return;
    for (int i = 0; i < 5; ++i) {
        const fs::path file = dir / ("f" + std::to_string(i) + ".bin");
        writeFile(file, sectionData(i));
        ASSERT_EQ(appendFileTo(file, dir / "all.ish", "/n /u /s7"), 0);
        fs::remove(file);
    }
}

// The same file each time, to the second: its time is in the ish text.
void writeInput(const fs::path &file, const std::string &data)
{
    writeFile(file, data);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24));
}

void prepareCreate(const TempDir &dir)
{
    if (!fs::exists(dir / "big.bin"))
        writeInput(dir / "big.bin", randomBytes(200000, 7));
}

void prepareAppend(const TempDir &dir)
{
    prepareCreate(dir);
    if (!fs::exists(dir / "small.txt"))
        writeInput(dir / "small.txt", "a small file\n");
    ASSERT_EQ(appendFileTo(dir / "small.txt", dir / "out" / "all.ish", "/n /u /s7"), 0);
}

// Two ish texts joined by hand, each holding a DATA.BIN amid another file: the second DATA.BIN comes steps
// after the first was restored, and must not replace it.
void prepareClash(const TempDir &dir)
{
    if (fs::exists(dir / "joined.ish"))
        return;
    std::string joined;
    for (int part = 0; part < 2; ++part) {
        const fs::path from = dir / ("part" + std::to_string(part));
        fs::create_directory(from);
        const std::string names[] = {"DATA.BIN", "f" + std::to_string(part) + ".bin"};
        for (int k = 0; k < 2; ++k) {
            writeFile(from / names[k], sectionData(2 * part + k));
            ASSERT_EQ(appendFileTo(from / names[k], from / "all.ish", "/n /u /s7"), 0);
        }
        joined += readFile(from / "all.ish");
        fs::remove_all(from);
    }
    writeFile(dir / "joined.ish", joined);
}

// Files of one wildcard that all go to one ish file: the later ones are added to the ish file the run made.
void prepareWildcard(const TempDir &dir)
{
    fs::create_directories(dir / "src");
    const char *names[] = {"a.bin", "a.dat", "a.txt"};
    for (int i = 0; i < 3; ++i)
        if (!fs::exists(dir / "src" / names[i]))
            writeInput(dir / "src" / names[i], sectionData(i));
}

const SwapCase kSwaps[] = {
    {"restore", prepareRestore,
     [](const TempDir &dir) { return quote(dir / "all.ish") + " /f=" + quote(dir / "out") + " /a"; }},
    {"create", prepareCreate,
     [](const TempDir &dir) { return quote(dir / "big.bin") + " /f=" + quote(dir / "out") + " /n /u /s7"; }},
    {"append", prepareAppend,
     [](const TempDir &dir) { return quote(dir / "big.bin") + " /n /u /s7 /YA " + quote(dir / "out" / "all.ish"); }},
    {"restore_clash", prepareClash,
     [](const TempDir &dir) { return quote(dir / "joined.ish") + " /f=" + quote(dir / "out") + " /a"; }},
    {"create_wildcard", prepareWildcard,
     [](const TempDir &dir) { return quote(dir / "src" / "a.*") + " /f=" + quote(dir / "out") + " /n /u /s7"; }},
};

void PrintTo(const SwapCase &c, std::ostream *os)
{
    *os << c.name;
}

class FolderSwapped : public testing::TestWithParam<SwapCase>
{
};

// Someone who may write in the output folder's parent puts a link to a folder of their choice in its place
// at one step of a run: every file still lands in the folder the run began with, none in the other one.
TEST_P(FolderSwapped, AtAnyStepNothingLandsWhereTheLinkPoints)
{
    const SwapCase &c = GetParam();
    TempDir dir;
    const fs::path out = dir / "out", held = dir / "out.held", decoy = dir / "decoy";
    fs::create_directory(decoy);
    const auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directory(out);
        c.prepare(dir);
    };

    // A run left alone gives the files to look for, and the number of its steps.
    fresh();
    Steps quiet;
    ASSERT_EQ(ish::run(c.line(dir), quiet), 0);
    std::map<std::string, std::string> expected;
    for (const std::string &name : listFolder(out))
        expected[name] = readFile(out / name);
    ASSERT_GE(quiet.steps, 4) << "too short a run to swap its folder at several steps";

    for (int at = 1; at <= quiet.steps; ++at) {
        SCOPED_TRACE("swapped at step " + std::to_string(at));
        fresh();
        Steps ui;
        bool swapped = false;
        ui.atStep = [&](int step) {
            if (step != at)
                return;
            fs::rename(out, held);
            fs::create_directory_symlink(decoy, out);
            swapped = true;
        };
        const ish::Result r = ish::run(c.line(dir), ui);
        ASSERT_TRUE(swapped);
        fs::remove(out);
        fs::rename(held, out);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(listFolder(decoy), std::vector<std::string>{});
        std::map<std::string, std::string> got;
        for (const std::string &name : listFolder(out))
            got[name] = readFile(out / name);
        EXPECT_TRUE(got == expected) << listFolder(out).size() << " files in the folder";
        for (const std::string &name : listFolder(decoy))
            fs::remove_all(decoy / name);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, FolderSwapped, testing::ValuesIn(kSwaps),
                         [](const auto &info) { return std::string(info.param.name); });

// A link in the place of the file to append to is not followed: the run would copy whatever it points to
// into an ish file of its own.
TEST(Append, ALinkInTheIshFilesPlaceIsRefused)
{
    TempDir dir;
    fs::create_directory(dir / "out");
    writeFile(dir / "secret", "# ish someone else's text\n");
    fs::create_symlink(dir / "secret", dir / "out" / "all.ish");
    writeFile(dir / "a.txt", "mine");
    EXPECT_EQ(appendFileTo(dir / "a.txt", dir / "out" / "all.ish", "/n /u /s7"), ish::Result::CannotCreateIsh);
    EXPECT_TRUE(fs::is_symlink(dir / "out" / "all.ish"));
    EXPECT_EQ(readFile(dir / "secret"), "# ish someone else's text\n");
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"all.ish"});
}

// A stored name of the form of a run's own hidden file is restored under another name, so that the next
// run in the folder, which sweeps such files, keeps it.
TEST(Restore, ANameLikeATemporaryFileIsRestoredSoThatNoSweepTakesIt)
{
    TempDir dir;
    writeFile(dir / ".notes.0123456789ab.ishtmp", "my notes");
    ASSERT_EQ(encodeFileInto(dir / ".notes.0123456789ab.ishtmp", dir.path(), "/n /u /s7"), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / ".notes.0123456789ab.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    const std::vector<std::string> restored = listFolder(dir / "out");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_NE(restored[0], ".notes.0123456789ab.ishtmp");
    EXPECT_EQ(readFile(dir / "out" / restored[0]), "my notes");
    // The next run in that folder sweeps; the restored file stays.
    writeFile(dir / "b.txt", "b");
    ASSERT_EQ(encodeFileInto(dir / "b.txt", dir / "out", "/n /u /s7"), 0);
    EXPECT_EQ(readFile(dir / "out" / restored[0]), "my notes");
}

// The full flush writes the same files as the default, new ones and ones over old ones.
TEST(Flush, EverythingFlushedWritesTheSameFiles)
{
    TempDir dir;
    writeFile(dir / "a.txt", "stored");
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "flushed");
    ish::CreateOptions options = createOptions("/n /u /s7");
    options.folder = (dir / "out").string();
    ish::DefaultAnswers ui;
    ASSERT_EQ(ish::encodeFile((dir / "a.txt").string(), options, ui), 0);
    options.folder = (dir / "flushed").string();
    options.flush = ish::Flush::Everything;
    ASSERT_EQ(ish::encodeFile((dir / "a.txt").string(), options, ui), 0);
    EXPECT_EQ(readFile(dir / "flushed" / "a.ish"), readFile(dir / "out" / "a.ish"));
    writeFile(dir / "flushed" / "a.txt", "old");
    std::string bad;
    ASSERT_EQ(ish::run(quote(dir / "flushed" / "a.ish") + " /f=" + quote(dir / "flushed") + " /a", ui, bad,
                       ish::Flush::Everything),
              0);
    EXPECT_EQ(readFile(dir / "flushed" / "a.txt"), "stored");
    EXPECT_EQ(listFolder(dir / "flushed"), (std::vector<std::string>{"a.ish", "a.txt"}));
}

} // namespace
