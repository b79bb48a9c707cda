#pragma once

// The `ish` command run on a terminal of its own, as a person at a shell runs it.
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "IshTestUtil.h"

namespace ishtest {

// What a terminal shows of a run of the command, with answers typed when it asks.
struct Shown
{
    int status = -1;
    std::string text;
};

inline Shown onTerminal(const fs::path &folder, const std::vector<std::string> &args, const std::string &input = {},
                        const std::string &answer = {})
{
    // Standard input is a pipe fed with `input` when there is one, else the terminal.
    int in[2] = {-1, -1};
    if (!input.empty() && ::pipe(in) != 0)
        return {};
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {};
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        if (in[0] >= 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::close(in[0]);
            ::close(in[1]);
        }
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        std::vector<char *> argv = {const_cast<char *>("ish")};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ISH_COMMAND, argv.data());
        ::_exit(127);
    }
    std::thread feeder;
    void (*previous)(int) = SIG_DFL;
    if (in[0] >= 0) {
        // A command that ends before it has read everything must not end the test with it.
        previous = std::signal(SIGPIPE, SIG_IGN);
        ::close(in[0]);
        feeder = std::thread([&] {
            for (std::size_t at = 0; at < input.size();) {
                const ssize_t n = ::write(in[1], input.data() + at, input.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
            ::close(in[1]);
        });
    }
    Shown shown;
    bool answered = answer.empty();
    char buf[4096];
    for (;;) {
        pollfd p{terminal, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0)
            break;
        const ssize_t n = ::read(terminal, buf, sizeof buf);
        if (n <= 0)
            break;
        shown.text.append(buf, static_cast<std::size_t>(n));
        if (!answered && shown.text.find("? [") != std::string::npos) {
            answered = true;
            (void)!::write(terminal, answer.data(), answer.size());
        }
    }
    ::close(terminal);
    if (feeder.joinable()) {
        feeder.join();
        std::signal(SIGPIPE, previous);
    }
    shown.status = waitFor(pid, std::chrono::seconds(30));
    return shown;
}

} // namespace ishtest
