#include "decoder.h"

#include <bit>
#include <cstring>

#include "checks.h"
#include "ish/result.h"

namespace ish::detail {

Decoder::Decoder(SectionSink &sink) : m_sink(sink) {}

void Decoder::line(const unsigned char *p, std::size_t n)
{
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\r' || p[n - 1] == 0x1A))
        --n;
    // Mail quoting ("> ", ">> ") comes off; no row begins with '>' or a space.
    std::size_t s = 0;
    while (s < n && (p[s] == '>' || p[s] == ' ' || p[s] == '\t'))
        ++s;
    p += s;
    n -= s;
    if (n == 0)
        return;
    if (p[0] == '#') {
        if (n == kHeaderChars)
            headerRow(p + 1);
        return;
    }
    if (m_active && !m_done && m_writing) {
        if (n == m_chars && dataRow(p))
            return;
        // Only text in another encoding is worth converting: a line of the row alphabet alone that failed
        // is a damaged row, and pure ASCII reads the same in every encoding.
        // Word by word first: a damaged row of plain ASCII, the common case, has no byte with its top bit set.
        std::uint64_t top = 0;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            top |= w;
        }
        for (; i < n; ++i)
            top |= p[i];
        bool foreign = std::memchr(p, 0x1B, n) != nullptr;
        for (i = 0; i < n && !foreign && (top & 0x8080808080808080ull) != 0; ++i)
            foreign = p[i] >= 0x80 && !(m_eight && p[i] >= 0xA1 && p[i] <= 0xDF);
        if (!foreign)
            return;
        const std::string_view text(reinterpret_cast<const char *>(p), n);
        for (int k = 0; k < Recoder::kEncodings; ++k) {
            const int e = (m_lastEncoding + k) % Recoder::kEncodings;
            if (!m_recoder.canonical(static_cast<Recoder::Encoding>(e), text, m_canon))
                continue;
            std::string_view c = m_canon;
            while (!c.empty() && (c.front() == '>' || c.front() == ' '))
                c.remove_prefix(1);
            while (!c.empty() && c.back() == ' ')
                c.remove_suffix(1);
            if (c.size() == m_chars && dataRow(reinterpret_cast<const unsigned char *>(c.data()))) {
                m_lastEncoding = e;
                return;
            }
        }
        return;
    }
    if (!m_active && (n == kChars7 || n == kChars8)) {
        bool rowLike = true;
        for (std::size_t i = 0; i < n && rowLike; ++i)
            rowLike = (n == kChars7 ? digit85(p[i]) : digit128(p[i])) != 0xFF;
        if (rowLike)
            ++m_orphans;
    }
}

const unsigned char *Decoder::rows(const unsigned char *p, const unsigned char *end)
{
    // Rows go in batches, whose checks are worked out side by side; they are placed one by one, as a row
    // may end the section. Eight measured best on seven-bit text, clean and damaged.
    constexpr std::size_t kBatch = 8;
    unsigned char rows[kBatch * kRowBuffer];
    const unsigned char *text[kBatch + 1];
    while (m_active && !m_done && m_writing) {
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
            place(static_cast<std::uint16_t>(row[0] | (row[1] << 8)), row + 2);
            p = text[i + 1];
            if (m_done)
                return p;
        }
        if (good < kBatch)
            break;
    }
    return p;
}

void Decoder::headerRow(const unsigned char *text)
{
    unsigned char row[kRowBuffer];
    if (!decodeRow7(text, row))
        return;
    if (!rowCheckOk(row, kPayload7 + kRowExtra, kHeaderSeed) || row[0] != 0xFF) {
        // A header line all in the alphabet, damaged: the header is there but broken.
        m_sawBroken = true;
        return;
    }
    const int index = row[1] >> 4;
    const int count = row[1] & 15;
    if (count == 0 || count > 4 || index >= count) {
        m_sawBroken = true;
        return;
    }
    if (count != m_pendingCount) {
        m_pendingCount = count;
        m_pendingMask = 0;
    }
    std::memcpy(m_pending[index].data(), row + 2, kPayload7);
    m_pendingMask |= 1u << index;
    if (m_pendingMask != (1u << count) - 1)
        return;
    unsigned char record[4 * kPayload7];
    for (int i = 0; i < count; ++i)
        std::memcpy(record + i * kPayload7, m_pending[i].data(), kPayload7);
    m_pendingMask = 0;
    m_pendingCount = 0;
    Header h;
    switch (parseHeaderRecord(record, static_cast<std::size_t>(count) * kPayload7, h)) {
    case HeaderParse::Ok:
        break;
    case HeaderParse::BadCrc:
        m_sawBadCrc = true;
        return;
    case HeaderParse::Broken:
        m_sawBroken = true;
        return;
    case HeaderParse::NewerVersion:
        m_sawNewer = true;
        return;
    }
    // The second copy of the header that opened this section.
    if (m_active && h.tag() == m_tag && h.crc == m_headerCrc)
        return;
    start(h);
}

void Decoder::start(const Header &h)
{
    closeOpen();
    m_active = true;
    m_done = false;
    m_h = h;
    m_tag = h.tag();
    m_headerCrc = h.crc;
    m_eight = isEightBit(h.code);
    m_payload = h.payload();
    m_chars = rowChars(m_eight);
    m_dataRows = h.dataRows();
    m_blocks = h.blocks();
    m_cur = 0;
    setIndex(m_block[0], 0);
    setIndex(m_block[1], 1);
    m_written = 0;
    m_crc = 0;
    m_rebuilt = 0;
    ++m_sections;
    m_writing = m_sink.begin(h) == SectionSink::Action::Write;
    if (!m_writing) {
        m_done = true;
        return;
    }
    if (m_blocks == 0)
        endSection(SectionEnd::Ok);
}

bool Decoder::dataRow(const unsigned char *text)
{
    unsigned char row[kRowBuffer];
    const bool ok = m_eight ? decodeRow8(text, row) : decodeRow7(text, row);
    if (!ok || !rowCheckOk(row, m_payload + kRowExtra, m_tag))
        return false;
    place(static_cast<std::uint16_t>(row[0] | (row[1] << 8)), row + 2);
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
    const std::uint64_t low = seq >> 6;
    if (j > kRowQ)
        return;
    for (;;) {
        if (m_done)
            return;
        Block &cur = m_block[m_cur];
        const std::uint64_t delta = (low - (cur.index & 1023)) & 1023;
        if (delta >= 512)
            return; // a row of a block already written, or repeated
        if (delta >= 2) {
            flushCurrent(true);
            continue;
        }
        Block &b = m_block[delta == 0 ? m_cur : 1 - m_cur];
        if (b.index >= m_blocks || (j < kRowP && !((b.dataMask >> j) & 1)))
            return;
        // Fixed-size copies compile to a few moves; a copy of m_payload bytes would be a library call.
        unsigned char *dst = b.row(j);
        if (m_eight) {
            std::memcpy(dst, payload, kPayload8);
            std::memset(dst + kPayload8, 0, kMaxPayload - kPayload8);
        } else {
            std::memcpy(dst, payload, kPayload7);
            std::memset(dst + kPayload7, 0, kMaxPayload - kPayload7);
        }
        b.present |= std::uint64_t{1} << j;
        break;
    }
    while (!m_done && complete(m_block[m_cur]))
        flushCurrent(false);
}

void Decoder::flushCurrent(bool force)
{
    Block &cur = m_block[m_cur];
    if (!complete(cur)) {
        if (!force)
            return;
        if (!rebuild(cur)) {
            endSection(SectionEnd::Uncorrectable);
            return;
        }
    }
    writeBlock(cur);
    if (m_done)
        return;
    m_cur = 1 - m_cur;
    setIndex(m_block[1 - m_cur], m_block[m_cur].index + 1);
    if (m_block[m_cur].index >= m_blocks)
        endSection(m_crc == m_h.crc ? SectionEnd::Ok : SectionEnd::Uncorrectable);
}

bool Decoder::rebuild(Block &b)
{
    const int k = rowsIn(b.index);
    const std::uint64_t missing = ((std::uint64_t{1} << k) - 1) & ~b.present;
    const int nm = std::popcount(missing);
    const bool hasP = (b.present >> kRowP) & 1;
    const bool hasQ = (b.present >> kRowQ) & 1;
    if (nm == 0)
        return true;
    if (nm > 2 || (nm == 2 && !(hasP && hasQ)) || (!hasP && !hasQ))
        return false;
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
    return true;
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

void Decoder::endSection(SectionEnd how)
{
    if (m_done)
        return;
    m_done = true;
    m_sink.end(m_h, how, m_rebuilt);
}

void Decoder::closeOpen()
{
    while (m_active && !m_done)
        flushCurrent(true);
}

void Decoder::finish()
{
    closeOpen();
}

void Decoder::abort()
{
    if (m_active && !m_done)
        endSection(SectionEnd::Aborted);
}

std::uint16_t Decoder::noSectionResult() const
{
    if (m_sawNewer)
        return kVersionCode;
    if (m_sawBadCrc)
        return kHeaderCrc;
    if (m_sawBroken || m_pendingMask != 0)
        return kHeaderBroken;
    if (m_orphans > 0)
        return kNoHeader;
    return kNotArchive;
}

} // namespace ish::detail
