#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace ish::detail {

// Where the bytes of a text or a file go, in order.
class Writer
{
public:
    virtual ~Writer() = default;
    // Writes all of it; errno on failure.
    virtual int write(const void *data, std::size_t size) = 0;
    // Writes over what was written at `offset`; ESPIPE where the bytes have gone on already.
    virtual int pwrite(const void *, std::size_t, std::uint64_t) { return ESPIPE; }
    // Whether pwrite() also writes past the end, from any thread: a file of the run's own, which may be
    // filled piece by piece at its places.
    virtual bool writesAtOffsets() const { return false; }
    std::uint64_t written() const { return m_written; }

protected:
    std::uint64_t m_written = 0;
};

// A descriptor that the caller keeps open, such as standard output: the bytes go on as they come.
class StreamWriter final : public Writer
{
public:
    explicit StreamWriter(int fd) : m_fd(fd) {}
    int write(const void *data, std::size_t size) override;
    // The errno of the first write that failed, 0 while none has.
    int error() const { return m_error; }

private:
    int m_fd;
    int m_error = 0;
};

// Writes all of data through one system call that may write less than asked; errno on failure.
template <typename Call>
int writeFully(const void *data, std::size_t size, Call call)
{
    const auto *p = static_cast<const char *>(data);
    std::uint64_t done = 0;
    while (size > 0) {
        const ssize_t n = call(p, size, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        done += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Writes all of data to `fd` where it stands, adding what went to `written`; errno on failure.
int writeCounted(int fd, const void *data, std::size_t size, std::uint64_t &written);

// Writes all of data to `fd` at `offset`; errno on failure.
int writeAt(int fd, const void *data, std::size_t size, std::uint64_t offset);

} // namespace ish::detail
