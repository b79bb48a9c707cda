// Reading and writing files where other processes and signals meet them: pieces that end where the
// file ends, temporary files that nothing outlives.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "IshTestUtil.h"
#include "input.h"
#include "outbuffer.h"
#include "tempfile.h"

using namespace ishtest;
using ish::detail::Input;
using ish::detail::PieceReader;
using ish::detail::TempFile;

namespace {

// The size is no multiple of the piece, so the last piece is a short one: 10000 is two pieces of
// 4096 and one of 1808.
TEST(PieceReader, ReadsAFileWholeInPieces)
{
    TempDir dir;
    const std::string data = randomBytes(10000, 61);
    writeFile(dir / "f", data);
    Input in;
    ASSERT_EQ(in.open(dir / "f"), Input::Opened::Ok);
    PieceReader reader(in, 4096);
    std::string got;
    while (reader.next())
        got.append(reinterpret_cast<const char *>(reader.data()), reader.size());
    // The loop also ends when a file falls short, so the end of the loop alone does not prove a
    // whole read; the flags below have to be checked as well.
    EXPECT_TRUE(got == data);
    EXPECT_FALSE(reader.shrunk());
    EXPECT_FALSE(reader.failed());
}

TEST(PieceReader, AFileCutShortWhileReadHasShrunk)
{
    TempDir dir;
    writeFile(dir / "f", randomBytes(10000, 62));
    Input in;
    ASSERT_EQ(in.open(dir / "f"), Input::Opened::Ok);
    PieceReader reader(in, 4096);
    // One piece is read before the cut, so that the file shrinks in the middle of the reading.
    // That piece counts towards the 5000 bytes expected in total.
    ASSERT_TRUE(reader.next());
    ASSERT_EQ(::truncate((dir / "f").c_str(), 5000), 0);
    std::size_t total = reader.size();
    while (reader.next())
        total += reader.size();
    EXPECT_EQ(total, 5000u);
    EXPECT_TRUE(reader.shrunk());
}

TEST(PieceReader, AFileThatGrowsIsReadAsItWasWhenOpened)
{
    TempDir dir;
    writeFile(dir / "f", "first");
    Input in;
    ASSERT_EQ(in.open(dir / "f"), Input::Opened::Ok);
    writeFile(dir / "f", "first and more");
    // The reader is made only after the file has grown, so the length that bounds it has to be the
    // one noted when the Input was opened: 5 bytes, not 14.
    PieceReader reader(in);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reader.data()), reader.size()), "first");
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.shrunk());
}

// A pipe, such as standard input, is read once to its end; it cannot shrink, nor be read again.
TEST(PieceReader, ReadsAStreamToItsEnd)
{
    const std::string data = randomBytes(300000, 63);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The data is larger than a Linux pipe holds by default, so one process writing it all before
    // reading would block; a child writes while the parent reads. The parent closes its own
    // writing end first, or the pipe would never come to an end.
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(fds[0]);
        (void)!::write(fds[1], data.data(), data.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    Input in;
    ASSERT_EQ(in.adopt(ish::detail::Fd(fds[0])), Input::Opened::Ok);
    EXPECT_FALSE(in.rereadable());
    PieceReader reader(in, 4096);
    std::string got;
    // The pipe is drained before the child is waited for. The other way round, the child would
    // wait for room in the pipe and the parent for the child.
    while (reader.next())
        got.append(reinterpret_cast<const char *>(reader.data()), reader.size());
    ::waitpid(writer, nullptr, 0);
    EXPECT_TRUE(got == data);
    EXPECT_FALSE(reader.shrunk());
    EXPECT_FALSE(reader.failed());
}

TEST(Input, OpensOnlyRegularFiles)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    writeFile(dir / "plain", "x");
    // Opening a FIFO for reading can block until a writer comes, so the opens run in a child: a
    // hang then shows up as a signal in the outcome and does not hold up the whole test run.
    const ChildOutcome r = inChild(
        [&]() -> std::uint16_t {
            Input fifo, folder, missing, device, plain;
            return fifo.open(dir / "fifo") == Input::Opened::NotAFile &&
                           folder.open(dir.path()) == Input::Opened::NotAFile &&
                           missing.open(dir / "none") == Input::Opened::Missing &&
                           device.open("/dev/zero") == Input::Opened::NotAFile &&
                           plain.open(dir / "plain") == Input::Opened::Ok
                       ? 0
                       : 1;
        },
        20);
    EXPECT_EQ(r.signal, 0) << "the open of a FIFO blocked";
    EXPECT_EQ(r.code, 0);
}

// What `ish -c` and `ish -d -c` keep in TMPDIR: no name at any time, the bytes written, read back from
// the start, and an empty start again for a later copy of a file.
// A file in memory that takes writes in order or at offsets, from any thread, and fails the write it is
// told to fail.
class MemoryFile final : public ish::detail::Writer
{
public:
    explicit MemoryFile(bool atOffsets, int failAt = -1) : m_atOffsets(atOffsets), m_failAt(failAt) {}
    int write(const void *data, std::size_t size) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_writes++ == m_failAt)
            return ENOSPC;
        m_bytes.append(static_cast<const char *>(data), size);
        m_written += size;
        return 0;
    }
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override
    {
        const std::lock_guard lock(m_mutex);
        if (!m_atOffsets)
            return ESPIPE;
        if (m_writes++ == m_failAt)
            return ENOSPC;
        if (m_bytes.size() < offset + size)
            m_bytes.resize(offset + size, '\0');
        m_bytes.replace(offset, size, static_cast<const char *>(data), size);
        return 0;
    }
    bool writesAtOffsets() const override { return m_atOffsets; }
    std::string bytes()
    {
        const std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    std::mutex m_mutex;
    std::string m_bytes;
    int m_writes = 0;
    const bool m_atOffsets;
    const int m_failAt;
};

// Writes `data` through `out` in pieces of uneven sizes, by append() and by reserve() and commit().
void writeInPieces(ish::detail::OutBuffer &out, const std::string &data)
{
    std::size_t at = 0;
    for (std::size_t k = 0; at < data.size(); ++k) {
        const std::size_t n = std::min(data.size() - at, (k * 7919) % 3000 + 1);
        if (k % 2) {
            std::memcpy(out.reserve(n), data.data() + at, n);
            out.commit(n);
        } else {
            out.append(data.data() + at, n);
        }
        at += n;
    }
}

class OutBufferBehind : public testing::TestWithParam<bool>
{
};

// Written behind, in order or at their places, the buffers make up the bytes given, however many times
// they go round.
TEST_P(OutBufferBehind, WritesEveryByteWhereItBelongs)
{
    const std::string data = randomBytes(1000003, 63);
    MemoryFile file(GetParam());
    {
        ish::detail::OutBuffer out(file, 4096, true);
        writeInPieces(out, data);
        EXPECT_EQ(out.flush(), 0);
        EXPECT_EQ(out.error(), 0);
    }
    EXPECT_TRUE(file.bytes() == data);
}

// A write that fails behind is told by flush() and by error() after it.
TEST_P(OutBufferBehind, TellsAWriteThatFailedBehind)
{
    const std::string data = randomBytes(200000, 64);
    MemoryFile file(GetParam(), 5);
    ish::detail::OutBuffer out(file, 4096, true);
    writeInPieces(out, data);
    EXPECT_EQ(out.flush(), ENOSPC);
    EXPECT_EQ(out.error(), ENOSPC);
}

INSTANTIATE_TEST_SUITE_P(Writes, OutBufferBehind, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "at_offsets" : "in_order"; });

TEST(ScratchFile, HasNoNameAndReadsBackWhatWasWritten)
{
    TempDir dir;
    const std::string data = randomBytes(200000, 62);
    {
        ish::detail::ScratchFile scratch;
        ASSERT_EQ(scratch.create(dir.path()), 0);
        ASSERT_EQ(scratch.write("old", 3), 0);
        ASSERT_EQ(scratch.clear(), 0);
        ASSERT_EQ(scratch.write(data.data(), data.size()), 0);
        EXPECT_EQ(scratch.written(), data.size());
        EXPECT_TRUE(fs::is_empty(dir.path()));
        Input in;
        ASSERT_EQ(scratch.read(in), Input::Opened::Ok);
        EXPECT_EQ(in.length(), data.size());
        PieceReader reader(in);
        std::string got;
        while (reader.next())
            got.append(reinterpret_cast<const char *>(reader.data()), reader.size());
        EXPECT_TRUE(got == data);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
    ish::detail::ScratchFile nowhere;
    EXPECT_EQ(nowhere.create(dir / "missing"), ENOENT);
}

TEST(TempFile, AnUnnamedFileHasNoNameUntilCommitted)
{
    TempDir dir;
    TempFile file;
    ASSERT_EQ(file.create(dir / "target"), 0);
    // The rest of the test rests on the unnamed form, so it stops here on a file system that would
    // make create fall back to a name.
    ASSERT_TRUE(file.tempPath().empty()) << "this file system should have unnamed files";
    ASSERT_EQ(file.write("hello", 5), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // The argument becomes the file's modification time in seconds, as read back below.
    ASSERT_EQ(file.commit(1000000000), 0);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(readFile(dir / "target"), "hello");
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir / "target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    // Over a file that is there: replaced whole, nothing else left.
    writeFile(dir / "other", "old");
    TempFile again;
    ASSERT_EQ(again.create(dir / "other"), 0);
    ASSERT_EQ(again.write("new", 3), 0);
    ASSERT_EQ(again.commit(), 0);
    EXPECT_EQ(readFile(dir / "other"), "new");
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"other", "target"}));
}

TEST(TempFile, ANamedFileIsSparedWhileItsWriterLivesAndSweptAfter)
{
    TempDir dir;
    {
        // The inner scope ends the file's life without a commit, and its destructor must then
        // remove the name.
        TempFile live;
        ASSERT_EQ(live.create(dir / "target", TempFile::Form::Named), 0);
        ASSERT_FALSE(live.tempPath().empty());
        ish::detail::sweepStaleTempFiles(dir.path());
        EXPECT_TRUE(fs::exists(live.tempPath())) << "a sweep took the file of a run at work";
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A writer killed outright leaves its file; the next sweep removes it.
    const ChildOutcome r = inChild([&]() -> std::uint16_t {
        // SIGKILL cannot be caught, so neither a destructor nor a handler runs and the named file
        // stays behind. Codes 1 and 2 would mean that the create failed or that the process
        // outlived the signal.
        TempFile dying;
        if (dying.create(dir / "target", TempFile::Form::Named) != 0)
            return 1;
        ::raise(SIGKILL);
        return 2;
    });
    ASSERT_EQ(r.signal, SIGKILL);
    ASSERT_EQ(listFolder(dir.path()).size(), 1u);
    ish::detail::sweepStaleTempFiles(dir.path());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

class Interrupted : public testing::TestWithParam<int>
{
};

// Ctrl-C or a kill: the command removes its named files before it ends as the signal says.
TEST_P(Interrupted, RemovesTheNamedFilesThenEndsByTheSignal)
{
    TempDir dir;
    const int signal = GetParam();
    const ChildOutcome r = inChild([&]() -> std::uint16_t {
        // The handlers are set in the child alone, which leaves the test process's own signal
        // handling as it was.
        ish::detail::removeTempFilesOnSignals();
        TempFile one, two;
        // Two files are open at once, so removing just one of them would not pass.
        if (one.create(dir / "a", TempFile::Form::Named) != 0 || two.create(dir / "b", TempFile::Form::Named) != 0 ||
            one.write("partial", 7) != 0)
            return 1;
        ::raise(signal);
        return 2;
    });
    // The child must be seen to die of the signal itself, not to exit with a code after cleaning
    // up, so that whoever started the command can tell it was interrupted.
    EXPECT_EQ(r.signal, signal);
    // The message is built only on failure, when the folder has at least one entry for front() to
    // name.
    EXPECT_TRUE(fs::is_empty(dir.path())) << listFolder(dir.path()).front();
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::Values(SIGINT, SIGTERM, SIGHUP));

} // namespace
