#include "skim.h"

#include <memory>
#include <optional>
#include <vector>

#include "header.h"
#include "ish/result.h"
#include "reading/join.h"
#include "reading/lines.h"
#include "rows.h"

namespace ish::detail {
namespace {

// The bytes a jump looks at after a header to learn how the section's rows stand.
constexpr std::size_t kLook = 64 * 1024;
// Rows checked where the layout says they stand, the last one among them.
constexpr int kProbes = 8;

// Where the rows of one section stand: each row `rowBytes` long with its line end, and one title line
// of `titleBytes` after every `titleEvery` rows (0: none seen).
struct Layout
{
    std::uint64_t first = 0;
    std::uint64_t rowBytes = 0;
    unsigned char eol[2] = {};
    std::size_t eolSize = 0;
    std::uint64_t titleEvery = 0;
    std::uint64_t titleBytes = 0;

    std::uint64_t at(std::uint64_t k) const
    {
        return first + k * rowBytes + (titleEvery > 0 ? k / titleEvery * titleBytes : 0);
    }
};

// The line end at p: its size, 0 for none, -1 when the text ends inside it.
int lineEndAt(const unsigned char *p, const unsigned char *end)
{
    if (p >= end)
        return -1;
    if (*p == '\n')
        return 1;
    if (*p != '\r')
        return 0;
    if (p + 1 >= end)
        return -1;
    return p[1] == '\n' ? 2 : 1;
}

// Takes the sections on to the real sink and, for each one whose rows it need not read, works out
// where they end.
class Jumper final : public SectionSink
{
public:
    Jumper(SectionSink &sink, const Input &in, SkimStats *stats) : m_sink(sink), m_in(in), m_stats(stats) {}

    // Where the piece being fed begins in the file.
    void setPiece(std::uint64_t offset) { m_piece = offset; }
    bool jumping() const { return m_jump.has_value(); }
    std::optional<std::uint64_t> takeJump()
    {
        const auto to = m_jump;
        m_jump.reset();
        return to;
    }

    Action begin(const Header &h) override
    {
        const Action a = m_sink.begin(h);
        if (a == Action::Skip && !m_jump) {
            m_jump = plan(h);
            if (m_jump && m_stats)
                ++m_stats->jumps;
        }
        return a;
    }
    unsigned char *reserve(std::size_t size) override { return m_sink.reserve(size); }
    bool write(const unsigned char *data, std::size_t size) override { return m_sink.write(data, size); }
    void end(const Header &h, SectionEnd how, std::uint64_t rebuilt) override { m_sink.end(h, how, rebuilt); }

private:
    std::size_t read(std::uint64_t offset, std::size_t size)
    {
        if (m_buffer.size() < size)
            m_buffer.resize(size);
        int error = 0;
        const std::size_t got = m_in.readAt(m_buffer.data(), size, offset, error);
        if (m_stats)
            m_stats->bytesRead += got;
        return error ? 0 : got;
    }

    // Whether the text at p is row `seq` of the section.
    bool isRow(const unsigned char *p, const Header &h, std::uint16_t seq) const
    {
        unsigned char row[kRowBuffer];
        const bool eight = isEightBit(h.code);
        return (eight ? decodeRow8(p, row) : decodeRow7(p, row)) && rowCheckOk(row, h.payload() + kRowExtra, h.tag()) &&
               rowSeq(row, h.spread()) == seq;
    }

    // The sequence of the section's row k, counting data and parity rows in text order.
    static std::uint16_t seqOf(const Header &h, std::uint64_t k)
    {
        const std::uint64_t blocks = h.blocks();
        const std::uint64_t whole = (blocks - 1) * (kBlockData + 2);
        if (k < whole)
            return dataSeq(k / (kBlockData + 2), static_cast<int>(k % (kBlockData + 2)));
        const std::uint64_t last = h.dataRows() - (blocks - 1) * kBlockData;
        const std::uint64_t j = k - whole;
        return dataSeq(blocks - 1, static_cast<int>(j < last ? j : j == last ? kRowP : kRowQ));
    }

    // Learns the layout from the rows after the header; nullopt when they do not stand in the one form,
    // or when the section ends so near that reading on costs less.
    std::optional<Layout> learn(const Header &h)
    {
        const std::size_t chars = rowChars(isEightBit(h.code));
        const std::uint64_t rows = h.dataRows() + 2 * h.blocks();
        const std::size_t got = read(m_piece, kLook);
        const unsigned char *const begin = m_buffer.data();
        const unsigned char *const end = begin + got;
        Layout l;
        std::uint64_t seen = 0;
        for (const unsigned char *p = begin; p < end;) {
            const unsigned char *e = findLineEnd(p, end);
            const int eol = lineEndAt(e, end);
            if (eol < 0)
                break;
            const auto n = static_cast<std::size_t>(e - p);
            if (seen == 0) {
                if (n == chars && isRow(p, h, dataSeq(0, 0))) {
                    l.first = m_piece + static_cast<std::uint64_t>(p - begin);
                    l.eolSize = static_cast<std::size_t>(eol);
                    std::copy(e, e + eol, l.eol);
                    l.rowBytes = chars + l.eolSize;
                    seen = 1;
                }
            } else if (n == chars && static_cast<std::size_t>(eol) == l.eolSize && std::equal(e, e + eol, l.eol)) {
                if (++seen == rows)
                    return std::nullopt;
            } else if (n > 1 && ((p[0] == '#' && !isRowLetter(p[1])) || (p[0] == 0x1B && p[1] == '['))) {
                // A title line: one after every so many rows, all of one length.
                const std::uint64_t bytes = n + static_cast<std::size_t>(eol);
                if (l.titleEvery == 0) {
                    l.titleEvery = seen;
                    l.titleBytes = bytes;
                } else if (seen % l.titleEvery != 0 || bytes != l.titleBytes) {
                    return std::nullopt;
                }
            } else {
                return std::nullopt; // other text among the rows
            }
            p = e + eol;
        }
        if (seen < 2)
            return std::nullopt;
        return l;
    }

    std::optional<std::uint64_t> plan(const Header &h)
    {
        if (!m_in.rereadable() || h.blocks() == 0)
            return std::nullopt;
        const std::optional<Layout> l = learn(h);
        if (!l)
            return std::nullopt;
        const std::size_t chars = rowChars(isEightBit(h.code));
        const std::uint64_t rows = h.dataRows() + 2 * h.blocks();
        for (int i = 1; i <= kProbes; ++i) {
            const std::uint64_t k = (rows - 1) * static_cast<std::uint64_t>(i) / kProbes;
            const std::uint64_t at = l->at(k);
            if (at == 0 || read(at - 1, 1 + chars + l->eolSize) != 1 + chars + l->eolSize)
                return std::nullopt;
            const unsigned char *p = m_buffer.data();
            if ((p[0] != '\n' && p[0] != '\r') || !std::equal(l->eol, l->eol + l->eolSize, p + 1 + chars) ||
                !isRow(p + 1, h, seqOf(h, k)))
                return std::nullopt;
        }
        const std::uint64_t end = l->at(rows - 1) + l->rowBytes;
        return end > m_piece ? std::optional(end) : std::nullopt;
    }

    SectionSink &m_sink;
    const Input &m_in;
    SkimStats *m_stats;
    std::uint64_t m_piece = 0;
    std::optional<std::uint64_t> m_jump;
    std::vector<unsigned char> m_buffer;
};

} // namespace

Result skimInput(const Input &in, SectionSink &sink, const bool *stop, SkimStats *stats)
{
    Jumper jumper(sink, in, stats);
    auto decoder = std::make_unique<Decoder>(jumper);
    auto splitter = std::make_unique<LineSplitter>();
    const auto line = [&](const unsigned char *p, std::size_t n) {
        // Past a header whose rows are jumped over, the rest of the piece is not read.
        if (!jumper.jumping())
            decoder->line(p, n);
    };
    for (std::uint64_t at = in.start();;) {
        PieceReader reader(in, PieceReader::kPiece, at);
        std::optional<std::uint64_t> to;
        while (!to && reader.next()) {
            if (stats)
                stats->bytesRead += reader.size();
            jumper.setPiece(reader.offset() - reader.size());
            splitter->feed(reader.data(), reader.size(), line);
            if (stop && *stop) {
                decoder->abort();
                return Result::UserCancel;
            }
            to = jumper.takeJump();
        }
        if (!to) {
            if (reader.failed() || reader.shrunk()) {
                decoder->abort();
                return Result::CannotRead;
            }
            break;
        }
        at = *to;
        splitter = std::make_unique<LineSplitter>();
        decoder->jumped();
    }
    splitter->finish(line);
    decoder->finish();
    return decoder->sections() == 0 ? decoder->noSectionResult() : Result::Ok;
}

} // namespace ish::detail
