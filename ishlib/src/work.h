#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clashes.h"
#include "files.h"
#include "ish/ish.h"
#include "pool.h"

namespace ish::detail {

class PartAssembly;
struct EncodeBuffers;

// Progress of one run across its files; asks the caller at most every few milliseconds, the first time
// at the first piece of work, so that even a short run can be followed and cancelled. The caller is only
// ever asked from the thread that runs the work, never from the pool's.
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

    // Removes the temporary files that killed runs left in `folder`, once a run.
    void sweepOnce(const std::filesystem::path &folder)
    {
        if (std::find(m_swept.begin(), m_swept.end(), folder) != m_swept.end())
            return;
        m_swept.push_back(folder);
        sweepStaleTempFiles(folder);
    }

    // What the run has written, so that none of it is replaced by a later file of the same run.
    RunFiles &files() { return m_files; }

    // The buffers of the pool's encoding jobs, kept from one section of the run to the next: a run of many
    // sections (the parts of a file, a wildcard's files) would fault in their pages anew for each.
    std::shared_ptr<EncodeBuffers> &encodeBuffers() { return m_encodeBuffers; }

    // Where the parts of split files from all the run's texts come together; nullptr where they are not taken.
    PartAssembly *parts() const { return m_parts; }
    void setParts(PartAssembly *parts) { m_parts = parts; }

    // The run's worker threads, started when first asked for and ended with the run; nullptr where the
    // work stays on the calling thread (ISH_THREADS=1, one processor, no thread to be had).
    Pool *pool()
    {
        if (!m_poolTried) {
            m_poolTried = true;
            if (const int n = Pool::configured(); n > 1) {
                m_pool = std::make_unique<Pool>(n);
                if (m_pool->threads() == 0)
                    m_pool.reset();
            }
        }
        return m_pool.get();
    }

private:
    Interaction &m_ui;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    std::string m_what;
    std::chrono::steady_clock::time_point m_last{};
    bool m_cancelled = false;
    bool m_poolTried = false;
    std::unique_ptr<Pool> m_pool;
    std::vector<std::filesystem::path> m_swept;
    RunFiles m_files;
    PartAssembly *m_parts = nullptr;
    std::shared_ptr<EncodeBuffers> m_encodeBuffers;
};

} // namespace ish::detail
