#include "decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ish/result.h"
#include "parity.h"
#include "text.h"

namespace ish::detail {

Decoder::Decoder(SectionSink &sink) : m_sink(sink) {}

void Decoder::line(const unsigned char *p, std::size_t n)
{
    m_reader->line(p, n);
}

bool Decoder::titleAsWritten(const unsigned char *p, std::size_t n) const
{
    // Made when first asked: a short section has no title line among its rows, and making them for
    // each of many such sections would cost more than reading its rows.
    if (!m_titlesMade) {
        m_titles = {titleLine(m_h, false), titleLine(m_h, true), endLine(m_h)};
        m_titlesMade = true;
    }
    const std::string_view line(reinterpret_cast<const char *>(p), n);
    return std::find(m_titles.begin(), m_titles.end(), line) != m_titles.end();
}

// The letters a failed join slides to are asked this first: the sequence their first group gives turns
// most of them away before the row is decoded and checked. It passes over no row that place() would
// take: one past the rows of a block, or past the blocks of a section that has fewer than 1024.
bool Decoder::mayStartRow(const unsigned char *letters) const
{
    unsigned char first[2];
    if (!rowStart(letters, m_eight, first))
        return false;
    const std::uint16_t seq = rowSeq(first, m_lowBytes);
    return (seq & 63) <= kRowQ && !(m_blocks <= 1024 && (seq >> 6) >= m_blocks);
}

bool Decoder::joinedRow(const unsigned char *letters)
{
    return dataRow(letters);
}

DecodedRows::DecodedRows(std::size_t most) : m_rows(most / (kChars8 + 1) + 2) {}

void DecodedRows::decode(const unsigned char *text, std::size_t size)
{
    m_text = text;
    m_size = size;
    m_count = 0;
    // Lines of a row's length, ended inside the text; a position after the CR of a CR LF only starts
    // an empty line.
    const unsigned char *end = text + size;
    for (const unsigned char *p = text; p < end;) {
        const unsigned char *e = findLineEnd(p, end);
        if (e == end)
            break;
        const auto n = static_cast<std::size_t>(e - p);
        if ((n == kChars7 || n == kChars8) && m_count < m_rows.size()) {
            Row &r = m_rows[m_count++];
            r.at = static_cast<std::uint32_t>(p - text);
            r.chars = static_cast<std::uint8_t>(n);
            r.ok = n == kChars7 ? decodeRow7(p, r.bytes) : decodeRow8(p, r.bytes);
        }
        p = e + 1;
    }
    // Checks of rows of one kind side by side.
    constexpr std::size_t kAtOnce = 4;
    std::uint32_t crc[kAtOnce];
    for (std::size_t i = 0; i < m_count;) {
        const std::uint8_t chars = m_rows[i].chars;
        std::size_t n = 1;
        while (n < kAtOnce && i + n < m_count && m_rows[i + n].chars == chars)
            ++n;
        const std::size_t bytes = payloadSize(chars == kChars8) + 2;
        crc32cRows(0, m_rows[i].bytes, sizeof(Row), n, bytes, crc);
        for (std::size_t k = 0; k < n; ++k) {
            const unsigned char *c = m_rows[i + k].bytes + bytes;
            const std::uint32_t stored = std::uint32_t{c[0]} | (std::uint32_t{c[1]} << 8) |
                                         (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[3]} << 24);
            m_rows[i + k].syndrome = stored ^ crc[k];
        }
        i += n;
    }
}

// As rows() below, with rows decoded ahead: a row counts when its letters decoded and its check holds
// under this section's tag.
const unsigned char *Decoder::decodedRows(const unsigned char *p, const unsigned char *end)
{
    const DecodedRows &d = *m_decoded;
    const std::uint8_t *const lowBytes = m_lowBytes; // a row never starts another section
    while (taking()) {
        const std::size_t w = m_chars;
        if (static_cast<std::size_t>(end - p) <= w + 1)
            break;
        const unsigned char *next;
        if (p[w] == '\n')
            next = p + w + 1;
        else if (p[w] == '\r')
            next = p + w + (p[w + 1] == '\n' ? 2 : 1);
        else
            break;
        const auto at = static_cast<std::uint32_t>(p - d.m_text);
        while (m_cursor < d.m_count && d.m_rows[m_cursor].at < at)
            ++m_cursor;
        if (m_cursor == d.m_count)
            break;
        const DecodedRows::Row &row = d.m_rows[m_cursor];
        if (row.at != at || !row.ok || row.chars != w || row.syndrome != m_rowKey)
            break;
        place(rowSeq(row.bytes, lowBytes), row.bytes + 2);
        p = next;
    }
    return p;
}

const unsigned char *Decoder::rows(const unsigned char *p, const unsigned char *end)
{
    if (!m_reader->asTheyStand())
        return p;
    if (m_decoded && p >= m_decoded->m_text && end <= m_decoded->m_text + m_decoded->m_size)
        return decodedRows(p, end);
    // Rows go in batches, whose checks are worked out side by side; they are placed one by one, as a row
    // may end the section. Eight measured best on seven-bit text, clean and damaged.
    constexpr std::size_t kBatch = 8;
    const std::uint8_t *const lowBytes = m_lowBytes; // a row never starts another section
    unsigned char rows[kBatch * kRowBuffer];
    const unsigned char *text[kBatch + 1];
    while (taking()) {
        const std::size_t w = m_chars;
        std::size_t n = 0;
        text[0] = p;
        for (; n < kBatch; ++n) {
            const unsigned char *q = text[n];
            if (static_cast<std::size_t>(end - q) <= w + 1)
                break;
            if (q[w] == '\n')
                text[n + 1] = q + w + 1;
            else if (q[w] == '\r')
                text[n + 1] = q + w + (q[w + 1] == '\n' ? 2 : 1);
            else
                break;
        }
        const std::size_t good = checkRows(text, n, m_eight, m_tag, rows);
        for (std::size_t i = 0; i < good; ++i) {
            const unsigned char *row = rows + i * kRowBuffer;
            place(rowSeq(row, lowBytes), row + 2);
            p = text[i + 1];
            if (sectionOver())
                return p;
        }
        if (good < kBatch)
            break;
    }
    return p;
}

bool Decoder::headerRow(const unsigned char *text, bool joined)
{
    unsigned char row[kRowBuffer];
    if (!decodeRow7(text, row))
        return false;
    const unsigned index = unsigned{row[1]} >> 4;
    const unsigned count = unsigned{row[1]} & 15;
    const bool looksLikeHeader = row[0] == 0xFF && count >= 1 && count <= 4 && index < count;
    if (!rowCheckOk(row, kPayload7 + kRowExtra, kHeaderSeed) || row[0] != 0xFF) {
        // A header line all in the alphabet, damaged: the header is there but broken.
        if (!joined || looksLikeHeader)
            m_sawBroken = true;
        return false;
    }
    if (!looksLikeHeader) {
        m_sawBroken = true;
        return true;
    }
    if (count != m_pendingCount) {
        m_pendingCount = count;
        m_pendingMask = 0;
    }
    std::memcpy(m_pending[index].data(), row + 2, kPayload7);
    m_pendingMask |= 1u << index;
    if (m_pendingMask != (1u << count) - 1)
        return true;
    unsigned char record[4 * kPayload7];
    for (unsigned i = 0; i < count; ++i)
        std::memcpy(record + i * kPayload7, m_pending[i].data(), kPayload7);
    m_pendingMask = 0;
    m_pendingCount = 0;
    Header h;
    switch (parseHeaderRecord(record, static_cast<std::size_t>(count) * kPayload7, h)) {
    case HeaderParse::Ok:
        break;
    case HeaderParse::BadCrc:
        m_sawBadCrc = true;
        return true;
    case HeaderParse::Broken:
        m_sawBroken = true;
        return true;
    case HeaderParse::NewerVersion:
        m_sawNewer = true;
        return true;
    }
    // The second copy of the header that opened this section, or a later copy of the section: its rows
    // fill what the first copy lacked, and they start again from the first block.
    if (m_state != State::Waiting && h.tag() == m_tag && h.crc == m_headerCrc) {
        m_place = 0;
        m_jumped = false;
        return true;
    }
    // Read again for one section, the text's other headers are already known.
    if (m_rereading || m_finished.contains(identity(h)))
        return true;
    start(h);
    return true;
}

void Decoder::start(const Header &h)
{
    closeOpen();
    m_h = h;
    m_titlesMade = false;
    m_tag = h.tag();
    m_headerCrc = h.crc;
    m_eight = isEightBit(h.code);
    m_lowBytes = lowBytesOf(h.spread());
    m_payload = h.payload();
    m_rowKey = crc32cShift(m_tag, m_payload + 2);
    m_chars = rowChars(m_eight);
    m_dataRows = h.dataRows();
    m_blocks = h.blocks();
    m_next = 0;
    m_place = 0;
    m_jumped = false;
    m_lossy = false;
    m_width = std::min<std::uint64_t>(kOpenBlocks, std::bit_ceil(std::max<std::uint64_t>(m_blocks, 1)));
    if (m_window.size() < m_width)
        m_window.resize(m_width);
    for (std::uint64_t i = 0; i < m_blocks && i < m_width; ++i)
        setIndex(slot(i), i);
    m_written = 0;
    m_crc = 0;
    m_rebuilt = 0;
    ++m_sections;
    if (m_sink.begin(h) != SectionSink::Action::Write) {
        m_state = State::Skipped;
        remember(identity(h));
        return;
    }
    m_state = State::Taking;
    // An empty file has no rows; its whole-file check, of nothing, is still to hold.
    if (m_blocks == 0)
        endSection(m_h.crc == 0 ? SectionEnd::Ok : SectionEnd::Uncorrectable);
}

bool Decoder::dataRow(const unsigned char *text)
{
    unsigned char row[kRowBuffer];
    const bool ok = m_eight ? decodeRow8(text, row) : decodeRow7(text, row);
    if (!ok || !rowCheckOk(row, m_payload + kRowExtra, m_tag))
        return false;
    place(rowSeq(row, m_lowBytes), row + 2);
    return true;
}

int Decoder::rowsIn(std::uint64_t block) const
{
    const std::uint64_t first = block * kBlockData;
    const std::uint64_t left = m_dataRows > first ? m_dataRows - first : 0;
    return static_cast<int>(left < kBlockData ? left : kBlockData);
}

void Decoder::setIndex(Block &b, std::uint64_t index)
{
    b.index = index;
    b.present = 0;
    b.dataMask = (std::uint64_t{1} << rowsIn(index)) - 1;
}

void Decoder::place(std::uint16_t seq, const unsigned char *payload)
{
    const int j = seq & 63;
    if (j > kRowQ || sectionOver())
        return;
    const std::uint64_t b = blockOf(seq >> 6);
    if (b >= m_blocks)
        return;
    if (b < m_next) {
        // A row of a block already written, a repeat; in a long section maybe one of a block 1024 on.
        if (b + 1024 >= m_next && b + 1024 < m_blocks)
            m_lossy = true;
        return;
    }
    if (b - m_next >= m_width) {
        // Past the open blocks: the earliest give way where they can be finished now. A stray row from
        // far on finds the block at work still lacking rows and is passed over.
        while (!sectionOver() && b >= m_next + m_width && (complete(slot(m_next)) || rebuildable(slot(m_next))))
            closeFront();
        if (sectionOver())
            return;
        if (b >= m_next + m_width) {
            m_lossy = true;
            return;
        }
    }
    Block &blk = slot(b);
    if (j < kRowP && !((blk.dataMask >> j) & 1))
        return;
    // Fixed-size copies compile to a few moves; a copy of m_payload bytes would be a library call.
    unsigned char *dst = blk.row(j);
    if (m_eight) {
        std::memcpy(dst, payload, kPayload8);
        std::memset(dst + kPayload8, 0, kMaxPayload - kPayload8);
    } else {
        std::memcpy(dst, payload, kPayload7);
        std::memset(dst + kPayload7, 0, kMaxPayload - kPayload7);
    }
    blk.present |= std::uint64_t{1} << j;
    while (!sectionOver() && complete(slot(m_next)))
        closeFront();
}

// A row holds its block modulo 1024. The text's place is the block its rows are at: it follows rows in
// order (and out of it by up to a few blocks), moves on a jump only when the next row agrees, so that a
// stray row does not take it along, and starts again from block 0 at a header of the section. Of the
// blocks a row can be, the one nearest that place is taken.
std::uint64_t Decoder::blockOf(std::uint64_t low)
{
    const auto nearest = [&](std::uint64_t place) {
        std::uint64_t b = (place & ~std::uint64_t{1023}) | low;
        if (b + 512 < place)
            b += 1024;
        else if (b > place + 512 && b >= 1024)
            b -= 1024;
        while (b >= m_blocks && b >= 1024)
            b -= 1024;
        return b;
    };
    const auto near = [](std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) <= kOpenBlocks; };
    const std::uint64_t here = nearest(m_place);
    if (near(here, m_place)) {
        m_place = here;
        m_jumped = false;
        return here;
    }
    if (m_jumped) {
        const std::uint64_t there = nearest(m_jump);
        if (near(there, m_jump)) {
            m_place = there;
            m_jumped = false;
            return there;
        }
    }
    m_jump = here;
    m_jumped = true;
    return here;
}

// Writes the earliest open block, rebuilding what it lacks, and opens the next one.
void Decoder::closeFront()
{
    Block &front = slot(m_next);
    if (!complete(front))
        rebuild(front);
    writeBlock(front);
    if (sectionOver())
        return;
    ++m_next;
    const std::uint64_t opened = m_next + m_width - 1;
    if (opened < m_blocks)
        setIndex(slot(opened), opened);
    if (m_next >= m_blocks)
        endSection(m_crc == m_h.crc ? SectionEnd::Ok : SectionEnd::Uncorrectable);
}

// Writes every block that can be finished from what came, in order.
void Decoder::settle()
{
    while (!sectionOver() && (complete(slot(m_next)) || rebuildable(slot(m_next))))
        closeFront();
}

bool Decoder::rebuildable(const Block &b) const
{
    const int k = rowsIn(b.index);
    const int nm = std::popcount(((std::uint64_t{1} << k) - 1) & ~b.present);
    const bool hasP = (b.present >> kRowP) & 1;
    const bool hasQ = (b.present >> kRowQ) & 1;
    return nm == 0 || (nm == 1 && (hasP || hasQ)) || (nm == 2 && hasP && hasQ);
}

void Decoder::rebuild(Block &b)
{
    const int k = rowsIn(b.index);
    const std::uint64_t missing = ((std::uint64_t{1} << k) - 1) & ~b.present;
    const int nm = std::popcount(missing);
    const bool hasP = (b.present >> kRowP) & 1;
    const bool hasQ = (b.present >> kRowQ) & 1;
    if (nm == 0)
        return;
    std::uint64_t sp[kParityWords] = {};
    std::uint64_t sq[kParityWords] = {};
    for (int j = 0; j < kBlockData; ++j) {
        if (j < k && ((b.present >> j) & 1)) {
            parityStep(sp, sq, reinterpret_cast<const std::uint64_t *>(b.row(j)), kParityWords);
        } else {
            parityTimes2(sq, kParityWords);
        }
    }
    if (hasP)
        parityXor(sp, reinterpret_cast<const std::uint64_t *>(b.row(kRowP)), kParityWords);
    if (hasQ)
        parityXor(sq, reinterpret_cast<const std::uint64_t *>(b.row(kRowQ)), kParityWords);
    auto *bp = reinterpret_cast<unsigned char *>(sp);
    auto *bq = reinterpret_cast<unsigned char *>(sq);
    const int x = std::countr_zero(missing);
    if (nm == 1) {
        unsigned char *dst = b.row(x);
        if (hasP) {
            std::memcpy(dst, bp, kMaxPayload);
        } else {
            std::memcpy(dst, bq, kMaxPayload);
            gfScale(dst, gfDiv(1, gfPow2(kBlockData - 1 - x)), kMaxPayload);
        }
    } else {
        const int y = std::countr_zero(missing & (missing - 1));
        const std::uint8_t a = gfPow2(kBlockData - 1 - x);
        const std::uint8_t c = gfPow2(kBlockData - 1 - y);
        // sp = Dx + Dy and sq = a Dx + c Dy, so (a + c) Dx = sq + c sp.
        unsigned char *dx = b.row(x);
        unsigned char *dy = b.row(y);
        std::memcpy(dx, bq, kMaxPayload);
        gfMulAdd(dx, bp, c, kMaxPayload);
        gfScale(dx, gfDiv(1, static_cast<std::uint8_t>(a ^ c)), kMaxPayload);
        for (std::size_t i = 0; i < kMaxPayload; ++i)
            dy[i] = static_cast<unsigned char>(bp[i] ^ dx[i]);
    }
    b.present |= missing;
    m_rebuilt += static_cast<std::uint64_t>(nm);
}

void Decoder::writeBlock(Block &b)
{
    const int k = rowsIn(b.index);
    const std::size_t most = static_cast<std::size_t>(k) * m_payload;
    unsigned char *dst = m_sink.reserve(most);
    if (!dst) {
        m_out.resize(most);
        dst = reinterpret_cast<unsigned char *>(m_out.data());
    }
    std::size_t n = 0;
    const std::uint64_t left = m_h.size - m_written;
    // Whole rows by fixed-size copies; only the file's last row may be short.
    const std::size_t whole = left < most ? static_cast<std::size_t>(left / m_payload) : static_cast<std::size_t>(k);
    for (std::size_t j = 0; j < whole; ++j, n += m_payload) {
        if (m_eight)
            std::memcpy(dst + n, b.row(static_cast<int>(j)), kPayload8);
        else
            std::memcpy(dst + n, b.row(static_cast<int>(j)), kPayload7);
    }
    if (whole < static_cast<std::size_t>(k)) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left - n, m_payload));
        std::memcpy(dst + n, b.row(static_cast<int>(whole)), take);
        n += take;
    }
    m_crc = m_wide.update(m_crc, dst, n);
    m_written += n;
    if (!m_sink.write(dst, n))
        endSection(SectionEnd::Aborted);
}

void Decoder::endSection(SectionEnd how, bool mayComeAgain)
{
    if (!taking())
        return;
    m_state = State::Ended;
    // Without a second look at the text, a later copy of a failed section is its last chance.
    if (!mayComeAgain)
        remember(identity(m_h));
    m_sink.end(m_h, how, m_rebuilt);
}

void Decoder::remember(std::uint64_t id)
{
    constexpr std::size_t kRemembered = 4096;
    if (!m_finished.insert(id).second)
        return;
    m_finishedOrder.push_back(id);
    if (m_finishedOrder.size() > kRemembered) {
        m_finished.erase(m_finishedOrder.front());
        m_finishedOrder.pop_front();
    }
}

// Ends the section at work: at a new section or at the end of the text. A block still lacking rows may
// find them in the text read once more: before the section's header, in a later copy, past the open
// blocks. Each reading either finishes blocks or shows the earliest one has met every copy of its rows;
// another is worth it only while rows were passed over.
void Decoder::closeOpen()
{
    if (!taking())
        return;
    settle();
    bool read = false;
    for (bool first = true; !sectionOver() && m_reread && (first || m_lossy); first = false) {
        const std::uint64_t from = m_next;
        m_lossy = false;
        m_place = 0;
        m_jumped = false;
        // Header rows half gathered where the text stands now are gathered on once it goes on.
        const auto pending = m_pending;
        const unsigned pendingMask = m_pendingMask;
        const unsigned pendingCount = m_pendingCount;
        m_pendingMask = 0;
        m_pendingCount = 0;
        // The text read again is read apart: the reader may stand in the middle of the header row that
        // ends this section, or of a mail's part, and its pieces are not those of the text read again.
        LineReader again(*this);
        LineReader *const reading = m_reader;
        m_reader = &again;
        m_rereading = true;
        read = m_reread();
        if (read)
            again.finish();
        m_rereading = false;
        m_reader = reading;
        m_pending = pending;
        m_pendingMask = pendingMask;
        m_pendingCount = pendingCount;
        if (!read)
            break;
        settle();
        if (m_next == from)
            break;
    }
    endSection(SectionEnd::Uncorrectable, !read);
}

void Decoder::finish()
{
    m_reader->finish();
    closeOpen();
}

void Decoder::abort()
{
    endSection(SectionEnd::Aborted);
}

Result Decoder::noSectionResult() const
{
    if (m_sawNewer)
        return Result::Version;
    if (m_sawBadCrc)
        return Result::HeaderCrc;
    if (m_sawBroken || m_pendingMask != 0)
        return Result::HeaderBroken;
    if (m_orphans > 0)
        return Result::NoHeader;
    return Result::NotArchive;
}

} // namespace ish::detail
