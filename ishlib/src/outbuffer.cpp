#include "outbuffer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ish::detail {

struct OutBuffer::Behind
{
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<char[]> spare;
    const char *pending = nullptr; // the buffer being written, or nullptr
    std::size_t pendingSize = 0;
    int error = 0;
    bool quit = false;
    std::thread thread;

    void loop(Writer &file)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return quit || pending; });
            if (!pending)
                return;
            const char *data = pending;
            const std::size_t size = pendingSize;
            lock.unlock();
            const int e = file.write(data, size);
            lock.lock();
            if (e != 0 && error == 0)
                error = e;
            pending = nullptr;
            changed.notify_all();
        }
    }
    // Under the lock.
    void waitIdle(std::unique_lock<std::mutex> &lock)
    {
        changed.wait(lock, [this] { return !pending; });
    }
};

OutBuffer::OutBuffer(Writer &file, std::size_t capacity, bool behind)
    : m_file(file), m_capacity(capacity), m_buf(new char[capacity]), m_wantBehind(behind)
{}

OutBuffer::~OutBuffer()
{
    if (!m_behind)
        return;
    {
        std::unique_lock lock(m_behind->mutex);
        m_behind->waitIdle(lock);
        m_behind->quit = true;
    }
    m_behind->changed.notify_all();
    m_behind->thread.join();
}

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
        std::copy(data, data + k, m_buf.get() + m_used);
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
            auto behind = std::make_unique<Behind>();
            behind->spare.reset(new char[m_capacity]);
            behind->thread = std::thread([b = behind.get(), &file = m_file] { b->loop(file); });
            m_behind = std::move(behind);
        } catch (...) {
            // No thread or no memory for it: the writes stay on this thread.
        }
    }
    if (!m_behind) {
        if (m_error == 0)
            m_error = m_file.write(m_buf.get(), m_used);
        m_used = 0;
        return;
    }
    {
        std::unique_lock lock(m_behind->mutex);
        m_behind->waitIdle(lock);
        if (m_behind->error != 0)
            m_error = m_behind->error;
        if (m_error == 0) {
            m_behind->pending = m_buf.get();
            m_behind->pendingSize = m_used;
            std::swap(m_buf, m_behind->spare);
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
