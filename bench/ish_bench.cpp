// Encode, decode and rebuild throughput of the ish codec next to coreutils base64 on the same input,
// file to file, single thread. Usage: ish_bench [MiB=256] [folder=$TMPDIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "ish/ish.h"

namespace fs = std::filesystem;

namespace {

double bestOf(int rounds, const std::function<bool()> &work)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "ish_bench: a run failed\n");
            std::exit(1);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
    }
    return best;
}

bool shell(const std::string &cmd)
{
    return std::system(cmd.c_str()) == 0;
}

std::string q(const fs::path &p)
{
    return "'" + p.string() + "'";
}

// Damages two rows in every block of 40 (5% of the lines): one changed letter, one line dropped.
void damage(const fs::path &in, const fs::path &out)
{
    std::ifstream f(in, std::ios::binary);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    std::string line;
    long row = 0;
    while (std::getline(f, line)) {
        const bool isRow = !line.empty() && line[0] != '#' && line[0] != '\x1b';
        if (isRow) {
            const long k = row++ % 40;
            if (k == 7)
                continue;
            if (k == 23)
                line[11] = line[11] == 'A' ? 'B' : 'A';
        }
        o << line << '\n';
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    std::string tmpl = (base / "ishbench.XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const fs::path input = dir / "input.bin";
    {
        std::mt19937_64 gen(42);
        std::vector<std::uint64_t> block(1 << 17);
        std::ofstream f(input, std::ios::binary);
        for (std::size_t done = 0; done < (mib << 20); done += block.size() * 8) {
            for (auto &w : block)
                w = gen();
            f.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    const double bytes = static_cast<double>(fs::file_size(input));
    const auto mbs = [&](double s) { return bytes / s / 1e6; };
    const int rounds = 3;
    ish::DefaultAnswers ui;

    const double b64enc = bestOf(rounds, [&] { return shell("base64 " + q(input) + " > " + q(dir / "in.b64")); });
    const double b64dec =
        bestOf(rounds, [&] { return shell("base64 -d " + q(dir / "in.b64") + " > " + q(dir / "out.b64bin")); });
    std::printf("input %.0f MiB in %s\n", bytes / 1048576, dir.c_str());
    std::printf("%-34s %9.0f MB/s\n", "base64 encode", mbs(b64enc));
    std::printf("%-34s %9.0f MB/s\n", "base64 -d decode", mbs(b64dec));

    for (const char *code : {"/s7", "/s8"}) {
        const fs::path ish = dir / "input.ish";
        const double enc = bestOf(rounds, [&] {
            fs::remove(ish);
            return ish::run(input.string() + " /f=" + dir.string() + " /n /u " + code, ui) == 0;
        });
        const double ratio = static_cast<double>(fs::file_size(ish)) / bytes;
        fs::create_directories(dir / "out");
        const double dec =
            bestOf(rounds, [&] { return ish::run(ish.string() + " /f=" + (dir / "out").string() + " /a", ui) == 0; });
        if (!shell("cmp -s " + q(input) + " " + q(dir / "out" / "input.bin"))) {
            std::fprintf(stderr, "ish_bench: decode differs\n");
            return 1;
        }
        damage(ish, dir / "hurt.ish");
        const double reb = bestOf(rounds, [&] {
            return ish::run((dir / "hurt.ish").string() + " /f=" + (dir / "out").string() + " /a", ui) == 0;
        });
        if (!shell("cmp -s " + q(input) + " " + q(dir / "out" / "input.bin"))) {
            std::fprintf(stderr, "ish_bench: rebuild differs\n");
            return 1;
        }
        std::printf("ish %s (output %.3f x input)\n", code, ratio);
        std::printf("  %-32s %9.0f MB/s  %5.2f x base64      (goal >= 1, aim 2)\n", "encode", mbs(enc), b64enc / enc);
        std::printf("  %-32s %9.0f MB/s  %5.2f x base64 -d   (goal >= 3, aim 5)\n", "decode clean", mbs(dec),
                    b64dec / dec);
        std::printf("  %-32s %9.0f MB/s  %5.2f x base64 -d   (goal >= 2.5)\n", "decode, 5% lines rebuilt", mbs(reb),
                    b64dec / reb);
        fs::remove(ish);
        fs::remove(dir / "hurt.ish");
    }
    fs::remove_all(dir);
    return 0;
}
