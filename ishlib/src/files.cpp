#include "files.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ish::detail {

void Fd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Fd openRead(const std::filesystem::path &path)
{
    return Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::ptrdiff_t readFull(int fd, unsigned char *buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
}

TempFile::~TempFile()
{
    discard();
}

int TempFile::create(const std::filesystem::path &target)
{
    discard();
    m_target = target;
    std::random_device rd;
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            "." + target.filename().string().substr(0, 200) + "." + std::to_string(rd() % 1000000) + ".ishtmp";
        const std::filesystem::path candidate = dir / name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            m_fd = Fd(fd);
            m_temp = candidate;
            m_written = 0;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

namespace {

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

} // namespace

int TempFile::write(const void *data, std::size_t size)
{
    return writeFully(data, size, [this](const char *p, std::size_t n, std::uint64_t) {
        const ssize_t w = ::write(m_fd.get(), p, n);
        if (w > 0)
            m_written += static_cast<std::uint64_t>(w);
        return w;
    });
}

int TempFile::pwrite(const void *data, std::size_t size, std::uint64_t offset)
{
    return writeFully(data, size, [this, offset](const char *p, std::size_t n, std::uint64_t done) {
        return ::pwrite(m_fd.get(), p, n, static_cast<off_t>(offset + done));
    });
}

int TempFile::commit(std::int64_t mtime)
{
    if (!m_fd.valid())
        return EBADF;
    if (mtime >= 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
        if (::futimens(m_fd.get(), times) != 0)
            return errno;
    }
    if (::close(m_fd.release()) != 0)
        return errno;
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int e = errno;
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return e;
    }
    m_temp.clear();
    return 0;
}

void TempFile::discard()
{
    m_fd.reset();
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

OutBuffer::OutBuffer(TempFile &file, std::size_t capacity) : m_file(file), m_buf(capacity, '\0') {}

void OutBuffer::append(const char *data, std::size_t n)
{
    while (n > 0) {
        if (m_used == m_buf.size())
            flush();
        const std::size_t room = m_buf.size() - m_used;
        const std::size_t k = n < room ? n : room;
        std::copy(data, data + k, m_buf.data() + m_used);
        m_used += k;
        data += k;
        n -= k;
    }
}

int OutBuffer::flush()
{
    if (m_used > 0 && m_error == 0)
        m_error = m_file.write(m_buf.data(), m_used);
    m_used = 0;
    return m_error;
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(m_data, m_size);
}

bool MappedFile::map(int fd, std::uint64_t size)
{
    if (size == 0 || size > static_cast<std::uint64_t>(SIZE_MAX))
        return false;
    void *p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED)
        return false;
    m_data = static_cast<unsigned char *>(p);
    m_size = size;
    ::madvise(p, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    return true;
}

void MappedFile::release(std::uint64_t upTo)
{
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    upTo = std::min(upTo, m_size) / page * page;
    if (!m_data || upTo <= m_released + (16u << 20))
        return;
    ::madvise(m_data + m_released, static_cast<std::size_t>(upTo - m_released), MADV_DONTNEED);
    m_released = upTo;
}

bool MappedFile::stillCovers(int fd, std::uint64_t end) const
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= end;
}

bool isRegularFile(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::lstat(p.c_str(), &st) == 0;
}

} // namespace ish::detail
