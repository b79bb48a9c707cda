#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ish::detail {

// Owns a POSIX file descriptor.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&o) noexcept : m_fd(o.release()) {}
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_fd = o.release();
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset();

private:
    int m_fd = -1;
};

// Opens a file for reading; -1 with errno when it cannot.
Fd openRead(const std::filesystem::path &path);
// Reads until `size` bytes or end of file; returns the count, or -1 on a read error.
std::ptrdiff_t readFull(int fd, unsigned char *buffer, std::size_t size);

// A new file beside `target` under a hidden temporary name, renamed onto `target` by commit() and
// removed by the destructor when it was not.
class TempFile
{
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // errno on failure, 0 on success.
    int create(const std::filesystem::path &target);
    int fd() const { return m_fd.get(); }
    // Writes all of it; errno on failure.
    int write(const void *data, std::size_t size);
    int pwrite(const void *data, std::size_t size, std::uint64_t offset);
    std::uint64_t written() const { return m_written; }
    // Flushes, sets the modification time (when mtime >= 0), renames onto the target. errno or 0.
    int commit(std::int64_t mtime = -1);
    // Removes the temporary file now.
    void discard();

private:
    Fd m_fd;
    std::filesystem::path m_temp;
    std::filesystem::path m_target;
    std::uint64_t m_written = 0;
};

// Buffers writes into a TempFile in large pieces.
class OutBuffer
{
public:
    explicit OutBuffer(TempFile &file, std::size_t capacity = 1 << 20);
    // errno of the first failed write, 0 otherwise.
    int error() const { return m_error; }
    char *reserve(std::size_t n)
    {
        if (m_used + n > m_buf.size())
            flush();
        return m_buf.data() + m_used;
    }
    void commit(std::size_t n) { m_used += n; }
    void append(const char *data, std::size_t n);
    void append(const std::string &s) { append(s.data(), s.size()); }
    std::uint64_t offset() const { return m_file.written() + m_used; }
    int flush();

private:
    TempFile &m_file;
    std::string m_buf;
    std::size_t m_used = 0;
    int m_error = 0;
};

// A read-only view of a whole file, so its bytes are not copied once more on their way in. Pages behind
// the work are given back with release(), which keeps the memory in use small for any file size.
class MappedFile
{
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // false when the file cannot be mapped (a pipe, an empty file); then read it instead.
    bool map(int fd, std::uint64_t size);
    const unsigned char *data() const { return m_data; }
    std::uint64_t size() const { return m_size; }
    void release(std::uint64_t upTo);
    // false once the file has shrunk below `end`: touching pages past its end would raise SIGBUS, so the
    // caller stops there (checked per piece; a file cut in the very moment of reading stays a risk).
    bool stillCovers(int fd, std::uint64_t end) const;

private:
    unsigned char *m_data = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_released = 0;
};

bool isRegularFile(const std::filesystem::path &p);
bool exists(const std::filesystem::path &p);

} // namespace ish::detail
