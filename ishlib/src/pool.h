#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ish::detail {

class Jobs;

// Worker threads for one run of the codec. They only ever run the jobs of a Jobs object: no callback of
// the caller runs on them, and all of them have ended when the pool is destroyed, so no thread outlives
// the call that made it.
class Pool
{
public:
    // Beyond this the writing of the one output file bounds the speed, and each thread costs buffers.
    static constexpr int kMaxThreads = 8;

    // Threads to work beside the calling one: ISH_THREADS when it is set to a number (1 or less: none),
    // else as many as the processors this process may run on, at most kMaxThreads; 0 on one processor.
    static int configured();

    // The jobs each thread is to have for its start to pay. Measured with whole `ish` runs on a quiet
    // machine, two threads began to pay at 12 jobs of a create and about 64 of a restore (whose jobs only
    // decode the rows of 64 KiB of text, the rest being the one decoder's); starting a thread costs 0.1 ms
    // and more there. Under load threads pay later still (beside 15 busy processes a 1 MiB create took 2.1
    // times base64's time on two threads, 1.5 on one, in the same rounds), so each kind gets twice its
    // quiet figure.
    static constexpr std::uint64_t kCreateJobsPerThread = 16;
    static constexpr std::uint64_t kRestoreJobsPerThread = 64;
    // The jobs a file must have of its own to use threads that its run has started, or that its run as a
    // whole pays for. Restoring many files through a running pool against on one thread took 2.0 times at 2
    // pieces of 64 KiB a file, 1.5 at 4 and 8, and 1.2 to 1.4 at 16 and 32, where the cost a file adds stops
    // falling (at load 50; one long text took 0.96 times there). On a quiet machine (load 2 to 3) the 73
    // parts of 2 MiB of a 100 MiB file as separate files took 0.066 to 0.069 s so, 0.084 to 0.089 s each alone.
    static constexpr std::uint64_t kJobsOnRunningPool = 16;
    static std::uint64_t jobsOnRunningPool() { return s_jobsPerThread ? s_jobsPerThread : kJobsOnRunningPool; }
    // `perThread`, unless a test has set another with ScopedJobsPerThread.
    static std::uint64_t jobsPerThread(std::uint64_t perThread)
    {
        return s_jobsPerThread ? s_jobsPerThread : perThread;
    }

    // Starts up to `threads` threads; fewer when the system gives fewer.
    explicit Pool(int threads);
    ~Pool();
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    int threads() const { return static_cast<int>(m_threads.size()); }
    // Starts more threads until there are `threads`, or as many as the system gives; only while no jobs
    // are at work.
    void grow(int threads);

private:
    friend class Jobs;
    friend class ScopedJobsPerThread;
    void loop(int worker);

    static inline std::uint64_t s_jobsPerThread = 0; // 0: each kind of work its own

    std::mutex m_mutex;
    std::condition_variable m_wake; // workers wait here for a job
    int m_sleeping = 0;
    bool m_quit = false;
    Jobs *m_jobs = nullptr; // the jobs at work, one set at a time
    std::vector<std::thread> m_threads;
};

// Sets Pool::jobsPerThread() for every kind of work until the end of the scope, so that a test sends small work through
// the pool; while no codec call runs.
class ScopedJobsPerThread
{
public:
    explicit ScopedJobsPerThread(std::uint64_t jobs) : m_before(Pool::s_jobsPerThread)
    {
        Pool::s_jobsPerThread = jobs > 0 ? jobs : 1;
    }
    ~ScopedJobsPerThread() { Pool::s_jobsPerThread = m_before; }
    ScopedJobsPerThread(const ScopedJobsPerThread &) = delete;
    ScopedJobsPerThread &operator=(const ScopedJobsPerThread &) = delete;

private:
    std::uint64_t m_before;
};

// Jobs 0 .. count-1 done on the pool's threads, each with a slot for its results, at most `slots` jobs
// ahead of the one the consumer takes next, and handed to the consumer in order. `work(job, slot, worker)`
// runs on worker thread `worker` (0 .. threads-1, for buffers of its own); it must not throw or call
// back to the caller. A slot is the consumer's from next() until release() or the next next().
class Jobs
{
public:
    using Work = std::function<void(std::uint64_t job, std::size_t slot, int worker)>;
    Jobs(Pool &pool, std::size_t slots, std::uint64_t count, Work work);
    // Hands out no more jobs and waits for those at work.
    ~Jobs();
    Jobs(const Jobs &) = delete;
    Jobs &operator=(const Jobs &) = delete;

    std::size_t next();
    void release();

private:
    friend class Pool;
    // Under the pool's lock.
    bool startable() const { return m_started < m_count && m_started < m_released + m_slots; }
    void wakeWorkers();

    Pool &m_pool;
    const std::size_t m_slots;
    const std::uint64_t m_count;
    Work m_work;
    std::condition_variable m_done; // the consumer waits here for its job
    std::vector<char> m_ready;      // per slot: its job is done
    std::uint64_t m_started = 0;    // jobs handed to a worker
    std::uint64_t m_released = 0;   // jobs whose slot the consumer gave back
    std::uint64_t m_taken = 0;      // jobs the consumer took
    std::size_t m_running = 0;
    std::size_t m_waitingFor = static_cast<std::size_t>(-1); // the slot the consumer sleeps on
    bool m_stopping = false;
    bool m_held = false;
};

} // namespace ish::detail
