#include "ish/terminal.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "printable.h"

namespace ish {

using detail::escapeControls;
using detail::firstCharacters;

TerminalInteraction::TerminalInteraction(bool quiet)
{
    if (quiet)
        return;
    m_tty = std::fopen("/dev/tty", "r+");
    m_bar = ::isatty(STDERR_FILENO) == 1;
}

TerminalInteraction::~TerminalInteraction()
{
    endBar();
    if (m_tty)
        std::fclose(m_tty);
}

void TerminalInteraction::endBar()
{
    if (m_barShown)
        std::fputs("\n", stderr);
    m_barShown = false;
    m_barColumns = 0;
}

void TerminalInteraction::message(const std::string &line)
{
    endBar();
    std::fprintf(stderr, "%s\n", escapeControls(line).c_str());
    std::fflush(stderr);
}

std::string TerminalInteraction::ask(const std::string &question)
{
    if (!m_tty)
        return {};
    endBar();
    std::fputs(question.c_str(), m_tty);
    std::fflush(m_tty);
    char line[256];
    if (!std::fgets(line, sizeof line, m_tty))
        return {};
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

SameFileAnswer TerminalInteraction::askSameFile(const std::string &path)
{
    const std::string a = ask(escapeControls(path) + " exists. Replace it? [y]es, [n]o, [a]ll, [c]ancel (no): ");
    if (a == "y" || a == "Y" || a == "yes")
        return SameFileAnswer::Yes;
    if (a == "a" || a == "A" || a == "all")
        return SameFileAnswer::All;
    if (a == "c" || a == "C" || a == "cancel")
        return SameFileAnswer::Cancel;
    return SameFileAnswer::No;
}

bool TerminalInteraction::askOverwrite(const std::string &path)
{
    const std::string a = ask(escapeControls(path) + " exists. Overwrite it? [y]es, [n]o (no): ");
    return a == "y" || a == "Y" || a == "yes";
}

namespace {

// "1.5 MiB" and the like.
std::string byteCount(std::uint64_t bytes)
{
    static const char *const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

} // namespace

void TerminalInteraction::restoredAs(const std::string &stored, const std::string &path)
{
    note(stored, "another file of this name came first in this run; restored as " + path);
}

void TerminalInteraction::storedAs(const std::string &file, const std::string &name)
{
    note(file, "the ish file already holds a file of its name; stored as " + name);
}

void TerminalInteraction::partsMissing(const std::string &path, const std::vector<std::uint32_t> &missing,
                                       std::uint32_t parts, std::uint32_t needed)
{
    // A text that lacks many parts names the first of them: the count says the rest.
    constexpr std::size_t kNamed = 20;
    std::string list;
    for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i)
        list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + std::to_string(missing[i]);
    if (missing.size() > kNamed)
        list += " and " + std::to_string(missing.size() - kNamed) + " more";
    note(path, (missing.size() == 1 ? "part " : "parts ") + list + " of " + std::to_string(parts) +
                   (missing.size() == 1 ? " is" : " are") + " missing or damaged beyond repair; any " +
                   std::to_string(needed) + " of the parts restore the file");
}

void TerminalInteraction::note(const std::string &subject, const std::string &text)
{
    message("ish: " + subject + ": " + text);
}

bool TerminalInteraction::progress(std::uint64_t done, std::uint64_t total, const std::string &what)
{
    if (!m_bar)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (m_barShown && (total == 0 || done < total) && now - m_lastDraw < std::chrono::milliseconds(100))
        return true;
    m_lastDraw = now;
    // A name is shown escaped and cut to 40 characters; spaces, not a control sequence, clear what a longer
    // line before left.
    const std::string shown(firstCharacters(escapeControls(what), 40));
    std::string line;
    if (total == 0) {
        // How far a stream of unknown length has come.
        char read[32];
        std::snprintf(read, sizeof read, "%12s read ", byteCount(done).c_str());
        line = read + shown;
    } else {
        const int width = 30;
        const int filled = static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * width);
        std::string bar(static_cast<std::size_t>(std::min(filled, width)), '#');
        bar.resize(width, '.');
        const int percent = static_cast<int>(done * 100 / total);
        char head[64];
        std::snprintf(head, sizeof head, "[%s] %3d%% ", bar.c_str(), std::min(percent, 100));
        line = head + shown;
    }
    const std::size_t columns = detail::columns(line);
    if (columns < m_barColumns)
        line.append(m_barColumns - columns, ' ');
    m_barColumns = columns;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    m_barShown = true;
    return true;
}

} // namespace ish
