#pragma once

// The codec tests' own helpers: results compared as numbers, the command line's quoting, scripted
// answers, encoding a file with the switches of a command line. The general ones are in TestFiles.h.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "commandline.h"
#include "ish/ish.h"

// Tests compare a result with the number that the program's message table and the format document give
// it, and a failed check shows the number.
namespace ish {
constexpr bool operator==(Result r, int code)
{
    return static_cast<int>(r) == code;
}
inline void PrintTo(Result r, std::ostream *os)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(r));
    *os << text;
}
} // namespace ish

namespace ishtest {

namespace fs = std::filesystem;

using TempDir = testfiles::TempFolder;
using testfiles::ChildOutcome;
using testfiles::inChild;
using testfiles::listFolder;
using testfiles::randomBytes;
using testfiles::readFile;
using testfiles::runShell;
using testfiles::ShellRun;
using testfiles::splitLines;
using testfiles::waitFor;
using testfiles::writeFile;

inline std::string quote(const fs::path &p)
{
    const std::string s = p.string();
    if (!s.empty() && s.find_first_of(" \t\"") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

// Records the questions and answers from a script.
class ScriptedAnswers : public ish::Interaction
{
public:
    std::vector<ish::SameFileAnswer> sameAnswers;
    bool overwriteAnswer = false;
    std::vector<std::string> asked;
    int progressCalls = 0;
    long cancelAfter = -1; // progress calls before answering false

    ish::SameFileAnswer askSameFile(const std::string &path) override
    {
        asked.push_back(path);
        if (sameAnswers.empty())
            return ish::SameFileAnswer::No;
        const auto a = sameAnswers.front();
        sameAnswers.erase(sameAnswers.begin());
        return a;
    }
    bool askOverwrite(const std::string &path) override
    {
        asked.push_back(path);
        return overwriteAnswer;
    }
    bool progress(std::uint64_t, std::uint64_t, const std::string &) override
    {
        ++progressCalls;
        return cancelAfter < 0 || progressCalls <= cancelAfter;
    }
};

// ISH_THREADS for one scope (nullptr: unset), as it was after.
class Threads
{
public:
    explicit Threads(const char *value)
    {
        if (const char *old = std::getenv("ISH_THREADS"))
            m_old = old;
        if (value)
            ::setenv("ISH_THREADS", value, 1);
        else
            ::unsetenv("ISH_THREADS");
    }
    ~Threads()
    {
        if (m_old)
            ::setenv("ISH_THREADS", m_old->c_str(), 1);
        else
            ::unsetenv("ISH_THREADS");
    }

private:
    std::optional<std::string> m_old;
};

inline ish::Result runIsh(const std::string &line)
{
    ish::DefaultAnswers ui;
    return ish::run(line, ui);
}

// The create options that the switches of a command line ("/n /u /s7") give; a test fails on switches
// the command line does not take.
inline ish::CreateOptions createOptions(const std::string &switches)
{
    ish::detail::CommandLine cmd;
    std::string bad;
    if (!ish::detail::parseCommandLine("x " + switches, cmd, bad))
        throw std::invalid_argument("switches the command line does not take: " + switches);
    return ish::detail::createOptions(cmd);
}

// Encodes `file` into NAME.ish in `folder` with the create `switches`.
inline ish::Result encodeFileInto(const fs::path &file, const fs::path &folder, const std::string &switches)
{
    ish::CreateOptions options = createOptions(switches);
    options.folder = folder.string();
    ish::DefaultAnswers ui;
    return ish::encodeFile(file.string(), options, ui);
}

// Encodes `file` with the create `switches` as a section appended to `ishFile`, made when missing.
inline ish::Result appendFileTo(const fs::path &file, const fs::path &ishFile, const std::string &switches)
{
    ish::CreateOptions options = createOptions(switches);
    options.appendFile = ishFile.string();
    ish::DefaultAnswers ui;
    return ish::encodeFile(file.string(), options, ui);
}

// Changes one letter in each of the first `count` rows: three or more in one block are too many to rebuild.
inline void damageFirstRows(const fs::path &ish, int count)
{
    auto lines = splitLines(readFile(ish));
    int rows = 0;
    for (auto &l : lines)
        if (!l.empty() && l[0] != '#' && rows++ < count)
            l[10] = l[10] == '0' ? '1' : '0';
    std::string s;
    for (auto &l : lines)
        s += l + "\n";
    writeFile(ish, s);
}

// Writes `data` as d.bin into `dir` and encodes it there as d.ish with `switches`. The file's time goes
// into every row's check: a fixed one makes the same text in every run, where the clock's would change
// which letters the rows end in from one second to the next (1000000000 is 2001-09-09 01:46:40 UTC).
inline ish::Result encodeBytes(const TempDir &dir, const std::string &data, const std::string &switches,
                               std::int64_t fileTime = 1000000000)
{
    writeFile(dir / "d.bin", data);
    fs::last_write_time(dir / "d.bin",
                        fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{fileTime}}));
    return encodeFileInto(dir / "d.bin", dir.path(), switches);
}

// The same for `size` random bytes.
inline ish::Result encodeRandom(const TempDir &dir, std::size_t size, std::uint32_t seed, const std::string &switches,
                                std::string &data)
{
    data = randomBytes(size, seed);
    return encodeBytes(dir, data, switches);
}

// A row's line with one of its letters changed.
inline std::string garbled(std::string line)
{
    line[11] = line[11] == 'A' ? 'B' : 'A';
    return line;
}

// Each line of the text cut every `width` bytes, each piece on a line of its own behind `quote`.
inline std::string folded(const std::string &text, std::size_t width, const std::string &quote)
{
    std::string out;
    for (const std::string &l : splitLines(text))
        for (std::size_t at = 0; at < l.size() || at == 0; at += width)
            out += quote + l.substr(at, width) + "\n";
    return out;
}

} // namespace ishtest
