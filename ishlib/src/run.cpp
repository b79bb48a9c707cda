#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "commandline.h"
#include "decoder.h"
#include "encoder.h"
#include "filelist.h"
#include "files.h"
#include "ish/ish.h"
#include "names.h"
#include "text.h"
#include "work.h"

namespace fs = std::filesystem;

namespace ish {
using namespace detail;
namespace {

// The code a run returns: a cancel outweighs everything, an error a warning, an earlier one a later one.
class Outcome
{
public:
    void add(std::uint16_t c)
    {
        if (c == kOk || m_code == kUserCancel)
            return;
        if (c == kUserCancel || m_code == kOk || (isWarning(m_code) && !isWarning(c)))
            m_code = c;
    }
    std::uint16_t code() const { return m_code; }

private:
    std::uint16_t m_code = kOk;
};

std::uint16_t restoreWriteError(int e)
{
    return e == ENOSPC || e == EDQUOT ? kDiskFull : kCannotWrite;
}

std::uint16_t createWriteError(int e)
{
    return e == ENOSPC || e == EDQUOT ? kDiskFull : kCannotCreateIsh;
}

// Runs the text that `fd` holds through a decoder, reading it once from where it stands. `fromStart`
// says the descriptor was opened on the file here, so its bytes may be mapped from the first.
std::uint16_t scanFd(int fd, bool fromStart, SectionSink &sink, Work *work, int *sections = nullptr,
                     const bool *stop = nullptr)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
        return kCannotRead;
    auto decoder = std::make_unique<Decoder>(sink);
    LineSplitter splitter;
    const auto feed = [&](const unsigned char *p, std::size_t n) {
        splitter.feed(
            p, n, [&](const unsigned char *line, std::size_t len) { decoder->line(line, len); }, decoder->rowLength(),
            [&](const unsigned char *from, const unsigned char *to) { return decoder->rows(from, to); });
        if ((work && !work->advance(n)) || (stop && *stop)) {
            decoder->abort();
            return false;
        }
        return true;
    };
    constexpr std::size_t kChunk = 1 << 20;
    MappedFile map;
    if (fromStart && map.map(fd, static_cast<std::uint64_t>(st.st_size))) {
        for (std::uint64_t at = 0; at < map.size(); at += kChunk) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, map.size() - at));
            if (!map.stillCovers(fd, at + n)) {
                decoder->abort();
                return kCannotRead;
            }
            if (!feed(map.data() + at, n))
                return kUserCancel;
            map.release(at);
        }
    } else {
        std::vector<unsigned char> buffer(kChunk);
        for (;;) {
            const std::ptrdiff_t n = readFull(fd, buffer.data(), buffer.size());
            if (n < 0) {
                decoder->abort();
                return kCannotRead;
            }
            if (n == 0)
                break;
            if (!feed(buffer.data(), static_cast<std::size_t>(n)))
                return kUserCancel;
        }
    }
    splitter.finish([&](const unsigned char *p, std::size_t len) { decoder->line(p, len); });
    decoder->finish();
    if (sections)
        *sections = decoder->sections();
    return decoder->sections() == 0 ? decoder->noSectionResult() : std::uint16_t{kOk};
}

// Runs the text of one file through a decoder.
std::uint16_t scanFile(const fs::path &path, SectionSink &sink, Work *work, int *sections = nullptr,
                       const bool *stop = nullptr)
{
    Fd fd = openRead(path);
    if (!fd.valid())
        return std::uint16_t{errno == ENOENT || errno == ENOTDIR ? kNotExist : kCannotRead};
    return scanFd(fd.get(), true, sink, work, sections, stop);
}

// What is left to read of a stream: known for a file, not for a pipe.
std::uint64_t bytesLeft(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at >= 0 && at < st.st_size ? static_cast<std::uint64_t>(st.st_size - at) : 0;
}

// Stops at the first header: that is enough to know the text holds ish data.
class ProbeSink : public SectionSink
{
public:
    bool found = false;
    Action begin(const Header &) override
    {
        found = true;
        return Action::Skip;
    }
    bool write(const unsigned char *, std::size_t) override { return true; }
    void end(const Header &, SectionEnd, std::uint64_t) override {}
};

bool holdsIsh(const fs::path &path)
{
    ProbeSink sink;
    scanFile(path, sink, nullptr, nullptr, &sink.found);
    return sink.found;
}

std::uint64_t sizeOf(const fs::path &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The files a target names: itself, or those its wildcard last component matches (plain, not hidden).
std::vector<fs::path> expandTarget(const std::string &target)
{
    const fs::path p(target);
    const std::string leaf = p.filename().string();
    if (!hasWildcard(leaf))
        return {p};
    std::vector<fs::path> found;
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".") || !wildcardMatch(leaf, name) || !isRegularFile(it->path()))
            continue;
        found.push_back(p.has_parent_path() ? dir / name : fs::path(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::uint16_t createOne(const fs::path &in, const CommandLine &cmd, Interaction &ui, Work &work)
{
    Fd fd = openRead(in);
    if (!fd.valid())
        return kCannotOpenCreate;
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return kCannotOpenCreate;

    EncodeOptions opt;
    opt.code = cmd.code.value_or(CodeSystem::Jis7);
    opt.os = cmd.os.value_or(TargetOs::MsDos);
    opt.escape = cmd.escape.value_or(false);
    opt.titleEvery = cmd.titleEvery.value_or(kDefaultTitleEvery);
    opt.lineWidth = cmd.lineWidth.value_or(0);

    Header h;
    h.code = opt.code;
    h.os = opt.os;
    h.size = static_cast<std::uint64_t>(st.st_size);
    h.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    h.name = fitName(in.filename().string(), opt.os);
    if (h.name.size() > kMaxNameBytes)
        h.name.resize(kMaxNameBytes);

    fs::path dest;
    if (cmd.appendFile) {
        dest = *cmd.appendFile;
    } else {
        const fs::path folder = cmd.folder && !cmd.folder->empty() ? fs::path(*cmd.folder) : fs::path(".");
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            return kCannotCreateIsh;
        dest = folder / (in.stem().string() + ".ish");
    }
    struct stat ds
    {
    };
    const bool destExists = ::stat(dest.c_str(), &ds) == 0;
    if (destExists && !S_ISREG(ds.st_mode))
        return kCannotCreateIsh;
    const bool append = cmd.appendFile && destExists;
    if (destExists && !append && !ui.askOverwrite(dest.string()))
        return kCannotCreateIsh;
    if (destExists && (!(ds.st_mode & S_IWUSR) || ::access(dest.c_str(), W_OK) != 0))
        return kCannotCreateIsh;

    TempFile file;
    if (const int e = file.create(dest))
        return createWriteError(e);
    OutBuffer out(file);
    if (append) {
        // The old text is copied first: the file in place is replaced only once the new whole is written.
        Fd old = openRead(dest);
        if (!old.valid())
            return kCannotCreateIsh;
        std::vector<unsigned char> buffer(1 << 20);
        unsigned char last = '\n';
        for (;;) {
            const std::ptrdiff_t n = readFull(old.get(), buffer.data(), buffer.size());
            if (n < 0)
                return kCannotRead;
            if (n == 0)
                break;
            out.append(reinterpret_cast<const char *>(buffer.data()), static_cast<std::size_t>(n));
            last = buffer[static_cast<std::size_t>(n) - 1];
            if (out.error())
                return createWriteError(out.error());
            // The copy is not counted in the total, but a long one can still be cancelled.
            if (!work.advance(0))
                return kUserCancel;
        }
        if (last != '\n' && last != '\r') {
            const std::string_view eol = lineEnd(opt.os);
            out.append(eol.data(), eol.size());
        }
    }
    work.setWhat(in.filename().string());
    if (const std::uint16_t r = encodeSection(fd.get(), h, opt, file, out, work))
        return r;
    if (const int e = file.commit())
        return createWriteError(e);
    return kOk;
}

class RestoreSink : public SectionSink
{
public:
    RestoreSink(const CommandLine &cmd, fs::path folder, Interaction &ui, Outcome &outcome, bool &allYes)
        : m_cmd(cmd), m_folder(std::move(folder)), m_ui(ui), m_outcome(outcome), m_allYes(allYes)
    {}

    bool stopped() const { return m_stop; }
    const bool *stopFlag() const { return &m_stop; }
    bool matchedAny() const { return m_matched; }

    Action begin(const Header &h) override
    {
        if (m_stop)
            return Action::Skip;
        const std::string name = safeName(h.name);
        if (!m_cmd.patterns.empty() && std::none_of(m_cmd.patterns.begin(), m_cmd.patterns.end(),
                                                    [&](const std::string &p) { return wildcardMatch(p, name); }))
            return Action::Skip;
        m_matched = true;
        m_dest = m_folder / name;
        struct stat st
        {
        };
        if (::lstat(m_dest.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                m_outcome.add(kDirectory);
                return Action::Skip;
            }
            // The read-only bit counts even for a user who could write through it.
            if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(m_dest.c_str(), W_OK) != 0) {
                m_outcome.add(kReadOnly);
                return Action::Skip;
            }
            switch (m_cmd.policy.value_or(SamePolicy::Ask)) {
            case SamePolicy::All:
                break;
            case SamePolicy::Newer:
                if (h.mtime <= static_cast<std::int64_t>(st.st_mtim.tv_sec))
                    return Action::Skip;
                break;
            case SamePolicy::Ask:
                if (m_allYes)
                    break;
                switch (m_ui.askSameFile(m_dest.string())) {
                case SameFileAnswer::Yes:
                    break;
                case SameFileAnswer::All:
                    m_allYes = true;
                    break;
                case SameFileAnswer::No:
                    m_outcome.add(kSkipped);
                    return Action::Skip;
                case SameFileAnswer::Cancel:
                    m_outcome.add(kUserCancel);
                    m_stop = true;
                    return Action::Skip;
                }
                break;
            }
        }
        if (const int e = m_file.create(m_dest)) {
            m_outcome.add(e == ENOSPC ? std::uint16_t{kDiskFull} : std::uint16_t{kCannotOpenRestore});
            return Action::Skip;
        }
        m_out = std::make_unique<OutBuffer>(m_file);
        return Action::Write;
    }

    unsigned char *reserve(std::size_t size) override
    {
        m_reserved = reinterpret_cast<unsigned char *>(m_out->reserve(size));
        return m_reserved;
    }

    bool write(const unsigned char *data, std::size_t size) override
    {
        if (data == m_reserved)
            m_out->commit(size);
        else
            m_out->append(reinterpret_cast<const char *>(data), size);
        m_reserved = nullptr;
        return m_out->error() == 0;
    }

    void end(const Header &h, SectionEnd how, std::uint64_t) override
    {
        if (!m_out)
            return;
        if (how == SectionEnd::Ok) {
            if (m_out->flush() != 0)
                m_outcome.add(restoreWriteError(m_out->error()));
            else if (const int e = m_file.commit(h.mtime))
                m_outcome.add(restoreWriteError(e));
        } else if (how == SectionEnd::Uncorrectable) {
            m_outcome.add(kUncorrectable);
        } else if (m_out->error() != 0) {
            m_outcome.add(restoreWriteError(m_out->error()));
            if (m_out->error() == ENOSPC)
                m_stop = true;
        }
        m_file.discard();
        m_out.reset();
    }

private:
    const CommandLine &m_cmd;
    fs::path m_folder;
    Interaction &m_ui;
    Outcome &m_outcome;
    bool &m_allYes;
    TempFile m_file;
    std::unique_ptr<OutBuffer> m_out;
    unsigned char *m_reserved = nullptr;
    fs::path m_dest;
    bool m_matched = false;
    bool m_stop = false;
};

// Restores what the file `in` holds, or, when `input` is an open stream, what it holds; `in` then only names it.
std::uint16_t restoreOne(const fs::path &in, const CommandLine &cmd, Interaction &ui, Work &work, bool &allYes,
                         int input = -1)
{
    const fs::path folder = cmd.folder && !cmd.folder->empty() ? fs::path(*cmd.folder) : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return kDirectory;
    Outcome outcome;
    RestoreSink sink(cmd, folder, ui, outcome, allYes);
    work.setWhat(in.filename().string());
    const std::uint16_t r = input >= 0 ? scanFd(input, false, sink, &work, nullptr, sink.stopFlag())
                                       : scanFile(in, sink, &work, nullptr, sink.stopFlag());
    if (r == kUserCancel && !work.cancelled())
        return outcome.code() ? outcome.code() : std::uint16_t{kUserCancel};
    outcome.add(r);
    if (r == kOk && !cmd.patterns.empty() && !sink.matchedAny())
        outcome.add(kNotExist);
    return outcome.code();
}

std::uint16_t runChecked(std::string_view commandLine, Interaction &ui, std::string &badPiece)
{
    CommandLine cmd;
    if (!parseCommandLine(commandLine, cmd, badPiece))
        return kCommandName;
    if (cmd.target.empty()) {
        badPiece = std::string(commandLine.substr(0, std::min<std::size_t>(commandLine.size(), 40)));
        return kCommandName;
    }
    if (cmd.hasCreateSwitch() && cmd.hasRestoreSwitch()) {
        badPiece = "a create switch together with a restore switch";
        return kCommandName;
    }
    const std::vector<fs::path> targets = expandTarget(cmd.target);
    if (targets.empty())
        return std::uint16_t{cmd.hasCreateSwitch() ? kCannotOpenCreate : kNotExist};
    std::uint64_t total = 0;
    for (const auto &t : targets)
        total += sizeOf(t);
    Work work(ui, total);
    Outcome outcome;
    bool allYes = false;
    for (const auto &t : targets) {
        bool restore = cmd.hasRestoreSwitch();
        if (!restore && !cmd.hasCreateSwitch()) {
            if (!detail::exists(t)) {
                outcome.add(kNotExist);
                continue;
            }
            // A pipe or a device gives its bytes once: looking for ish data first would use them up.
            restore = !isRegularFile(t) || holdsIsh(t);
        }
        const std::uint16_t r = restore ? restoreOne(t, cmd, ui, work, allYes) : createOne(t, cmd, ui, work);
        outcome.add(r);
        if (r == kUserCancel || work.cancelled()) {
            outcome.add(kUserCancel);
            break;
        }
    }
    work.report();
    return outcome.code();
}

struct ListEntry
{
    Header h;
    std::string state;
};

class ListSink : public SectionSink
{
public:
    explicit ListSink(bool check) : m_check(check) {}
    std::vector<ListEntry> entries;
    Action begin(const Header &h) override
    {
        entries.push_back({h, m_check ? "damaged" : "header ok"});
        return m_check ? Action::Write : Action::Skip;
    }
    bool write(const unsigned char *, std::size_t) override { return true; }
    void end(const Header &, SectionEnd how, std::uint64_t rebuilt) override
    {
        std::string &s = entries.back().state;
        if (how == SectionEnd::Ok)
            s = rebuilt ? "rebuilt " + std::to_string(rebuilt) : "ok";
        else
            s = "damaged";
    }

private:
    bool m_check;
};

std::string formatTime(std::int64_t t)
{
    const auto tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!::localtime_r(&tt, &tm))
        return "0000-00-00 00:00";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// The list window shows about fifty columns; every line but a long name fits in them.
const char kRule[] = "------------------------------------------------\n";

// The file list text of the ish text that `scan` reads, called `listed`; `check` reads every
// section's lines too, not only its header.
std::uint16_t listOf(const std::string &listed, bool check,
                     const std::function<std::uint16_t(SectionSink &, int *)> &scan, std::string &text)
{
    text.clear();
    try {
        ListSink sink(check);
        int sections = 0;
        const std::uint16_t r = scan(sink, &sections);
        if (r != kOk)
            return r;
        std::string code = codeSystemName(sink.entries.front().h.code);
        for (const auto &e : sink.entries)
            if (e.h.code != sink.entries.front().h.code)
                code = "mixed";
        std::uint64_t bytes = 0;
        for (const auto &e : sink.entries)
            bytes += e.h.size;
        text += "ISH file: " + listed + "\n";
        text += "Code system: " + code + "\n";
        text += "Files: " + std::to_string(sink.entries.size()) + ", " + std::to_string(bytes) + " bytes\n";
        text += "ish " + std::to_string(kVersion / 100) + "." + std::to_string(kVersion % 100) + ", format " +
                std::to_string(kFormatVersion) + "\n";
        text += "\n";
        text += "Name\n";
        text += "      Size Date       Time  OS     Code Checks\n";
        text += "================================================\n";
        for (const auto &e : sink.entries) {
            char details[160];
            std::snprintf(details, sizeof details, "%10llu %s %-6s %-4s %s\n",
                          static_cast<unsigned long long>(e.h.size), formatTime(e.h.mtime).c_str(),
                          targetOsName(e.h.os), codeSystemName(e.h.code), e.state.c_str());
            std::string name = safeName(e.h.name);
            // A name may not end the list; as a pattern "?----" still selects it.
            if (name.starts_with("-----"))
                name[0] = '?';
            text += name + "\n";
            text += details;
        }
        text += kRule;
        return kOk;
    } catch (const std::bad_alloc &) {
        return kEnoughMemory;
    } catch (...) {
        return kCannotRead;
    }
}

} // namespace

std::uint16_t run(std::string_view commandLine, Interaction &ui, std::string &badPiece)
{
    badPiece.clear();
    try {
        return runChecked(commandLine, ui, badPiece);
    } catch (const std::bad_alloc &) {
        return kEnoughMemory;
    } catch (...) {
        return kCannotWrite;
    }
}

std::uint16_t run(std::string_view commandLine, Interaction &ui)
{
    std::string bad;
    return run(commandLine, ui, bad);
}

std::uint16_t restore(int input, std::string_view commandLine, Interaction &ui, std::string &badPiece)
{
    badPiece.clear();
    try {
        CommandLine cmd;
        if (!parseCommandLine(commandLine, cmd, badPiece))
            return kCommandName;
        if (cmd.hasCreateSwitch()) {
            badPiece = "a create switch for ish text to restore";
            return kCommandName;
        }
        Work work(ui, bytesLeft(input));
        bool allYes = false;
        const std::uint16_t r = restoreOne(cmd.target, cmd, ui, work, allYes, input);
        work.report();
        return r;
    } catch (const std::bad_alloc &) {
        return kEnoughMemory;
    } catch (...) {
        return kCannotWrite;
    }
}

std::uint16_t fileListText(const std::string &ishFile, std::string &text)
{
    return detail::listText(ishFile, text, kListChecksUpTo);
}

std::uint16_t fileListText(int input, const std::string &name, std::string &text)
{
    return listOf(
        name, bytesLeft(input) <= kListChecksUpTo,
        [input](SectionSink &sink, int *sections) { return scanFd(input, false, sink, nullptr, sections); }, text);
}

std::uint16_t detail::listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo)
{
    return listOf(
        ishFile, sizeOf(ishFile) <= checkUpTo,
        [&ishFile](SectionSink &sink, int *sections) { return scanFile(ishFile, sink, nullptr, sections); }, text);
}

std::uint16_t fileList(const std::string &ishFile, char *buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return kCannotWrite;
    buffer[0] = '\0';
    std::string text;
    const std::uint16_t r = detail::listText(ishFile, text, kListChecksUpTo);
    if (r != kOk)
        return r;
    const std::size_t max = size - 1;
    if (text.size() > max) {
        // Keep whole name-and-details pairs and still end with the rule, when that fits.
        std::vector<std::size_t> ends; // offset after each line
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                ends.push_back(i + 1);
        const std::size_t rule = sizeof kRule - 1;
        std::size_t cut = 0;
        for (std::size_t k = 0; k < ends.size() && ends[k] <= max; ++k)
            cut = ends[k];
        std::size_t paired = 0;
        for (std::size_t k = 7; k + 1 < ends.size(); k += 2)
            if (ends[k] + rule <= max)
                paired = ends[k];
        if (paired > 0) {
            text = text.substr(0, paired) + kRule;
        } else {
            text.resize(cut);
        }
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return kOk;
}

} // namespace ish
