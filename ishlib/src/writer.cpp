#include "writer.h"

#include <unistd.h>

namespace ish::detail {

int writeCounted(int fd, const void *data, std::size_t size, std::uint64_t &written)
{
    return writeFully(data, size, [fd, &written](const char *p, std::size_t n, std::uint64_t) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0)
            written += static_cast<std::uint64_t>(w);
        return w;
    });
}

int writeAt(int fd, const void *data, std::size_t size, std::uint64_t offset)
{
    return writeFully(data, size, [fd, offset](const char *p, std::size_t n, std::uint64_t done) {
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
}

int StreamWriter::write(const void *data, std::size_t size)
{
    const int e = writeCounted(m_fd, data, size, m_written);
    if (m_error == 0)
        m_error = e;
    return e;
}

} // namespace ish::detail
