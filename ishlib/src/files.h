#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// A file opened for reading. Only a regular file is opened: the open does not wait (so a FIFO cannot
// block it) and fstat then refuses FIFOs, devices, sockets and folders, which would block or never end.
class Input
{
public:
    enum class Opened
    {
        Ok,
        Missing,
        NotAFile, // a folder, FIFO, device or socket
        Refused   // no permission, or another error of the open
    };
    Opened open(const std::filesystem::path &path);
    // The same, but a FIFO, character device or socket is opened too, to be read as a stream once to
    // its end; the open waits for a FIFO's writer. Only a folder is NotAFile.
    Opened openStream(const std::filesystem::path &path);
    // A descriptor already open, such as standard input: a regular file is read from where the descriptor
    // stands, a pipe or terminal as a stream, once to its end.
    Opened adopt(Fd fd);

    int fd() const { return m_fd.get(); }
    // The size the file had when it was opened.
    std::uint64_t size() const { return m_size; }
    // Where its reading begins: 0, or for an adopted file where its descriptor stood.
    std::uint64_t start() const { return m_start; }
    // The bytes from there to the end, as far as known: 0 for a stream.
    std::uint64_t length() const { return m_size > m_start ? m_size - m_start : 0; }
    std::int64_t mtime() const { return m_mtime; }
    // A regular file can be read again from its start while it is read; a stream (a pipe) cannot.
    bool rereadable() const { return m_regular; }
    // Bytes [from, from + length) of this regular file as an input of its own, read from `from` on.
    Input slice(std::uint64_t from, std::uint64_t length) const;
    // Reads up to `size` bytes of a regular file at `offset` with pread, from any thread; fewer at its end.
    // `error` is set to errno on a read error.
    std::size_t readAt(void *buffer, std::size_t size, std::uint64_t offset, int &error) const;

private:
    Opened take(Fd fd);

    Fd m_fd;
    std::uint64_t m_size = 0;
    std::uint64_t m_start = 0;
    std::int64_t m_mtime = 0;
    bool m_regular = false;
};

// The bytes of a regular file from `from` on (at most `length` of them), up to the size it had when opened, as numbered
// pieces of `piece` bytes (the last one shorter), which threads may read at once and in any order with pread. The one
// place that says where a piece lies and whether what was read is the whole of it.
class Pieces
{
public:
    enum class Read
    {
        Whole,
        Failed, // a read error
        Shrunk  // the file is shorter than when it was opened
    };
    Pieces(const Input &in, std::size_t piece, std::uint64_t from, std::uint64_t length = ~std::uint64_t{0});

    std::uint64_t count() const { return (m_length + m_piece - 1) / m_piece; }
    // The bytes piece k has.
    std::size_t sizeOf(std::uint64_t k) const
    {
        const std::uint64_t at = k * m_piece;
        return at < m_length ? static_cast<std::size_t>(std::min<std::uint64_t>(m_piece, m_length - at)) : 0;
    }
    // Reads piece k into `buffer`, which has room for sizeOf(k) bytes; the bytes read.
    std::size_t read(std::uint64_t k, unsigned char *buffer, Read &state) const;

private:
    const Input &m_in;
    std::uint64_t m_piece;
    std::uint64_t m_from;
    std::uint64_t m_length;
};

// Reads an Input piece by piece into a buffer of its own, never by mapping it: a file that another
// process cuts short while it is read cannot fault the reader, it ends early and shrunk() says so. A
// regular file is read as Pieces up to the size it had when opened, so two readers of one file keep
// their own places; a stream is read to its end.
class PieceReader
{
public:
    // Small enough to stay in the processor's cache until the piece is decoded; 1 MiB was a third slower.
    static constexpr std::size_t kPiece = 1 << 16;
    static constexpr std::uint64_t kStart = ~std::uint64_t{0};
    // A regular file is read from `from` when given, else from the start of its reading.
    explicit PieceReader(const Input &in, std::size_t piece = kPiece, std::uint64_t from = kStart);

    // Reads the next piece into data(); false at the end of the file or on a read error.
    bool next();
    const unsigned char *data() const { return m_buffer.get(); }
    std::size_t size() const { return m_have; }
    std::uint64_t offset() const { return m_offset; }
    bool failed() const { return m_failed; }
    bool shrunk() const { return m_shrunk; }

private:
    const Input &m_in;
    std::size_t m_capacity;
    std::unique_ptr<unsigned char[]> m_buffer; // not cleared: every byte handed out was read
    Pieces m_pieces;                           // of a regular file
    std::uint64_t m_next = 0;
    std::size_t m_have = 0;
    std::uint64_t m_offset = 0;
    bool m_failed = false;
    bool m_shrunk = false;
};

// Where the bytes of a text or a file go, in order.
class Writer
{
public:
    virtual ~Writer() = default;
    // Writes all of it; errno on failure.
    virtual int write(const void *data, std::size_t size) = 0;
    // Writes over what was written at `offset`; ESPIPE where the bytes have gone on already.
    virtual int pwrite(const void *, std::size_t, std::uint64_t) { return ESPIPE; }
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

// A file of the run's own in a folder that no name leads to: unnamed (O_TMPFILE), or where the file
// system has no unnamed files, a name removed as soon as the file is open. Nothing of it outlives the
// process, however it ends; it is gone when closed.
class ScratchFile final : public Writer
{
public:
    // errno on failure, 0 on success.
    int create(const std::filesystem::path &folder);
    int fd() const { return m_fd.get(); }
    int write(const void *data, std::size_t size) override;
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override;
    // Empties it for another start.
    int clear();
    // Opens what was written for reading from its start.
    Input::Opened read(Input &in) const;

private:
    Fd m_fd;
};

// A new file that becomes `target` by commit() and is gone when it is not. Where the file system has
// unnamed files (O_TMPFILE) it has no name until commit() links it in place, so nothing of it can
// outlive the process however it ends. Elsewhere it has a hidden name beside the target that the next
// run recognises as its own (sweepStaleTempFiles); a lock on it tells a run still at work.
class TempFile final : public Writer
{
public:
    enum class Form
    {
        Unnamed, // falls back to Named where the file system has no unnamed files
        Named
    };
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // errno on failure, 0 on success. The file can be read too (pread on fd()).
    int create(const std::filesystem::path &target, Form form = Form::Unnamed);
    int fd() const { return m_fd.get(); }
    // The hidden name while it has one; empty for an unnamed file.
    const std::filesystem::path &tempPath() const { return m_temp; }
    int write(const void *data, std::size_t size) override;
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override;

    // Sets the modification time (when mtime >= 0) and the permission bits of the file it replaces, and
    // puts it in place of the target. errno or 0.
    int commit(std::int64_t mtime = -1);
    // Removes the temporary file now.
    void discard();

private:
    int createNamed(const std::filesystem::path &dir);
    int linkInPlace();
    void forgetName();

    Fd m_fd;
    std::filesystem::path m_temp;
    std::filesystem::path m_target;
    int m_slot = -1; // where the signal handler finds the hidden name
};

// Removes the temporary files that killed runs left in `folder`: only names of the form a TempFile
// gives, plain files of this user with no other name, that no run at work holds.
void sweepStaleTempFiles(const std::filesystem::path &folder);

// For the `ish` command: SIGINT, SIGTERM, SIGHUP and SIGPIPE first remove the hidden temporary files of
// the run, then end the process as the signal would have.
void removeTempFilesOnSignals();

// Buffers writes into a Writer in large pieces.
class OutBuffer
{
public:
    // `capacity`: at least the largest reserve() asked for. With `behind`, a full buffer is written on a
    // thread of its own while the caller fills a second one; that thread ends with the OutBuffer.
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
        return m_buf.get() + m_used;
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
    std::unique_ptr<char[]> m_buf; // not cleared: only what was put in is written
    std::size_t m_used = 0;
    int m_error = 0;
    bool m_wantBehind;
    std::unique_ptr<Behind> m_behind;
};

bool isRegularFile(const std::filesystem::path &p);
// The size of a regular file; 0 for anything else.
std::uint64_t regularFileSize(const std::filesystem::path &p);
bool exists(const std::filesystem::path &p);

} // namespace ish::detail
