#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clashes.h"
#include "folder.h"
#include "ish/ish.h"
#include "pool.h"
#include "tempfile.h"

namespace ish::detail {

class PartAssembly;
struct EncodeBuffers;

// Progress of one run across its files; asks the caller at most every few milliseconds, the first time
// at the first piece of work, so that even a short run can be followed and cancelled. The caller is only
// ever asked from the thread that runs the work, never from the pool's.
class Work
{
public:
    // The least time between two reports.
    static constexpr std::chrono::milliseconds kReportEvery{20};

    Work(Interaction &ui, std::uint64_t total) : m_ui(ui), m_total(total) {}

    Interaction &ui() { return m_ui; }
    void setWhat(std::string what) { m_what = std::move(what); }
    // false once the caller has cancelled.
    bool advance(std::uint64_t bytes)
    {
        m_done += bytes;
        const auto now = std::chrono::steady_clock::now();
        if (!s_everyStep && now - m_last < kReportEvery)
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

    // The folder `path` held open for the whole run: opened the first time it is asked for, when the
    // temporary files that killed runs left in it are swept too. nullptr, with `error` set, when it
    // cannot be opened.
    const Folder *folder(const std::filesystem::path &path, int &error)
    {
        for (const auto &f : m_folders)
            if (f.first == path)
                return f.second.get();
        auto held = std::make_unique<Folder>();
        if ((error = held->open(path)) != 0)
            return nullptr;
        sweepStaleTempFiles(*held);
        m_folders.emplace_back(path, std::move(held));
        return m_folders.back().second.get();
    }

    // What the run has written, so that none of it is replaced by a later file of the same run.
    RunFiles &files() { return m_files; }

    // The buffers of the pool's encoding jobs, kept from one section of the run to the next: a run of many
    // sections (the parts of a file, a wildcard's files) would fault in their pages anew for each.
    std::shared_ptr<EncodeBuffers> &encodeBuffers() { return m_encodeBuffers; }

    // Where the parts of split files from all the run's texts come together; nullptr where they are not taken.
    PartAssembly *parts() const { return m_parts; }
    void setParts(PartAssembly *parts) { m_parts = parts; }

    // The run's worker threads for work of `jobs` jobs: one for every Pool::jobsPerThread(perThread) jobs,
    // at most Pool::configured(), started when first asked for, more when a later file has more jobs,
    // ended with the run. nullptr where the work stays on the calling thread: ISH_THREADS=1, one
    // processor, no thread to be had, or too few jobs for two threads to pay.
    //
    // `bytes`, where given, is what the work covers of the run's total: threads started once serve every
    // file of the run, so a file of a larger run (the parts of a split file, a wildcard's files) counts
    // the jobs of the whole run for starting them, and needs only Pool::kJobsOnRunningPool jobs of its own
    // to use them.
    Pool *pool(std::uint64_t jobs, std::uint64_t perThread, std::uint64_t bytes = 0)
    {
        int wanted = threadsFor(jobs, perThread);
        if (wanted < 2 && bytes > 0 && jobs >= Pool::jobsOnRunningPool())
            wanted = m_pool ? m_pool->threads() : threadsFor(runJobs(jobs, bytes), perThread);
        if (wanted < 2 || m_noThreads)
            return nullptr;
        if (!m_pool)
            m_pool = std::make_unique<Pool>(wanted);
        else if (m_pool->threads() < wanted)
            m_pool->grow(wanted);
        if (m_pool->threads() == 0) {
            m_pool.reset();
            m_noThreads = true;
        }
        return m_pool.get();
    }

    // The threads that work of `jobs` jobs pays for, one for every Pool::jobsPerThread(perThread) jobs, at most
    // Pool::configured(); below 2, none pay.
    int threadsFor(std::uint64_t jobs, std::uint64_t perThread)
    {
        if (m_configured < 0)
            m_configured = Pool::configured();
        return static_cast<int>(
            std::min<std::uint64_t>(jobs / Pool::jobsPerThread(perThread), static_cast<std::uint64_t>(m_configured)));
    }

    // The size from which a restored file is written from two buffers, one written on a thread of its own
    // while the other fills: where a restore's pieces of `pieceBytes` would have two threads; never
    // without threads.
    std::uint64_t writeBehindFrom(std::uint64_t pieceBytes)
    {
        const std::uint64_t perThread = Pool::jobsPerThread(Pool::kRestoreJobsPerThread);
        return threadsFor(~std::uint64_t{0}, 1) >= 2 ? 2 * perThread * pieceBytes : ~std::uint64_t{0};
    }

private:
    // The jobs of the whole run, at the rate of `jobs` for `bytes` of it.
    std::uint64_t runJobs(std::uint64_t jobs, std::uint64_t bytes) const
    {
        if (m_total <= bytes)
            return jobs;
        const std::uint64_t bytesPerJob = std::max<std::uint64_t>(bytes / std::max<std::uint64_t>(jobs, 1), 1);
        return std::max(jobs, m_total / bytesPerJob);
    }

    friend class ScopedReportEveryStep;
    static inline bool s_everyStep = false;

    Interaction &m_ui;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    std::string m_what;
    std::chrono::steady_clock::time_point m_last{};
    bool m_cancelled = false;
    int m_configured = -1; // Pool::configured(), once asked
    bool m_noThreads = false;
    std::unique_ptr<Pool> m_pool;
    std::vector<std::pair<std::filesystem::path, std::unique_ptr<Folder>>> m_folders;
    RunFiles m_files;
    PartAssembly *m_parts = nullptr;
    std::shared_ptr<EncodeBuffers> m_encodeBuffers;
};

// Has every Work report at every step until the end of the scope, not only every kReportEvery, so that a
// test cancels at a place of its choosing; while no codec call runs.
class ScopedReportEveryStep
{
public:
    ScopedReportEveryStep() : m_before(Work::s_everyStep) { Work::s_everyStep = true; }
    ~ScopedReportEveryStep() { Work::s_everyStep = m_before; }
    ScopedReportEveryStep(const ScopedReportEveryStep &) = delete;
    ScopedReportEveryStep &operator=(const ScopedReportEveryStep &) = delete;

private:
    bool m_before;
};

} // namespace ish::detail
