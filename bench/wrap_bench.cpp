// Decode throughput of ish text that a channel wrapped, next to coreutils `base64 -d -i` on the same input
// wrapped the same way, file to file, single thread. Usage: wrap_bench [MiB=64] [folder=$TMPDIR] [rounds=5]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "RandomInput.h"
#include "ish/ish.h"

namespace fs = std::filesystem;

namespace {

// A command counts as done only when system() returns 0, so a nonzero exit and a shell that could
// not start both come back as false.
bool shell(const std::string &cmd)
{
    return std::system(cmd.c_str()) == 0;
}

// Single quotes keep the shell from splitting a path at spaces or expanding characters such as $
// in it.
std::string q(const fs::path &p)
{
    return "'" + p.string() + "'";
}

double seconds(const std::function<bool()> &work)
{
    const auto t0 = std::chrono::steady_clock::now();
    // A failed run ends the program, since one that stops early would look fast and win the
    // minimum taken over the rounds.
    if (!work()) {
        std::fprintf(stderr, "wrap_bench: a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Breaks every line after `width` characters, as fold does, and puts `quote` before every line.
void wrap(const fs::path &in, const fs::path &out, std::size_t width, const std::string &quote)
{
    std::ifstream f(in, std::ios::binary);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    std::string line;
    while (std::getline(f, line)) {
        std::size_t at = 0;
        // The body runs before the test so that an empty line still yields one output line holding
        // just the quote. With width 76, a line of 100 characters becomes pieces of 76 and 24, and
        // one of 152 becomes two of 76 with no empty third.
        do {
            o << quote << line.substr(at, width) << '\n';
            at += width;
        } while (at < line.size());
    }
}

struct Channel
{
    const char *name;
    // Counts the text alone: width 60 with the quote "> " gives lines of up to 62 characters.
    std::size_t width;
    const char *quote;
};

} // namespace

int main(int argc, char **argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    std::string tmpl = (base / "wrapbench.XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, hence the writable string.
    const fs::path dir = ::mkdtemp(tmpl.data());
    const fs::path input = dir / "input.bin";
    writeRandomInput(input, mib);
    const double bytes = static_cast<double>(fs::file_size(input));
    // Every speed is measured against the size of the binary input, not of the text being read, so
    // formats of different density compare directly. 67108864 bytes (64 MiB) in 0.1 s gives 671
    // MB/s.
    const auto mbs = [&](double s) { return bytes / s / 1e6; };
    ish::DefaultAnswers ui;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    fs::create_directories(dir / "enc");

    // Widths must differ between channels, because the names of the wrapped files tell them apart
    // by width alone.
    const Channel channels[] = {{"wrapped at 76", 76, ""}, {"wrapped at 60, quoted \"> \"", 60, "> "}};
    const char *codes[] = {"/s7", "/s8"};
    // base64 on the same input, wrapped the same way; -i steps over the quoting.
    if (!shell("base64 -w 0 " + q(input) + " > " + q(dir / "plain.b64")))
        return 1;
    std::vector<fs::path> b64;
    for (const Channel &c : channels) {
        b64.push_back(dir / (std::string("b64-") + std::to_string(c.width) + ".txt"));
        wrap(dir / "plain.b64", b64.back(), c.width, c.quote);
    }
    // Index 0 of each inner vector is the unwrapped text and channel c sits at c + 1, whereas b64
    // has no unwrapped entry and uses c itself. The variable does not hide the namespace in
    // ish::run, as lookup before :: ignores variables.
    std::vector<std::vector<fs::path>> ish(2);
    for (int k = 0; k < 2; ++k) {
        if (ish::run(input.string() + " /f=" + (dir / "enc").string() + " /n /u " + codes[k], ui) != ish::Result::Ok)
            return 1;
        // codes[k] + 1 skips the slash, which could not be part of a file name: "/s7" gives
        // "cleans7.ish".
        const fs::path clean = dir / (std::string("clean") + (codes[k] + 1) + ".ish");
        fs::rename(dir / "enc" / "input.ish", clean);
        ish[k].push_back(clean);
        for (const Channel &c : channels) {
            ish[k].push_back(dir / (std::string("w") + std::to_string(c.width) + (codes[k] + 1) + ".txt"));
            wrap(clean, ish[k].back(), c.width, c.quote);
        }
        // Check once that every text restores bit for bit.
        for (const fs::path &f : ish[k]) {
            // All restores share out/input.bin, so each must be compared before the next one runs.
            if (ish::run(f.string() + " /f=" + out.string() + " /a", ui) != ish::Result::Ok ||
                !shell("cmp -s " + q(input) + " " + q(out / "input.bin"))) {
                std::fprintf(stderr, "wrap_bench: %s does not restore\n", f.c_str());
                return 1;
            }
        }
    }
    // A pipeline's status is that of its last command, so cmp decides the outcome here.
    for (const fs::path &f : b64)
        if (!shell("base64 -d -i " + q(f) + " | cmp -s - " + q(input))) {
            std::fprintf(stderr, "wrap_bench: base64 of %s does not restore\n", f.c_str());
            return 1;
        }

    // Rounds interleave every measurement; each figure is the best of its rounds.
    std::vector<double> bestB64(b64.size(), 1e30);
    // One slot more than there are channels, for the unwrapped text; 1e30 is above any real time,
    // so the first round replaces it.
    std::vector<std::vector<double>> bestIsh(2, std::vector<double>(1 + std::size(channels), 1e30));
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t c = 0; c < b64.size(); ++c)
            bestB64[c] = std::min(
                bestB64[c], seconds([&] { return shell("base64 -d -i " + q(b64[c]) + " > " + q(dir / "b64.out")); }));
        for (int k = 0; k < 2; ++k)
            for (std::size_t c = 0; c < ish[k].size(); ++c)
                bestIsh[k][c] = std::min(bestIsh[k][c], seconds([&] {
                                             // This runs inside the benchmark process, while the
                                             // base64 times include starting a shell and the
                                             // command.
                                             return ish::run(ish[k][c].string() + " /f=" + out.string() + " /a", ui) ==
                                                    ish::Result::Ok;
                                         }));
    }

    std::printf("input %.0f MiB in %s, best of %d interleaved rounds, file to file, one thread\n", bytes / 1048576,
                dir.c_str(), rounds);
    for (std::size_t c = 0; c < b64.size(); ++c)
        std::printf("%-40s %7.0f MB/s\n", (std::string("base64 -d -i, ") + channels[c].name).c_str(), mbs(bestB64[c]));
    for (int k = 0; k < 2; ++k) {
        std::printf("ish %s\n", codes[k]);
        std::printf("  %-38s %7.0f MB/s\n", "clean", mbs(bestIsh[k][0]));
        // Both times cover the same input, so base64's time over ish's is the speed ratio: 0.30 s
        // against 0.20 s prints 1.50.
        for (std::size_t c = 0; c < b64.size(); ++c)
            std::printf("  %-38s %7.0f MB/s  %5.2f x base64 -d -i   (goal >= 1)\n", channels[c].name,
                        mbs(bestIsh[k][c + 1]), bestB64[c] / bestIsh[k][c + 1]);
    }
    fs::remove_all(dir);
    return 0;
}
