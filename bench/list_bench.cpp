// How long the file list of an ish file takes, warm: as the program asks for it (fileList into 1024
// bytes), whole as `ish --list` prints it, and next to a reading of every line for the headers alone
// and to a reading that checks every row. It also makes the texts to time: many small sections, one
// large section, damaged or cut short.
//
// Usage: list_bench ISHFILE [rounds=21]
//        list_bench --make FILE (--sections N | --mib N) [--damage] [--cut BYTES]
//        list_bench --table FOLDER [rounds=11]
//   --make   writes FILE: N sections of 64 random bytes each, or one section of N MiB of random bytes
//            (/s7, LF); --damage drops one row and changes a letter in another in every block of 40
//            (5% of the lines), --cut leaves off the last BYTES bytes
//   --table  makes the texts the list's rule is measured on in FOLDER (a few GiB; a tmpfs is best),
//            times each and removes them
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "DamagedText.h"
#include "RandomInput.h"
#include "encoder.h"
#include "filelist.h"
#include "ish/ish.h"
#include "skim.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] = "usage: list_bench ISHFILE [rounds=21]\n"
                      "       list_bench --make FILE (--sections N | --mib N) [--damage] [--cut BYTES]\n"
                      "       list_bench --table FOLDER [rounds=11]\n";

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

// `count` sections, one for each of the files file0, file1, ... of the 64 bytes of `input`.
bool writeSections(const fs::path &file, long count, const fs::path &input)
{
    using namespace ish::detail;
    Input in;
    if (in.open(input) != Input::Opened::Ok)
        return false;
    TempFile out;
    if (out.create(file) != 0)
        return false;
    OutBuffer buffer(out);
    ish::DefaultAnswers ui;
    Work work(ui, 0);
    for (long i = 0; i < count; ++i) {
        Header h;
        h.os = TargetOs::Unix;
        h.size = in.size();
        h.name = "file" + std::to_string(i);
        if (encodeSection(in, h, ish::CreateOptions{}, out, buffer, work) != ish::Result::Ok)
            return false;
    }
    return buffer.flush() == 0 && out.commit() == 0;
}

// Makes an ish text as --make describes; false on failure.
bool make(const fs::path &file, long sections, long mib, bool damaged, long cut)
{
    std::error_code ec;
    const fs::path dir = fs::path(file).replace_filename(".list_bench." + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
    bool ok = !ec;
    fs::path text = dir / "input.ish";
    if (ok && sections > 0) {
        writeRandomInput(dir / "input.bin", 1);
        fs::resize_file(dir / "input.bin", 64, ec);
        ok = !ec && writeSections(text, sections, dir / "input.bin");
    } else if (ok) {
        writeRandomInput(dir / "input.bin", static_cast<std::size_t>(mib));
        ish::CreateOptions options;
        options.os = ish::TargetOs::Unix;
        options.folder = dir.string();
        ish::DefaultAnswers ui;
        ok = ish::encodeFile((dir / "input.bin").string(), options, ui) == ish::Result::Ok;
    }
    if (ok && damaged) {
        writeDamagedText(text, dir / "damaged.ish");
        text = dir / "damaged.ish";
    }
    if (ok && cut > 0) {
        const std::uintmax_t size = fs::file_size(text, ec);
        ok = !ec && static_cast<std::uintmax_t>(cut) < size;
        if (ok)
            fs::resize_file(text, size - static_cast<std::uintmax_t>(cut), ec);
        ok = ok && !ec;
    }
    if (ok)
        fs::rename(text, file, ec);
    fs::remove_all(dir);
    return ok && !ec;
}

std::string stateOf(const ish::detail::ListChecks &c)
{
    std::string s;
    if (!c.damaged.empty())
        s += std::to_string(c.damaged.size()) + " damaged";
    if (!c.cut.empty())
        s += (s.empty() ? "" : ", ") + std::to_string(c.cut.size()) + " cut short";
    return s.empty() ? "nothing wrong found" : s;
}

// The size up to which a list checks every row: every size.
constexpr std::uint64_t kEvery = ~std::uint64_t{0};

// Times the list of `file`; false when one fails. `brief`: one line for the table.
bool timeList(const fs::path &file, int rounds, bool brief, const std::string &label = {})
{
    using namespace ish::detail;
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(file, ec);
    if (ec) {
        std::fprintf(stderr, "list_bench: %s: %s\n", file.c_str(), ec.message().c_str());
        return false;
    }
    const double mib = static_cast<double>(bytes) / 1048576;
    const std::string name = file.string();
    char buffer[1024];
    std::uint16_t code = 0;
    // Warm: the first reading brings the file into the page cache.
    std::string text;
    code |= static_cast<std::uint16_t>(listText(name, text, kEvery));
    const double program =
        medianMs(rounds, [&] { code |= static_cast<std::uint16_t>(fileList(name, buffer, sizeof buffer - 1)); });
    SkimStats stats;
    ListChecks checks;
    code |= static_cast<std::uint16_t>(listText(name, text, kListChecksUpTo, std::string::npos, true, &stats, &checks));
    const double whole = medianMs(rounds, [&] { code |= static_cast<std::uint16_t>(listText(name, text)); });
    const int slow = std::max(1, rounds / 4);
    const double everyLine =
        medianMs(slow, [&] { code |= static_cast<std::uint16_t>(listText(name, text, 0, std::string::npos, false)); });
    const double checked = medianMs(slow, [&] { code |= static_cast<std::uint16_t>(listText(name, text, kEvery)); });
    if (code != 0) {
        std::fprintf(stderr, "list_bench: the list of %s failed (%04X)\n", name.c_str(), code);
        return false;
    }
    if (brief) {
        std::printf("| %-36s | %8.0f | %9.3f | %9.3f | %9.3f | %9.3f | %5.3f | %6d | %-22s |\n", label.c_str(), mib,
                    program, whole, everyLine, checked, whole / checked, stats.jumps, stateOf(checks).c_str());
        return true;
    }
    std::printf("%s, %.0f MiB, warm, medians of %d rounds (%d for the readings of every line)\n", name.c_str(), mib,
                rounds, slow);
    std::printf("  file list as the program asks for it (1023 bytes)          %9.3f ms\n", program);
    std::printf("  whole file list, as ish --list                             %9.3f ms"
                "  (%d jumps, %d walks, %d probes, %.0f KiB read; %s)\n",
                whole, stats.jumps, stats.walks, stats.probes, static_cast<double>(stats.bytesRead) / 1024,
                stateOf(checks).c_str());
    std::printf("  headers, reading every line                                %9.3f ms\n", everyLine);
    std::printf("  every row checked                                          %9.3f ms\n", checked);
    return true;
}

int table(const fs::path &folder, int rounds)
{
    struct Text
    {
        const char *label;
        long sections, mib;
        bool damaged;
        long cut;
    };
    const Text texts[] = {
        {"100 sections", 100, 0, false, 0},
        {"10k sections", 10000, 0, false, 0},
        {"100k sections", 100000, 0, false, 0},
        {"500k sections", 500000, 0, false, 0},
        {"1e6 sections", 1000000, 0, false, 0},
        {"16 MiB, one section", 0, 16, false, 0},
        {"64 MiB, one section", 0, 64, false, 0},
        {"170 MiB, one section (a 246 MiB text)", 0, 170, false, 0},
        {"1 GiB, one section", 0, 1024, false, 0},
        {"1 GiB, 5% of lines damaged", 0, 1024, true, 0},
        {"1 GiB, its last 20 KB cut off", 0, 1024, false, 20000},
    };
    std::printf("| %-36s | %8s | %9s | %9s | %9s | %9s | %5s | %6s | %-22s |\n", "text", "MiB", "program", "--list",
                "lines", "checked", "ratio", "jumps", "found");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(10, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(7, '-').c_str(), std::string(8, '-').c_str(),
                std::string(24, '-').c_str());
    for (const Text &t : texts) {
        const fs::path file = folder / "list_bench_table.ish";
        const bool ok = make(file, t.sections, t.mib, t.damaged, t.cut) && timeList(file, rounds, true, t.label);
        std::error_code ec;
        fs::remove(file, ec);
        if (!ok) {
            std::fprintf(stderr, "list_bench: cannot make or list the text of %s in %s\n", t.label, folder.c_str());
            return 1;
        }
        std::fflush(stdout);
    }
    std::printf("\nms, warm, medians; program: fileList into 1024 bytes; --list: the whole list; lines: headers, "
                "every line read; checked: every row checked; ratio: --list over checked\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto number = [](const std::string &s, long &out) {
        char *end = nullptr;
        out = std::strtol(s.c_str(), &end, 10);
        return !s.empty() && *end == '\0' && out >= 0;
    };
    if (args[0] == "--make") {
        long sections = 0, mib = 0, cut = 0;
        bool damaged = false, ok = args.size() >= 4;
        for (std::size_t i = 2; ok && i < args.size(); ++i) {
            if (args[i] == "--damage")
                damaged = true;
            else if (args[i] == "--sections" && i + 1 < args.size())
                ok = number(args[++i], sections);
            else if (args[i] == "--mib" && i + 1 < args.size())
                ok = number(args[++i], mib);
            else if (args[i] == "--cut" && i + 1 < args.size())
                ok = number(args[++i], cut);
            else
                ok = false;
        }
        if (!ok || (sections > 0) == (mib > 0)) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (!make(args[1], sections, mib, damaged, cut)) {
            std::fprintf(stderr, "list_bench: cannot make %s\n", args[1].c_str());
            return 1;
        }
        return 0;
    }
    long rounds = 0;
    if (args[0] == "--table") {
        if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && (!number(args[2], rounds) || rounds < 1))) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return table(args[1], args.size() == 3 ? static_cast<int>(rounds) : 11);
    }
    if (args[0].starts_with("-") || args.size() > 2 || (args.size() == 2 && (!number(args[1], rounds) || rounds < 1))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return timeList(args[0], args.size() == 2 ? static_cast<int>(rounds) : 21, false) ? 0 : 1;
}
