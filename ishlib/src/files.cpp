#include "files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ish::detail {

void Fd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Input::Opened Input::open(const std::filesystem::path &path)
{
    m_fd = Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!m_fd.valid())
        return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Refused;
    struct stat st
    {
    };
    if (::fstat(m_fd.get(), &st) != 0)
        return Opened::Refused;
    if (!S_ISREG(st.st_mode)) {
        m_fd.reset();
        return Opened::NotAFile;
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    m_regular = true;
    return Opened::Ok;
}

// A small file needs no buffer of a whole piece.
PieceReader::PieceReader(const Input &in, std::size_t piece)
    : m_in(in),
      m_capacity(in.rereadable() ? static_cast<std::size_t>(std::clamp<std::uint64_t>(in.size(), 1, piece)) : piece),
      m_buffer(new unsigned char[m_capacity])
{}

bool PieceReader::next()
{
    m_have = 0;
    if (m_failed || m_shrunk)
        return false;
    const std::uint64_t left = m_in.rereadable() ? m_in.size() - m_offset : m_capacity;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, m_capacity));
    while (m_have < want) {
        const ssize_t n = m_in.rereadable() ? ::pread(m_in.fd(), m_buffer.get() + m_have, want - m_have,
                                                      static_cast<off_t>(m_offset + m_have))
                                            : ::read(m_in.fd(), m_buffer.get() + m_have, want - m_have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_failed = true;
            break;
        }
        if (n == 0) {
            m_shrunk = m_in.rereadable();
            break;
        }
        m_have += static_cast<std::size_t>(n);
        // A pipe gives what it has; its piece need not be full.
        if (!m_in.rereadable())
            break;
    }
    m_offset += m_have;
    return m_have > 0;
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

OutBuffer::OutBuffer(TempFile &file, std::size_t capacity)
    : m_file(file), m_capacity(capacity), m_buf(new char[capacity])
{}

void OutBuffer::append(const char *data, std::size_t n)
{
    while (n > 0) {
        if (m_used == m_capacity)
            flush();
        const std::size_t room = m_capacity - m_used;
        const std::size_t k = n < room ? n : room;
        std::copy(data, data + k, m_buf.get() + m_used);
        m_used += k;
        data += k;
        n -= k;
    }
}

int OutBuffer::flush()
{
    if (m_used > 0 && m_error == 0)
        m_error = m_file.write(m_buf.get(), m_used);
    m_used = 0;
    return m_error;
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
