// The four C functions through dlopen, outside a Qt application, as the `ish`-like callers and the
// program's own tests meet them: create, list and restore, the result codes the program treats
// specially, and the file list text read by the program's rules.

#include "Ish32Test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>

namespace {

using namespace ish32test;

// The codes are kept unsigned, while the C functions return a signed 16-bit number: without a cast
// 0x8007 would arrive as -32761 and match nothing here.
constexpr std::uint16_t kOk = 0;
constexpr std::uint16_t kSkipped = 0x8007;
constexpr std::uint16_t kUncorrectable = 0x800C;
constexpr std::uint16_t kNotArchive = 0x8019;
constexpr std::uint16_t kCommandName = 0x801C;
constexpr std::uint16_t kCannotCreateIsh = 0x8030;
constexpr std::uint16_t kCannotOpenCreate = 0x8031;

const Library &lib()
{
    return Library::get();
}

// Four upper-case digits, the same form in which the probe prints its results, so probe output can
// be compared as text: 0 gives "0000" and 0x8007 gives "8007".
std::string hex(std::uint16_t code)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", code);
    return text;
}

// A path as the program writes it into a command line: quoted when it holds white space or a
// quote, an inner quote doubled.
std::string quoted(const fs::path &path)
{
    const std::string text = path.string();
    if (text.find_first_of(" \t\"") == std::string::npos)
        return text;
    // A path of a b"c comes out as "a b""c", with the outer quotes added and the inner one
    // doubled.
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Encodes `file` alone into the folder `into` and returns the ish file it made.
fs::path create(const fs::path &file, const fs::path &into, const std::string &switches = " /n /u /s7")
{
    fs::create_directories(into);
    // The caller doesn't know the name the library will pick, so the new file is found by
    // comparing the folder's listing before and after the call.
    const auto before = listFolder(into);
    const auto result = lib().run(quoted(file) + " /f=" + quoted(into) + switches);
    // This helper returns a value, and gtest's ASSERT macros work only in functions returning
    // void, so failures are thrown and end the calling test.
    if (result != kOk)
        throw std::runtime_error("create gave " + hex(result));
    const auto after = listFolder(into);
    // The folder must grow by exactly one entry. A call that overwrote an existing file would
    // leave the count unchanged and is reported too.
    if (after.size() != before.size() + 1)
        throw std::runtime_error("create made no single new file");
    std::vector<std::string> added;
    // set_difference needs both lists sorted in the same order, so this rests on listFolder
    // returning sorted names. The count check above ensures that `added` has a first element.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return into / added.front();
}

TEST(Loading, TheBareNameFindsTheBuiltLibrary)
{
    // dladdr turns the address of a loaded function back into the path of the shared object it
    // came from. Unlike most C calls it returns 0 for failure.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(lib().Ish), &info), 0);
    // Both sides are made canonical, so symbolic links and relative parts don't matter. A
    // different copy of the library found by the loader would fail here.
    EXPECT_EQ(fs::canonical(info.dli_fname), fs::canonical(ISH32_BUILT));
}

TEST(Version, Is36)
{
    EXPECT_EQ(lib().IshGetVersion(), 36);
}

TEST(Running, IsZeroWhenIdle)
{
    EXPECT_EQ(lib().IshGetRunning(), 0);
}

// `name` becomes part of the gtest name, so it must be unique within the suite and use only
// letters, digits and underscores.
struct RoundTripCase
{
    const char *name;
    const char *switches;
    std::size_t size;
    const char *file = "data.lzh";
};

class RoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RoundTrip, CreateListRestoreGivesTheSameBytes)
{
    const RoundTripCase &c = GetParam();
    const TempFolder dir;
    fs::create_directories(dir / "in");
    // The seed follows the size, 5007 for 5000 bytes, so cases of different sizes also use
    // different seeds.
    const std::string bytes = randomBytes(c.size, static_cast<unsigned>(c.size) + 7);
    writeFile(dir / "in" / c.file, bytes);

    const fs::path ish = create(dir / "in" / c.file, dir / "ish", c.switches);

    std::string text;
    ASSERT_EQ(lib().list(ish, &text), kOk);
    const ReadList read = readList(text);
    ASSERT_EQ(read.names.size(), 1u) << text;
    EXPECT_TRUE(read.ended) << text;
    // The list may give the name in another letter case than the source file, so only the letters
    // themselves have to agree.
    EXPECT_EQ(strcasecmp(read.names[0].c_str(), c.file), 0) << text;

    fs::create_directories(dir / "out");
    ASSERT_EQ(lib().run(quoted(ish) + " /f=" + quoted(dir / "out") + " /a"), kOk);
    const auto restored = listFolder(dir / "out");
    // The restored file must bear the listed name exactly, case included, and nothing else may
    // appear beside it.
    ASSERT_EQ(restored, std::vector<std::string>{read.names[0]});
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 70000 bytes of binary
    // data.
    EXPECT_TRUE(readFile(dir / "out" / restored[0]) == bytes);
}

// The sizes include the edges of 0 and 1 byte. The last case passes nothing but the file and the
// output folder, so it runs on the library's own defaults.
INSTANTIATE_TEST_SUITE_P(
    Switches, RoundTrip,
    testing::Values(RoundTripCase{"program_defaults", " /n /m /s7", 5000},
                    RoundTripCase{"escapes_title_lines_unix_sjis", " /e /t20 /u /ss", 70000},
                    RoundTripCase{"jis8", " /n /u /s8", 1}, RoundTripCase{"non_kana", " /n /u /sn", 3000},
                    RoundTripCase{"empty_file", " /n /u /s7", 0}, RoundTripCase{"no_switches_at_all", "", 2048}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

TEST(Append, SectionsGoIntoOneFileAndAllComeBack)
{
    const TempFolder dir;
    const std::vector<std::string> names{"a.lzh", "b.txt", "c.bin"};
    const fs::path all = dir / "all.ish";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The sections are 1000, 1517 and 2034 bytes long with seeds 0, 1 and 2, so swapped
        // contents would be noticed when the files are compared below.
        writeFile(dir / names[i], randomBytes(1000 + i * 517, static_cast<unsigned>(i)));
        ASSERT_EQ(lib().run((dir / names[i]).string() + " /n /u /s7 /YA " + all.string()), kOk) << names[i];
    }
    std::string text;
    ASSERT_EQ(lib().list(all, &text), kOk);
    // The list must show the sections in the order they were appended.
    EXPECT_EQ(readList(text).names, names) << text;

    fs::create_directories(dir / "out");
    ASSERT_EQ(lib().run(all.string() + " /f=" + (dir / "out").string() + " /a"), kOk);
    // The names were chosen in alphabetical order, so the same vector serves for the append order
    // above and for the folder listing here.
    ASSERT_EQ(listFolder(dir / "out"), names);
    for (const std::string &name : names)
        EXPECT_TRUE(readFile(dir / "out" / name) == readFile(dir / name)) << name;
}

TEST(FileList, FollowsTheProgramsReadingRules)
{
    const TempFolder dir;
    const fs::path all = dir / "all.ish";
    const std::vector<std::string> names{"first.lzh", "second.lzh"};
    for (const std::string &name : names) {
        // Both files have the same size and seed, so only their names tell the two sections apart.
        writeFile(dir / name, randomBytes(3000, 1));
        ASSERT_EQ(lib().run((dir / name).string() + " /n /u /YA " + all.string()), kOk);
    }
    std::string file = all.string();
    // The buffer is one byte longer than the size passed. That last byte must still be a space
    // afterwards, so a write one past the limit is caught below.
    std::vector<char> buffer(1024, ' ');
    ASSERT_EQ(lib().IshFileList(file.data(), buffer.data(), 1023), 0);

    // The search covers just the 1023 bytes the library was told about; a NUL behind them would
    // not count.
    const auto nul = std::find(buffer.begin(), buffer.begin() + 1023, '\0');
    ASSERT_NE(nul, buffer.begin() + 1023) << "no NUL within the size given";
    const std::string text(buffer.begin(), nul);
    // Behind the NUL the buffer keeps the spaces it was filled with.
    EXPECT_TRUE(std::all_of(nul + 1, buffer.end(), [](char c) { return c == ' '; }));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The floor comes to 13 line ends for a list of two sections.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 8 + 2 * 2 + 1);

    const ReadList read = readList(text);
    EXPECT_EQ(read.names, names) << text;
    EXPECT_EQ(read.details.size(), names.size()) << text;
    EXPECT_TRUE(read.ended) << text;
    // A detail beginning with five dashes would mean that a closing line had been read as part of
    // an entry.
    for (const std::string &detail : read.details)
        EXPECT_NE(detail.compare(0, 5, "-----"), 0) << text;
}

// The ish file is built once and shared by the tests of this suite, which only read it. Each
// parameter is the buffer size given to IshFileList.
class FileListCut : public testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempFolder>();
        s_ish = *s_dir / "many.ish";
        // The 24 names alone add up to 950 characters, ten of 39 and fourteen of 40, so a list
        // that also carries details outgrows the 1023 bytes of the largest case.
        for (int i = 0; i < 24; ++i) {
            const fs::path file = *s_dir / ("a_rather_long_archive_name_number_" + std::to_string(i) + ".lzh");
            writeFile(file, randomBytes(100, static_cast<unsigned>(i)));
            ASSERT_EQ(lib().run(file.string() + " /n /u /YA " + s_ish.string()), kOk);
        }
    }
    // Releasing the folder here removes the fixture when the suite ends instead of leaving it to
    // the destruction of static objects at exit.
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::unique_ptr<TempFolder> s_dir;
    static fs::path s_ish;
};

std::unique_ptr<TempFolder> FileListCut::s_dir;
fs::path FileListCut::s_ish;

TEST_P(FileListCut, StaysInsideTheSizeAndEndsAtALine)
{
    const int size = GetParam();
    std::string file = s_ish.string();
    // 64 KiB leaves room for the uncut list, which is the reference that the cut one is measured
    // against.
    std::vector<char> whole(1 << 16, 'W');
    ASSERT_EQ(lib().IshFileList(file.data(), whole.data(), static_cast<std::int32_t>(whole.size())), 0);
    const std::string full(whole.data());
    ASSERT_GT(full.size(), 1023u) << "the fixture must need cutting";

    // The 64 bytes behind the given size are a guard zone: they are filled with 'S' and checked
    // below, so a write past the limit shows up.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 64, 'S');
    ASSERT_EQ(lib().IshFileList(file.data(), buffer.data(), size), 0);
    const auto limit = buffer.begin() + size;
    const auto nul = std::find(buffer.begin(), limit, '\0');
    ASSERT_NE(nul, limit);
    EXPECT_TRUE(std::all_of(nul + 1, buffer.end(), [](char c) { return c == 'S'; }));
    const std::string text(buffer.begin(), nul);
    // An empty text is allowed, because a small size may not hold one whole line. With size 1
    // there is room for the NUL alone.
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n');
    }
    // Whole lines of the full list, in order; a closing "-----" line may stand in for the rest. A cut list
    // counts only the files it read, and says that it is cut.
    const auto withoutCount = [](std::string t) {
        // Removes the whole count line including its line end: "a\nFiles: 2\nb\n" becomes
        // "a\nb\n". The counts of a cut list and a full one may differ, so they must not take part
        // in the comparison.
        const auto from = t.find("\nFiles: ");
        if (from != std::string::npos)
            t.erase(from + 1, t.find('\n', from + 1) - from);
        return t;
    };
    // The notice is demanded only when the count line made it into the buffer and names are really
    // missing. A very short cut has no room for either.
    if (text.find("\nFiles: ") != std::string::npos && readList(text).names.size() < readList(full).names.size()) {
        EXPECT_NE(text.find("list cut"), std::string::npos) << text;
    }
    std::string kept = withoutCount(text);
    const std::string fullKept = withoutCount(full);
    // Looks for the line end before the final one, to find where the last line starts. In
    // "ab\n-----\n" the search begins at index 7, finds index 2, and the last line starts at 3.
    // Without an earlier line end it starts at 0, which also covers an empty text.
    const auto lastLine = kept.rfind('\n', kept.size() >= 2 ? kept.size() - 2 : 0);
    const std::size_t lastStart = lastLine == std::string::npos ? 0 : lastLine + 1;
    // The closing line is dropped only if the text is not already a prefix of the full list, so a
    // list that ends where the full one does is compared whole.
    if (kept.compare(lastStart, 5, "-----") == 0 && fullKept.compare(0, kept.size(), kept) != 0)
        kept.erase(lastStart);
    EXPECT_EQ(fullKept.compare(0, kept.size(), kept), 0) << "cut:\n" << text << "\nfull:\n" << full;

    // What the program reads from the cut list is the start of what it reads from the whole.
    const auto cutNames = readList(text).names;
    const auto allNames = readList(full).names;
    // This has to stop the test before std::equal, which takes its length from the first range and
    // would read past the end of a shorter `allNames`.
    ASSERT_LE(cutNames.size(), allNames.size());
    EXPECT_TRUE(std::equal(cutNames.begin(), cutNames.end(), allNames.begin()));
    if (size == 1023) {
        EXPECT_GE(cutNames.size(), 5u) << "the program's buffer should hold several names";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileListCut, testing::Values(1, 2, 40, 300, 1000, 1023));

// `contents` is a std::string and not a C string, so that it can carry random bytes with NULs
// among them.
struct NotIshCase
{
    const char *name;
    std::string contents;
};

class FileListWithoutIshData : public testing::TestWithParam<NotIshCase>
{
};

TEST_P(FileListWithoutIshData, Is8019)
{
    const TempFolder dir;
    writeFile(dir / "file", GetParam().contents);
    std::string text;
    EXPECT_EQ(hex(lib().list(dir / "file", &text)), hex(kNotArchive));
}

INSTANTIATE_TEST_SUITE_P(Contents, FileListWithoutIshData,
                         testing::Values(NotIshCase{"empty", ""}, NotIshCase{"random_bytes", randomBytes(5000, 3)},
                                         NotIshCase{"mail_text",
                                                    "From: a@example.com\nSubject: hello\n\nNo attachment, sorry.\n"}),
                         [](const testing::TestParamInfo<NotIshCase> &info) { return std::string(info.param.name); });

// Any code other than 0 passes here; the test with the FIFO further down expects 800F for a
// missing file.
TEST(FileList, MissingFileGivesNoList)
{
    const TempFolder dir;
    EXPECT_NE(lib().list(dir / "missing.ish"), kOk);
}

// Codes met without any question, called in this process.
struct CodeCase
{
    const char *name;
    std::string commandLine; // "$" stands for the test's folder
    std::uint16_t expected;
};

class ResultCode : public testing::TestWithParam<CodeCase>
{
};

TEST_P(ResultCode, IsTheOneForTheSituation)
{
    const TempFolder dir;
    writeFile(dir / "plain.txt", "just text\n");
    writeFile(dir / "data.lzh", randomBytes(4000, 9));
    std::string commandLine = GetParam().commandLine;
    // Every "$" is replaced in turn, so "$/data.lzh /f=$" gets the folder twice. The loop ends
    // when none is left, which requires that the folder's path has no "$" in it.
    for (std::size_t at; (at = commandLine.find('$')) != std::string::npos;)
        commandLine.replace(at, 1, dir.path().string());
    EXPECT_EQ(hex(lib().run(commandLine)), hex(GetParam().expected)) << commandLine;
    // The successful case writes its ish file into this same folder, so the listing is checked
    // only for the failing ones.
    if (GetParam().expected != kOk) {
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"data.lzh", "plain.txt"})) << "nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, ResultCode,
                         testing::Values(CodeCase{"create", "$/data.lzh /f=$ /n /m /s7", kOk},
                                         CodeCase{"restore_without_ish_data", "$/plain.txt /f=$ /q", kNotArchive},
                                         CodeCase{"target_missing", "$/missing.lzh /f=$ /n /m /s7", kCannotOpenCreate},
                                         CodeCase{"unknown_switch", "$/data.lzh /f=$ /n /zz", kCommandName},
                                         CodeCase{"empty_command_line", "", kCommandName}),
                         [](const testing::TestParamInfo<CodeCase> &info) { return std::string(info.param.name); });

TEST(NullArguments, AreRefusedNotFollowed)
{
    EXPECT_EQ(hex(static_cast<std::uint16_t>(lib().Ish(0, nullptr))), hex(kCommandName));
    char buffer[16] = {};
    // The file does not exist on purpose: the bad argument has to be noticed before the file is
    // opened, or the code would be the one for a missing file.
    std::string file = "/nonexistent.ish";
    EXPECT_EQ(hex(static_cast<std::uint16_t>(lib().IshFileList(nullptr, buffer, 16))), hex(kCommandName));
    EXPECT_EQ(hex(static_cast<std::uint16_t>(lib().IshFileList(file.data(), nullptr, 16))), hex(kCommandName));
    // A size of 0 or below has no room even for the closing NUL, so it is refused like a null
    // pointer.
    EXPECT_EQ(hex(static_cast<std::uint16_t>(lib().IshFileList(file.data(), buffer, 0))), hex(kCommandName));
    EXPECT_EQ(hex(static_cast<std::uint16_t>(lib().IshFileList(file.data(), buffer, -5))), hex(kCommandName));
    EXPECT_EQ(lib().IshGetRunning(), 0) << "a refused call must not leave the library busy";
}

// Without a terminal the questions take their default answers (no). The probe runs in a session
// of its own, so no terminal can be reached even when the tests run in one.
TEST(DefaultAnswers, ExistingFileIsSkippedAndKept)
{
    const TempFolder dir;
    writeFile(dir / "data.lzh", randomBytes(2000, 4));
    const fs::path ish = create(dir / "data.lzh", dir / "ish");
    fs::create_directories(dir / "out");
    // The file in the way has other contents than the archive, so a replacement could not go
    // unnoticed.
    writeFile(dir / "out" / "data.lzh", "mine");
    EXPECT_EQ(probe({"run", ish.string() + " /f=" + (dir / "out").string() + " /q"}), hex(kSkipped));
    EXPECT_EQ(readFile(dir / "out" / "data.lzh"), "mine");
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"data.lzh"});
}

TEST(DefaultAnswers, ExistingIshFileIsNotOverwritten)
{
    const TempFolder dir;
    writeFile(dir / "data.lzh", randomBytes(2000, 5));
    // The first run finds out which name the library picks. That file is then filled with other
    // text, so the second run with the same input and folder meets it.
    const fs::path ish = create(dir / "data.lzh", dir / "ish");
    writeFile(ish, "an older ish file");
    EXPECT_EQ(probe({"run", (dir / "data.lzh").string() + " /f=" + (dir / "ish").string() + " /n /u"}),
              hex(kCannotCreateIsh));
    EXPECT_EQ(readFile(ish), "an older ish file");
    // The refused run must not have written under another name either.
    EXPECT_EQ(listFolder(dir / "ish"), std::vector<std::string>{ish.filename().string()});
}

// `replaced` tells whether the file in the way holds the archived bytes afterwards. "No" and
// "cancel" both keep it and differ only in their codes.
struct TerminalCase
{
    const char *name;
    const char *answer;
    std::uint16_t expected;
    bool replaced;
};

class TerminalQuestion : public testing::TestWithParam<TerminalCase>
{
};

// Outside a Qt application the question goes to the caller's terminal: the probe gets a
// pseudo-terminal of its own as its controlling terminal, and the test answers there.
TEST_P(TerminalQuestion, IsAskedOnTheControllingTerminal)
{
    const TerminalCase &c = GetParam();
    const TempFolder dir;
    writeFile(dir / "data.lzh", randomBytes(2000, 8));
    const fs::path ish = create(dir / "data.lzh", dir / "ish");
    fs::create_directories(dir / "out");
    const fs::path existing = dir / "out" / "data.lzh";
    writeFile(existing, "mine");

    // The command line is built before the fork, so the child has nothing left to do but set up
    // its arguments and exec.
    std::string commandLine = ish.string() + " /f=" + (dir / "out").string() + " /q";
    int master = -1;
    // The child starts in a new session with the terminal's slave side as its standard streams and
    // controlling terminal; the parent reads and writes through `master`.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        char run[] = "run";
        char *argv[] = {const_cast<char *>(ISH32_PROBE), run, commandLine.data(), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    std::string seen;
    bool answered = false;
    // Bounds the reading, so that a probe which neither asks nor ends cannot hold the loop for
    // ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        // The wait is at most 100 ms at a time, so the deadline is looked at again even when the
        // probe stays silent.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        // On Linux the read fails with EIO once the other side is closed instead of returning 0,
        // so both results count as the end.
        if (n <= 0)
            break; // the probe has ended and closed the terminal
        seen.append(chunk, static_cast<std::size_t>(n));
        // The question is recognised by the path of the existing file. It may arrive in several
        // chunks, so the search runs over everything collected so far, and the answer is sent
        // once.
        if (!answered && seen.find(existing.string()) != std::string::npos) {
            const std::string line = std::string(c.answer) + "\n";
            ASSERT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            answered = true;
        }
    }
    ::close(master);
    // Closing the master hangs up the terminal. A probe still waiting for an answer then gets
    // SIGHUP, which by default ends it, and the wait returns.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(answered) << seen;
    // The probe's last line is the result; the terminal ends lines with CR LF.
    while (!seen.empty() && (seen.back() == '\n' || seen.back() == '\r'))
        seen.pop_back();
    // With a single line there is no '\n' left; npos + 1 wraps to 0 and the whole text is taken.
    EXPECT_EQ(seen.substr(seen.find_last_of('\n') + 1), hex(c.expected)) << seen;
    // This checks both directions: the bytes must match after "yes" and must not match after the
    // other answers.
    EXPECT_EQ(readFile(existing) == readFile(dir / "data.lzh"), c.replaced);
    if (!c.replaced) {
        EXPECT_EQ(readFile(existing), "mine");
    }
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"data.lzh"});
}

INSTANTIATE_TEST_SUITE_P(Answers, TerminalQuestion,
                         testing::Values(TerminalCase{"yes", "y", kOk, true}, TerminalCase{"no", "n", kSkipped, false},
                                         TerminalCase{"cancel", "c", 0x8020, false}),
                         [](const testing::TestParamInfo<TerminalCase> &info) { return std::string(info.param.name); });

// Forty lines in a row gone from the middle are more than two lines of at least one parity block,
// whatever the block length.
TEST(Damage, BeyondRepairIsTheWarning800CAndLeavesNothing)
{
    const TempFolder dir;
    // The input is large enough for an ish file of more than 1000 lines, so the gap of 40 lies
    // well inside the data.
    writeFile(dir / "data.lzh", randomBytes(400000, 6));
    const fs::path ish = create(dir / "data.lzh", dir / "ish");
    std::vector<std::string> lines;
    {
        std::istringstream in(readFile(ish));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 1000u);
    // With 1200 lines this would remove those at index 600 to 639.
    const std::size_t from = lines.size() / 2;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                lines.begin() + static_cast<std::ptrdiff_t>(from + 40));
    std::string damaged;
    for (const std::string &line : lines)
        damaged += line + '\n';
    writeFile(ish, damaged);

    fs::create_directories(dir / "out");
    EXPECT_EQ(hex(lib().run(ish.string() + " /f=" + (dir / "out").string() + " /a")), hex(kUncorrectable));
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "no partial file behind";
}

// A FIFO blocks an open and a device reads for ever: a call given one must come back at once with a
// code, and must not keep the busy lock that every later call waits for.
TEST(HostileTargets, ANonPlainFileNeitherHangsNorKeepsTheLock)
{
    const TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.ish").c_str(), 0600), 0);
    fs::create_directories(dir / "out");
    // The calls are made in a forked child that sends its codes back through this pipe. A call
    // that blocks is ended by the child's alarm after 20 seconds and doesn't stall the test run.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        const std::string out = " /f=" + quoted(dir / "out");
        const std::string codes =
            hex(lib().run(quoted(dir / "pipe.ish") + out + " /a")) + " " + hex(lib().list(dir / "pipe.ish")) + " " +
            hex(lib().run("/dev/zero" + out + " /n /u /s7")) + " " + hex(lib().run("/dev/urandom" + out)) + " " +
            std::to_string(lib().running()) + " " + hex(lib().list(dir / "missing.ish"));
        (void)!::write(fds[1], codes.data(), codes.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string codes;
    char chunk[128];
    // The read returns 0 only when no write end is open any more, which is why the parent closes
    // its own copy first.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        codes.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by the alarm or by a crash was killed by a signal, so WIFEXITED is false for
    // it.
    EXPECT_TRUE(WIFEXITED(status)) << "the call hung or crashed";
    // In order: restoring from the FIFO, listing it, encoding /dev/zero, restoring from
    // /dev/urandom, the running state, and listing a missing file.
    EXPECT_EQ(codes, "801A 801A 8031 801A 0 800F");
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

} // namespace
