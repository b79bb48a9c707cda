// Runs a command and writes its wall time, user and system time and peak resident memory to a file
// descriptor: `ish_bench_run FD COMMAND ARGS...`. A child's peak (ru_maxrss) includes the memory of the
// process it was started from, until its exec; started from this small program rather than from the
// benchmark itself, the command's own peak shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 3)
        return 127;
    const int report = std::atoi(argv[1]);
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0)
        return 127;
    int status = 0;
    rusage use{};
    if (::wait4(pid, &status, 0, &use) != pid)
        return 127;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto secs = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%.6f %.6f %.6f %ld\n", wall, secs(use.ru_utime), secs(use.ru_stime),
                                use.ru_maxrss);
    if (n <= 0 || ::write(report, line, static_cast<std::size_t>(n)) != n)
        return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
