#include "pool.h"

#include <algorithm>
#include <cstdlib>
#include <sched.h>
#include <system_error>

namespace ish::detail {

int Pool::configured()
{
    if (const char *v = std::getenv("ISH_THREADS"); v && *v) {
        char *end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end && *end == '\0')
            return n <= 1 ? 0 : static_cast<int>(std::min<long>(n, kMaxThreads));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (cpus <= 0)
        cpus = static_cast<int>(std::thread::hardware_concurrency());
    return cpus <= 1 ? 0 : std::min(cpus, kMaxThreads);
}

Pool::Pool(int threads)
{
    grow(threads);
}

void Pool::grow(int threads)
{
    m_threads.reserve(static_cast<std::size_t>(std::max(threads, 0)));
    for (int i = this->threads(); i < threads; ++i) {
        try {
            m_threads.emplace_back([this, i] { loop(i); });
        } catch (const std::system_error &) {
            break; // the threads already started do the work
        }
    }
}

Pool::~Pool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void Pool::loop(int worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_quit)
            return;
        Jobs *jobs = m_jobs;
        if (!jobs || jobs->m_stopping || !jobs->startable()) {
            ++m_sleeping;
            m_wake.wait(lock);
            --m_sleeping;
            continue;
        }
        const std::uint64_t job = jobs->m_started++;
        const auto slot = static_cast<std::size_t>(job % jobs->m_slots);
        ++jobs->m_running;
        lock.unlock();
        try {
            jobs->m_work(job, slot, worker);
        } catch (...) {
            // The work reports its own failures in its slot; nothing may end the thread.
        }
        lock.lock();
        jobs->m_ready[slot] = 1;
        --jobs->m_running;
        // Told under the lock: once nothing runs, the consumer may end the Jobs object.
        if (jobs->m_waitingFor == slot || (jobs->m_stopping && jobs->m_running == 0))
            jobs->m_done.notify_one();
    }
}

Jobs::Jobs(Pool &pool, std::size_t slots, std::uint64_t count, Work work)
    : m_pool(pool), m_slots(std::max<std::size_t>(slots, 1)), m_count(count), m_work(std::move(work)),
      m_ready(m_slots, 0)
{
    {
        const std::lock_guard lock(m_pool.m_mutex);
        m_pool.m_jobs = this;
    }
    m_pool.m_wake.notify_all();
}

Jobs::~Jobs()
{
    std::unique_lock lock(m_pool.m_mutex);
    m_stopping = true;
    m_done.wait(lock, [this] { return m_running == 0; });
    m_pool.m_jobs = nullptr;
}

// Workers that wait for room are woken once half the slots are free: waking one costs more than a job's
// sync, and the consumer pays for it (a pooled create's one writer spent a quarter of its time waking).
void Jobs::wakeWorkers()
{
    const std::uint64_t room = std::min(m_count, m_released + m_slots) - m_started;
    if (m_pool.m_sleeping == 0 || room == 0)
        return;
    if (room < std::max<std::uint64_t>(1, m_slots / 2) && m_started + room < m_count && m_running > 0)
        return;
    for (std::uint64_t i = 0; i < room && i < static_cast<std::uint64_t>(m_pool.m_sleeping); ++i)
        m_pool.m_wake.notify_one();
}

std::size_t Jobs::next()
{
    const auto slot = static_cast<std::size_t>(m_taken % m_slots);
    std::unique_lock lock(m_pool.m_mutex);
    if (m_held) {
        m_held = false;
        ++m_released;
        wakeWorkers();
    }
    if (!m_ready[slot]) {
        m_waitingFor = slot;
        m_done.wait(lock, [&] { return m_ready[slot] != 0; });
        m_waitingFor = static_cast<std::size_t>(-1);
    }
    m_ready[slot] = 0;
    ++m_taken;
    m_held = true;
    return slot;
}

void Jobs::release()
{
    const std::lock_guard lock(m_pool.m_mutex);
    if (!m_held)
        return;
    m_held = false;
    ++m_released;
    wakeWorkers();
}

} // namespace ish::detail
