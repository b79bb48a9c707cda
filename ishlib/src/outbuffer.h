#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "writer.h"

namespace ish::detail {

// Buffers writes into a Writer in large pieces.
class OutBuffer
{
public:
    // `capacity`: at least the largest reserve() asked for. With `behind`, full buffers are written on a
    // thread of their own while the caller fills the next; where the file takes writes at offsets, each at
    // its place, and a few of them wait or are written at once, so that a slow write does not hold up the
    // caller. Those threads end with the OutBuffer.
    explicit OutBuffer(Writer &file, std::size_t capacity = 1 << 20, bool behind = false);
    ~OutBuffer();
    OutBuffer(const OutBuffer &) = delete;
    OutBuffer &operator=(const OutBuffer &) = delete;

    // errno of the first failed write, 0 otherwise; a write behind reports it a buffer later.
    int error() const;
    char *reserve(std::size_t n)
    {
        if (m_used + n > m_capacity)
            spill();
        return m_buf + m_used;
    }
    void commit(std::size_t n) { m_used += n; }
    void append(const char *data, std::size_t n);
    void append(const std::string &s) { append(s.data(), s.size()); }
    // Where the next byte goes in the file; not with a write behind.
    std::uint64_t offset() const { return m_file.written() + m_used; }
    // Writes everything, also what is being written behind, and gives error().
    int flush();

private:
    struct Behind;
    // Writes the buffer, or hands it to the thread behind.
    void spill();

    Writer &m_file;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_own; // not cleared: only what was put in is written
    char *m_buf;                   // this one, or one of those behind
    std::size_t m_used = 0;
    int m_error = 0;
    std::uint64_t m_handed = 0; // bytes handed to the threads behind
    bool m_wantBehind;
    std::unique_ptr<Behind> m_behind;
};

} // namespace ish::detail
