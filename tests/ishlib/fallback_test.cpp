// Runs on a file system without unnamed files (a preloaded library makes O_TMPFILE fail): the file being
// written has a hidden name beside its target, is never readable by more than the file it replaces, and
// nobody who may rename in the folder can put something else in the target's place through that name.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "IshTestUtil.h"
#include "input.h"
#include "tempfile.h"

using namespace ishtest;

namespace {

struct Umask
{
    mode_t old = ::umask(0022);
    ~Umask() { ::umask(old); }
};

// The hidden file a run is writing in `folder`, or an empty path.
fs::path hiddenFileIn(const fs::path &folder)
{
    for (const std::string &name : listFolder(folder))
        if (ish::detail::isTempName(name))
            return folder / name;
    return {};
}

// Calls `atFirstReport` at the run's first progress report.
class FirstReport : public ScriptedAnswers
{
public:
    std::function<void()> atFirstReport;
    bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override
    {
        if (progressCalls == 0 && atFirstReport)
            atFirstReport();
        return ScriptedAnswers::progress(done, total, what);
    }
};

// Without this every other test here would pass on the unnamed road.
TEST(Fallback, NoUnnamedFileCanBeMade)
{
    TempDir dir;
    errno = 0;
    EXPECT_EQ(::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    ish::detail::TempFile file;
    ASSERT_EQ(file.create(dir / "target"), 0);
    EXPECT_FALSE(file.tempPath().empty());
}

class Replacing : public testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(dir / "data.bin", data);
        ASSERT_EQ(encodeFileInto(dir / "data.bin", dir.path(), "/n /u /s7"), 0);
        fs::create_directory(dir / "out");
        writeFile(dir / "out" / "data.bin", "old and private");
        ASSERT_EQ(::chmod((dir / "out" / "data.bin").c_str(), 0600), 0);
    }
    std::string line() const { return quote(dir / "data.ish") + " /f=" + quote(dir / "out") + " /a"; }

    Umask umaskGuard;
    TempDir dir;
    const std::string data = randomBytes(1 << 20, 31);
};

TEST_F(Replacing, ThePrivateFileStaysPrivateWhileItsReplacementIsWritten)
{
    FirstReport ui;
    fs::path hidden;
    mode_t mode = 0;
    ui.atFirstReport = [&] {
        hidden = hiddenFileIn(dir / "out");
        struct stat st
        {
        };
        if (!hidden.empty() && ::lstat(hidden.c_str(), &st) == 0)
            mode = st.st_mode & 07777;
    };
    ASSERT_EQ(ish::run(line(), ui), 0);
    ASSERT_FALSE(hidden.empty()) << "no hidden file while the file was written";
    EXPECT_EQ(mode, 0600u);
    EXPECT_TRUE(readFile(dir / "out" / "data.bin") == data);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"data.bin"});
}

TEST_F(Replacing, ALinkPutInPlaceOfTheHiddenNameNeverTakesTheTargetsPlace)
{
    writeFile(dir / "victim", "someone else's");
    FirstReport ui;
    bool swapped = false;
    ui.atFirstReport = [&] {
        const fs::path hidden = hiddenFileIn(dir / "out");
        if (hidden.empty())
            return;
        fs::rename(hidden, dir / "out" / "moved");
        fs::create_symlink(dir / "victim", hidden);
        swapped = true;
    };
    ASSERT_EQ(ish::run(line(), ui), 0);
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(fs::is_symlink(dir / "out" / "data.bin"));
    EXPECT_TRUE(readFile(dir / "out" / "data.bin") == data);
    EXPECT_EQ(readFile(dir / "victim"), "someone else's");
    struct stat st
    {
    };
    ASSERT_EQ(::lstat((dir / "out" / "data.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Where the name holds no other file, the file is put in place all the same, and nothing else is left.
TEST(Fallback, NewFilesAndAppendsArePutInPlace)
{
    Umask umaskGuard;
    TempDir dir;
    writeFile(dir / "a.txt", "first");
    writeFile(dir / "b.txt", "second");
    ASSERT_EQ(appendFileTo(dir / "a.txt", dir / "all.ish", "/n /u /s7"), 0);
    ASSERT_EQ(appendFileTo(dir / "b.txt", dir / "all.ish", "/n /u /s7"), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "all.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(readFile(dir / "out" / "a.txt"), "first");
    EXPECT_EQ(readFile(dir / "out" / "b.txt"), "second");
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"a.txt", "all.ish", "b.txt", "out"}));
}

// The scratch file of `ish -c -` and `ish -d -c` is made under a name of its own that goes at once: the
// folder shows nothing of it, and it reads back what was written.
TEST(Fallback, AScratchFileKeepsNoNameInItsFolder)
{
    TempDir dir;
    const std::string data = randomBytes(100000, 63);
    {
        ish::detail::ScratchFile scratch;
        ASSERT_EQ(scratch.create(dir.path()), 0);
        EXPECT_TRUE(fs::is_empty(dir.path())) << listFolder(dir.path()).front();
        ASSERT_EQ(scratch.write(data.data(), data.size()), 0);
        ish::detail::Input in;
        ASSERT_EQ(scratch.read(in), ish::detail::Input::Opened::Ok);
        std::string got;
        ish::detail::PieceReader reader(in);
        while (reader.next())
            got.append(reinterpret_cast<const char *>(reader.data()), reader.size());
        EXPECT_TRUE(got == data);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
