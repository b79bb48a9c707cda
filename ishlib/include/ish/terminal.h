#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "ish/ish.h"

namespace ish {

// Asks on the controlling terminal (/dev/tty) and draws a progress bar on stderr when it is a
// terminal; without a terminal, the documented default answers of DefaultAnswers hold.
class TerminalInteraction : public Interaction
{
public:
    // `quiet`: no progress and no questions, as without a terminal.
    explicit TerminalInteraction(bool quiet = false);
    ~TerminalInteraction() override;
    TerminalInteraction(const TerminalInteraction &) = delete;
    TerminalInteraction &operator=(const TerminalInteraction &) = delete;

    SameFileAnswer askSameFile(const std::string &path) override;
    bool askOverwrite(const std::string &path) override;
    // A percentage of `total`; with a total of 0 (a stream of unknown length), the bytes read.
    bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override;
    // A line on standard error for each file that does not go under its own name.
    void restoredAs(const std::string &stored, const std::string &path) override;
    void storedAs(const std::string &file, const std::string &name) override;
    // A line naming the parts a split file lacks.
    void partsMissing(const std::string &path, const std::vector<std::uint32_t> &missing, std::uint32_t parts,
                      std::uint32_t needed) override;

    // Whether a question reaches a person.
    bool canAsk() const { return m_tty != nullptr; }
    // Writes one line on stderr, on a line of its own after a progress bar, its control characters shown
    // escaped.
    void message(const std::string &line);

private:
    void note(const std::string &subject, const std::string &text);
    // Ends the progress bar's line.
    void endBar();
    // Reads one answer line from the terminal; empty when there is none.
    std::string ask(const std::string &question);

    std::FILE *m_tty = nullptr;
    bool m_bar = false;
    bool m_barShown = false;
    std::size_t m_barColumns = 0; // of the bar's line as last drawn
    std::chrono::steady_clock::time_point m_lastDraw{};
};

} // namespace ish
