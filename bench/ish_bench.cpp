// Create and restore speed and peak memory of the `ish` command next to coreutils `base64`, `base64 -d`
// and `cp` of the same file, every case a child process, file to file, in interleaved rounds.
//
// Usage: ish_bench [--mib N] [--dir FOLDER] [--rounds N] [--codes /s7,/s8] [--threads 1,pool[,N...]]
//                  [--ish PATH]...
//   --dir      where the files go: a tmpfs (/dev/shm) or a folder on disk (default $TMPDIR or /tmp)
//   --threads  each value runs ish once more per round with ISH_THREADS set to it, `pool` with it empty
//              (as many threads as the machine has, up to the codec's bound); the cpu/wall column shows
//              how many cores a run really used
//   --ish      the command to time (default: `ish` beside this program); given twice or more, each is
//              timed in the same rounds, so an old and a new build compare directly
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Median.h"
#include "RandomInput.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "ish_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Run
{
    double seconds = 0;
    double user = 0, system = 0; // processor seconds of the child
    double peakMiB = 0;          // the child's largest resident set
};

// The small program that starts each case and reports on it, beside this one.
std::string g_runner;

// Runs argv[0] with its standard output into `out` (nothing when empty), extra environment entries on top
// of ours, and waits. The runner starts it, times it and reports its processor times and peak memory,
// which through a start from this larger process would include this one's.
Run spawn(const std::vector<std::string> &args, const fs::path &out = {}, const std::vector<std::string> &env = {})
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        fail("pipe: " + std::string(std::strerror(errno)));
    std::vector<std::string> all = {g_runner, "3"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (const std::string &a : all)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        const std::string s = *e;
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string &x) {
            return s.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        });
        if (!replaced)
            envStrings.push_back(s);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char *> envp;
    for (std::string &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int outFd = out.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                  : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0)
        fail("cannot open " + out.string() + ": " + std::strerror(errno));
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);

    pid_t pid = 0;
    const int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    if (e != 0)
        fail("cannot start " + g_runner + ": " + std::strerror(e));
    ::close(report[1]);
    char line[128] = {};
    std::size_t got = 0;
    for (ssize_t n; got + 1 < sizeof line && (n = ::read(report[0], line + got, sizeof line - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(report[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        fail("waitpid: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    Run r;
    long peakKiB = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(line, "%lf %lf %lf %ld", &r.seconds, &r.user, &r.system, &peakKiB) != 4) {
        std::string cmd;
        for (const std::string &a : args)
            cmd += a + " ";
        fail("failed: " + cmd);
    }
    r.peakMiB = static_cast<double>(peakKiB) / 1024.0;
    return r;
}

std::string findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= all.size()) {
        const std::size_t end = std::min(all.find(':', at), all.size());
        const fs::path p = fs::path(all.substr(at, end - at)) / name;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
        at = end + 1;
    }
    fail("no " + name + " on PATH");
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

bool sameFile(const fs::path &a, const fs::path &b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return !x && !y;
}

// One timed case: its runs over the rounds.
struct Series
{
    std::string name;
    std::vector<Run> runs{};
    std::vector<double> of(double Run::*field) const
    {
        std::vector<double> v;
        for (const Run &r : runs)
            v.push_back(r.*field);
        return v;
    }
    std::vector<double> seconds() const { return of(&Run::seconds); }
    double peak() const
    {
        double m = 0;
        for (const Run &r : runs)
            m = std::max(m, r.peakMiB);
        return m;
    }
    double cpuPerWall() const
    {
        std::vector<double> v;
        for (const Run &r : runs)
            v.push_back((r.user + r.system) / r.seconds);
        return median(v);
    }
};

// Medians of the per-round ratios anchor time / case time, with the lowest and highest round.
struct Ratio
{
    double median = 0, low = 0, high = 0;
};
Ratio ratio(const Series &anchor, const Series &s, double Run::*field = &Run::seconds)
{
    std::vector<double> v;
    for (std::size_t i = 0; i < s.runs.size(); ++i)
        v.push_back(anchor.runs[i].*field / s.runs[i].*field);
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return {median(v), *lo, *hi};
}

std::vector<std::string> splitList(const std::string &s)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= s.size()) {
        const std::size_t end = std::min(s.find(',', at), s.size());
        if (end > at)
            out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

const char kUsage[] = "usage: ish_bench [--mib N] [--dir FOLDER] [--rounds N] [--codes /s7,/s8] "
                      "[--threads 1,pool[,N...]] [--ish PATH]...\n";

} // namespace

int main(int argc, char **argv)
{
    std::size_t mib = 256;
    const char *tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int rounds = 7;
    std::vector<std::string> codes = {"/s7", "/s8"};
    std::vector<std::string> threads = {"1", "pool"};
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--mib")
            mib = std::strtoul(v.c_str(), nullptr, 10);
        else if (a == "--dir")
            base = v;
        else if (a == "--rounds")
            rounds = std::atoi(v.c_str());
        else if (a == "--codes")
            codes = splitList(v);
        else if (a == "--threads")
            threads = splitList(v);
        else if (a == "--ish")
            commands.push_back(fs::absolute(v).string());
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (mib == 0 || rounds < 1 || codes.empty() || threads.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    g_runner = (here / "ish_bench_run").string();
    if (commands.empty())
        commands.push_back((here / "ish").string());

    std::string tmpl = (base / "ishbench.XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        fail("cannot make a folder in " + base.string());
    const fs::path dir = tmpl;
    struct statfs fsInfo
    {
    };
    const bool tmpfs = ::statfs(dir.c_str(), &fsInfo) == 0 && fsInfo.f_type == TMPFS_MAGIC;
    const fs::path input = dir / "input.bin";
    writeRandomInput(input, mib);
    const double bytes = static_cast<double>(fs::file_size(input));
    const std::string base64 = findOnPath("base64"), cp = findOnPath("cp");
    const fs::path enc = dir / "enc", out = dir / "out", scratch = dir / "scratch";
    fs::create_directories(enc);
    fs::create_directories(out);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Written pages of one case are on the disk before the next starts, so no case pays for another's
    // writeback; on tmpfs this costs nothing.
    const auto settle = [&] { ::syncfs(dirFd); };

    const auto ishText = [&](const std::string &code) { return dir / ("input" + code.substr(1) + ".ish"); };
    const auto hurtText = [&](const std::string &code) { return dir / ("hurt" + code.substr(1) + ".ish"); };
    const auto threadEnv = [](const std::string &t) {
        return std::vector<std::string>{"ISH_THREADS=" + (t == "pool" ? std::string() : t)};
    };
    const auto threadName = [](const std::string &t) {
        return t == "pool" ? std::string("the pool (ISH_THREADS empty)") : "ISH_THREADS=" + t;
    };

    // One pass to make the decoders' inputs and to check that every command restores bit for bit.
    spawn({base64, input.string()}, dir / "in.b64");
    for (const std::string &code : codes) {
        fs::remove(enc / "input.ish");
        spawn({commands[0], input.string(), "/f=" + enc.string(), "/n", "/u", code});
        fs::rename(enc / "input.ish", ishText(code));
        damage(ishText(code), hurtText(code));
        for (const std::string &cmd : commands)
            for (const std::string &t : threads) {
                fs::remove(enc / "input.ish");
                spawn({cmd, input.string(), "/f=" + enc.string(), "/n", "/u", code}, {}, threadEnv(t));
                if (!sameFile(enc / "input.ish", ishText(code)))
                    fail(cmd + " " + code + " writes other text than " + commands[0]);
                for (const fs::path &f : {ishText(code), hurtText(code)}) {
                    fs::remove(out / "input.bin");
                    spawn({cmd, f.string(), "/f=" + out.string(), "/a"}, {}, threadEnv(t));
                    if (!sameFile(input, out / "input.bin"))
                        fail(cmd + " does not restore " + f.string());
                }
            }
    }

    Series b64enc{"base64"}, b64dec{"base64 -d"}, cpInput{"cp of the input"};
    std::vector<Series> cpText;
    for (const std::string &code : codes)
        cpText.push_back({"cp of the " + code + " text"});
    // Per command, thread setting and code: create, restore clean, restore with damage.
    struct IshCase
    {
        std::string cmd, threads, code;
        Series create, clean, hurt, list;
    };
    std::vector<IshCase> cases;
    for (const std::string &cmd : commands)
        for (const std::string &t : threads)
            for (const std::string &code : codes)
                cases.push_back({cmd,
                                 t,
                                 code,
                                 {"create"},
                                 {"restore clean"},
                                 {"restore, 5% of lines damaged"},
                                 {"file list (ish --list)"}});

    // Every round runs every case once, so a machine that gets busier or quieter meanwhile weighs on
    // the anchors and on ish alike; each output goes to a file that does not exist yet.
    const auto fresh = [&](const fs::path &p) {
        fs::remove(p);
        settle();
        return p;
    };
    for (int r = 0; r < rounds; ++r) {
        b64enc.runs.push_back(spawn({base64, input.string()}, fresh(scratch)));
        settle();
        b64dec.runs.push_back(spawn({base64, "-d", (dir / "in.b64").string()}, fresh(scratch)));
        settle();
        cpInput.runs.push_back(spawn({cp, input.string(), fresh(scratch).string()}));
        settle();
        for (std::size_t c = 0; c < codes.size(); ++c) {
            cpText[c].runs.push_back(spawn({cp, ishText(codes[c]).string(), fresh(scratch).string()}));
            settle();
        }
        for (IshCase &k : cases) {
            fresh(enc / "input.ish");
            k.create.runs.push_back(
                spawn({k.cmd, input.string(), "/f=" + enc.string(), "/n", "/u", k.code}, {}, threadEnv(k.threads)));
            settle();
            fresh(out / "input.bin");
            k.clean.runs.push_back(
                spawn({k.cmd, ishText(k.code).string(), "/f=" + out.string(), "/a"}, {}, threadEnv(k.threads)));
            settle();
            fresh(out / "input.bin");
            k.hurt.runs.push_back(
                spawn({k.cmd, hurtText(k.code).string(), "/f=" + out.string(), "/a"}, {}, threadEnv(k.threads)));
            settle();
            k.list.runs.push_back(spawn({k.cmd, "--list", ishText(k.code).string()}, {}, threadEnv(k.threads)));
        }
    }

    const auto mbs = [&](const Series &s) { return bytes / median(s.seconds()) / 1e6; };
    std::printf("input %.0f MiB in %s (%s), %d interleaved rounds, file to file, every case a child process\n",
                bytes / 1048576, dir.c_str(), tmpfs ? "tmpfs" : "not tmpfs", rounds);
    std::printf("speeds in MB/s of the input file; ratios are medians of the per-round ratios [lowest, highest]\n\n");
    std::printf("%-32s %8s %6s  %6s %6s %8s %8s\n", "anchor", "median s", "MB/s", "user s", "sys s", "cpu/wall",
                "peak MiB");
    std::vector<const Series *> anchors = {&b64enc, &b64dec, &cpInput};
    for (const Series &s : cpText)
        anchors.push_back(&s);
    for (const Series *s : anchors)
        std::printf("%-32s %8.3f %6.0f  %6.3f %6.3f %8.2f %8.1f\n", s->name.c_str(), median(s->seconds()), mbs(*s),
                    median(s->of(&Run::user)), median(s->of(&Run::system)), s->cpuPerWall(), s->peak());
    const Ratio cpVsEnc = ratio(b64enc, cpInput);
    std::printf("cp of the input is %.2f x base64 [%.2f, %.2f]\n", cpVsEnc.median, cpVsEnc.low, cpVsEnc.high);

    const auto line = [&](const Series &s, const Series &anchor, const char *anchorName, const Series &copy) {
        const Ratio a = ratio(anchor, s), c = ratio(copy, s);
        std::printf("  %-30s %8.3f %6.0f  %5.2f x %-9s [%.2f, %.2f] %5.2f x cp  %6.3f %6.3f  %4.2f  %5.1f\n",
                    s.name.c_str(), median(s.seconds()), mbs(s), a.median, anchorName, a.low, a.high, c.median,
                    median(s.of(&Run::user)), median(s.of(&Run::system)), s.cpuPerWall(), s.peak());
    };
    for (const IshCase &k : cases) {
        const std::size_t c = static_cast<std::size_t>(std::find(codes.begin(), codes.end(), k.code) - codes.begin());
        const Ratio cpVsDec = ratio(b64dec, cpText[c]);
        std::printf("\n%s %s, %s (text %.3f x input; cp of it is %.2f x base64 -d)\n", k.cmd.c_str(), k.code.c_str(),
                    threadName(k.threads).c_str(), static_cast<double>(fs::file_size(ishText(k.code))) / bytes,
                    cpVsDec.median);
        std::printf("  %-30s %8s %6s  %-28s %-10s %6s %6s %5s %6s\n", "", "median s", "MB/s", "against the anchor",
                    "against cp", "user s", "sys s", "cpu/wall", "peak MiB");
        line(k.create, b64enc, "base64", cpInput);
        line(k.clean, b64dec, "base64 -d", cpText[c]);
        line(k.hurt, b64dec, "base64 -d", cpText[c]);
        std::printf("  %-30s %8.2f ms, the whole process, warm; peak %.1f MiB\n", k.list.name.c_str(),
                    1000 * median(k.list.seconds()), k.list.peak());
    }
    // Each further thread setting against the first, with the same command and code, round by round.
    for (const IshCase &k : cases) {
        if (k.threads == threads[0])
            continue;
        const auto first = std::find_if(cases.begin(), cases.end(), [&](const IshCase &f) {
            return f.cmd == k.cmd && f.threads == threads[0] && f.code == k.code;
        });
        std::printf("\n%s %s: %s against %s (its time over this one's) [lowest, highest]\n", k.cmd.c_str(),
                    k.code.c_str(), threadName(k.threads).c_str(), threadName(threads[0]).c_str());
        for (const auto &[mine, theirs] : {std::pair{&k.create, &first->create}, std::pair{&k.clean, &first->clean},
                                           std::pair{&k.hurt, &first->hurt}}) {
            const Ratio r = ratio(*theirs, *mine);
            std::printf("  %-30s %5.2f x [%.2f, %.2f]\n", mine->name.c_str(), r.median, r.low, r.high);
        }
    }
    // A later command against the first with the same threads and code, round by round.
    bool heading = false;
    for (const IshCase &k : cases) {
        const auto first = std::find_if(cases.begin(), cases.end(), [&](const IshCase &f) {
            return f.cmd == commands[0] && f.threads == k.threads && f.code == k.code;
        });
        if (k.cmd == commands[0] || first == cases.end())
            continue;
        if (!heading)
            std::printf(
                "\nspeed against %s (its time over this one's), medians of the per-round ratios [lowest, highest]\n",
                commands[0].c_str());
        heading = true;
        std::printf("%s %s, %s\n", k.cmd.c_str(), k.code.c_str(), threadName(k.threads).c_str());
        for (const auto &[mine, theirs] : {std::pair{&k.create, &first->create}, std::pair{&k.clean, &first->clean},
                                           std::pair{&k.hurt, &first->hurt}}) {
            const Ratio r = ratio(*theirs, *mine), u = ratio(*theirs, *mine, &Run::user);
            std::printf("  %-30s %5.3f x [%.3f, %.3f]   user time %5.3f x [%.3f, %.3f]\n", mine->name.c_str(), r.median,
                        r.low, r.high, u.median, u.low, u.high);
        }
    }
    ::close(dirFd);
    fs::remove_all(dir);
    return 0;
}
