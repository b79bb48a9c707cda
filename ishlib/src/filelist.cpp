#include "filelist.h"

#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <unistd.h>

#include "assemble.h"
#include "decoder.h"
#include "input.h"
#include "ish/ish.h"
#include "names.h"
#include "printable.h"
#include "scan.h"
#include "skim.h"

namespace ish {
using namespace detail;
namespace {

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

} // namespace

// A character that would break the line, or a byte of no UTF-8 character, is shown as '?', and a name that
// would read as the closing rule gets '?' for its first character: as a /Y pattern either still selects
// the file.
std::string detail::listedName(const std::string &stored)
{
    const std::string name = safeName(stored);
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = utf8Length(name, i);
        if (n == 0 || isControl(name, i, n))
            out.push_back('?');
        else
            out.append(name, i, n);
        i += n == 0 ? 1 : n;
    }
    if (out.starts_with("-----"))
        out[0] = '?';
    return out;
}

namespace {

// The list window shows about fifty columns; every line but a long name fits in them.
const char kRule[] = "------------------------------------------------\n";
const char kCutRule[] = "----- more files follow, not listed -----------\n";

// Builds the list text within `room` bytes as the sections come, and stops the reading once the next
// one no longer fits, so that neither the time nor the memory grows with the ish file.
class ListSink : public HeaderSink
{
public:
    // With `stream`, each section's lines are handed to it as soon as they are known, and only the counts
    // are kept: the counts follow the list then, since they are known only at its end.
    // `check`: the sections' rows are wanted, to be checked where the reading reads them.
    // Each section listed is counted into `checks` where given.
    ListSink(std::string path, bool check, std::size_t room, const ListOutput *stream, ListChecks *checks)
        : m_path(std::move(path)), m_check(check), m_room(room), m_stream(stream), m_checks(checks)
    {}

    bool streamFailed() const { return m_streamFailed; }

    const bool *stopFlag() const { return &m_cut; }

    Action begin(const Header &h) override
    {
        offer();
        if (m_cut)
            return Action::Skip;
        const std::string code = codeSystemName(h.code);
        m_code = m_code.empty() || m_code == code ? code : "mixed";
        if (h.part)
            return beginPart(h);
        if (m_check)
            return Action::Write;
        m_pending = entry(h, "header ok");
        m_pending->unchecked = true;
        if (m_stream)
            take();
        return Action::Skip;
    }
    bool write(const unsigned char *, std::size_t) override { return true; }
    void end(const Header &h, SectionEnd how, std::uint64_t rebuilt) override
    {
        if (h.part) {
            m_parts.ended(h, how, rebuilt);
            if (m_stream)
                sendReady(false);
            return;
        }
        if (how == SectionEnd::Ok) {
            m_pending = entry(h, rebuilt ? "rebuilt " + std::to_string(rebuilt) : "ok");
            m_pending->rebuilt = rebuilt;
        } else if (how == SectionEnd::Uncorrectable) {
            m_pending = entry(h, "damaged");
            m_pending->damaged = true;
        }
        if (m_stream && m_pending)
            take();
    }
    void headerOnly(const Header &h, bool cut) override
    {
        if (h.part) {
            m_parts.headerOnly(h, cut);
            if (m_stream)
                sendReady(false);
            return;
        }
        m_pending = entry(h, cut ? "cut short" : "header ok");
        m_pending->cut = cut;
        m_pending->unchecked = !cut;
        if (m_stream)
            take();
    }

    // The list after the last section; empty when there was none, and when it was streamed.
    std::string text()
    {
        if (m_stream) {
            sendReady(true);
            if (m_files > 0)
                send(std::string(kRule) + "Code system: " + m_code + "\n" + filesLine(m_files, m_bytes, false));
            return {};
        }
        if (!m_cut && m_pending && fits(*m_pending, false))
            take();
        m_cut = m_cut || m_pending.has_value();
        // A split file's state is known only now, and may be longer than it was when its entry was taken: the
        // entries that still fit are listed.
        std::string body;
        std::size_t files = 0;
        std::uint64_t bytes = 0;
        bool cut = m_cut;
        for (std::size_t k = 0; k < m_listed.size(); ++k) {
            const Entry e = finalEntry(m_listed[k]);
            const bool more = m_cut || k + 1 < m_listed.size();
            if (headFor(files + 1, bytes + e.size, more).size() + body.size() + e.lines.size() + sizeof kCutRule - 1 >
                m_room) {
                cut = true;
                break;
            }
            ++files;
            bytes += e.size;
            body += e.lines;
            count(e);
        }
        if (files == 0 && !cut)
            return {};
        std::string t = headFor(files, bytes, cut) + body + (cut ? kCutRule : kRule);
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
        std::string name; // as listed
        std::uint64_t rebuilt = 0;
        bool damaged = false;
        bool cut = false;
        bool unchecked = false;
        std::optional<std::size_t> split; // the file of m_parts, whose state is known once every part is read
    };

    // A split file takes its place in the list at its first part, as long as its shortest state would make it.
    Action beginPart(const Header &h)
    {
        bool first = false;
        const std::size_t n = m_parts.seen(h, first);
        if (first) {
            m_pending = entry(m_parts.whole(n), m_parts.shortestState(n, m_check));
            m_pending->split = n;
            if (m_stream)
                take();
        }
        return m_check ? Action::Write : Action::Skip;
    }

    // The entry as listed: a split file's with the state its parts gave.
    Entry finalEntry(const Entry &e) const
    {
        if (!e.split)
            return e;
        const std::size_t n = *e.split;
        Entry f = entry(m_parts.whole(n), m_parts.state(n, m_check));
        f.split = n;
        f.damaged = !m_parts.restorable(n, m_check);
        f.unchecked = !m_parts.linesRead(n, m_check);
        f.rebuilt = m_parts.rebuilt(n);
        return f;
    }

    Entry entry(const Header &h, const std::string &state) const
    {
        char details[256];
        std::snprintf(details, sizeof details, "%10llu %s %-6s %-4s %s\n", static_cast<unsigned long long>(h.size),
                      formatTime(h.mtime).c_str(), targetOsName(h.os), codeSystemName(h.code), state.c_str());
        const std::string name = listedName(h.name);
        return {h.size, name + "\n" + details, name, 0, false, false, false, std::nullopt};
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
        return head + m_body + e.lines.size() + sizeof kCutRule - 1 <= m_room;
    }

    void take()
    {
        ++m_files;
        m_bytes += m_pending->size;
        m_body += m_pending->lines.size();
        m_listed.push_back(std::move(*m_pending));
        m_pending.reset();
        if (m_stream)
            sendReady(false);
    }

    // Streamed: hands out the entries taken whose state is final, in order, and counts them; at the end
    // (`all`) every one. A split file's entry, and those after it, wait until its parts have all come.
    void sendReady(bool all)
    {
        while (!m_listed.empty() && (all || isFinal(m_listed.front()))) {
            const Entry e = finalEntry(m_listed.front());
            m_listed.pop_front();
            count(e);
            send(m_sent++ == 0 ? streamHead() + e.lines : e.lines);
        }
    }

    bool isFinal(const Entry &e) const { return !e.split || m_parts.complete(*e.split, m_check); }

    void count(const Entry &e)
    {
        if (!m_checks)
            return;
        ++m_checks->sections;
        if (e.damaged)
            m_checks->damaged.push_back(e.name);
        if (e.cut)
            m_checks->cut.push_back(e.name);
        m_checks->unchecked += e.unchecked ? 1 : 0;
        if (e.rebuilt > 0)
            m_checks->rebuilt.emplace_back(e.name, e.rebuilt);
        if (e.split) {
            const PartFields &f = m_parts.fields(*e.split);
            m_checks->splits.push_back({e.name, m_parts.missing(*e.split, m_check), f.parts(), f.dataParts});
        }
    }

    // A failed write ends the reading.
    void send(const std::string &lines)
    {
        if (!m_streamFailed && !(*m_stream)(lines))
            m_streamFailed = m_cut = true;
    }

    // The code system is that of every section read, also one that did not fit.
    std::string headFor(std::size_t files, std::uint64_t bytes, bool cut) const
    {
        return pathLine() + "Code system: " + m_code + "\n" + filesLine(files, bytes, cut) + headings();
    }

    // A streamed list begins without the counts.
    std::string streamHead() const { return pathLine() + headings(); }

    std::string pathLine() const { return "ISH file: " + escapeControls(m_path) + "\n"; }

    static std::string filesLine(std::size_t files, std::uint64_t bytes, bool cut)
    {
        if (cut)
            return "Files: " + std::to_string(files) + "+, " + std::to_string(bytes) + "+ bytes, list cut\n";
        return "Files: " + std::to_string(files) + ", " + std::to_string(bytes) + " bytes\n";
    }

    static std::string headings()
    {
        return "ish " + std::to_string(kVersion / 100) + "." + std::to_string(kVersion % 100) + ", format " +
               std::to_string(kFormatVersion) + "\n\nName\n      Size Date       Time  OS     Code Checks\n" +
               "================================================\n";
    }

    std::string m_path;
    bool m_check;
    std::size_t m_room;
    std::optional<Entry> m_pending;
    std::deque<Entry> m_listed; // taken, not yet streamed (all of them when not streamed)
    std::size_t m_body = 0;     // the bytes of their lines, split files' at their shortest
    std::uint64_t m_sent = 0;   // entries streamed
    PartList m_parts;
    std::size_t m_files = 0;
    std::uint64_t m_bytes = 0;
    std::string m_code; // of the sections read
    const ListOutput *m_stream;
    bool m_streamFailed = false;
    ListChecks *m_checks;

    bool m_cut = false;
};

using Scan = std::function<Result(HeaderSink &, const bool *stop)>;

// The file list text of the ish text that `scan` reads, called `listed`, in at most `room` bytes, or handed to
// `stream` as it goes, and counted into `checks`; `check` asks for every section's lines too, not only its
// header, where the reading reads them.
Result listOf(const std::string &listed, bool check, std::size_t room, const Scan &scan, std::string &text,
              const ListOutput *stream = nullptr, ListChecks *checks = nullptr)
{
    text.clear();
    try {
        ListSink sink(listed, check, room, stream, checks);
        const Result r = scan(sink, sink.stopFlag());
        if (r != Result::Ok && !(r == Result::UserCancel && *sink.stopFlag()))
            return r;
        text = sink.text();
        return sink.streamFailed() ? Result::CannotWrite : Result::Ok;
    } catch (const std::bad_alloc &) {
        return Result::EnoughMemory;
    } catch (...) {
        return Result::CannotRead;
    }
}

// The reading of the list of what `input` holds.
Scan inputScan(int input, bool check)
{
    return [input, check](HeaderSink &sink, const bool *stop) -> Result {
        Input in;
        if (!check && in.adopt(Fd(::dup(input))) == Input::Opened::Ok && in.rereadable())
            return skimInput(in, sink, stop);
        return scanFd(input, sink, nullptr, nullptr, stop);
    };
}

// The reading of the list of the ish file `ishFile`: past the size whose lines are checked only the headers,
// found by jumps where `jumps`.
Scan fileScan(const std::string &ishFile, bool check, bool jumps, SkimStats *stats)
{
    return [&ishFile, check, jumps, stats](HeaderSink &sink, const bool *stop) -> Result {
        if (check || !jumps)
            return scanFile(ishFile, sink, nullptr, nullptr, stop);
        Input in;
        if (const Result r = openText(ishFile, in); r != Result::Ok)
            return r;
        return skimInput(in, sink, stop, stats);
    };
}

} // namespace

Result fileListText(const std::string &ishFile, std::string &text)
{
    return detail::listText(ishFile, text, kListChecksUpTo);
}

Result fileListText(int input, const std::string &name, std::string &text)
{
    const bool check = bytesLeft(input) <= kListChecksUpTo;
    return listOf(name, true, std::string::npos, inputScan(input, check), text);
}

Result detail::listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo, std::size_t room,
                        bool jumps, SkimStats *stats, ListChecks *checks)
{
    const bool check = regularFileSize(ishFile) <= checkUpTo;
    return listOf(ishFile, check || jumps, room, fileScan(ishFile, check, jumps, stats), text, nullptr, checks);
}

Result detail::streamList(const std::string &ishFile, const ListOutput &out, std::uint64_t checkUpTo,
                          ListChecks *checks)
{
    const bool check = regularFileSize(ishFile) <= checkUpTo;
    std::string none;
    return listOf(ishFile, true, std::string::npos, fileScan(ishFile, check, true, nullptr), none, &out, checks);
}

Result detail::streamList(int input, const std::string &name, const ListOutput &out, std::uint64_t checkUpTo,
                          ListChecks *checks)
{
    const bool check = bytesLeft(input) <= checkUpTo;
    std::string none;
    return listOf(name, true, std::string::npos, inputScan(input, check), none, &out, checks);
}

Result detail::fileList(const std::string &ishFile, char *buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return Result::CannotWrite;
    buffer[0] = '\0';
    std::string text;
    const Result r = detail::listText(ishFile, text, kListChecksUpTo, size - 1);
    if (r != Result::Ok)
        return r;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return Result::Ok;
}

} // namespace ish
