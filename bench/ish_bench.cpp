// Encode, decode and rebuild throughput of the ish codec next to coreutils base64 on the same input,
// file to file, single thread. Usage: ish_bench [MiB=256] [folder=$TMPDIR] [rounds=5]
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

#include "RandomInput.h"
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
    writeRandomInput(input, mib);
    const double bytes = static_cast<double>(fs::file_size(input));
    const auto mbs = [&](double s) { return bytes / s / 1e6; };
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    ish::DefaultAnswers ui;
    const char *codes[] = {"/s7", "/s8"};
    const auto ishFile = [&](const char *code) { return dir / (std::string("input") + (code + 1) + ".ish"); };
    const auto hurtFile = [&](const char *code) { return dir / (std::string("hurt") + (code + 1) + ".ish"); };
    const fs::path out = dir / "out";
    fs::create_directories(out);

    // One pass of each to make the inputs of the decoders, and to check that they restore bit for bit.
    if (!shell("base64 " + q(input) + " > " + q(dir / "in.b64")))
        return 1;
    for (const char *code : codes) {
        fs::create_directories(dir / "enc");
        if (ish::run(input.string() + " /f=" + (dir / "enc").string() + " /n /u " + code, ui) != 0)
            return 1;
        fs::rename(dir / "enc" / "input.ish", ishFile(code));
        damage(ishFile(code), hurtFile(code));
        for (const fs::path &f : {ishFile(code), hurtFile(code)}) {
            if (ish::run(f.string() + " /f=" + out.string() + " /a", ui) != 0 ||
                !shell("cmp -s " + q(input) + " " + q(out / "input.bin"))) {
                std::fprintf(stderr, "ish_bench: %s does not restore\n", f.c_str());
                return 1;
            }
        }
    }

    // Rounds interleave every measurement, so a machine that gets busier or quieter meanwhile weighs
    // on the peer and on ish alike; each figure is the best of its rounds.
    struct Best
    {
        double s = 1e30;
        void take(double t) { s = std::min(s, t); }
    };
    Best b64enc, b64dec, enc[2], dec[2], reb[2];
    for (int r = 0; r < rounds; ++r) {
        b64enc.take(bestOf(1, [&] { return shell("base64 " + q(input) + " > " + q(dir / "again.b64")); }));
        b64dec.take(bestOf(1, [&] { return shell("base64 -d " + q(dir / "in.b64") + " > " + q(dir / "out.b64bin")); }));
        for (int c = 0; c < 2; ++c) {
            enc[c].take(bestOf(1, [&] {
                fs::remove(dir / "enc" / "input.ish");
                return ish::run(input.string() + " /f=" + (dir / "enc").string() + " /n /u " + codes[c], ui) == 0;
            }));
            dec[c].take(bestOf(
                1, [&] { return ish::run(ishFile(codes[c]).string() + " /f=" + out.string() + " /a", ui) == 0; }));
            reb[c].take(bestOf(
                1, [&] { return ish::run(hurtFile(codes[c]).string() + " /f=" + out.string() + " /a", ui) == 0; }));
        }
    }

    std::printf("input %.0f MiB in %s, best of %d interleaved rounds, file to file, one thread\n", bytes / 1048576,
                dir.c_str(), rounds);
    std::printf("%-34s %9.0f MB/s\n", "base64 encode", mbs(b64enc.s));
    std::printf("%-34s %9.0f MB/s\n", "base64 -d decode", mbs(b64dec.s));
    for (int c = 0; c < 2; ++c) {
        const double ratio = static_cast<double>(fs::file_size(ishFile(codes[c]))) / bytes;
        std::printf("ish %s (output %.3f x input)\n", codes[c], ratio);
        std::printf("  %-32s %9.0f MB/s  %5.2f x base64      (goal >= 1, aim 2)\n", "encode", mbs(enc[c].s),
                    b64enc.s / enc[c].s);
        std::printf("  %-32s %9.0f MB/s  %5.2f x base64 -d   (goal >= 3, aim 5)\n", "decode clean", mbs(dec[c].s),
                    b64dec.s / dec[c].s);
        std::printf("  %-32s %9.0f MB/s  %5.2f x base64 -d   (goal >= 2.5)\n", "decode, 5% lines rebuilt",
                    mbs(reb[c].s), b64dec.s / reb[c].s);
    }
    fs::remove_all(dir);
    return 0;
}
