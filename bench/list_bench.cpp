// How long the file list of an ish file takes, warm, as the program asks for it (fileList into 1024
// bytes), next to a reading of every line for the headers alone and to a reading that checks every row.
// Usage: list_bench ISHFILE [rounds=21]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "filelist.h"
#include "ish/ish.h"
#include "skim.h"

namespace {

double medianMs(int rounds, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: list_bench ISHFILE [rounds=21]\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    const double mib = static_cast<double>(std::filesystem::file_size(file)) / 1048576;
    char buffer[1024];
    std::uint16_t code = 0;
    // Warm: the first reading brings the file into the page cache.
    code |= static_cast<std::uint16_t>(ish::detail::fileList(file, buffer, 1023));
    const double list =
        medianMs(rounds, [&] { code |= static_cast<std::uint16_t>(ish::detail::fileList(file, buffer, 1023)); });
    ish::detail::SkimStats stats;
    std::string text;
    code |= static_cast<std::uint16_t>(ish::detail::listText(file, text, 0, std::string::npos, true, &stats));
    const double everyLine = medianMs(std::max(1, rounds / 4), [&] {
        code |= static_cast<std::uint16_t>(ish::detail::listText(file, text, 0, std::string::npos, false));
    });
    const double checked =
        medianMs(1, [&] { code |= static_cast<std::uint16_t>(ish::detail::listText(file, text, ~std::uint64_t{0})); });
    if (code != 0) {
        std::fprintf(stderr, "list_bench: the list failed (%04X)\n", code);
        return 1;
    }
    std::printf("%s, %.0f MiB, warm, medians of %d rounds\n", file.c_str(), mib, rounds);
    std::printf("  file list as the program asks for it (headers, jumping over rows) %9.3f ms"
                "  (%d jumps, %.0f KiB read)\n",
                list, stats.jumps, static_cast<double>(stats.bytesRead) / 1024);
    std::printf("  headers, reading every line                                       %9.3f ms\n", everyLine);
    std::printf("  every row checked                                                 %9.3f ms\n", checked);
    return 0;
}
