// What a run does with the files around it: questions, policies, appending, cancelling, result codes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "IshTestUtil.h"
#include "filelist.h"

using namespace ishtest;
using ish::SameFileAnswer;

namespace {

ish::Result runWith(const std::string &line, ish::Interaction &ui)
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

std::string base64(const std::string &bytes)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        out += letters[v >> 18];
        out += letters[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? letters[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? letters[v & 63] : '=';
        if (i % 57 == 54)
            out += "\n";
    }
    return out + "\n";
}

// A mail as stored, its body base64 as a mail client sent the eight-bit text, holds ish data: without a
// mode switch it is restored, not encoded.
TEST(Run, WithoutAModeSwitchRestoresAStoredMail)
{
    TempDir dir;
    std::string data;
    ASSERT_EQ(encodeRandom(dir, 3000, 8, "/n /u /s8", data), 0);
    writeFile(dir / "mail.eml", "From: a@example.org\nSubject: data\nMIME-Version: 1.0\n"
                                "Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: base64\n\n" +
                                    base64(readFile(dir / "d.ish")));
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "mail.eml") + " /f=" + quote(dir / "out")), 0);
    EXPECT_EQ(readFile(dir / "out" / "d.bin"), data);
    EXPECT_FALSE(fs::exists(dir / "mail.ish"));
}

// Ish text from a pipe is read once, as a stream the caller hands over; a named pipe given as the target
// is refused at once rather than waited on (see NotAPlainFile).
TEST(Run, APipeIsReadOnceAsAStream)
{
    TempDir dir;
    const std::string data = randomBytes(30000, 8);
    writeFile(dir / "x.dat", data);
    ASSERT_EQ(encodeFileInto(dir / "x.dat", dir.path(), "/u"), 0);
    const std::string text = readFile(dir / "x.ish");
    fs::create_directory(dir / "out");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(fds[0]);
        ::_exit(::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    ish::DefaultAnswers ui;
    std::string bad;
    EXPECT_EQ(ish::restore(fds[0], "- /f=" + quote(dir / "out"), ui, bad), ish::Result::Ok);
    ::close(fds[0]);
    EXPECT_EQ(waitFor(writer, std::chrono::seconds(20)), 0);
    EXPECT_TRUE(readFile(dir / "out" / "x.dat") == data);
}

TEST(Streams, RestoreAndListWhatADescriptorHoldsFromWhereItStands)
{
    TempDir dir;
    const std::string data = randomBytes(5000, 4);
    writeFile(dir / "a.bin", data);
    writeFile(dir / "b.bin", randomBytes(700, 5));
    ASSERT_EQ(encodeFileInto(dir / "a.bin", dir.path(), "/u"), 0);
    ASSERT_EQ(encodeFileInto(dir / "b.bin", dir.path(), "/u"), 0);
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
    EXPECT_EQ(ish::fileListText(fd, "the mail", text), ish::Result::Ok);
    ::close(fd);
    EXPECT_EQ(text.rfind("ISH file: the mail\n", 0), 0u) << text;
    EXPECT_NE(text.find("\na.bin\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nb.bin\n"), std::string::npos) << text;

    fs::create_directory(dir / "out");
    fd = openedPastFirst();
    ish::DefaultAnswers ui;
    std::string bad;
    EXPECT_EQ(ish::restore(fd, "- /f=" + quote(dir / "out"), ui, bad), ish::Result::Ok);
    ::close(fd);
    EXPECT_TRUE(readFile(dir / "out" / "a.bin") == data);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"a.bin"});

    // Nothing to encode comes through a stream.
    fd = openedPastFirst();
    EXPECT_EQ(ish::restore(fd, "- /u", ui, bad), ish::Result::CommandName);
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
    ASSERT_EQ(encodeFileInto(dir / "a.lzh", dir.path(), "/n /u /s7"), 0);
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
    ASSERT_EQ(encodeFileInto(dir / "a.txt", dir.path(), "/n /u /s7"), 0);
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

// Writes `data` as NAME.bin and encodes it into NAME.ish beside it, both in the test's folder.
void encodeInto(const TempDir &dir, const std::string &name, const std::string &data, const std::string &code)
{
    writeFile(dir / (name + ".bin"), data);
    ASSERT_EQ(encodeFileInto(dir / (name + ".bin"), dir.path(), "/n /u " + code), 0);
}

// big.ish of `size` random bytes, and an old big.bin in the folder "out".
void bigIshAndAnOldFile(const TempDir &dir, std::size_t size, std::uint32_t seed, const std::string &code)
{
    encodeInto(dir, "big", randomBytes(size, seed), code);
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "big.bin", "old");
}

TEST(Restore, CancelLeavesNoPartialFileAndKeepsTheOldOne)
{
    TempDir dir;
    bigIshAndAnOldFile(dir, 40 << 20, 8, "/s8");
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
    return inChild([&] {
               std::signal(SIGXFSZ, SIG_IGN);
               const rlimit rl{limit, limit};
               ::setrlimit(RLIMIT_FSIZE, &rl);
               return runIsh(line);
           })
        .code;
}

TEST(Failures, AWriteThatFailsLeavesNothingBehind)
{
    TempDir dir;
    encodeInto(dir, "d", randomBytes(2 << 20, 12), "/s7");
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

// Makes every later open that would create a file fail with `error`, as a full quota makes it fail:
// a seccomp filter on open and openat with O_CREAT or O_TMPFILE. For a child process only; false when the
// system takes no filter.
bool failFileCreationWith(int error)
{
    constexpr unsigned kCreating = O_CREAT | (O_TMPFILE & ~O_DIRECTORY);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 3, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // openat(dir, path, flags): flags are the third argument, open(path, flags) the second.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t)),
        BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 1 * sizeof(std::uint64_t)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kCreating, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A full quota is a full disk, whichever file could not be made.
TEST(Failures, AFullQuotaGivesDiskFull)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter is written for x86-64";
#endif
    TempDir dir;
    encodeInto(dir, "d", randomBytes(5000, 13), "/s7");
    fs::create_directory(dir / "out");
    const auto underFullQuota = [](const std::string &line) {
        return inChild([&] { return failFileCreationWith(EDQUOT) ? static_cast<std::uint16_t>(runIsh(line)) : 0xFFFE; })
            .code;
    };
    const std::uint16_t restored = underFullQuota(quote(dir / "d.ish") + " /f=" + quote(dir / "out"));
    if (restored == 0xFFFE)
        GTEST_SKIP() << "this system takes no seccomp filter";
    EXPECT_EQ(restored, ish::Result::DiskFull);
    EXPECT_TRUE(listFolder(dir / "out").empty());
    EXPECT_EQ(underFullQuota(quote(dir / "d.bin") + " /n /u /s7 /f=" + quote(dir / "out")), ish::Result::DiskFull);
    EXPECT_TRUE(listFolder(dir / "out").empty());
}

// Cuts the file it is given short when the run asks its question, as a mail client still writing the
// file, or a sync tool replacing it, might; then answers yes.
class CutsShortWhenAsked : public ScriptedAnswers
{
public:
    explicit CutsShortWhenAsked(fs::path file) : m_file(std::move(file)) { overwriteAnswer = true; }
    SameFileAnswer askSameFile(const std::string &path) override
    {
        cut();
        ScriptedAnswers::askSameFile(path);
        return SameFileAnswer::Yes;
    }
    bool askOverwrite(const std::string &path) override
    {
        cut();
        return ScriptedAnswers::askOverwrite(path);
    }

private:
    void cut() { (void)!::truncate(m_file.c_str(), 4096); }
    fs::path m_file;
};

struct CutCase
{
    const char *name;
    bool restore; // else create
};

class CutWhileRead : public testing::TestWithParam<CutCase>
{
};

TEST_P(CutWhileRead, IsReportedAsUnreadableAndLeavesEverythingAsItWas)
{
    TempDir dir;
    bigIshAndAnOldFile(dir, 4 << 20, 41, "/s7");
    writeFile(dir / "out" / "big.ish", "old");
    const bool restore = GetParam().restore;
    const fs::path input = dir / (restore ? "big.ish" : "big.bin");
    const ChildOutcome r = inChild([&] {
        CutsShortWhenAsked ui(input);
        return ish::run(quote(input) + " /f=" + quote(dir / "out") + (restore ? " /q" : " /n /u /s7"), ui);
    });
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.code, 0x801A);
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"big.bin", "big.ish"}));
    EXPECT_EQ(readFile(dir / "out" / "big.bin"), "old");
    EXPECT_EQ(readFile(dir / "out" / "big.ish"), "old");
}

INSTANTIATE_TEST_SUITE_P(Modes, CutWhileRead, testing::Values(CutCase{"restore", true}, CutCase{"create", false}),
                         [](const auto &info) { return info.param.name; });

// Another thread cuts the files short and lets them grow back, over and over, while runs and lists
// read them: every reader ends with a code, none by a signal, and nothing half-written stays.
TEST(Reading, FilesCutOverAndOverNeverEndTheReader)
{
    TempDir dir;
    const std::string data = randomBytes(6 << 20, 43);
    encodeInto(dir, "d", data, "/s7");
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "made");
    const fs::path ish = dir / "d.ish", bin = dir / "d.bin";
    const ChildOutcome r = inChild([&]() -> std::uint16_t {
        const auto ishSize = static_cast<off_t>(fs::file_size(ish));
        const auto binSize = static_cast<off_t>(fs::file_size(bin));
        std::atomic<bool> stop{false};
        std::thread cutter([&] {
            while (!stop) {
                (void)!::truncate(ish.c_str(), 4096);
                (void)!::truncate(bin.c_str(), 4096);
                (void)!::truncate(ish.c_str(), ishSize);
                (void)!::truncate(bin.c_str(), binSize);
            }
        });
        std::uint16_t failed = 0;
        for (int round = 0; round < 30 && !failed; ++round) {
            ScriptedAnswers yes;
            yes.overwriteAnswer = true;
            if (runIsh(quote(ish) + " /f=" + quote(dir / "out") + " /a") == 0 &&
                readFile(dir / "out" / "d.bin") != data)
                failed = 1; // a success must be the whole file
            ish::run(quote(bin) + " /f=" + quote(dir / "made") + " /n /u /s7", yes);
            std::vector<char> buffer(1024);
            ish::detail::fileList(ish.string(), buffer.data(), 1023);
        }
        stop = true;
        cutter.join();
        return failed;
    });
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.code, 0);
    for (const auto &[folder, allowed] : {std::pair{dir / "out", "d.bin"}, std::pair{dir / "made", "d.ish"}})
        for (const std::string &name : listFolder(folder))
            EXPECT_EQ(name, allowed) << "left behind in " << folder;
}

enum class Odd
{
    Fifo,
    DevZero,
    DevUrandom,
    Socket
};

fs::path makeOdd(const TempDir &dir, Odd kind)
{
    switch (kind) {
    case Odd::Fifo:
        ::mkfifo((dir / "pipe.ish").c_str(), 0600);
        return dir / "pipe.ish";
    case Odd::DevZero:
        return "/dev/zero";
    case Odd::DevUrandom:
        return "/dev/urandom";
    case Odd::Socket: {
        const fs::path p = dir / "sock.ish";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
        ::listen(s, 1);
        return p; // the socket stays bound for the test's life; the folder goes with it
    }
    }
    return {};
}

struct OddCase
{
    std::string name;
    Odd kind;
    const char *switches; // nullptr: the file list
    std::uint16_t expected;
};

std::vector<OddCase> oddCases()
{
    std::vector<OddCase> v;
    const std::pair<const char *, Odd> kinds[] = {
        {"fifo", Odd::Fifo}, {"dev_zero", Odd::DevZero}, {"dev_urandom", Odd::DevUrandom}, {"socket", Odd::Socket}};
    for (const auto &[name, kind] : kinds) {
        v.push_back({std::string(name) + "_restore", kind, " /a", 0x801A});
        v.push_back({std::string(name) + "_create", kind, " /n /u /s7", 0x8031});
        v.push_back({std::string(name) + "_either", kind, "", 0x801A});
        v.push_back({std::string(name) + "_list", kind, nullptr, 0x801A});
    }
    return v;
}

class NotAPlainFile : public testing::TestWithParam<OddCase>
{
};

// A FIFO would block the open and a device read for ever; neither is a file to read.
TEST_P(NotAPlainFile, IsRefusedAtOnce)
{
    const OddCase &c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "out");
    const fs::path target = makeOdd(dir, c.kind);
    const ChildOutcome r = inChild(
        [&]() -> ish::Result {
            if (!c.switches) {
                std::vector<char> buffer(1024);
                return ish::detail::fileList(target.string(), buffer.data(), 1023);
            }
            return runIsh(quote(target) + " /f=" + quote(dir / "out") + c.switches);
        },
        20);
    EXPECT_EQ(r.signal, 0) << "hung or crashed: " << strsignal(r.signal);
    EXPECT_EQ(r.code, c.expected);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAPlainFile, testing::ValuesIn(oddCases()),
                         [](const auto &info) { return info.param.name; });

// Dies at its first report of work under way, as `kill -9` or a crash would end it.
class DiesMidWork : public ScriptedAnswers
{
public:
    DiesMidWork() { overwriteAnswer = true; }
    bool progress(std::uint64_t done, std::uint64_t total, const std::string &) override
    {
        if (done < total)
            ::raise(SIGKILL);
        return true;
    }
};

struct KillCase
{
    const char *name;
    const char *input; // in the test folder
    const char *switches;
    const char *existing; // a file already in "out", or nullptr
};

class Killed : public testing::TestWithParam<KillCase>
{
};

TEST_P(Killed, LeavesNoTemporaryFileAndTheOldFileAsItWas)
{
    const KillCase &c = GetParam();
    TempDir dir;
    encodeInto(dir, "d", randomBytes(3 << 20, 47), "/s7");
    fs::create_directory(dir / "out");
    if (c.existing)
        writeFile(dir / "out" / c.existing, "old");
    const std::string line =
        quote(dir / c.input) + " /f=" + quote(dir / "out") + c.switches +
        (std::string(c.switches).find("/YA") != std::string::npos ? quote(dir / "out" / "all.ish") : std::string());
    const auto before = listFolder(dir / "out");
    const ChildOutcome r = inChild([&] {
        DiesMidWork ui;
        return ish::run(line, ui);
    });
    ASSERT_EQ(r.signal, SIGKILL) << "the run ended before its first report";
    EXPECT_EQ(listFolder(dir / "out"), before);
    if (c.existing) {
        EXPECT_EQ(readFile(dir / "out" / c.existing), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Killed,
                         testing::Values(KillCase{"restore_new", "d.ish", " /a", nullptr},
                                         KillCase{"restore_over", "d.ish", " /a", "d.bin"},
                                         KillCase{"create_new", "d.bin", " /n /u /s7", nullptr},
                                         KillCase{"create_over", "d.bin", " /n /u /s7", "d.ish"},
                                         KillCase{"append", "d.bin", " /n /u /s7 /YA ", "all.ish"}),
                         [](const auto &info) { return info.param.name; });

// Files that a run killed on a file system without unnamed files left behind; only the ones that are
// plainly a run's own may go.
TEST(Leftovers, TheNextRunRemovesItsOwnAndNothingElse)
{
    TempDir dir;
    writeFile(dir / "a.txt", "stored");
    ASSERT_EQ(encodeFileInto(dir / "a.txt", dir.path(), "/n /u /s7"), 0);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    writeFile(out / ".x.bin.0123456789ab.ishtmp", "partial");
    writeFile(out / ".y.0123456789ab.ishtmp", "partial");
    // An older version's name: its run held no lock, so whether it still lives cannot be told.
    writeFile(out / ".z.lzh.482913.ishtmp", "maybe at work");
    std::vector<std::string> kept = {
        ".link.0123456789ab.ishtmp",  ".dir.0123456789ab.ishtmp",  ".hard.0123456789ab.ishtmp",
        ".busy.0123456789ab.ishtmp",  "plain.0123456789ab.ishtmp", ".notours.tmp",
        ".x.bin.0123456789ax.ishtmp", ".z.lzh.482913.ishtmp",      "hardlinked"};
    writeFile(dir / "mine", "mine");
    fs::create_symlink(dir / "mine", out / ".link.0123456789ab.ishtmp");
    fs::create_directory(out / ".dir.0123456789ab.ishtmp");
    writeFile(out / "hardlinked", "mine");
    fs::create_hard_link(out / "hardlinked", out / ".hard.0123456789ab.ishtmp");
    for (const char *n :
         {".busy.0123456789ab.ishtmp", "plain.0123456789ab.ishtmp", ".notours.tmp", ".x.bin.0123456789ax.ishtmp"})
        writeFile(out / n, "keep");
    if (::geteuid() == 0) {
        writeFile(out / ".other.0123456789ab.ishtmp", "someone else's");
        ASSERT_EQ(::chown((out / ".other.0123456789ab.ishtmp").c_str(), 65534, 65534), 0);
        kept.push_back(".other.0123456789ab.ishtmp");
    }
    // A run at work holds a lock on its file.
    const int busy = ::open((out / ".busy.0123456789ab.ishtmp").c_str(), O_RDWR);
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(busy, F_OFD_SETLK, &lock), 0);

    ASSERT_EQ(runIsh(quote(dir / "a.ish") + " /f=" + quote(out) + " /a"), 0);
    ::close(busy);
    kept.push_back("a.txt");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listFolder(out), kept);
    EXPECT_EQ(readFile(dir / "mine"), "mine");
}

// The permission bits a replaced file had stay; a new file takes those the umask leaves.
TEST(Permissions, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    struct Umask
    {
        mode_t old = ::umask(0002);
        ~Umask() { ::umask(old); }
    } umaskGuard;
    TempDir dir;
    writeFile(dir / "a.txt", "stored A");
    writeFile(dir / "b.txt", "stored B");
    ASSERT_EQ(runIsh(quote(dir / "a.txt") + " /n /u /s7 /YA " + quote(dir / "ab.ish")), 0);
    ASSERT_EQ(runIsh(quote(dir / "b.txt") + " /n /u /s7 /YA " + quote(dir / "ab.ish")), 0);
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "a.txt", "mine");
    ::chmod((dir / "out" / "a.txt").c_str(), 0600);
    ASSERT_EQ(runIsh(quote(dir / "ab.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    const auto mode = [](const fs::path &p) {
        struct stat st
        {
        };
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(readFile(dir / "out" / "a.txt"), "stored A");
    EXPECT_EQ(mode(dir / "out" / "a.txt"), 0600u);
    EXPECT_EQ(mode(dir / "out" / "b.txt"), 0664u);
    // The same for an ish file replaced, appended to, and made anew.
    ::chmod((dir / "ab.ish").c_str(), 0640);
    ASSERT_EQ(runIsh(quote(dir / "a.txt") + " /n /u /s7 /YA " + quote(dir / "ab.ish")), 0);
    EXPECT_EQ(mode(dir / "ab.ish"), 0640u);
    writeFile(dir / "out" / "a.ish", "old");
    ::chmod((dir / "out" / "a.ish").c_str(), 0604);
    ScriptedAnswers yes;
    yes.overwriteAnswer = true;
    ASSERT_EQ(runWith(quote(dir / "a.txt") + " /f=" + quote(dir / "out") + " /n /u /s7", yes), 0);
    EXPECT_EQ(mode(dir / "out" / "a.ish"), 0604u);
    ASSERT_EQ(encodeFileInto(dir / "b.txt", dir / "out", "/n /u /s7"), 0);
    EXPECT_EQ(mode(dir / "out" / "b.ish"), 0664u);
}

} // namespace

// The typed calls write what the command line with the same switches writes, byte for byte.
TEST(TypedCalls, EncodeAsTheCommandLineDoes)
{
    TempDir dir;
    writeFile(dir / "d.bin", randomBytes(30000, 61));
    fs::create_directory(dir / "typed");
    fs::create_directory(dir / "line");
    ish::CreateOptions options;
    options.code = ish::CodeSystem::Sjis;
    options.os = ish::TargetOs::Unix;
    options.titleEvery = 7;
    options.lineWidth = 60;
    options.escape = true;
    options.folder = (dir / "typed").string();
    ish::DefaultAnswers ui;
    ASSERT_EQ(ish::encodeFile((dir / "d.bin").string(), options, ui), 0);
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir / "line") + " /ss /u /t7 /w60 /e"), 0);
    const std::string typed = readFile(dir / "typed" / "d.ish");
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed, readFile(dir / "line" / "d.ish"));

    // Appended twice, as the command line appends: the second copy is stored under a name of its own.
    options.folder.clear();
    options.appendFile = (dir / "both.ish").string();
    ASSERT_EQ(ish::encodeFile((dir / "d.bin").string(), options, ui), 0);
    ASSERT_EQ(ish::encodeFile((dir / "d.bin").string(), options, ui), 0);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /ss /u /t7 /w60 /e /YA " + quote(dir / "line" / "both.ish")), 0);
    const std::string both = readFile(dir / "both.ish");
    EXPECT_EQ(both.substr(0, typed.size()), typed);
    EXPECT_NE(both.find("# ish d~1.bin  30000 bytes"), std::string::npos);
    EXPECT_EQ(both, readFile(dir / "line" / "both.ish"));
}

TEST(TypedCalls, RestoreWithTheirOptions)
{
    TempDir dir;
    writeFile(dir / "keep.txt", "kept");
    writeFile(dir / "drop.bin", "dropped");
    ish::CreateOptions create;
    create.appendFile = (dir / "all.ish").string();
    ish::DefaultAnswers ui;
    ASSERT_EQ(ish::encodeFile((dir / "keep.txt").string(), create, ui), 0);
    ASSERT_EQ(ish::encodeFile((dir / "drop.bin").string(), create, ui), 0);
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "KEEP.TXT", "old");
    ish::RestoreOptions options;
    options.folder = (dir / "out").string();
    options.patterns = {"*.TXT"};
    // Asked: the default answer keeps the old file, and says so.
    EXPECT_EQ(ish::restoreFile((dir / "all.ish").string(), options, ui), 0x8007);
    EXPECT_EQ(readFile(dir / "out" / "KEEP.TXT"), "old");
    options.sameFile = ish::SamePolicy::All;
    ASSERT_EQ(ish::restoreFile((dir / "all.ish").string(), options, ui), 0);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(readFile(dir / "out" / "KEEP.TXT"), "kept");
    options.patterns = {"none.*"};
    EXPECT_EQ(ish::restoreFile((dir / "all.ish").string(), options, ui), 0x800F);
}

// Numbers that no switch takes are refused before anything is written.
TEST(TypedCalls, RefuseNumbersNoSwitchTakes)
{
    TempDir dir;
    writeFile(dir / "d.bin", "data");
    ish::DefaultAnswers ui;
    for (const auto &[titleEvery, lineWidth] : {std::pair{-1, 0}, {1000001, 0}, {50, 19}, {50, 101}, {50, -5}}) {
        ish::CreateOptions options;
        options.titleEvery = titleEvery;
        options.lineWidth = lineWidth;
        options.folder = dir.path().string();
        EXPECT_EQ(ish::encodeFile((dir / "d.bin").string(), options, ui), 0x801C) << titleEvery << " " << lineWidth;
    }
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"d.bin"});
}
