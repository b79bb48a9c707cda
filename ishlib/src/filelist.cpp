#include "filelist.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <unistd.h>

#include "assemble.h"
#include "decoder.h"
#include "files.h"
#include "ish/ish.h"
#include "names.h"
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

} // namespace

std::string detail::listedPath(std::string_view path)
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

namespace {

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
    ListSink(std::string path, bool check, std::size_t room, ListChecks *checks)
        : m_path(std::move(path)), m_check(check), m_room(room), m_checks(checks)
    {}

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
        return Action::Skip;
    }
    bool write(const unsigned char *, std::size_t) override { return true; }
    void end(const Header &h, SectionEnd how, std::uint64_t rebuilt) override
    {
        if (h.part) {
            m_parts.ended(h, how, rebuilt);
            return;
        }
        if (how == SectionEnd::Ok) {
            m_pending = entry(h, rebuilt ? "rebuilt " + std::to_string(rebuilt) : "ok");
            m_pending->rebuilt = rebuilt;
        } else if (how == SectionEnd::Uncorrectable) {
            m_pending = entry(h, "damaged");
            m_pending->damaged = true;
        }
    }

    // The list after the last section; empty when there was none.
    std::string text()
    {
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
            if (m_checks) {
                ++m_checks->sections;
                if (e.damaged)
                    m_checks->damaged.push_back(e.name);
                m_checks->unchecked += e.unchecked ? 1 : 0;
                if (e.rebuilt > 0)
                    m_checks->rebuilt.emplace_back(e.name, e.rebuilt);
                if (e.split) {
                    const PartFields &f = m_parts.fields(*e.split);
                    m_checks->splits.push_back({e.name, m_parts.missing(*e.split, m_check), f.parts(), f.dataParts});
                }
            }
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
        f.unchecked = !m_check;
        f.rebuilt = m_parts.rebuilt(n);
        return f;
    }

    Entry entry(const Header &h, const std::string &state) const
    {
        char details[256];
        std::snprintf(details, sizeof details, "%10llu %s %-6s %-4s %s\n", static_cast<unsigned long long>(h.size),
                      formatTime(h.mtime).c_str(), targetOsName(h.os), codeSystemName(h.code), state.c_str());
        const std::string name = listedName(h.name);
        return {h.size, name + "\n" + details, name, 0, false, false, std::nullopt};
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
    }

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
    std::vector<Entry> m_listed;
    std::size_t m_body = 0; // the bytes of their lines, split files' at their shortest
    PartList m_parts;
    std::size_t m_files = 0;
    std::uint64_t m_bytes = 0;
    std::string m_code; // of the sections read
    ListChecks *m_checks;

    bool m_cut = false;
};

// The file list text of the ish text that `scan` reads, called `listed`, in at most `room` bytes;
// `check` reads every section's lines too, not only its header.
Result listOf(const std::string &listed, bool check, std::size_t room,
              const std::function<Result(SectionSink &, const bool *stop)> &scan, std::string &text,
              ListChecks *checks = nullptr)
{
    text.clear();
    try {
        ListSink sink(listed, check, room, checks);
        const Result r = scan(sink, sink.stopFlag());
        if (r != Result::Ok && !(r == Result::UserCancel && *sink.stopFlag()))
            return r;
        text = sink.text();
        return Result::Ok;
    } catch (const std::bad_alloc &) {
        return Result::EnoughMemory;
    } catch (...) {
        return Result::CannotRead;
    }
}

} // namespace

Result fileListText(const std::string &ishFile, std::string &text)
{
    return detail::listText(ishFile, text, kListChecksUpTo);
}

Result fileListText(int input, const std::string &name, std::string &text)
{
    return listStream(input, name, text, kListChecksUpTo);
}

Result detail::listStream(int input, const std::string &name, std::string &text, std::uint64_t checkUpTo,
                          ListChecks *checks)
{
    const bool check = bytesLeft(input) <= checkUpTo;
    return listOf(
        name, check, std::string::npos,
        [&](SectionSink &sink, const bool *stop) -> Result {
            Input in;
            if (!check && in.adopt(Fd(::dup(input))) == Input::Opened::Ok && in.rereadable())
                return skimInput(in, sink, stop);
            return scanFd(input, sink, nullptr, nullptr, stop);
        },
        text, checks);
}

Result detail::listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo, std::size_t room,
                        bool jumps, SkimStats *stats, ListChecks *checks)
{
    const bool check = regularFileSize(ishFile) <= checkUpTo;
    return listOf(
        ishFile, check, room,
        [&](SectionSink &sink, const bool *stop) -> Result {
            if (check || !jumps)
                return scanFile(ishFile, sink, nullptr, nullptr, stop);
            Input in;
            if (const Result r = openText(ishFile, in); r != Result::Ok)
                return r;
            return skimInput(in, sink, stop, stats);
        },
        text, checks);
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
