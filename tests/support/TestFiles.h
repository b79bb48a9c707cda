#pragma once

// The small fixtures that tests of every folder make on the spot: a fresh folder, random bytes, a
// file's whole content written and read back, a folder's names, a shell command's output, a child
// process that may crash or hang without taking the test with it, an environment variable set for a
// while. The forms in testfiles take std::filesystem paths
// and std::string bytes; a test that links Qt Core also has the forms in testfiles::qt, which take
// QString paths and QByteArray bytes.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

namespace fs = std::filesystem;

// A fresh folder of the test's own, removed at the end with everything in it, also what the test
// made unreadable.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "fumibako-test.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder in " + fs::temp_directory_path().string());
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const fs::path &path() const { return m_path; }
    fs::path operator/(const std::string &name) const { return m_path / name; }

private:
    fs::path m_path;
};

// The same bytes for the same seed on every run.
inline std::string randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// A fixture that cannot be written would make every later check meaningless.
inline void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Empty when the file cannot be read.
inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
inline std::vector<std::string> listFolder(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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

// Sets an environment variable, or unsets it for std::nullopt, and puts it back as it was at the end.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::optional<std::string> &value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

} // namespace testfiles

#ifdef QT_CORE_LIB

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testfiles::qt {

// A few kilobytes unless told otherwise, the same for the same seed.
inline QByteArray randomBytes(quint32 seed, qsizetype size = 3000)
{
    return QByteArray::fromStdString(testfiles::randomBytes(std::size_t(size), seed));
}

// False when the file cannot be written whole, so the test can say so.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Empty when the file cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testfiles::qt

#endif
