#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
#include "pool.h"
#include "skim.h"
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

// Gives a decoder the lines of one piece of text.
void feedLines(LineSplitter &splitter, Decoder &decoder, const unsigned char *p, std::size_t n)
{
    splitter.feed(
        p, n, [&](const unsigned char *line, std::size_t len) { decoder.line(line, len); }, decoder.rowLength(),
        [&](const unsigned char *from, const unsigned char *to) { return decoder.rows(from, to); });
}

// The text of `in` through the decoder, piece by piece; kUserCancel when `stopped` says so, kCannotRead
// when the text could not be read whole.
template <typename Stopped>
std::uint16_t feedSerial(const Input &in, LineSplitter &splitter, Decoder &decoder, Stopped &&stopped)
{
    PieceReader reader(in);
    while (reader.next()) {
        feedLines(splitter, decoder, reader.data(), reader.size());
        if (stopped(reader.size()))
            return kUserCancel;
    }
    return reader.failed() || reader.shrunk() ? kCannotRead : kOk;
}

// The same with the pool: each job reads a piece of the text and decodes the rows in it, and the
// decoder takes the pieces in order as feedSerial() reads them, with their rows already decoded.
template <typename Stopped>
std::uint16_t feedPooled(const Input &in, Pool &pool, LineSplitter &splitter, Decoder &decoder, Stopped &&stopped)
{
    struct Piece
    {
        std::unique_ptr<unsigned char[]> text{new unsigned char[PieceReader::kPiece]};
        DecodedRows rows{PieceReader::kPiece};
        std::size_t got = 0;
        int error = 0;
    };
    constexpr std::uint64_t kPiece = PieceReader::kPiece;
    const std::uint64_t count = (in.length() + kPiece - 1) / kPiece;
    std::vector<Piece> pieces(static_cast<std::size_t>(std::min<std::uint64_t>(count, 2 * pool.threads())));
    Jobs jobs(pool, pieces.size(), count, [&](std::uint64_t job, std::size_t slot, int) {
        Piece &p = pieces[slot];
        const std::uint64_t from = in.start() + job * kPiece;
        p.error = 0;
        p.got = in.readAt(p.text.get(), static_cast<std::size_t>(std::min(kPiece, in.size() - from)), from, p.error);
        p.rows.decode(p.text.get(), p.got);
    });
    for (std::uint64_t j = 0; j < count; ++j) {
        const Piece &p = pieces[jobs.next()];
        if (p.got > 0) {
            decoder.useDecoded(&p.rows);
            feedLines(splitter, decoder, p.text.get(), p.got);
            decoder.useDecoded(nullptr);
            if (stopped(p.got))
                return kUserCancel;
        }
        // A read error, or the file shrank while it was read.
        if (p.error != 0 || p.got < std::min(kPiece, in.size() - (in.start() + j * kPiece)))
            return kCannotRead;
    }
    return kOk;
}

// Runs the text of an opened input through a decoder. A file that shrinks while it is read gives
// kCannotRead: the text read is not the file, and sections past the cut would be missed without a word.
std::uint16_t scanInput(const Input &in, SectionSink &sink, Work *work, int *sections, const bool *stop)
{
    auto decoder = std::make_unique<Decoder>(sink);
    const auto stopped = [&](std::uint64_t done) { return (work && !work->advance(done)) || (stop && *stop); };
    // Reading the text again is for damaged sections only; a text of many of them is not read without end.
    std::uint64_t rereadBudget = 16 * in.length();
    decoder->setReread([&]() -> bool {
        if (!in.rereadable() || rereadBudget < in.length())
            return false;
        rereadBudget -= in.length();
        PieceReader again(in);
        LineSplitter splitter;
        while (!decoder->rereadDone() && again.next()) {
            feedLines(splitter, *decoder, again.data(), again.size());
            if (stopped(0))
                return false;
        }
        if (again.failed() || again.shrunk())
            return false;
        splitter.finish([&](const unsigned char *p, std::size_t len) { decoder->line(p, len); });
        return true;
    });
    LineSplitter splitter;
    Pool *pool = work && in.rereadable() && in.length() > PieceReader::kPiece ? work->pool() : nullptr;
    if (const std::uint16_t r =
            pool ? feedPooled(in, *pool, splitter, *decoder, stopped) : feedSerial(in, splitter, *decoder, stopped)) {
        decoder->abort();
        return r;
    }
    splitter.finish([&](const unsigned char *p, std::size_t len) { decoder->line(p, len); });
    decoder->finish();
    if (sections)
        *sections = decoder->sections();
    return decoder->sections() == 0 ? decoder->noSectionResult() : std::uint16_t{kOk};
}

// Opens an ish text to read: kOk, or the code of a text that cannot be.
std::uint16_t openText(const fs::path &path, Input &in)
{
    switch (in.open(path)) {
    case Input::Opened::Ok:
        return kOk;
    case Input::Opened::Missing:
        return kNotExist;
    case Input::Opened::NotAFile:
    case Input::Opened::Refused:
        break;
    }
    return kCannotRead;
}

std::uint16_t scanFile(const fs::path &path, SectionSink &sink, Work *work, int *sections = nullptr,
                       const bool *stop = nullptr)
{
    Input in;
    if (const std::uint16_t r = openText(path, in))
        return r;
    return scanInput(in, sink, work, sections, stop);
}

// The text that the caller's descriptor holds, read from where it stands (the descriptor stays open).
std::uint16_t scanFd(int fd, SectionSink &sink, Work *work, int *sections = nullptr, const bool *stop = nullptr)
{
    Input in;
    if (in.adopt(Fd(::dup(fd))) != Input::Opened::Ok)
        return kCannotRead;
    return scanInput(in, sink, work, sections, stop);
}

// What is left to read of a stream: known for a file, not for a pipe.
std::uint64_t bytesLeft(int fd)
{
    Input in;
    return in.adopt(Fd(::dup(fd))) == Input::Opened::Ok ? in.length() : 0;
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

// Folders whose leftover temporary files this run has already removed.
using Swept = std::vector<fs::path>;

void sweepOnce(const fs::path &folder, Swept &swept)
{
    if (std::find(swept.begin(), swept.end(), folder) != swept.end())
        return;
    swept.push_back(folder);
    sweepStaleTempFiles(folder);
}

std::uint16_t createOne(const fs::path &inPath, const CommandLine &cmd, Interaction &ui, Work &work, Swept &swept)
{
    Input in;
    if (in.open(inPath) != Input::Opened::Ok)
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
    h.size = in.size();
    h.mtime = in.mtime();
    h.name = fitName(inPath.filename().string(), opt.os);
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
        dest = folder / (inPath.stem().string() + ".ish");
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

    sweepOnce(dest.has_parent_path() ? dest.parent_path() : fs::path("."), swept);
    TempFile file;
    if (const int e = file.create(dest))
        return createWriteError(e);
    OutBuffer out(file);
    if (append) {
        // The old text is copied first: the file in place is replaced only once the new whole is written.
        Input old;
        if (old.open(dest) != Input::Opened::Ok)
            return kCannotCreateIsh;
        PieceReader reader(old);
        unsigned char last = '\n';
        while (reader.next()) {
            out.append(reinterpret_cast<const char *>(reader.data()), reader.size());
            last = reader.data()[reader.size() - 1];
            if (out.error())
                return createWriteError(out.error());
            // The copy is not counted in the total, but a long one can still be cancelled.
            if (!work.advance(0))
                return kUserCancel;
        }
        if (reader.failed() || reader.shrunk())
            return kCannotRead;
        if (last != '\n' && last != '\r') {
            const std::string_view eol = lineEnd(opt.os);
            out.append(eol.data(), eol.size());
        }
    }
    work.setWhat(inPath.filename().string());
    if (const std::uint16_t r = encodeSection(in, h, opt, file, out, work))
        return r;
    if (const int e = file.commit())
        return createWriteError(e);
    return kOk;
}

class RestoreSink : public SectionSink
{
public:
    // `threaded`: files are written behind, on a thread of their own, while the next blocks are read.
    RestoreSink(const CommandLine &cmd, fs::path folder, Interaction &ui, Outcome &outcome, bool &allYes, bool threaded)
        : m_cmd(cmd), m_folder(std::move(folder)), m_ui(ui), m_outcome(outcome), m_allYes(allYes), m_threaded(threaded)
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
        // A small file needs no buffer of the full size; a block must always fit. Written behind, two
        // buffers of half the size keep the memory.
        const std::uint64_t most = m_threaded ? 1 << 19 : 1 << 20;
        m_out = std::make_unique<OutBuffer>(
            m_file, static_cast<std::size_t>(std::clamp<std::uint64_t>(h.size, kBlockData * kMaxPayload, most)),
            m_threaded && h.size > most);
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
    bool m_threaded;
};

// Restores what the file `in` holds, or, when `input` is an open stream, what it holds; `in` then only names it.
std::uint16_t restoreOne(const fs::path &in, const CommandLine &cmd, Interaction &ui, Work &work, bool &allYes,
                         Swept &swept, int input = -1)
{
    const fs::path folder = cmd.folder && !cmd.folder->empty() ? fs::path(*cmd.folder) : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return kDirectory;
    sweepOnce(folder, swept);
    Outcome outcome;
    RestoreSink sink(cmd, folder, ui, outcome, allYes, Pool::configured() > 0);
    work.setWhat(in.filename().string());
    const std::uint16_t r = input >= 0 ? scanFd(input, sink, &work, nullptr, sink.stopFlag())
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
    Swept swept;
    for (const auto &t : targets) {
        bool restore = cmd.hasRestoreSwitch();
        if (!restore && !cmd.hasCreateSwitch()) {
            if (!detail::exists(t)) {
                outcome.add(kNotExist);
                continue;
            }
            // Only a plain file is looked into; anything else is refused as ish text that cannot be read.
            restore = !isRegularFile(t) || holdsIsh(t);
        }
        const std::uint16_t r =
            restore ? restoreOne(t, cmd, ui, work, allYes, swept) : createOne(t, cmd, ui, work, swept);
        outcome.add(r);
        if (r == kUserCancel || work.cancelled()) {
            outcome.add(kUserCancel);
            break;
        }
    }
    work.report();
    return outcome.code();
}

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

// The length of the UTF-8 character at s[i] that breaks or hides a line (C1 controls, U+2028, U+2029),
// 0 for any other.
std::size_t lineBreakerAt(std::string_view s, std::size_t i)
{
    const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
    if (at(i) == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F)
        return 2;
    if (at(i) == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9))
        return 3;
    return 0;
}

// The ish file's path on one line: control characters and Unicode line breaks written as escapes.
std::string listedPath(std::string_view path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        char esc[8];
        if (const std::size_t n = lineBreakerAt(path, i)) {
            const unsigned code = n == 2 ? static_cast<unsigned char>(path[i + 1])
                                         : 0x2000u + (static_cast<unsigned char>(path[i + 2]) - 0x80u);
            std::snprintf(esc, sizeof esc, "\\u%04x", code);
            out += esc;
            i += n - 1;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out.push_back(path[i]);
        }
    }
    return out;
}

// A stored name as the list shows it: the name a restore would use, on one line. A character that would
// break the line is shown as '?', and a name that would read as the closing rule gets '?' for its first
// character: as a /Y pattern either still selects the file.
std::string listedName(const std::string &stored)
{
    std::string name = safeName(stored);
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (const std::size_t n = lineBreakerAt(name, i)) {
            out.push_back('?');
            i += n - 1;
        } else {
            out.push_back(name[i]);
        }
    }
    if (out.starts_with("-----"))
        out[0] = '?';
    return out;
}

// The list window shows about fifty columns; every line but a long name fits in them.
const char kRule[] = "------------------------------------------------\n";
const char kCutRule[] = "----- more files follow, not listed -----------\n";

// Builds the list text within `room` bytes as the sections come, and stops the reading once the next
// one no longer fits, so that neither the time nor the memory grows with the ish file.
class ListSink : public SectionSink
{
public:
    ListSink(std::string path, bool check, std::size_t room) : m_path(std::move(path)), m_check(check), m_room(room) {}

    const bool *stopFlag() const { return &m_cut; }

    Action begin(const Header &h) override
    {
        offer();
        if (m_cut)
            return Action::Skip;
        const std::string code = codeSystemName(h.code);
        m_code = m_code.empty() || m_code == code ? code : "mixed";
        if (m_check)
            return Action::Write;
        m_pending = entry(h, "header ok");
        return Action::Skip;
    }
    bool write(const unsigned char *, std::size_t) override { return true; }
    void end(const Header &h, SectionEnd how, std::uint64_t rebuilt) override
    {
        if (how == SectionEnd::Ok)
            m_pending = entry(h, rebuilt ? "rebuilt " + std::to_string(rebuilt) : "ok");
        else if (how == SectionEnd::Uncorrectable)
            m_pending = entry(h, "damaged");
    }

    // The list after the last section; empty when there was none.
    std::string text()
    {
        if (!m_cut && m_pending && fits(*m_pending, false))
            take();
        m_cut = m_cut || m_pending.has_value();
        if (m_files == 0 && !m_cut)
            return {};
        std::string t = head(m_cut) + m_body + (m_cut ? kCutRule : kRule);
        if (t.size() > m_room) {
            // Not even the head fits: keep the lines that do.
            const std::size_t lf = t.rfind('\n', m_room == 0 ? 0 : m_room - 1);
            t.resize(lf == std::string::npos || m_room == 0 ? 0 : lf + 1);
        }
        return t;
    }

private:
    struct Entry
    {
        std::uint64_t size;
        std::string lines;
    };

    Entry entry(const Header &h, const std::string &state) const
    {
        char details[160];
        std::snprintf(details, sizeof details, "%10llu %s %-6s %-4s %s\n", static_cast<unsigned long long>(h.size),
                      formatTime(h.mtime).c_str(), targetOsName(h.os), codeSystemName(h.code), state.c_str());
        return {h.size, listedName(h.name) + "\n" + details};
    }

    // A section seen before this one: listed while the list still has room, else the list is cut here.
    void offer()
    {
        if (!m_pending || m_cut)
            return;
        if (fits(*m_pending, true))
            take();
        else
            m_cut = true;
    }

    bool fits(const Entry &e, bool moreToCome) const
    {
        const std::size_t head = headFor(m_files + 1, m_bytes + e.size, moreToCome).size();
        return head + m_body.size() + e.lines.size() + sizeof kCutRule - 1 <= m_room;
    }

    void take()
    {
        ++m_files;
        m_bytes += m_pending->size;
        m_body += m_pending->lines;
        m_pending.reset();
    }

    std::string head(bool cut) const { return headFor(m_files, m_bytes, cut); }

    // The code system is that of every section read, also one that did not fit.
    std::string headFor(std::size_t files, std::uint64_t bytes, bool cut) const
    {
        std::string t = "ISH file: " + listedPath(m_path) + "\n";
        t += "Code system: " + m_code + "\n";
        if (cut)
            t += "Files: " + std::to_string(files) + "+, " + std::to_string(bytes) + "+ bytes, list cut\n";
        else
            t += "Files: " + std::to_string(files) + ", " + std::to_string(bytes) + " bytes\n";
        t += "ish " + std::to_string(kVersion / 100) + "." + std::to_string(kVersion % 100) + ", format " +
             std::to_string(kFormatVersion) + "\n";
        t += "\n";
        t += "Name\n";
        t += "      Size Date       Time  OS     Code Checks\n";
        t += "================================================\n";
        return t;
    }

    std::string m_path;
    bool m_check;
    std::size_t m_room;
    std::optional<Entry> m_pending;
    std::string m_body;
    std::size_t m_files = 0;
    std::uint64_t m_bytes = 0;
    std::string m_code; // of the sections read

    bool m_cut = false;
};

// The file list text of the ish text that `scan` reads, called `listed`, in at most `room` bytes;
// `check` reads every section's lines too, not only its header.
std::uint16_t listOf(const std::string &listed, bool check, std::size_t room,
                     const std::function<std::uint16_t(SectionSink &, const bool *stop)> &scan, std::string &text)
{
    text.clear();
    try {
        ListSink sink(listed, check, room);
        const std::uint16_t r = scan(sink, sink.stopFlag());
        if (r != kOk && !(r == kUserCancel && *sink.stopFlag()))
            return r;
        text = sink.text();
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
        Swept swept;
        const std::uint16_t r = restoreOne(cmd.target, cmd, ui, work, allYes, swept, input);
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
    const bool check = bytesLeft(input) <= kListChecksUpTo;
    return listOf(
        name, check, std::string::npos,
        [&](SectionSink &sink, const bool *stop) -> std::uint16_t {
            Input in;
            if (!check && in.adopt(Fd(::dup(input))) == Input::Opened::Ok && in.rereadable())
                return skimInput(in, sink, stop);
            return scanFd(input, sink, nullptr, nullptr, stop);
        },
        text);
}

std::uint16_t detail::listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo, std::size_t room,
                               bool jumps, SkimStats *stats)
{
    const bool check = sizeOf(ishFile) <= checkUpTo;
    return listOf(
        ishFile, check, room,
        [&](SectionSink &sink, const bool *stop) -> std::uint16_t {
            if (check || !jumps)
                return scanFile(ishFile, sink, nullptr, nullptr, stop);
            Input in;
            if (const std::uint16_t r = openText(ishFile, in))
                return r;
            return skimInput(in, sink, stop, stats);
        },
        text);
}

std::uint16_t fileList(const std::string &ishFile, char *buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return kCannotWrite;
    buffer[0] = '\0';
    std::string text;
    const std::uint16_t r = detail::listText(ishFile, text, kListChecksUpTo, size - 1);
    if (r != kOk)
        return r;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return kOk;
}

} // namespace ish
