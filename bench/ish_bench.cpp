// Create and restore speed and peak memory of the `ish` command next to coreutils `base64`, `base64 -d`
// and `cp` of the same file, every case a child process, file to file, in interleaved rounds: a large
// input in every code system and thread setting, and small files, whose time is mostly the start of the
// process.
//
// Usage: ish_bench [--mib N] [--dir FOLDER] [--rounds N] [--codes /s7,/sn,/s8,/ss] [--threads 1,2,4,8,pool]
//                  [--small 1,100,1024] [--small-runs N] [--ish PATH]...
//   --dir      where the files go: a tmpfs (/dev/shm) or a folder on disk (default $TMPDIR or /tmp)
//   --threads  each value runs ish once more per round with ISH_THREADS set to it, `pool` with it empty
//              (as many threads as the machine has, up to the codec's bound); the cpu/wall column shows
//              how many cores a run really used
//   --small    sizes in KiB of the small files (empty: none), each case run --small-runs times a round
//              (default 21), its median taken, as a whole process with its start
//   --ish      the command to time (default: `ish` beside this program); given twice or more, each is
//              timed in the same rounds, so an old and a new build compare directly
// Beside them, in the same rounds, `pwrite_bench` writes the text and a file as large as the input with
// pwrite alone from as many threads as each setting has: the least that writing one file costs here.
// On any failure the benchmark says which command failed, with its status and what it wrote on standard
// error, and removes its folder.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DamagedText.h"
#include "Median.h"
#include "RandomInput.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// The benchmark's folder, removed on every way out; and where each child's standard error goes.
fs::path g_folder;
fs::path g_stderr;
volatile std::sig_atomic_t g_interrupted = 0;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "ish_bench: %s\n", what.c_str());
    if (!g_folder.empty()) {
        std::error_code ec;
        fs::remove_all(g_folder, ec);
        if (ec)
            std::fprintf(stderr, "ish_bench: cannot remove %s: %s\n", g_folder.c_str(), ec.message().c_str());
    }
    std::exit(1);
}

// Ctrl-C reaches the child at work too: the benchmark ends once that child has, through fail().
extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
}

struct Run
{
    double seconds = 0;
    double user = 0, system = 0; // processor seconds of the child
    double peakMiB = 0;          // the child's largest resident set
};

// The small program that starts each case and reports on it, and the one that writes a file with pwrite
// and nothing else, beside this one.
std::string g_runner;
std::string g_pwrite;

std::string commandText(const std::vector<std::string> &args)
{
    std::string cmd;
    for (const std::string &a : args)
        cmd += (cmd.empty() ? "" : " ") + a;
    return cmd;
}

std::string statusText(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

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
    const int errFd = ::open(g_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errFd < 0)
        fail("cannot open " + g_stderr.string() + ": " + std::strerror(errno));
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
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
    while (::waitpid(pid, &status, 0) != pid)
        if (errno != EINTR)
            fail("waitpid: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);
    Run r;
    long peakKiB = 0;
    const bool reported = std::sscanf(line, "%lf %lf %lf %ld", &r.seconds, &r.user, &r.system, &peakKiB) == 4;
    if (g_interrupted || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !reported) {
        std::ifstream errors(g_stderr);
        std::stringstream text;
        text << errors.rdbuf();
        std::string said = text.str();
        while (!said.empty() && said.back() == '\n')
            said.pop_back();
        fail((g_interrupted ? "interrupted during: " : "failed: ") + commandText(args) + " (" + statusText(status) +
             (reported ? "" : ", no report from the runner") + ")" +
             (said.empty() ? std::string(", nothing on standard error") : ", standard error:\n" + said));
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

const char kUsage[] = "usage: ish_bench [--mib N] [--dir FOLDER] [--rounds N] [--codes /s7,/sn,/s8,/ss] "
                      "[--threads 1,2,4,8,pool] [--small 1,100,1024] [--small-runs N] [--ish PATH]...\n";

int bench(int argc, char **argv)
{
    std::size_t mib = 256;
    const char *tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int rounds = 7;
    std::vector<std::string> codes = {"/s7", "/sn", "/s8", "/ss"};
    std::vector<std::string> threads = {"1", "2", "4", "8", "pool"};
    std::vector<std::string> smallSizes = {"1", "100", "1024"};
    int smallRuns = 21;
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
        else if (a == "--small")
            smallSizes = splitList(v);
        else if (a == "--small-runs")
            smallRuns = std::atoi(v.c_str());
        else if (a == "--ish")
            commands.push_back(fs::absolute(v).string());
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    const bool sizesOk = std::all_of(smallSizes.begin(), smallSizes.end(), [](const std::string &s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && std::stoul(s) > 0;
    });
    if (mib == 0 || rounds < 1 || codes.empty() || threads.empty() || smallRuns < 1 || !sizesOk) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    g_runner = (here / "ish_bench_run").string();
    g_pwrite = (here / "pwrite_bench").string();
    if (commands.empty())
        commands.push_back((here / "ish").string());

    std::string tmpl = (base / "ishbench.XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        fail("cannot make a folder in " + base.string() + ": " + std::strerror(errno));
    const fs::path dir = tmpl;
    g_folder = dir;
    g_stderr = dir / "stderr.txt";
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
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
        writeDamagedText(ishText(code), hurtText(code));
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
    // The small files, their base64 and ish texts.
    const auto smallInput = [&](const std::string &kib) { return dir / ("small" + kib + ".bin"); };
    const auto smallText = [&](const std::string &kib) { return dir / ("small" + kib + ".ish"); };
    for (const std::string &kib : smallSizes) {
        writeRandomInput(smallInput(kib), std::stoul(kib) / 1024 + 1);
        fs::resize_file(smallInput(kib), std::stoul(kib) * 1024);
        spawn({base64, smallInput(kib).string()}, dir / ("small" + kib + ".b64"));
        spawn({commands[0], smallInput(kib).string(), "/f=" + dir.string(), "/n", "/u"});
        for (const std::string &cmd : commands) {
            fs::remove(out / smallInput(kib).filename());
            spawn({cmd, smallText(kib).string(), "/f=" + out.string(), "/a"});
            if (!sameFile(smallInput(kib), out / smallInput(kib).filename()))
                fail(cmd + " does not restore " + smallText(kib).string());
        }
    }

    Series b64enc{"base64"}, b64dec{"base64 -d"}, cpInput{"cp of the input"};
    std::vector<Series> cpText;
    for (const std::string &code : codes)
        cpText.push_back({"cp of the " + code + " text"});
    // The kernel's bound: the text of the first code system and a file as large as the input written with
    // pwrite alone, from as many threads as each setting has (the pool: as many as the codec would start).
    const auto writers = [](const std::string &t) {
        if (t != "pool")
            return std::max(1, std::atoi(t.c_str()));
        cpu_set_t set;
        CPU_ZERO(&set);
        const int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        return std::clamp(cpus, 1, 8);
    };
    std::vector<Series> pwText, pwOut;
    for (const std::string &t : threads) {
        const std::string n = std::to_string(writers(t));
        pwText.push_back({"pwrite of the " + codes[0] + " text, " + n + " thr."});
        pwOut.push_back({"pwrite of the output, " + n + " thr."});
    }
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
    // Per small size: the anchors, and per command and thread setting create, create -c and restore.
    struct SmallCase
    {
        std::string kib, cmd, threads;
        Series create, toOutput, restore;
    };
    std::vector<SmallCase> small;
    std::vector<Series> smallEnc, smallDec;
    for (const std::string &kib : smallSizes) {
        smallEnc.push_back({"base64"});
        smallDec.push_back({"base64 -d"});
        for (const std::string &cmd : commands)
            for (const std::string &t : threads)
                small.push_back({kib, cmd, t, {"create"}, {"create -c (to standard output)"}, {"restore"}});
    }

    // Every round runs every case once, so a machine that gets busier or quieter meanwhile weighs on
    // the anchors and on ish alike; each output goes to a file that does not exist yet.
    const auto fresh = [&](const fs::path &p) {
        fs::remove(p);
        settle();
        return p;
    };
    // A small case takes about a millisecond: its median of several runs counts for the round.
    const auto smallRun = [&](const std::vector<std::string> &args, const fs::path &output,
                              const std::vector<std::string> &env, const fs::path &made) {
        std::vector<Run> runs;
        for (int i = 0; i < smallRuns; ++i) {
            if (!made.empty())
                fs::remove(made);
            runs.push_back(spawn(args, output, env));
        }
        std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
        return runs[runs.size() / 2];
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
        for (std::size_t t = 0; t < threads.size(); ++t) {
            const std::string n = std::to_string(writers(threads[t]));
            pwText[t].runs.push_back(
                spawn({g_pwrite, fresh(scratch).string(), std::to_string(fs::file_size(ishText(codes[0]))), n}));
            settle();
            pwOut[t].runs.push_back(
                spawn({g_pwrite, fresh(scratch).string(), std::to_string(fs::file_size(input)), n}));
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
        for (std::size_t s = 0; s < smallSizes.size(); ++s) {
            const std::string &kib = smallSizes[s];
            smallEnc[s].runs.push_back(smallRun({base64, smallInput(kib).string()}, scratch, {}, scratch));
            smallDec[s].runs.push_back(
                smallRun({base64, "-d", (dir / ("small" + kib + ".b64")).string()}, scratch, {}, scratch));
            for (SmallCase &k : small) {
                if (k.kib != kib)
                    continue;
                const auto env = threadEnv(k.threads);
                const fs::path made = enc / smallText(kib).filename();
                k.create.runs.push_back(
                    smallRun({k.cmd, smallInput(kib).string(), "/f=" + enc.string(), "/n", "/u"}, {}, env, made));
                k.toOutput.runs.push_back(
                    smallRun({k.cmd, "-c", smallInput(kib).string(), "/n", "/u"}, scratch, env, scratch));
                k.restore.runs.push_back(smallRun({k.cmd, smallText(kib).string(), "/f=" + out.string(), "/a"}, {}, env,
                                                  out / smallInput(kib).filename()));
            }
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
    for (std::size_t t = 0; t < threads.size(); ++t) {
        anchors.push_back(&pwText[t]);
        anchors.push_back(&pwOut[t]);
    }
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
                    "cp of output", "user s", "sys s", "cpu/wall", "peak MiB");
        // Against cp of what each writes: the text for a create, the file for a restore.
        line(k.create, b64enc, "base64", cpText[c]);
        line(k.clean, b64dec, "base64 -d", cpInput);
        line(k.hurt, b64dec, "base64 -d", cpInput);
        std::printf("  %-30s %8.2f ms, the whole process, warm; peak %.1f MiB\n", k.list.name.c_str(),
                    1000 * median(k.list.seconds()), k.list.peak());
        if (k.code == codes[0]) {
            // Above 1 only where ish writes faster than the kernel lets a program that does nothing else.
            const std::size_t t =
                static_cast<std::size_t>(std::find(threads.begin(), threads.end(), k.threads) - threads.begin());
            const Ratio pc = ratio(pwText[t], k.create), pr = ratio(pwOut[t], k.clean);
            std::printf("  %-30s create %.2f x [%.2f, %.2f], restore clean %.2f x [%.2f, %.2f]\n",
                        ("against " + pwText[t].name.substr(pwText[t].name.rfind(", ") + 2) + " pwrite alone").c_str(),
                        pc.median, pc.low, pc.high, pr.median, pr.low, pr.high);
        }
    }
    const auto against = [&](const char *heading, const auto &other) {
        bool first = true;
        for (const IshCase &k : cases) {
            const auto o = std::find_if(cases.begin(), cases.end(), [&](const IshCase &f) { return other(k, f); });
            if (o == cases.end() || &*o == &k)
                continue;
            if (first)
                std::printf("\n%s, medians of the per-round ratios of the time [lowest, highest]\n", heading);
            first = false;
            std::printf("%s %s, %s against %s %s, %s\n", k.cmd.c_str(), k.code.c_str(), threadName(k.threads).c_str(),
                        o->cmd == k.cmd ? "" : o->cmd.c_str(), o->code.c_str(), threadName(o->threads).c_str());
            for (const auto &[mine, theirs] :
                 {std::pair{&k.create, &o->create}, std::pair{&k.clean, &o->clean}, std::pair{&k.hurt, &o->hurt}}) {
                const Ratio t = ratio(*mine, *theirs);
                std::printf("  %-30s %5.3f x [%.3f, %.3f]", mine->name.c_str(), t.median, t.low, t.high);
                // Processor times of short runs can read 0 at the clock's grain.
                const auto counted = [](const Series &x) {
                    return std::all_of(x.runs.begin(), x.runs.end(), [](const Run &r) { return r.user > 0; });
                };
                if (counted(*mine) && counted(*theirs)) {
                    const Ratio u = ratio(*mine, *theirs, &Run::user);
                    std::printf("   user time %5.3f x [%.3f, %.3f]", u.median, u.low, u.high);
                }
                std::printf("\n");
            }
        }
    };
    // Each further thread setting against the first; each code system against the first, per input byte
    // (the same input); a later command against the first.
    against("Thread settings against the first (its time over the first's)", [&](const IshCase &k, const IshCase &f) {
        return f.cmd == k.cmd && f.threads == threads[0] && f.code == k.code;
    });
    against("Code systems against the first, per input byte (its time over the first's)",
            [&](const IshCase &k, const IshCase &f) {
                return f.cmd == k.cmd && f.threads == k.threads && f.code == codes[0];
            });
    against("Commands against the first (its time over the first's)", [&](const IshCase &k, const IshCase &f) {
        return f.cmd == commands[0] && f.threads == k.threads && f.code == k.code;
    });

    for (std::size_t s = 0; s < smallSizes.size(); ++s) {
        const std::string &kib = smallSizes[s];
        std::printf("\nsmall file of %s KiB, /s7, whole processes with their start, the median of %d runs a round: "
                    "base64 %.3f ms, base64 -d %.3f ms\n",
                    kib.c_str(), smallRuns, 1000 * median(smallEnc[s].seconds()), 1000 * median(smallDec[s].seconds()));
        for (const SmallCase &k : small) {
            if (k.kib != kib)
                continue;
            std::printf("%s, %s\n", k.cmd.c_str(), threadName(k.threads).c_str());
            for (const auto &[series, anchor, anchorName] :
                 {std::tuple{&k.create, &smallEnc[s], "base64"}, std::tuple{&k.toOutput, &smallEnc[s], "base64"},
                  std::tuple{&k.restore, &smallDec[s], "base64 -d"}}) {
                const Ratio a = ratio(*series, *anchor);
                std::printf("  %-30s %7.3f ms  %5.2f x %-9s [%.2f, %.2f]  peak %.1f MiB\n", series->name.c_str(),
                            1000 * median(series->seconds()), a.median, anchorName, a.low, a.high, series->peak());
            }
        }
    }
    ::close(dirFd);
    fs::remove_all(dir);
    g_folder.clear();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return bench(argc, argv);
    } catch (const std::exception &e) {
        fail(e.what());
    }
}
