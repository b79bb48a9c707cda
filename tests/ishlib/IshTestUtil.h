#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
using testfiles::randomBytes;
using testfiles::readFile;
using testfiles::writeFile;

inline std::vector<std::string> listFolder(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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

// What a shell command wrote on standard output, and its exit status (-1 when it did not exit).
struct ShellRun
{
    int status = -1;
    std::string out;
};

inline ShellRun runShell(const std::string &command)
{
    ShellRun r;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The child's exit status once it ends within the time; -1 when it is killed for not ending.
inline int waitFor(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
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

// Writes `size` random bytes as d.bin into `dir` and encodes them there as d.ish with `switches`.
inline ish::Result encodeRandom(const TempDir &dir, std::size_t size, std::uint32_t seed, const std::string &switches,
                                std::string &data)
{
    data = randomBytes(size, seed);
    writeFile(dir / "d.bin", data);
    return encodeFileInto(dir / "d.bin", dir.path(), switches);
}

// How a piece of work run in a child process ended: the code it returned, or the signal that ended it.
struct ChildOutcome
{
    int signal = 0;
    std::uint16_t code = 0xFFFF;
};

// Runs `work` in a child process, so that a fault or a signal ends the child and not the test. A child
// still at work after `deadline` seconds is ended by SIGALRM: it hangs.
template <typename F>
ChildOutcome inChild(F &&work, unsigned deadline = 120)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(deadline);
        const auto code = static_cast<std::uint16_t>(work());
        (void)!::write(fds[1], &code, sizeof code);
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    std::uint16_t code = 0;
    if (::read(fds[0], &code, sizeof code) == static_cast<ssize_t>(sizeof code))
        outcome.code = code;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

} // namespace ishtest
