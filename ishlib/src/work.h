#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ish/ish.h"

namespace ish::detail {

// Progress of one run across its files; asks the caller at most every few milliseconds, the first time
// at the first piece of work, so that even a short run can be followed and cancelled.
class Work
{
public:
    Work(Interaction &ui, std::uint64_t total) : m_ui(ui), m_total(total) {}

    Interaction &ui() { return m_ui; }
    void setWhat(std::string what) { m_what = std::move(what); }
    // false once the caller has cancelled.
    bool advance(std::uint64_t bytes)
    {
        m_done += bytes;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < std::chrono::milliseconds(20))
            return !m_cancelled;
        m_last = now;
        return report();
    }
    bool report()
    {
        if (!m_cancelled && !m_ui.progress(m_done, m_total, m_what))
            m_cancelled = true;
        return !m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }

private:
    Interaction &m_ui;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    std::string m_what;
    std::chrono::steady_clock::time_point m_last{};
    bool m_cancelled = false;
};

} // namespace ish::detail
