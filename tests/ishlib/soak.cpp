// A soak check of the `ish` command, run by hand (not a test: it takes minutes):
//   ish_soak ISH [ROUNDS=1000] [FOLDER=$TMPDIR] [SEED=1]
// Each round encodes a file of random size and contents with random switches, damages the ish text
// (rows garbled, lost, repeated, moved far, the text sent twice), and restores it, over an old file now
// and then; some runs are ended by SIGKILL, SIGTERM or SIGINT at a random moment. After every run it
// checks that nothing was lost (a restore that should succeed gives the file bit for bit, one beyond
// repair gives 0x800C and writes nothing, a killed run leaves the old file or the whole new one) and
// that nothing was left (no temporary file in any folder).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Exit
{
    bool killed = false; // ended by the signal sent
    int status = -1;     // exit status otherwise
    std::string err;
};

// Runs the command, sending `signal` after `delay` when given; stderr goes to a file.
Exit runIsh(const std::string &ish, const std::vector<std::string> &args, const fs::path &errFile, int signal,
            std::chrono::microseconds delay)
{
    std::vector<std::string> words{ish};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // no terminal: the questions get their default answers
        std::freopen("/dev/null", "r", stdin);
        std::freopen(errFile.c_str(), "w", stderr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Exit e;
    if (signal) {
        const auto until = std::chrono::steady_clock::now() + delay;
        int status = 0;
        // Waits for the moment, or for the command's end if that comes first.
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                std::ifstream f(errFile);
                std::getline(f, e.err, '\0');
                return e;
            }
            ::usleep(50);
        }
        ::kill(pid, signal);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // What the command started ends too before anything is looked at: it comes here as an orphan.
    while (::waitpid(-1, nullptr, __WALL) > 0 || errno == EINTR) {
    }
    e.killed = WIFSIGNALED(status) && WTERMSIG(status) == signal;
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream f(errFile);
    std::getline(f, e.err, '\0');
    return e;
}

std::string readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const fs::path &p, const std::string &s)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(s.data(), static_cast<std::streamsize>(s.size()));
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Anything a run may have left: temporary files are hidden and end in ".ishtmp".
std::vector<std::string> leftovers(const fs::path &folder)
{
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.path().filename().string().find("ishtmp") != std::string::npos)
            found.push_back(e.path().string());
    return found;
}

struct Tally
{
    int rounds = 0, createsKilled = 0, restoresKilled = 0, restoredWhole = 0, rebuilt = 0, refused = 0, twice = 0,
        moved = 0, replaced = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> problems;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ish_soak ISH [ROUNDS=1000] [FOLDER] [SEED=1]\n");
        return 2;
    }
    const std::string ish = fs::absolute(argv[1]).string();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1000;
    const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 1;
    std::string pattern = (base / "ish-soak.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "ish_soak: cannot make a folder in %s: %s\n", base.c_str(), std::strerror(errno));
        return 2;
    }
    const fs::path root = pattern;
    std::mt19937_64 rng(seed);
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    const auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    const int signals[] = {SIGKILL, SIGTERM, SIGINT};
    Tally t;
    const auto problem = [&](int round, const std::string &what) {
        t.problems.push_back("round " + std::to_string(round) + ": " + what);
        std::fprintf(stderr, "round %d: %s\n", round, what.c_str());
    };

    for (int round = 0; round < rounds; ++round) {
        ++t.rounds;
        const fs::path dir = root / std::to_string(round);
        fs::create_directories(dir / "ish");
        fs::create_directories(dir / "out");
        // Sizes from nothing to a few MiB, most of them small.
        const std::uint64_t size =
            chance(0.05) ? 0
                         : static_cast<std::uint64_t>(std::exp(std::uniform_real_distribution<double>(0, 15.4)(rng)));
        std::string data(size, '\0');
        for (auto &c : data)
            c = static_cast<char>(rng());
        t.bytes += size;
        writeFile(dir / "data.bin", data);
        const char *codes[] = {"/s7", "/s8", "/ss", "/sn"};
        const std::string code = codes[pick(4)];
        const bool eight = code == "/s8" || code == "/ss";
        const std::vector<std::string> createArgs = {
            (dir / "data.bin").string(),    "/f=" + (dir / "ish").string(), "/n", "/u", code,
            "/t" + std::to_string(pick(60))};
        // Time a run may take here, to send signals within it.
        const auto expected = std::chrono::microseconds(2000 + size / 100);

        // Create, killed now and then.
        const int createSignal = chance(0.12) ? signals[pick(3)] : 0;
        const Exit made = runIsh(ish, createArgs, dir / "err.txt", createSignal,
                                 std::chrono::microseconds(pick(static_cast<std::uint64_t>(expected.count()))));
        for (const auto &l : leftovers(dir / "ish"))
            problem(round, "create left " + l);
        const fs::path ishFile = dir / "ish" / "data.ish";
        if (made.killed) {
            ++t.createsKilled;
            fs::remove_all(dir);
            continue;
        }
        if (made.status != 0 || !fs::exists(ishFile)) {
            problem(round, "create failed: " + made.err);
            continue;
        }

        // Damage: rows by block, then harm that stays within two lost rows a block, or goes past it.
        std::vector<std::string> lines = splitLines(readFile(ishFile));
        const std::size_t rowChars = eight ? 96 : 100, payload = eight ? 78 : 74;
        const std::uint64_t dataRows = (size + payload - 1) / payload;
        std::vector<std::size_t> rowAt; // line index of each row, in order
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].size() == rowChars && lines[i][0] != '#')
                rowAt.push_back(i);
        const auto blockOf = [&](std::size_t k) {
            // Every block holds 40 rows, the last one its data rows and its two parity rows.
            return k / 40;
        };
        const std::size_t blocks = dataRows == 0 ? 0 : (dataRows + 37) / 38;
        if (rowAt.size() != dataRows + 2 * blocks) {
            problem(round, "unexpected row count");
            continue;
        }
        const bool beyond = blocks > 0 && chance(0.15);
        std::map<std::size_t, int> lostIn; // block -> rows lost so far
        std::vector<bool> drop(lines.size(), false);
        std::vector<std::string> extra; // repeated or moved rows, put in elsewhere
        const std::size_t hits = blocks == 0 ? 0 : pick(2 * blocks + 1);
        for (std::size_t h = 0; h < hits; ++h) {
            const std::size_t k = pick(rowAt.size());
            const std::size_t b = blockOf(k);
            const std::size_t at = rowAt[k];
            if (drop[at] || lostIn[b] >= 2)
                continue;
            if (chance(0.5)) {
                lines[at][pick(rowChars)] ^= 0x01; // a changed letter, or one outside the alphabet
            } else {
                drop[at] = true;
            }
            ++lostIn[b];
        }
        if (beyond) {
            const std::size_t b = pick(blocks);
            int taken = 0;
            for (std::size_t k = b * 40; k < rowAt.size() && blockOf(k) == b && taken < 3; ++k)
                if (!drop[rowAt[k]]) {
                    drop[rowAt[k]] = true;
                    ++taken;
                }
        }
        // Rows repeated and rows moved far from their place: neither loses anything.
        for (std::size_t r = blocks && !beyond ? pick(4) : 0; r > 0; --r)
            extra.push_back(lines[rowAt[pick(rowAt.size())]]);
        std::vector<std::string> hurt;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!drop[i])
                hurt.push_back(lines[i]);
            if (!extra.empty() && chance(0.01)) {
                hurt.push_back(extra.back());
                extra.pop_back();
                ++t.moved;
            }
        }
        hurt.insert(hurt.end(), extra.begin(), extra.end());
        // Now and then the text twice in one mail; the copy is as damaged, but never beyond repair.
        const bool twice = !beyond && chance(0.1);
        std::string text;
        for (const auto &l : hurt)
            text += l + "\n";
        if (twice) {
            ++t.twice;
            text += "\nForwarded:\n";
            for (const auto &l : hurt)
                text += "> " + l + "\n";
        }
        writeFile(dir / "mail.ish", text);

        // Restore, over an old file now and then, killed now and then.
        const bool old = chance(0.3);
        if (old)
            writeFile(dir / "out" / "data.bin", "old contents");
        const int restoreSignal = chance(0.12) ? signals[pick(3)] : 0;
        const Exit back =
            runIsh(ish, {(dir / "mail.ish").string(), "/f=" + (dir / "out").string(), "/a"}, dir / "err.txt",
                   restoreSignal, std::chrono::microseconds(pick(static_cast<std::uint64_t>(expected.count()))));
        for (const auto &l : leftovers(dir / "out"))
            problem(round, "restore left " + l);
        const fs::path restored = dir / "out" / "data.bin";
        const bool whole = fs::exists(restored) && readFile(restored) == data;
        const bool untouched =
            old ? fs::exists(restored) && readFile(restored) == "old contents" : !fs::exists(restored);
        if (back.killed) {
            ++t.restoresKilled;
            if (!whole && !untouched)
                problem(round, "a killed restore left a partial file");
        } else if (beyond) {
            ++t.refused;
            if (back.status == 0 || back.err.find("800C") == std::string::npos || !untouched)
                problem(round, "damage beyond repair was not refused cleanly: " + back.err);
        } else {
            ++t.restoredWhole;
            if (hits > 0)
                ++t.rebuilt;
            if (back.status != 0 || !whole)
                problem(round, "restore lost the file: " + back.err);
            if (old && whole)
                ++t.replaced;
        }
        std::error_code ec;
        if (t.problems.empty())
            fs::remove_all(dir, ec);
        if ((round + 1) % 100 == 0)
            std::printf("%d rounds, %zu problems\n", round + 1, t.problems.size());
    }
    std::printf("rounds %d, bytes %llu\n", t.rounds, static_cast<unsigned long long>(t.bytes));
    std::printf("creates killed %d, restores killed %d\n", t.createsKilled, t.restoresKilled);
    std::printf("restored whole %d (of them with damage %d, over an old file %d, sent twice %d), moved or repeated "
                "rows %d\n",
                t.restoredWhole, t.rebuilt, t.replaced, t.twice, t.moved);
    std::printf("beyond repair and refused %d\n", t.refused);
    std::printf("problems %zu\n", t.problems.size());
    if (t.problems.empty())
        fs::remove_all(root);
    else
        std::printf("left for a look: %s\n", root.c_str());
    return t.problems.empty() ? 0 : 1;
}
