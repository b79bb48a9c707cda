#include "encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "checks.h"
#include "text.h"

namespace ish::detail {
namespace {

std::uint16_t writeError(int e)
{
    return e == ENOSPC || e == EDQUOT ? kDiskFull : kCannotCreateIsh;
}

class RowWriter
{
public:
    RowWriter(const Header &h, const EncodeOptions &opt, OutBuffer &out)
        : m_out(out), m_eight(isEightBit(h.code)), m_payload(h.payload()), m_chars(rowChars(m_eight)), m_tag(h.tag()),
          m_eol(lineEnd(opt.os)), m_title(titleLine(h, opt.escape)), m_titleEvery(opt.titleEvery),
          m_width(static_cast<std::size_t>(opt.lineWidth))
    {
        std::memcpy(m_eolPair, m_eol.data(), std::min<std::size_t>(m_eol.size(), 2));
    }

    // One data row from `m_payload` bytes (the last one zero-padded by the caller).
    void data(const unsigned char *payload)
    {
        // Fixed-size copies compile to a few moves; a copy of m_payload bytes would be a library call.
        std::uint64_t words[kParityWords] = {};
        if (m_eight)
            std::memcpy(words, payload, kPayload8);
        else
            std::memcpy(words, payload, kPayload7);
        parityStep(m_p, m_q, words, kParityWords);
        emit(dataSeq(m_block, m_j), reinterpret_cast<const unsigned char *>(words));
        if (++m_j == kBlockData)
            endBlock();
    }

    // Closes a short last block with its parity rows and writes out the rows still waiting.
    void finish()
    {
        if (m_j > 0)
            endBlock();
        writeWaiting();
    }

private:
    void endBlock()
    {
        for (int j = m_j; j < kBlockData; ++j)
            parityTimes2(m_q, kParityWords);
        emit(dataSeq(m_block, kRowP), reinterpret_cast<const unsigned char *>(m_p));
        emit(dataSeq(m_block, kRowQ), reinterpret_cast<const unsigned char *>(m_q));
        std::memset(m_p, 0, sizeof m_p);
        std::memset(m_q, 0, sizeof m_q);
        m_j = 0;
        ++m_block;
    }

    // `payload` holds kMaxPayload bytes, zero past the row's payload. Rows wait in a batch, so that their
    // checks are worked out side by side.
    void emit(std::uint16_t seq, const unsigned char *payload)
    {
        unsigned char *row = m_rows[m_waiting];
        row[0] = static_cast<unsigned char>(seq);
        row[1] = static_cast<unsigned char>(seq >> 8);
        std::memcpy(row + 2, payload, kMaxPayload);
        std::memset(row + kRowBuffer - 8, 0, 8);
        if (++m_waiting == kBatch)
            writeWaiting();
    }

    void writeWaiting()
    {
        sealRows(m_rows[0], m_waiting, m_payload + kRowExtra, m_tag);
        for (std::size_t i = 0; i < m_waiting; ++i) {
            const unsigned char *row = m_rows[i];
            if (m_width > 0 && m_width < m_chars) {
                char text[kChars7 + 16];
                if (m_eight)
                    encodeRow8(row, text);
                else
                    encodeRow7(row, text);
                m_out.append(shortLines(std::string_view(text, m_chars), m_width, m_eol));
                m_out.append(m_eol.data(), m_eol.size());
            } else {
                // Room for two line-end bytes, so they go in by one fixed-size copy whatever the line end.
                char *dst = m_out.reserve(m_chars + 2);
                if (m_eight)
                    encodeRow8(row, dst);
                else
                    encodeRow7(row, dst);
                std::memcpy(dst + m_chars, m_eolPair, 2);
                m_out.commit(m_chars + m_eol.size());
            }
            if (m_titleEvery > 0 && ++m_rowsSinceTitle == m_titleEvery) {
                m_rowsSinceTitle = 0;
                m_out.append(m_title);
                m_out.append(m_eol.data(), m_eol.size());
            }
        }
        m_waiting = 0;
    }

    static constexpr std::size_t kBatch = 16;
    OutBuffer &m_out;
    const bool m_eight;
    const std::size_t m_payload;
    const std::size_t m_chars;
    const std::uint32_t m_tag;
    const std::string_view m_eol;
    char m_eolPair[2] = {};
    const std::string m_title;
    const int m_titleEvery;
    const std::size_t m_width;
    std::uint64_t m_p[kParityWords] = {};
    std::uint64_t m_q[kParityWords] = {};
    std::uint64_t m_block = 0;
    int m_j = 0;
    int m_rowsSinceTitle = 0;
    unsigned char m_rows[kBatch][kRowBuffer];
    std::size_t m_waiting = 0;
};

} // namespace

std::string shortLines(std::string_view row, std::size_t width, std::string_view eol)
{
    if (width == 0 || row.size() <= width)
        return std::string(row);
    const std::size_t lines = (row.size() + width - 1) / width;
    const std::size_t base = row.size() / lines;
    const std::size_t longer = row.size() % lines;
    std::string s;
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t len = base + (i < longer ? 1 : 0);
        if (i > 0)
            s.append(eol);
        s.append(row.substr(at, len));
        at += len;
    }
    return s;
}

std::string titleLine(const Header &h, bool escape)
{
    std::string t = "# ish " + titleName(h.name, h.code) + "  " + std::to_string(h.size) + " bytes  " +
                    targetOsName(h.os) + "  " + codeSystemName(h.code);
    if (escape)
        t = "\x1b[1;36m" + t + "\x1b[m";
    return t;
}

std::uint16_t encodeSection(const Input &in, Header h, const EncodeOptions &opt, TempFile &file, OutBuffer &out,
                            Work &work)
{
    h.code = opt.code;
    h.os = opt.os;
    h.crc = 0;
    const std::string_view eol = lineEnd(opt.os);
    const auto width = static_cast<std::size_t>(opt.lineWidth);
    out.append(titleLine(h, opt.escape));
    out.append(eol.data(), eol.size());

    // Header rows are written twice; their place is kept so the whole-file CRC goes in once known.
    const int headerRows = headerRowCount(h);
    std::vector<std::uint64_t> headerAt;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < headerRows; ++i) {
            headerAt.push_back(out.offset());
            out.append(shortLines(headerRowText(h, i), width, eol));
            out.append(eol.data(), eol.size());
        }

    RowWriter rows(h, opt, out);
    const std::size_t payload = h.payload();
    std::uint32_t crc = 0;
    WideCrc wide;
    // The bytes of a row that one piece ends inside of, completed from the next.
    unsigned char split[kMaxPayload] = {};
    std::size_t inSplit = 0;
    PieceReader reader(in);
    while (reader.next()) {
        const unsigned char *p = reader.data();
        std::size_t n = reader.size();
        crc = wide.update(crc, p, n);
        if (inSplit > 0) {
            const std::size_t take = std::min(payload - inSplit, n);
            std::memcpy(split + inSplit, p, take);
            inSplit += take;
            p += take;
            n -= take;
            if (inSplit == payload) {
                rows.data(split);
                inSplit = 0;
            }
        }
        for (; n >= payload; p += payload, n -= payload)
            rows.data(p);
        std::memcpy(split + inSplit, p, n);
        inSplit += n;
        if (out.error())
            return writeError(out.error());
        if (!work.advance(reader.size()))
            return kUserCancel;
    }
    // A read error, or the file shrank while it was read: what was read is not the file.
    if (reader.failed() || reader.shrunk() || reader.offset() != h.size)
        return kCannotRead;
    if (inSplit > 0) {
        std::memset(split + inSplit, 0, payload - inSplit);
        rows.data(split);
    }
    rows.finish();
    std::string end = "# end " + titleName(h.name, h.code);
    out.append(end);
    out.append(eol.data(), eol.size());
    if (out.flush() != 0)
        return writeError(out.error());

    h.crc = crc;
    for (std::size_t k = 0; k < headerAt.size(); ++k) {
        const std::string row =
            shortLines(headerRowText(h, static_cast<int>(k % static_cast<std::size_t>(headerRows))), width, eol);
        if (const int e = file.pwrite(row.data(), row.size(), headerAt[k]))
            return writeError(e);
    }
    return kOk;
}

} // namespace ish::detail
