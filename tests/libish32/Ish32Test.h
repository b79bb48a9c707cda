#pragma once

// What the libish32 tests share: the library loaded as the program loads it, the second process,
// and small fixtures made on the spot (TestFiles.h).

#include "TestFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace ish32test {

namespace fs = std::filesystem;

// The built library, loaded by its bare name: the test's LD_LIBRARY_PATH leads the loader to it.
struct Library
{
    void *handle = nullptr;
    std::int16_t (*Ish)(std::uintptr_t, char *) = nullptr;
    std::int16_t (*IshGetVersion)() = nullptr;
    std::int16_t (*IshGetRunning)() = nullptr;
    std::int16_t (*IshFileList)(char *, char *, std::int32_t) = nullptr;

    static const Library &get()
    {
        static const Library library = load();
        return library;
    }

    // The command line goes in a writable copy, as the program hands it over.
    std::uint16_t run(const std::string &commandLine, std::uintptr_t window = 0) const
    {
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        return static_cast<std::uint16_t>(Ish(window, line.data()));
    }

    // The program's call: a buffer of 1024 spaces and the size 1023.
    std::uint16_t list(const fs::path &file, std::string *text = nullptr) const
    {
        std::string name = file.string();
        std::vector<char> buffer(1024, ' ');
        const auto result = static_cast<std::uint16_t>(IshFileList(name.data(), buffer.data(), 1023));
        if (text)
            *text = std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
        return result;
    }

    bool running() const { return IshGetRunning() != 0; }

private:
    template <typename F>
    static F symbol(void *handle, const char *name)
    {
        void *address = dlsym(handle, name);
        if (!address)
            throw std::runtime_error(std::string("missing ") + name);
        return reinterpret_cast<F>(address);
    }

    static Library load()
    {
        Library library;
        library.handle = dlopen("libish32.so", RTLD_NOW | RTLD_LOCAL);
        if (!library.handle)
            throw std::runtime_error(dlerror());
        library.Ish = symbol<decltype(Ish)>(library.handle, "Ish");
        library.IshGetVersion = symbol<decltype(IshGetVersion)>(library.handle, "IshGetVersion");
        library.IshGetRunning = symbol<decltype(IshGetRunning)>(library.handle, "IshGetRunning");
        library.IshFileList = symbol<decltype(IshFileList)>(library.handle, "IshFileList");
        return library;
    }
};

// Runs the probe in a session of its own (no controlling terminal, so no question can reach the
// person running the tests) and gives back what it printed, without the line end.
inline std::string probe(const std::vector<std::string> &arguments)
{
    std::vector<std::string> words{ISH32_PROBE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    std::string out;
    char chunk[256];
    for (ssize_t n; spawned == 0 && (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        out.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (spawned != 0)
        throw std::runtime_error("cannot start the probe");
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the probe failed");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

using testfiles::listFolder;
using testfiles::randomBytes;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

// The names of a file list text, read the way the program reads them: LF-separated lines that an
// LF ends, eight header lines, then a name on each odd line up to one beginning with "-----".
struct ReadList
{
    std::vector<std::string> names;
    std::vector<std::string> details;
    bool ended = false; // the "-----" line was met
};

inline ReadList readList(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    ReadList read;
    for (std::size_t i = 8; i < lines.size(); i += 2) {
        if (lines[i].compare(0, 5, "-----") == 0) {
            read.ended = true;
            break;
        }
        read.names.push_back(lines[i]);
        if (i + 1 < lines.size())
            read.details.push_back(lines[i + 1]);
    }
    return read;
}

} // namespace ish32test
