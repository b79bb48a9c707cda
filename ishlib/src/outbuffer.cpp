#include "outbuffer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ish::detail {

// Buffers written behind the caller: in the order they come, or where the file takes writes at offsets,
// each at its place.
struct OutBuffer::Behind
{
    struct Full
    {
        char *data;
        std::size_t size;
        std::uint64_t offset;
    };
    explicit Behind(Writer &f) : file(f), atOffsets(f.writesAtOffsets()) {}
    ~Behind()
    {
        {
            std::unique_lock lock(mutex);
            waitIdle(lock);
            quit = true;
        }
        changed.notify_all();
        for (std::thread &t : threads)
            t.join();
    }
    Behind(const Behind &) = delete;
    Behind &operator=(const Behind &) = delete;

    Writer &file;
    const bool atOffsets;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<char[]>> buffers; // more than the caller's first
    std::vector<char *> spare;
    std::deque<Full> full;
    int writing = 0;
    int error = 0;
    bool quit = false;
    std::vector<std::thread> threads;

    void loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return quit || !full.empty(); });
            if (full.empty())
                return;
            const Full f = full.front();
            full.pop_front();
            ++writing;
            lock.unlock();
            const int e = atOffsets ? file.pwrite(f.data, f.size, f.offset) : file.write(f.data, f.size);
            lock.lock();
            --writing;
            if (e != 0 && error == 0)
                error = e;
            spare.push_back(f.data);
            changed.notify_all();
        }
    }
    // Under the lock.
    void waitIdle(std::unique_lock<std::mutex> &lock)
    {
        changed.wait(lock, [this] { return full.empty() && writing == 0; });
    }
};

namespace {

// In order, the caller fills one buffer while a thread writes the other. At offsets, more buffers wait, so
// that a slow write holds up the caller less: a 1 GiB restore on tmpfs took 0.55 s with four against
// 0.67 s with two. Still one thread writes them: the kernel takes one file's buffered writes one at a
// time, and from several threads more slowly than from one (two writers 0.58 to 0.64 s, three 0.67 to
// 0.72 s in the same rounds).
constexpr int kInOrderBuffers = 2;
constexpr int kAtOffsetsBuffers = 4;
constexpr int kWriters = 1;

} // namespace

OutBuffer::OutBuffer(Writer &file, std::size_t capacity, bool behind)
    : m_file(file), m_capacity(capacity), m_own(new char[capacity]), m_buf(m_own.get()), m_wantBehind(behind)
{}

// The threads behind end with their last write.
OutBuffer::~OutBuffer() = default;

int OutBuffer::error() const
{
    if (m_error != 0 || !m_behind)
        return m_error;
    const std::lock_guard lock(m_behind->mutex);
    return m_behind->error;
}

void OutBuffer::append(const char *data, std::size_t n)
{
    while (n > 0) {
        if (m_used == m_capacity)
            spill();
        const std::size_t room = m_capacity - m_used;
        const std::size_t k = n < room ? n : room;
        std::copy(data, data + k, m_buf + m_used);
        m_used += k;
        data += k;
        n -= k;
    }
}

void OutBuffer::spill()
{
    if (m_used == 0)
        return;
    if (m_wantBehind && !m_behind) {
        m_wantBehind = false;
        try {
            auto behind = std::make_unique<Behind>(m_file);
            const bool at = behind->atOffsets;
            for (int i = 1; i < (at ? kAtOffsetsBuffers : kInOrderBuffers); ++i) {
                behind->buffers.emplace_back(new char[m_capacity]);
                behind->spare.push_back(behind->buffers.back().get());
            }
            for (int i = 0; i < kWriters; ++i)
                behind->threads.emplace_back([b = behind.get()] { b->loop(); });
            m_behind = std::move(behind);
            m_handed = m_file.written();
        } catch (...) {
            // No thread or no memory for it: the writes stay on this thread.
        }
    }
    if (!m_behind) {
        if (m_error == 0)
            m_error = m_file.write(m_buf, m_used);
        m_used = 0;
        return;
    }
    {
        std::unique_lock lock(m_behind->mutex);
        m_behind->changed.wait(lock, [this] { return !m_behind->spare.empty(); });
        if (m_behind->error != 0)
            m_error = m_behind->error;
        if (m_error == 0) {
            m_behind->full.push_back({m_buf, m_used, m_handed});
            m_handed += m_used;
            m_buf = m_behind->spare.back();
            m_behind->spare.pop_back();
        }
    }
    m_behind->changed.notify_all();
    m_used = 0;
}

int OutBuffer::flush()
{
    spill();
    if (m_behind) {
        std::unique_lock lock(m_behind->mutex);
        m_behind->waitIdle(lock);
        if (m_error == 0)
            m_error = m_behind->error;
    }
    return m_error;
}

} // namespace ish::detail
