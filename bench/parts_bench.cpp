// What parts cost: creating a file in parts against creating it as one text, restoring it from its parts in
// order against restoring the one text, and rebuilding a lost part against restoring from every part. Each
// case is a run of the `ish` command beside this program, file to file, every case once a round, in
// interleaved rounds; ratios are medians of the per-round ratios.
//
// Usage: parts_bench [--mib N] [--dir FOLDER] [--rounds N] [--code /s7] [--part KIB]
//   --mib    the input, N MiB of pseudo-random bytes (default 100)
//   --dir    where the files go: a tmpfs (/dev/shm) or a folder on disk (default $TMPDIR or /tmp)
//   --part   the size of parts for the create and in-order cases, in KiB (default 2048); the rebuild cases
//            cut the file into 4 data parts and 1 recovery part
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Median.h"
#include "RandomInput.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "parts_bench: %s\n", what.c_str());
    std::exit(1);
}

// The `ish` command beside this program.
std::string g_ish;

// Runs the `ish` command on the targets with the switches, as a shell user would, and its time in seconds.
double timed(const std::vector<fs::path> &targets, const std::vector<std::string> &switches)
{
    std::vector<std::string> args = {g_ish, "-q"};
    for (const fs::path &t : targets)
        args.push_back(t.string());
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, g_ish.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        fail("cannot start " + g_ish);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("a run failed: " + args[2] + " ...");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<fs::path> filesIn(const fs::path &dir)
{
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(dir))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::uint64_t bytesOf(const std::vector<fs::path> &files)
{
    std::uint64_t n = 0;
    for (const fs::path &f : files)
        n += fs::file_size(f);
    return n;
}

bool sameFile(const fs::path &a, const fs::path &b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

void joinInto(const std::vector<fs::path> &parts, const fs::path &out)
{
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    for (const fs::path &p : parts) {
        std::ifstream i(p, std::ios::binary);
        o << i.rdbuf();
    }
}

struct Series
{
    std::string name;
    std::vector<double> seconds{};
};

// Median of the per-round ratios case / anchor (above 1: the case takes longer), lowest and highest.
void compare(const Series &s, const Series &anchor)
{
    std::vector<double> v;
    for (std::size_t i = 0; i < s.seconds.size(); ++i)
        v.push_back(s.seconds[i] / anchor.seconds[i]);
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("  %-44s %6.3f s  %5.3f x %-26s [%.3f, %.3f]\n", s.name.c_str(), median(s.seconds), median(v),
                anchor.name.c_str(), *lo, *hi);
}

const char kUsage[] = "usage: parts_bench [--mib N] [--dir FOLDER] [--rounds N] [--code /s7] [--part KIB]\n";

} // namespace

int main(int argc, char **argv)
{
    std::size_t mib = 100;
    const char *tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int rounds = 7;
    std::string code = "/s7";
    std::uint64_t partKiB = 2048;
    // Each option takes a value.
    const std::vector<std::pair<std::string, std::function<void(const std::string &)>>> options = {
        {"--mib", [&](const std::string &v) { mib = std::strtoul(v.c_str(), nullptr, 10); }},
        {"--dir", [&](const std::string &v) { base = v; }},
        {"--rounds", [&](const std::string &v) { rounds = std::atoi(v.c_str()); }},
        {"--code", [&](const std::string &v) { code = v; }},
        {"--part", [&](const std::string &v) { partKiB = std::strtoull(v.c_str(), nullptr, 10); }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto option = std::find_if(options.begin(), options.end(), [&](const auto &o) { return o.first == a; });
        if (option == options.end() || i + 1 >= argc) {
            std::fputs(kUsage, a == "--help" || a == "-h" ? stdout : stderr);
            return a == "--help" || a == "-h" ? 0 : 2;
        }
        option->second(argv[++i]);
    }
    if (mib == 0 || rounds < 1 || partKiB == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string tmpl = (base / "partsbench.XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        fail("cannot make a folder in " + base.string());
    const fs::path dir = tmpl;
    const fs::path input = dir / "input.bin";
    writeRandomInput(input, mib);
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    g_ish = (here / "ish").string();
    const std::vector<std::string> plain = {"/n", "/u", code};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), plain.begin(), plain.end());
        return more;
    };
    const auto folder = [](const fs::path &f) { return "/f=" + f.string(); };
    const std::string part = "/p" + std::to_string(partKiB);
    const fs::path one = dir / "one", parts = dir / "parts", recovered = dir / "recovered", four = dir / "four",
                   out = dir / "out", made = dir / "made";
    for (const fs::path &d : {one, parts, recovered, four, out, made})
        fs::create_directories(d);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto settle = [&] { ::syncfs(dirFd); };
    const auto restoreTo = [&] { return std::vector<std::string>{"/a", folder(out)}; };
    const auto clearOut = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        settle();
    };
    const auto clearMade = [&] {
        fs::remove_all(made);
        fs::create_directories(made);
        settle();
    };

    // The texts the restores read, each checked once to restore bit for bit.
    timed({input}, with({folder(one)}));
    timed({input}, with({part, folder(parts)}));
    timed({input}, with({part + "+2", folder(recovered)}));
    const fs::path oneText = one / "input.ish";
    const std::vector<fs::path> inOrder = filesIn(parts);
    const fs::path joined = dir / "joined.txt";
    joinInto(inOrder, joined);
    // Four data parts and one recovery part: parts a quarter of the text long, and a little more for the
    // parts' headers and the recovery part's longer title lines.
    const std::uint64_t quarterKiB = fs::file_size(oneText) / 4 / 1024 * 1005 / 1000 + 16;
    timed({input}, with({"/p" + std::to_string(quarterKiB) + "+1", folder(four)}));
    const std::vector<fs::path> all5 = filesIn(four);
    if (all5.size() != 5)
        fail("the file did not go into 4 + 1 parts but " + std::to_string(all5.size()));
    const std::vector<fs::path> data4(all5.begin(), all5.begin() + 4);
    const std::vector<fs::path> lost = {all5[0], all5[2], all5[3], all5[4]}; // the second part lost
    for (const auto &targets : std::vector<std::vector<fs::path>>{{oneText}, inOrder, {joined}, all5, data4, lost}) {
        clearOut();
        timed(targets, restoreTo());
        if (!sameFile(input, out / "input.bin"))
            fail("a restore did not give the file back");
    }

    Series createOne{"create, one text"}, createParts{"create in parts (/p" + std::to_string(partKiB) + ")"},
        createRecovery{"create in parts, 2 recovery parts (+2)"};
    Series restoreOne{"restore the one text"}, restoreParts{"restore the parts, in order, as files"},
        restoreJoined{"restore the parts, in order, in one file"};
    Series restoreAll5{"restore from 4 data + 1 recovery part"}, restoreData4{"restore from the 4 data parts"},
        rebuild{"rebuild: 3 data + 1 recovery part"};
    // Every case once a round. The cases compared with each other run one after the other, in an order of
    // their own each round, so that the machine's load changes little between them and no case always
    // follows the same one.
    struct Case
    {
        Series *series;
        std::vector<fs::path> targets;
        std::vector<std::string> switches;
    };
    std::vector<std::vector<Case>> blocks = {
        {{&createOne, {input}, with({folder(made)})},
         {&createParts, {input}, with({part, folder(made)})},
         {&createRecovery, {input}, with({part + "+2", folder(made)})}},
        {{&restoreOne, {oneText}, restoreTo()},
         {&restoreParts, inOrder, restoreTo()},
         {&restoreJoined, {joined}, restoreTo()},
         {&restoreData4, data4, restoreTo()}},
        {{&restoreAll5, all5, restoreTo()}, {&rebuild, lost, restoreTo()}},
    };
    std::mt19937 gen(27);
    for (int r = 0; r < rounds; ++r)
        for (std::vector<Case> &block : blocks) {
            std::shuffle(block.begin(), block.end(), gen);
            for (const Case &c : block) {
                clearMade();
                clearOut();
                c.series->seconds.push_back(timed(c.targets, c.switches));
            }
        }

    const double bytes = static_cast<double>(fs::file_size(input));
    std::printf("input %.0f MiB, %s, in %s; %d interleaved rounds, each case a run of %s\n", bytes / 1048576,
                code.c_str(), dir.c_str(), rounds, g_ish.c_str());
    std::printf("text: one %.0f bytes (%.4f x input); %zu parts of at most %llu KiB: %.0f bytes (%.4f x one "
                "text); with 2 recovery parts: %.0f bytes (%.4f x)\n",
                static_cast<double>(fs::file_size(oneText)), static_cast<double>(fs::file_size(oneText)) / bytes,
                inOrder.size(), static_cast<unsigned long long>(partKiB), static_cast<double>(bytesOf(inOrder)),
                static_cast<double>(bytesOf(inOrder)) / static_cast<double>(fs::file_size(oneText)),
                static_cast<double>(bytesOf(filesIn(recovered))),
                static_cast<double>(bytesOf(filesIn(recovered))) / static_cast<double>(fs::file_size(oneText)));
    std::printf("rebuild case: 4 data parts + 1 recovery part of at most %llu KiB: %.0f bytes\n\n",
                static_cast<unsigned long long>(quarterKiB), static_cast<double>(bytesOf(all5)));
    std::printf("median s of each case; ratios are this case's time over the anchor's, per round\n");
    compare(createParts, createOne);
    compare(createRecovery, createOne);
    compare(restoreParts, restoreOne);
    compare(restoreJoined, restoreOne);
    compare(restoreData4, restoreOne);
    compare(restoreAll5, restoreOne);
    compare(rebuild, restoreAll5);
    compare(rebuild, restoreData4);
    compare(rebuild, restoreOne);
    ::close(dirFd);
    fs::remove_all(dir);
    return 0;
}
