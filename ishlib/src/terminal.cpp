#include "ish/terminal.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "printable.h"

namespace ish {

using detail::escapeControls;
using detail::firstCharacters;

TerminalInteraction::TerminalInteraction()
{
    m_tty = std::fopen("/dev/tty", "r+");
    m_bar = ::isatty(STDERR_FILENO) == 1;
}

TerminalInteraction::~TerminalInteraction()
{
    if (m_barShown)
        std::fputs("\n", stderr);
    if (m_tty)
        std::fclose(m_tty);
}

std::string TerminalInteraction::ask(const std::string &question)
{
    if (!m_tty)
        return {};
    if (m_barShown) {
        std::fputs("\n", stderr);
        m_barShown = false;
    }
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

bool TerminalInteraction::progress(std::uint64_t done, std::uint64_t total, const std::string &what)
{
    if (!m_bar)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (m_barShown && done < total && now - m_lastDraw < std::chrono::milliseconds(100))
        return true;
    m_lastDraw = now;
    const int width = 30;
    const int filled = total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * width) : width;
    std::string bar(static_cast<std::size_t>(std::min(filled, width)), '#');
    bar.resize(width, '.');
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    const std::string shown(firstCharacters(escapeControls(what), 40));
    std::fprintf(stderr, "\r[%s] %3d%% %s", bar.c_str(), std::min(percent, 100), shown.c_str());
    std::fflush(stderr);
    m_barShown = true;
    return true;
}

} // namespace ish
