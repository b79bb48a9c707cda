#include "reading/reader.h"

#include "header.h"
#include "reading/clean.h"
#include "rows.h"

namespace ish::detail {

LineReader::LineReader(RowTarget &target) : m_t(target), m_join(target) {}

void LineReader::line(const unsigned char *p, std::size_t n)
{
    // Step 2: a line taken at a row's length without a search may hold line ends (LineSplitter::feed).
    if ((n == kChars7 || n == kChars8) && findLineEnd(p, p + n) != p + n) {
        splitLine(p, n);
        return;
    }
    // Step 3: a mail's parts.
    if (!m_mail.line(p, n))
        text(p, n);
}

void LineReader::splitLine(const unsigned char *p, std::size_t n)
{
    const unsigned char *end = p + n;
    while (p < end) {
        const unsigned char *e = findLineEnd(p, end);
        line(p, static_cast<std::size_t>(e - p));
        if (e < end && *e == '\r' && e + 1 < end && e[1] == '\n')
            ++e;
        p = e < end ? e + 1 : end;
    }
}

void LineReader::partEncoding(int encoding)
{
    if (encoding >= 0)
        m_lastEncoding = encoding;
}

void LineReader::text(const unsigned char *p, std::size_t n)
{
    stripLine(p, n); // step 4
    // Step 5: a line that ended inside a character goes on with the next line when that begins with the
    // character's other bytes, byte by byte.
    if (!m_cut.empty()) {
        m_whole.swap(m_cut);
        m_cut.clear();
        if (continuesCharacter(p, n, m_missing, m_cutUtf8)) {
            m_whole.append(reinterpret_cast<const char *>(p), n);
            p = reinterpret_cast<const unsigned char *>(m_whole.data());
            n = m_whole.size();
        } else {
            read(reinterpret_cast<const unsigned char *>(m_whole.data()), m_whole.size());
        }
    }
    if (n == 0)
        return;
    // Only a line of bytes no row holds as they stand is read in another encoding, where a cut matters.
    if (p[n - 1] >= 0x80 && n < LineSplitter::kMaxLine) {
        bool utf8 = false;
        const std::size_t missing = missingBytes(p, n, utf8);
        if (missing > 0 && foreignBytes(p, n, standing().kana)) {
            m_cut.assign(reinterpret_cast<const char *>(p), n); // p may be m_whole
            m_missing = missing;
            m_cutUtf8 = utf8;
            return;
        }
    }
    read(p, n);
}

// Where the reading stands, asked once a line. `kana`: whether bytes A1..DF are the half-width katakana
// of eight-bit rows as they stand: not once the text showed itself EUC-JP, where they are the bytes of
// full-width letters too (nkf -e), and a line that holds only such bytes still has to be read as EUC-JP.
LineReader::Standing LineReader::standing() const
{
    const RowTarget::Now now = m_t.now();
    return {now.taking, now.chars, now.taking && now.eightBit && m_lastEncoding != Recoder::EucJp};
}

// Steps 6 and 7: the line as a whole header row or row; with a fill prefix, a '#' before the row.
bool LineReader::wholeRow(const unsigned char *p, std::size_t n, const Standing &now)
{
    if (p[0] == '#' && n == kHeaderChars && m_t.wholeHeader(p + 1))
        return true;
    if (!now.taking)
        return false;
    if (n == now.chars && m_t.joinedRow(p))
        return true;
    // An editor's fill (emacs fill-region) takes the '#' of the header rows for the paragraph's prefix.
    return p[0] == '#' && n == now.chars + 1 && m_t.joinedRow(p + 1);
}

// Whether wholeRow() offered the letters of the line as they stand: as a header row or a row behind a
// '#', as a row without one.
bool LineReader::triedWhole(const unsigned char *p, std::size_t n, const Standing &now)
{
    return p[0] == '#' ? n == kHeaderChars || (now.taking && n == now.chars + 1) : now.taking && n == now.chars;
}

// Inlined into read(), which calls it for every line: as a call it cost 2 % of reading wrapped text.
[[gnu::always_inline]] inline void LineReader::join(const unsigned char *p, std::size_t n, const Standing &now,
                                                    Joining::Reading reading)
{
    if (!now.taking) {
        if (m_t.beforeAnyHeader() && (n == kChars7 || n == kChars8)) {
            bool rowLike = true;
            for (std::size_t i = 0; i < n && rowLike; ++i)
                rowLike = (n == kChars7 ? digit85(p[i]) : digit128(p[i])) != 0xFF;
            if (rowLike)
                m_t.rowWithoutHeader();
        }
        if (m_join.held(reading) == 0 && !mayHoldHeader(p, n))
            return;
    }
    // Step 9: only text in another encoding is worth converting: a line of the row alphabet alone that
    // failed is a damaged row or a piece of one, and pure ASCII reads the same in every encoding.
    if (!foreignBytes(p, n, now.kana) || !recoded(p, n, now, reading))
        m_join.feed(reading, p, n, triedWhole(p, n, now)); // step 10
}

void LineReader::read(const unsigned char *p, std::size_t n)
{
    const Standing now = standing();
    if (wholeRow(p, n, now))
        return;
    // Step 11: a title or end line: rows never go on across one. Its letters go on where a channel may
    // have run rows into it: inside a section, unless it stands as it was written, where a join of its
    // words fails and slides past them; before one where a header row may follow them.
    const bool title = isTitleLine(p, n);
    if (title) {
        m_join.end();
        if (now.taking ? m_t.titleAsWritten(p, n) : !runsIntoRows(p, n))
            return;
    }
    // Step 8: a web page's character references, read as their characters. A named one is made of row
    // letters, and a row may spell it by chance: then the line goes on both ways, as it stands too.
    bool asLetters = false;
    Joining::Reading reading = Joining::kEither;
    if (readReferences(p, n, m_references, asLetters)) {
        const auto *decoded = reinterpret_cast<const unsigned char *>(m_references.data());
        const std::size_t size = m_references.size();
        if (!title && size > 0 && wholeRow(decoded, size, now))
            return;
        if (asLetters && m_join.fork()) {
            join(p, n, now, Joining::kAsItStands);
            reading = Joining::kReferencesRead;
        }
        p = decoded;
        n = size;
    }
    if (n > 0)
        join(p, n, now, reading);
    m_join.settle();
}

bool LineReader::recoded(const unsigned char *p, std::size_t n, const Standing &now, Joining::Reading reading)
{
    // A whole row is tried in every encoding that reads the line; pieces go on in the first one.
    const std::string_view text(reinterpret_cast<const char *>(p), n);
    int first = -1;
    for (int k = 0; k < Recoder::kEncodings; ++k) {
        const int e = (m_lastEncoding + k) % Recoder::kEncodings;
        if (!m_recoder.canonical(static_cast<Recoder::Encoding>(e), text, m_canon))
            continue;
        std::string_view c = m_canon;
        while (!c.empty() && (c.front() == '>' || c.front() == ' '))
            c.remove_prefix(1);
        while (!c.empty() && c.back() == ' ')
            c.remove_suffix(1);
        if (!c.empty() && wholeRow(reinterpret_cast<const unsigned char *>(c.data()), c.size(), now)) {
            m_lastEncoding = e;
            return true;
        }
        if (first < 0) {
            first = e;
            m_pieceText.assign(c);
        }
    }
    // Read by no encoding (an ANSI colour escape, a name in kanji), its letters may still be pieces.
    if (first < 0)
        return false;
    const auto *pieces = reinterpret_cast<const unsigned char *>(m_pieceText.data());
    const std::size_t size = m_pieceText.size();
    if (m_join.feed(reading, pieces, size, size > 0 && triedWhole(pieces, size, now)) > 0)
        m_lastEncoding = first;
    return true;
}

void LineReader::jumped()
{
    m_join.clear();
    m_cut.clear();
}

void LineReader::finish()
{
    m_mail.finish();
    if (!m_cut.empty()) {
        const std::string cut = std::move(m_cut);
        m_cut.clear();
        read(reinterpret_cast<const unsigned char *>(cut.data()), cut.size());
    }
    m_join.end();
}

} // namespace ish::detail
