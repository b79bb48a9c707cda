// Two files of one name never become one file: in an ish file each section gets a stored name of its own,
// and a restore writes a second file of a name beside the first, never over it.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <utility>

#include "IshTestUtil.h"

using namespace ishtest;
using ish::SameFileAnswer;

namespace {

// Scripted answers that also note each file that went under another name than its own.
class NotedAnswers : public ScriptedAnswers
{
public:
    std::vector<std::pair<std::string, std::string>> restored; // stored name, path written
    std::vector<std::pair<std::string, std::string>> stored;   // file, name stored

    void restoredAs(const std::string &name, const std::string &path) override { restored.emplace_back(name, path); }
    void storedAs(const std::string &file, const std::string &name) override { stored.emplace_back(file, name); }
};

ish::Result runWith(const std::string &line, ish::Interaction &ui)
{
    return ish::run(line, ui);
}

// Every file in `folder` with what it holds.
std::map<std::string, std::string> contentsOf(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : listFolder(folder))
        files[name] = readFile(folder / name);
    return files;
}

// The stored names of an ish file, in the order of its sections, as its file list gives them.
std::vector<std::string> storedNames(const fs::path &ish)
{
    std::string text;
    if (ish::fileListText(ish.string(), text) != ish::Result::Ok)
        return {};
    const std::vector<std::string> lines = splitLines(text);
    std::vector<std::string> names;
    for (std::size_t i = 8; i + 1 < lines.size() && !lines[i].starts_with("-----"); i += 2)
        names.push_back(lines[i]);
    return names;
}

void setTime(const fs::path &file, std::time_t t)
{
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

constexpr std::time_t kStored = 1000000000; // what the two sections of the joined file carry

// One ish file as a user makes it by joining two: two different files that are both DATA.TXT.
fs::path joinedIsh(const TempDir &dir)
{
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    writeFile(dir / "one" / "DATA.TXT", "first");
    writeFile(dir / "two" / "DATA.TXT", "second");
    setTime(dir / "one" / "DATA.TXT", kStored);
    setTime(dir / "two" / "DATA.TXT", kStored);
    EXPECT_EQ(encodeFileInto(dir / "one" / "DATA.TXT", dir / "one", "/n /m"), 0);
    EXPECT_EQ(encodeFileInto(dir / "two" / "DATA.TXT", dir / "two", "/n /m"), 0);
    const fs::path joined = dir / "joined.ish";
    writeFile(joined, readFile(dir / "one" / "DATA.ish") + readFile(dir / "two" / "DATA.ish"));
    return joined;
}

struct PolicyCase
{
    const char *what;
    const char *policy;
    std::map<std::string, std::time_t> before; // files in the folder before the run, and their times
    std::vector<SameFileAnswer> answers;
    int questions;
    std::map<std::string, std::string> after;
    int result;
};

class SameNameInOneFile : public testing::TestWithParam<PolicyCase>
{
};

// Files from before the run follow the policy; a file the run wrote is never replaced.
TEST_P(SameNameInOneFile, KeepsBothFiles)
{
    const PolicyCase &c = GetParam();
    TempDir dir;
    const fs::path joined = joinedIsh(dir);
    fs::create_directories(dir / "out");
    for (const auto &[name, t] : c.before) {
        writeFile(dir / "out" / name, "old " + name);
        setTime(dir / "out" / name, t);
    }
    NotedAnswers ui;
    ui.sameAnswers = c.answers;
    EXPECT_EQ(runWith(quote(joined) + " /f=" + quote(dir / "out") + " " + c.policy, ui), c.result);
    EXPECT_EQ(contentsOf(dir / "out"), c.after);
    EXPECT_EQ(static_cast<int>(ui.asked.size()), c.questions);
    const bool renamed = c.after.contains("DATA~1.TXT") && c.after.at("DATA~1.TXT") == "second";
    using Renamed = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ui.restored, (renamed ? Renamed{{"DATA.TXT", (dir / "out" / "DATA~1.TXT").string()}} : Renamed{}));
}

const std::map<std::string, std::string> kBoth{{"DATA.TXT", "first"}, {"DATA~1.TXT", "second"}};
constexpr std::time_t kOlder = kStored - 1000;
constexpr std::time_t kNewer = kStored + 1000;

INSTANTIATE_TEST_SUITE_P(
    Policies, SameNameInOneFile,
    testing::Values(
        PolicyCase{"all", "/a", {}, {}, 0, kBoth, 0}, PolicyCase{"ask", "/q", {}, {}, 0, kBoth, 0},
        PolicyCase{"newer", "/r", {}, {}, 0, kBoth, 0},
        PolicyCase{"all_over_an_old_file", "/a", {{"DATA.TXT", kOlder}}, {}, 0, kBoth, 0},
        PolicyCase{"ask_yes", "/q", {{"DATA.TXT", kOlder}}, {SameFileAnswer::Yes}, 1, kBoth, 0},
        // No for the first leaves the old file from before the run, which the second may take.
        PolicyCase{"ask_no_then_yes",
                   "/q",
                   {{"DATA.TXT", kOlder}},
                   {SameFileAnswer::No, SameFileAnswer::Yes},
                   2,
                   {{"DATA.TXT", "second"}},
                   0x8007},
        PolicyCase{"newer_over_an_older_file", "/r", {{"DATA.TXT", kOlder}}, {}, 0, kBoth, 0},
        PolicyCase{"newer_keeps_a_newer_file", "/r", {{"DATA.TXT", kNewer}}, {}, 0, {{"DATA.TXT", "old DATA.TXT"}}, 0},
        // The files of an earlier run of the same ish file are files from before this one.
        PolicyCase{"ask_about_an_earlier_runs_copy",
                   "/q",
                   {{"DATA.TXT", kOlder}, {"DATA~1.TXT", kOlder}},
                   {SameFileAnswer::Yes, SameFileAnswer::No},
                   2,
                   {{"DATA.TXT", "first"}, {"DATA~1.TXT", "old DATA~1.TXT"}},
                   0x8007}),
    [](const testing::TestParamInfo<PolicyCase> &info) { return std::string(info.param.what); });

// Restoring the same ish file again gives the same names, not a third file.
TEST(SameNameInOneFile, ARunAgainWritesTheSameNames)
{
    TempDir dir;
    const fs::path joined = joinedIsh(dir);
    fs::create_directories(dir / "out");
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(runIsh(quote(joined) + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(contentsOf(dir / "out"), kBoth);
}

// One run over several ish files keeps its own files apart across them too.
TEST(SameNameInOneRun, AcrossTheIshFilesOfAWildcard)
{
    TempDir dir;
    joinedIsh(dir);
    fs::create_directories(dir / "all");
    fs::rename(dir / "one" / "DATA.ish", dir / "all" / "a.ish");
    fs::rename(dir / "two" / "DATA.ish", dir / "all" / "b.ish");
    fs::create_directories(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "all" / "*.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(contentsOf(dir / "out"), kBoth);
}

// Two archives whose MS-DOS names agree, put into one ish file by a wildcard.
TEST(StoredNames, AWildcardIntoOneFileKeepsThemApart)
{
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    writeFile(dir / "src" / "日本語の名前1.lzh", "one");
    writeFile(dir / "src" / "日本語の名前2.lzh", "two");
    NotedAnswers ui;
    ASSERT_EQ(runWith(quote(dir / "src" / "*.lzh") + " /n /m /s7 /YA " + quote(dir / "all.ish"), ui), 0);
    EXPECT_EQ(storedNames(dir / "all.ish"), (std::vector<std::string>{"日本語の.LZH", "日本語~1.LZH"}));
    using Stored = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ui.stored, (Stored{{(dir / "src" / "日本語の名前2.lzh").string(), "日本語~1.LZH"}}));
    ASSERT_EQ(runIsh(quote(dir / "all.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(contentsOf(dir / "out"),
              (std::map<std::string, std::string>{{"日本語の.LZH", "one"}, {"日本語~1.LZH", "two"}}));
}

// A later file of a wildcard that makes the same NAME.ish is added to the ish file the run made, with no
// question about a file the run has just written.
TEST(StoredNames, AWildcardOfOneStemMakesOneIshFile)
{
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "ish");
    fs::create_directories(dir / "out");
    writeFile(dir / "src" / "a.lzh", "archive");
    writeFile(dir / "src" / "a.txt", "text");
    NotedAnswers ui;
    ASSERT_EQ(runWith(quote(dir / "src" / "a.*") + " /f=" + quote(dir / "ish") + " /n /u", ui), 0);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(listFolder(dir / "ish"), std::vector<std::string>{"a.ish"});
    EXPECT_EQ(storedNames(dir / "ish" / "a.ish"), (std::vector<std::string>{"a.lzh", "a.txt"}));
    ASSERT_EQ(runIsh(quote(dir / "ish" / "a.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(contentsOf(dir / "out"), (std::map<std::string, std::string>{{"a.lzh", "archive"}, {"a.txt", "text"}}));
}

// An ish file from before the run keeps its question: only what the run wrote itself is added to.
TEST(StoredNames, AnIshFileFromBeforeTheRunIsStillAskedFor)
{
    TempDir dir;
    fs::create_directories(dir / "src");
    writeFile(dir / "src" / "a.lzh", "archive");
    writeFile(dir / "a.ish", "kept");
    NotedAnswers ui;
    EXPECT_EQ(runWith(quote(dir / "src" / "a.lzh") + " /f=" + quote(dir.path()) + " /n /u", ui), 0x8030);
    EXPECT_EQ(ui.asked, std::vector<std::string>{(dir / "a.ish").string()});
    EXPECT_EQ(readFile(dir / "a.ish"), "kept");
}

// Appended one run after another to a file that holds the name already, each takes the next distinct name.
TEST(StoredNames, AnAppendTakesANameTheFileDoesNotHold)
{
    TempDir dir;
    fs::create_directories(dir / "out");
    std::map<std::string, std::string> expected;
    const char *const names[] = {"写真.LZH", "写真~1.LZH", "写真~2.LZH"};
    for (int i = 0; i < 3; ++i) {
        const fs::path folder = dir / ("from" + std::to_string(i));
        fs::create_directories(folder);
        writeFile(folder / "写真.lzh", "photos " + std::to_string(i));
        NotedAnswers ui;
        ASSERT_EQ(runWith(quote(folder / "写真.lzh") + " /n /m /s7 /YA " + quote(dir / "all.ish"), ui), 0);
        using Stored = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(ui.stored, (i == 0 ? Stored{} : Stored{{(folder / "写真.lzh").string(), names[i]}}));
        expected[names[i]] = "photos " + std::to_string(i);
    }
    EXPECT_EQ(storedNames(dir / "all.ish"), (std::vector<std::string>{names[0], names[1], names[2]}));
    ASSERT_EQ(runIsh(quote(dir / "all.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(contentsOf(dir / "out"), expected);
}

// The library keeps MS-DOS for callers that name no target system; a caller's defaults replace it, and a
// switch of the command line outweighs both.
TEST(Defaults, TheTargetSystemOfARun)
{
    struct Case
    {
        const char *switches;
        bool unixDefaults;
        const char *stored;
    };
    for (const Case &c : {Case{"/n", false, "DATA1.BIN"}, Case{"/n", true, "data 1.bin"},
                          Case{"/n /m", true, "DATA1.BIN"}, Case{"/n /u", false, "data 1.bin"}}) {
        TempDir dir;
        writeFile(dir / "data 1.bin", "x");
        ish::CreateOptions defaults;
        if (c.unixDefaults)
            defaults.os = ish::TargetOs::Unix;
        ish::DefaultAnswers ui;
        std::string bad;
        const std::string line = quote(dir / "data 1.bin") + " /f=" + quote(dir.path()) + " " + c.switches;
        ASSERT_EQ(c.unixDefaults ? ish::run(line, defaults, ui, bad) : ish::run(line, ui, bad), 0);
        EXPECT_EQ(storedNames(dir / "data 1.ish"), std::vector<std::string>{c.stored}) << c.switches;
    }
}

} // namespace
