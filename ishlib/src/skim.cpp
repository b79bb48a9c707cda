#include "skim.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "header.h"
#include "ish/result.h"
#include "reading/clean.h"
#include "reading/lines.h"
#include "rows.h"
#include "scan.h"

namespace ish::detail {
namespace {

// The bytes a jump looks at after a header to learn how the section's rows stand.
constexpr std::size_t kLook = 64 * 1024;
// Rows checked where the layout says they stand, the last one among them.
constexpr int kProbes = 8;
// A walk steps this many rows at a time: a row's sequence tells its place only within 1024 blocks
// (40960 rows), so a step stays well inside that whatever the lines lost on the way.
constexpr std::uint64_t kWalkRows = 8192;
// A walk that gets this near the section's end, or whose steps shrink to this, hands on to reading line
// by line.
constexpr std::uint64_t kWalkLeast = 64;
// What a walk reads where it expects a row: enough lines to find a good one among damaged ones.
constexpr std::size_t kProbeBytes = 2048;
// How far past the last row a walk trusts the end of the section is looked for, to tell a cut text.
constexpr std::size_t kTailLook = 256 * 1024;
// A text this short is read again for a damaged section whose rows it checks, as a full reading would.
constexpr std::uint64_t kRereadUpTo = 1 << 20;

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
    bool endsWith(const unsigned char *e, int size) const
    {
        return static_cast<std::size_t>(size) == eolSize && std::equal(e, e + size, eol);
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

// The rows of a section in the text, data and parity.
std::uint64_t rowsOf(const Header &h)
{
    return h.dataRows() + 2 * h.blocks();
}

// The sequence of the section's row k, counting data and parity rows in text order.
std::uint16_t seqOf(const Header &h, std::uint64_t k)
{
    const std::uint64_t blocks = h.blocks();
    const std::uint64_t whole = (blocks - 1) * (kBlockData + 2);
    if (k < whole)
        return dataSeq(k / (kBlockData + 2), static_cast<int>(k % (kBlockData + 2)));
    const std::uint64_t last = h.dataRows() - (blocks - 1) * kBlockData;
    const std::uint64_t j = k - whole;
    return dataSeq(blocks - 1, static_cast<int>(j < last ? j : j == last ? kRowP : kRowQ));
}

// The place in text order of the row with sequence `seq` nearest to place `near`; nullopt for a
// sequence no row of the section has.
std::optional<std::uint64_t> placeOf(const Header &h, std::uint16_t seq, std::uint64_t near)
{
    const std::uint64_t blocks = h.blocks();
    const std::uint64_t low = seq >> 6;
    const int j = seq & 63;
    if (j > kRowQ || low >= blocks)
        return std::nullopt;
    // Of the blocks low, low + 1024, ..., the one nearest the block the place stands in.
    const std::uint64_t around = std::min(near / (kBlockData + 2), blocks - 1);
    std::uint64_t b = around >= low ? low + (around - low + 512) / 1024 * 1024 : low;
    if (b >= blocks)
        b -= 1024;
    if (b + 1 < blocks)
        return b * (kBlockData + 2) + static_cast<std::uint64_t>(j);
    const std::uint64_t last = h.dataRows() - b * kBlockData;
    if (static_cast<std::uint64_t>(j) < last)
        return b * (kBlockData + 2) + static_cast<std::uint64_t>(j);
    if (j < kRowP)
        return std::nullopt;
    return b * (kBlockData + 2) + last + (j == kRowP ? 0 : 1);
}

// Takes the sections on to the real sink and, for each one whose rows it need not read, works out
// where they end.
class Jumper final : public SectionSink
{
public:
    Jumper(HeaderSink &sink, const Input &in, SkimStats *stats) : m_sink(sink), m_in(in), m_stats(stats) {}

    // The piece being fed: where it begins in the file and its size.
    void setPiece(std::uint64_t offset, std::size_t size)
    {
        m_lineEnd = offset;
        m_pieceEnd = offset + size;
    }
    // Where the line just fed ends in the file, as far as known.
    void setLineEnd(std::uint64_t end) { m_lineEnd = end; }
    bool jumping() const { return m_jump.has_value(); }
    std::optional<std::uint64_t> takeJump()
    {
        const auto to = m_jump;
        m_jump.reset();
        return to;
    }

    Action begin(const Header &h) override
    {
        const Action wanted = m_sink.begin(h);
        // Rows that end inside the text read already, or inside what a jump would look at first, cost
        // less to read, or check, than to jump over.
        const std::uint64_t least = m_lineEnd + static_cast<std::uint64_t>(headerRowCount(h)) * (kHeaderChars + 1) +
                                    rowsOf(h) * (rowChars(isEightBit(h.code)) + 1);
        if (!m_in.rereadable() || (least <= std::max(m_pieceEnd, m_lineEnd + kLook) && least <= m_in.size()))
            return wanted;
        const Plan p = plan(h);
        if (wanted == Action::Write)
            m_sink.headerOnly(h, p.cut);
        if (p.to && *p.to > m_lineEnd) {
            m_jump = p.to;
            if (m_stats && *p.to > m_pieceEnd)
                ++m_stats->jumps;
        }
        return Action::Skip;
    }
    unsigned char *reserve(std::size_t size) override { return m_sink.reserve(size); }
    bool write(const unsigned char *data, std::size_t size) override { return m_sink.write(data, size); }
    void end(const Header &h, SectionEnd how, std::uint64_t rebuilt) override { m_sink.end(h, how, rebuilt); }

private:
    struct Plan
    {
        std::optional<std::uint64_t> to; // where reading goes on; nullopt: line by line from here
        bool cut = false;
    };

    // A row of the section found by a walk: where its line begins, and its place in text order.
    struct Found
    {
        std::uint64_t at = 0;
        std::uint64_t place = 0;
    };

    std::size_t read(std::vector<unsigned char> &buffer, std::uint64_t offset, std::size_t size)
    {
        if (buffer.size() < size)
            buffer.resize(size);
        int error = 0;
        const std::size_t got = m_in.readAt(buffer.data(), size, offset, error);
        if (m_stats)
            m_stats->bytesRead += got;
        return error ? 0 : got;
    }

    // The sequence of the row at p when it is one of the section's (the one planned for), by its check.
    std::optional<std::uint16_t> rowSeq(const unsigned char *p, const Header &h) const
    {
        unsigned char row[kRowBuffer];
        const bool eight = isEightBit(h.code);
        if (!(eight ? decodeRow8(p, row) : decodeRow7(p, row)) || !rowCheckOk(row, h.payload() + kRowExtra, m_tag))
            return std::nullopt;
        return detail::rowSeq(row, m_lowBytes);
    }

    bool isRow(const unsigned char *p, const Header &h, std::uint16_t seq) const
    {
        const std::optional<std::uint16_t> s = rowSeq(p, h);
        return s && *s == seq;
    }

    std::optional<Layout> learn(const Header &h, std::size_t got);
    bool standsAt(const Header &h, const Layout &l, const Found &from, std::uint64_t k);
    bool clean(const Header &h, const Layout &l, const Found &from, std::uint64_t to);
    std::optional<Found> cleanUpTo(const Header &h, const Layout &l, const Found &from, std::uint64_t last);
    std::optional<std::uint64_t> probe(const Header &h, const Layout &l);
    Plan walk(const Header &h, std::size_t got);
    std::optional<Found> rowNear(const Header &h, const Layout &l, std::uint64_t at, std::uint64_t place);
    bool cutAfter(const Header &h, const Layout &l, std::uint64_t at, std::uint64_t place);

    Plan plan(const Header &h)
    {
        if (h.blocks() == 0)
            return {};
        m_tag = h.tag();
        m_lowBytes = lowBytesOf(h.spread());
        const std::size_t got = read(m_look, m_lineEnd, kLook);
        if (const std::optional<Layout> l = learn(h, got))
            if (const std::optional<std::uint64_t> end = probe(h, *l))
                return {end, false};
        return walk(h, got);
    }

    HeaderSink &m_sink;
    const Input &m_in;
    SkimStats *m_stats;
    std::uint64_t m_lineEnd = 0;
    std::uint64_t m_pieceEnd = 0;
    std::optional<std::uint64_t> m_jump;
    std::uint32_t m_tag = 0;                              // of the section planned for
    const std::uint8_t *m_lowBytes = kUnspreadNot.data(); // its rows' first bytes to their sequences
    std::vector<unsigned char> m_look;
    std::vector<unsigned char> m_buffer;
};

// Learns the layout from the rows in the look after the header; nullopt when they do not stand in the
// one form, or when the section ends so near that reading on costs less.
std::optional<Layout> Jumper::learn(const Header &h, std::size_t got)
{
    const std::size_t chars = rowChars(isEightBit(h.code));
    const std::uint64_t rows = rowsOf(h);
    const unsigned char *const begin = m_look.data();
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
                l.first = m_lineEnd + static_cast<std::uint64_t>(p - begin);
                l.eolSize = static_cast<std::size_t>(eol);
                std::copy(e, e + eol, l.eol);
                l.rowBytes = chars + l.eolSize;
                seen = 1;
            }
        } else if (n == chars && l.endsWith(e, eol)) {
            if (++seen == rows)
                return std::nullopt;
        } else if (isTitleLine(p, n)) {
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

// Checks rows where the layout says they stand, the last one among them; where the rows end, or
// nullopt when one is not there.
std::optional<std::uint64_t> Jumper::probe(const Header &h, const Layout &l)
{
    const std::size_t chars = rowChars(isEightBit(h.code));
    const std::uint64_t rows = rowsOf(h);
    for (int i = 1; i <= kProbes; ++i) {
        const std::uint64_t k = (rows - 1) * static_cast<std::uint64_t>(i) / kProbes;
        const std::uint64_t at = l.at(k);
        if (at == 0 || read(m_buffer, at - 1, 1 + chars + l.eolSize) != 1 + chars + l.eolSize)
            return std::nullopt;
        const unsigned char *p = m_buffer.data();
        if ((p[0] != '\n' && p[0] != '\r') || !std::equal(l.eol, l.eol + l.eolSize, p + 1 + chars) ||
            !isRow(p + 1, h, seqOf(h, k)))
            return std::nullopt;
    }
    const std::uint64_t end = l.at(rows - 1) + l.rowBytes;
    return end > m_lineEnd ? std::optional(end) : std::nullopt;
}

// The first row of the section in the lines from `at` on (the line `at` stands in left out unless it
// starts there), with its place taken nearest `place`.
std::optional<Jumper::Found> Jumper::rowNear(const Header &h, const Layout &l, std::uint64_t at, std::uint64_t place)
{
    const std::size_t chars = rowChars(isEightBit(h.code));
    if (at == 0 || at >= m_in.size())
        return std::nullopt;
    // One byte before, so that a line starting at `at` is seen to start there.
    const std::size_t got = read(m_buffer, at - 1, kProbeBytes);
    const unsigned char *const begin = m_buffer.data();
    const unsigned char *const end = begin + got;
    const unsigned char *p = findLineEnd(begin, end);
    if (p == end)
        return std::nullopt;
    p += lineEndAt(p, end) > 0 ? lineEndAt(p, end) : 1;
    while (p < end) {
        const unsigned char *e = findLineEnd(p, end);
        const int eol = lineEndAt(e, end);
        if (eol < 0)
            break;
        if (static_cast<std::size_t>(e - p) == chars && l.endsWith(e, eol))
            if (const std::optional<std::uint16_t> seq = rowSeq(p, h))
                if (const std::optional<std::uint64_t> k = placeOf(h, *seq, place))
                    return Found{at - 1 + static_cast<std::uint64_t>(p - begin), *k};
        p = e + (eol > 0 ? eol : 1);
    }
    return std::nullopt;
}

// Whether row k stands where clean text puts it, counting from the row `from`.
bool Jumper::standsAt(const Header &h, const Layout &l, const Found &from, std::uint64_t k)
{
    const std::size_t chars = rowChars(isEightBit(h.code));
    const std::uint64_t titles = l.titleEvery > 0 ? k / l.titleEvery - from.place / l.titleEvery : 0;
    const std::uint64_t at = from.at + (k - from.place) * l.rowBytes + titles * l.titleBytes;
    return at + chars + l.eolSize <= m_in.size() && read(m_buffer, at, chars + l.eolSize) == chars + l.eolSize &&
           std::equal(l.eol, l.eol + l.eolSize, m_buffer.data() + chars) && isRow(m_buffer.data(), h, seqOf(h, k));
}

// Whether the rows from `from` to place `to` stand where clean text puts them, by kProbes of them.
bool Jumper::clean(const Header &h, const Layout &l, const Found &from, std::uint64_t to)
{
    for (int i = 1; i < kProbes; ++i)
        if (!standsAt(h, l, from, from.place + (to - from.place) * static_cast<std::uint64_t>(i) / kProbes))
            return false;
    return true;
}

// The furthest row from `from` to `last` that stands where clean text puts it, found by halving: where
// the text is clean up to a cut or to a damaged stretch, the walk needs no steps up to there.
std::optional<Jumper::Found> Jumper::cleanUpTo(const Header &h, const Layout &l, const Found &from, std::uint64_t last)
{
    std::uint64_t good = from.place, bad = last + 1;
    while (bad - good > 1) {
        const std::uint64_t mid = good + (bad - good) / 2;
        (standsAt(h, l, from, mid) ? good : bad) = mid;
    }
    if (good == from.place || !clean(h, l, from, good))
        return std::nullopt;
    const std::uint64_t titles = l.titleEvery > 0 ? good / l.titleEvery - from.place / l.titleEvery : 0;
    return Found{from.at + (good - from.place) * l.rowBytes + titles * l.titleBytes, good};
}

// Whether the text ends inside the section's rows after the row at `at` (place `place`): it ends within
// the tail looked at, with neither the last row nor the end line nor another header before.
bool Jumper::cutAfter(const Header &h, const Layout &l, std::uint64_t at, std::uint64_t place)
{
    const std::size_t chars = rowChars(isEightBit(h.code));
    const std::uint64_t last = rowsOf(h) - 1;
    if (at + kTailLook < m_in.size())
        return false;
    const std::size_t got = read(m_buffer, at, kTailLook);
    const unsigned char *const begin = m_buffer.data();
    const unsigned char *const end = begin + got;
    for (const unsigned char *p = begin; p < end;) {
        const unsigned char *e = findLineEnd(p, end);
        const int eol = lineEndAt(e, end);
        const auto n = static_cast<std::size_t>(e - p);
        if (n >= 6 && std::equal(p, p + 6, "# end "))
            return false;
        if (n == kHeaderChars && p[0] == '#' && isRowLetter(p[1]))
            return false;
        if (n == chars && eol > 0 && l.endsWith(e, eol))
            if (const std::optional<std::uint16_t> seq = rowSeq(p, h))
                if (placeOf(h, *seq, place) == last)
                    return false;
        if (eol < 0)
            break;
        p = e + (eol > 0 ? eol : 1);
    }
    return true;
}

// Walks over rows that are not all where the layout puts them: from the last good row in the look, a
// step of kWalkRows rows on at a time to the row found there, taken when the text between holds no more
// bytes than the rows between would take (lines lost make it shorter; a section put in, longer), and
// no fewer than half of them. A step that finds nothing to take is halved.
Jumper::Plan Jumper::walk(const Header &h, std::size_t got)
{
    const std::size_t chars = rowChars(isEightBit(h.code));
    const std::uint64_t last = rowsOf(h) - 1;
    const unsigned char *const begin = m_look.data();
    const unsigned char *const end = begin + got;
    // The line end and the title lines from the look, and where the last row of the section in it stands.
    Layout l;
    std::optional<Found> from;
    std::uint64_t sinceTitle = 0;
    std::uint64_t lines = 0;
    for (const unsigned char *p = begin; p < end;) {
        const unsigned char *e = findLineEnd(p, end);
        const int eol = lineEndAt(e, end);
        if (eol <= 0)
            break;
        const auto n = static_cast<std::size_t>(e - p);
        const std::uint64_t at = m_lineEnd + static_cast<std::uint64_t>(p - begin);
        if (n == chars && (l.eolSize == 0 || l.endsWith(e, eol))) {
            ++lines;
            ++sinceTitle;
            // Not every row is worth a check: the first, to learn the line end, and then one in sixteen.
            if (l.eolSize == 0 || lines % 16 == 0)
                if (const std::optional<std::uint16_t> seq = rowSeq(p, h))
                    if (const std::optional<std::uint64_t> k = placeOf(h, *seq, lines))
                        if (!from || *k > from->place) {
                            from = Found{at, *k};
                            if (l.eolSize == 0) {
                                l.eolSize = static_cast<std::size_t>(eol);
                                std::copy(e, e + eol, l.eol);
                                l.rowBytes = chars + l.eolSize;
                            }
                        }
        } else if (isTitleLine(p, n) && from) {
            if (n >= 6 && std::equal(p, p + 6, "# end "))
                return {}; // the section ends in the look: reading on costs less
            l.titleBytes = n + static_cast<std::size_t>(eol);
            l.titleEvery = std::max(l.titleEvery, sinceTitle);
            sinceTitle = 0;
        }
        p = e + eol;
    }
    if (!from)
        return {};
    // The bytes a row takes on the way, title lines included, as far as the look shows.
    const auto rowsBetween = [&](std::uint64_t a, std::uint64_t b) {
        const std::uint64_t titles = l.titleEvery > 0 ? b / l.titleEvery - a / l.titleEvery : 0;
        return (b - a) * l.rowBytes + titles * l.titleBytes;
    };
    Found at = *from;
    double perRow = static_cast<double>(l.rowBytes) +
                    (l.titleEvery > 0 ? static_cast<double>(l.titleBytes) / static_cast<double>(l.titleEvery) : 0);
    std::uint64_t step = kWalkRows;
    // After a stretch that lost nothing (and at the start) the rows may stand clean a long way on.
    bool cleanSoFar = true;
    while (last - at.place > kWalkLeast && step >= kWalkLeast) {
        if (cleanSoFar) {
            cleanSoFar = false;
            if (const std::optional<Found> far = cleanUpTo(h, l, at, last); far && far->place > at.place + kWalkRows) {
                at = *far;
                continue;
            }
        }
        const std::uint64_t target = at.place + std::min(step, last - at.place);
        const auto guess = at.at + static_cast<std::uint64_t>(static_cast<double>(target - at.place) * perRow);
        const std::optional<Found> next = rowNear(h, l, guess, target);
        if (m_stats)
            ++m_stats->probes;
        if (next && next->place > at.place && next->place <= last) {
            const std::uint64_t bytes = next->at - at.at;
            const std::uint64_t most = rowsBetween(at.place, next->place);
            const std::uint64_t least = (next->place - at.place) / 2 * l.rowBytes;
            // A stretch of the very bytes its rows take lost nothing, so its rows must stand where they
            // would in clean text: another section put in for as many bytes is found so.
            if (bytes <= most && bytes >= least && (bytes < most || clean(h, l, at, next->place))) {
                perRow = static_cast<double>(bytes) / static_cast<double>(next->place - at.place);
                cleanSoFar = bytes == most;
                at = *next;
                step = kWalkRows;
                continue;
            }
        }
        step /= 2;
    }
    if (m_stats)
        ++m_stats->walks;
    return {at.at, cutAfter(h, l, at.at, at.place)};
}

} // namespace

Result skimInput(const Input &in, HeaderSink &sink, const bool *stop, SkimStats *stats)
{
    Jumper jumper(sink, in, stats);
    auto decoder = std::make_unique<Decoder>(jumper);
    // A damaged section whose rows are checked may ask for the text again, as in a full reading; only a
    // short text is worth it for a list.
    if (in.length() <= kRereadUpTo)
        allowRereading(*decoder, in, [stop] { return stop && *stop; });
    auto splitter = std::make_unique<LineSplitter>();
    const unsigned char *piece = nullptr;
    std::size_t pieceSize = 0;
    std::uint64_t pieceAt = 0;
    const auto line = [&](const unsigned char *p, std::size_t n) {
        // Past a header whose rows are jumped over, the rest of the piece is not read.
        if (jumper.jumping())
            return;
        // A line carried over from the piece before ends somewhere in this one; its start is as good.
        jumper.setLineEnd(p >= piece && p < piece + pieceSize ? pieceAt + static_cast<std::uint64_t>(p - piece) + n
                                                              : pieceAt);
        decoder->line(p, n);
    };
    const auto rows = [&](const unsigned char *from, const unsigned char *to) {
        return jumper.jumping() ? from : decoder->rows(from, to);
    };
    for (std::uint64_t at = in.start();;) {
        PieceReader reader(in, PieceReader::kPiece, at);
        std::optional<std::uint64_t> to;
        while (!to && reader.next()) {
            if (stats)
                stats->bytesRead += reader.size();
            piece = reader.data();
            pieceSize = reader.size();
            pieceAt = reader.offset() - reader.size();
            jumper.setPiece(pieceAt, pieceSize);
            splitter->feed(piece, pieceSize, line, decoder->rowLength(), rows);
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
