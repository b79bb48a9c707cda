#include "input.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folder.h"

namespace ish::detail {

Input::Opened Input::open(const std::filesystem::path &path)
{
    return takeFile(Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)));
}

Input::Opened Input::takeFile(Fd fd)
{
    if (!fd.valid())
        return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Refused;
    const Opened opened = take(std::move(fd));
    if (opened == Opened::Ok && !m_regular) {
        m_fd.reset();
        return Opened::NotAFile;
    }
    return opened;
}

Input::Opened Input::openStream(const std::filesystem::path &path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Refused;
    return take(std::move(fd));
}

Input::Opened Input::adopt(Fd fd)
{
    const Opened opened = take(std::move(fd));
    if (opened == Opened::Ok && m_regular) {
        const off_t at = ::lseek(m_fd.get(), 0, SEEK_CUR);
        m_start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    }
    return opened;
}

Input::Opened Input::take(Fd fd)
{
    m_fd = std::move(fd);
    m_start = 0;
    struct stat st
    {
    };
    if (::fstat(m_fd.get(), &st) != 0)
        return Opened::Refused;
    m_regular = S_ISREG(st.st_mode);
    if (!m_regular && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        m_fd.reset();
        return Opened::NotAFile;
    }
    m_size = m_regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    m_mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return Opened::Ok;
}

Input Input::slice(std::uint64_t from, std::uint64_t length) const
{
    Input part;
    part.m_fd = Fd(::dup(m_fd.get()));
    part.m_regular = m_regular && part.m_fd.valid();
    part.m_start = from;
    part.m_size = std::min(m_size, from + length);
    part.m_mtime = m_mtime;
    return part;
}

std::size_t Input::readAt(void *buffer, std::size_t size, std::uint64_t offset, int &error) const
{
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = ::pread(m_fd.get(), p + have, size - have, static_cast<off_t>(offset + have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    return have;
}

Pieces::Pieces(const Input &in, std::size_t piece, std::uint64_t from, std::uint64_t length)
    : m_in(in), m_piece(std::max<std::size_t>(piece, 1)), m_from(from),
      m_length(std::min(length, from < in.size() ? in.size() - from : 0))
{}

std::size_t Pieces::read(std::uint64_t k, unsigned char *buffer, Read &state) const
{
    const std::size_t want = sizeOf(k);
    int error = 0;
    const std::size_t got = m_in.readAt(buffer, want, m_from + k * m_piece, error);
    state = error != 0 ? Read::Failed : got < want ? Read::Shrunk : Read::Whole;
    return got;
}

// A small file needs no buffer of a whole piece.
PieceReader::PieceReader(const Input &in, std::size_t piece, std::uint64_t from)
    : m_in(in),
      m_capacity(in.rereadable() ? static_cast<std::size_t>(std::clamp<std::uint64_t>(in.length(), 1, piece)) : piece),
      m_buffer(new unsigned char[m_capacity]),
      m_pieces(in, m_capacity, from == kStart || !in.rereadable() ? in.start() : from),
      m_offset(from == kStart || !in.rereadable() ? in.start() : from)
{}

bool PieceReader::next()
{
    m_have = 0;
    if (m_failed || m_shrunk)
        return false;
    if (m_in.rereadable()) {
        Pieces::Read state = Pieces::Read::Whole;
        m_have = m_pieces.read(m_next++, m_buffer.get(), state);
        m_failed = state == Pieces::Read::Failed;
        m_shrunk = state == Pieces::Read::Shrunk;
    } else {
        // A pipe gives what it has; its piece need not be full.
        for (;;) {
            const ssize_t n = ::read(m_in.fd(), m_buffer.get(), m_capacity);
            if (n < 0 && errno == EINTR)
                continue;
            m_failed = n < 0;
            m_have = n > 0 ? static_cast<std::size_t>(n) : 0;
            break;
        }
    }
    m_offset += m_have;
    return m_have > 0;
}

Input::Opened Input::open(const Folder &folder, const std::string &name)
{
    return takeFile(Fd(::openat(folder.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW)));
}

bool isRegularFile(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint64_t regularFileSize(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool exists(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::lstat(p.c_str(), &st) == 0;
}

} // namespace ish::detail
