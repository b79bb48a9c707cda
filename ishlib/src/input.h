#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fd.h"

namespace ish::detail {

class Folder;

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
    // `name` in a folder held open; a link in that name is refused.
    Opened open(const Folder &folder, const std::string &name);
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
    // A regular file only, from the result of an open.
    Opened takeFile(Fd fd);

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

bool isRegularFile(const std::filesystem::path &p);
// The size of a regular file; 0 for anything else.
std::uint64_t regularFileSize(const std::filesystem::path &p);
bool exists(const std::filesystem::path &p);

} // namespace ish::detail
