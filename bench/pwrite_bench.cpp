// The least a program can spend writing one file through the page cache from several threads: THREADS
// threads write BYTES bytes into the new FILE with pwrite, in pieces of PIECE KiB (default 64) taken in
// turn, each from a buffer of its own, and nothing else. ish_bench times it beside the codec, since the
// kernel may take one file's writes one at a time whatever the number of threads. With --files each
// thread writes its share into a file of its own (FILE.0, FILE.1, ...): the same bytes without one
// file's lock between the threads.
//
// Usage: pwrite_bench [--files] FILE BYTES THREADS [PIECE_KIB]
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    const bool ownFiles = argc > 1 && std::strcmp(argv[1], "--files") == 0;
    if (ownFiles) {
        --argc;
        ++argv;
    }
    if (argc < 4 || argc > 5) {
        std::fputs("usage: pwrite_bench [--files] FILE BYTES THREADS [PIECE_KIB]\n", stderr);
        return 2;
    }
    const long long bytes = std::atoll(argv[2]);
    const int threads = std::atoi(argv[3]);
    const long long piece = (argc == 5 ? std::atoll(argv[4]) : 64) * 1024;
    if (bytes < 0 || threads < 1 || threads > 1024 || piece < 1) {
        std::fputs("pwrite_bench: BYTES and PIECE_KIB must be positive, THREADS 1 to 1024\n", stderr);
        return 2;
    }
    std::vector<int> fds;
    for (int t = 0; t < (ownFiles ? threads : 1); ++t) {
        const std::string name = ownFiles ? std::string(argv[1]) + "." + std::to_string(t) : std::string(argv[1]);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "pwrite_bench: %s: %s\n", name.c_str(), std::strerror(errno));
            return 1;
        }
        fds.push_back(fd);
    }
    const long long pieces = (bytes + piece - 1) / piece;
    std::atomic<long long> next{0};
    std::atomic<int> error{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            std::vector<char> buffer(static_cast<std::size_t>(piece), static_cast<char>('0' + t % 64));
            // Into one file the threads take the pieces in turn; into files of their own each writes its
            // share from the start of its file.
            const long long first = pieces * t / threads, last = pieces * (t + 1) / threads;
            long long mine = first;
            const int fd = fds[ownFiles ? static_cast<std::size_t>(t) : 0];
            for (long long k; (k = ownFiles ? mine++ : next++) < (ownFiles ? last : pieces) && error == 0;) {
                const long long at = k * piece;
                const off_t place = static_cast<off_t>(ownFiles ? at - first * piece : at);
                const auto n = static_cast<std::size_t>(std::min(piece, bytes - at));
                for (std::size_t done = 0; done < n;) {
                    const ssize_t w = ::pwrite(fd, buffer.data() + done, n - done, place + static_cast<off_t>(done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0) {
                        error = w < 0 ? errno : EIO;
                        return;
                    }
                    done += static_cast<std::size_t>(w);
                }
            }
        });
    for (std::thread &w : writers)
        w.join();
    for (const int fd : fds)
        if (::close(fd) != 0 && error == 0)
            error = errno;
    if (error != 0) {
        std::fprintf(stderr, "pwrite_bench: %s: %s\n", argv[1], std::strerror(error));
        return 1;
    }
    return 0;
}
