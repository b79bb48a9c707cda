#include "reading/join.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cpu.h"
#include "rows.h"

namespace ish::detail {
namespace {

struct Letters
{
    std::array<bool, 256> is{};
    Letters()
    {
        for (const char c : std::string_view(kAlphabet85))
            is[static_cast<unsigned char>(c)] = true;
        for (std::size_t c = 0xA1; c <= 0xDF; ++c)
            is[c] = true;
    }
};
const Letters kLetters;

// Pieces held past this many letters are moved to the front of the buffer.
constexpr std::size_t kCompactAt = 8192;

#if defined(__SSE2__)
// 0xFF in each byte that is no row letter. Letters are 0x21..0x7E but " # . = > ? \ ` ~, and 0xA1..0xDF.
inline __m128i nonLetters(__m128i v)
{
    const __m128i s = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))); // bytes in signed order
    const auto below = [&](int c) { return _mm_cmplt_epi8(s, _mm_set1_epi8(static_cast<char>(c ^ 0x80))); };
    const auto above = [&](int c) { return _mm_cmpgt_epi8(s, _mm_set1_epi8(static_cast<char>(c ^ 0x80))); };
    const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    __m128i no = _mm_or_si128(below(0x21), above(0xDF));                   // controls, space, 0xE0 and up
    no = _mm_or_si128(no, _mm_andnot_si128(below(0x7F), below(0xA1)));     // 0x7F..0xA0
    no = _mm_or_si128(no, _mm_andnot_si128(below(0x3D), below(0x3F + 1))); // = > ?
    no = _mm_or_si128(no, _mm_or_si128(_mm_or_si128(is('"'), is('#')), is('.')));
    return _mm_or_si128(no, _mm_or_si128(_mm_or_si128(is('\\'), is('`')), is('~')));
}
#endif

} // namespace

bool isRowLetter(unsigned char c)
{
    return kLetters.is[c];
}

std::size_t letterRun(const unsigned char *p, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto mask = [](const unsigned char *at) {
        return static_cast<unsigned>(
            _mm_movemask_epi8(nonLetters(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)))));
    };
    if (cpuFeatures().sse2 && n >= 16) {
        for (; i + 16 <= n; i += 16)
            if (const unsigned m = mask(p + i))
                return i + static_cast<std::size_t>(__builtin_ctz(m));
        // The last sixteen overlap the ones before; only the bytes past them count.
        const unsigned m = i < n ? mask(p + n - 16) >> (16 - (n - i)) : 0;
        return m ? i + static_cast<std::size_t>(__builtin_ctz(m)) : n;
    }
#endif
    while (i < n && kLetters.is[p[i]])
        ++i;
    return i;
}

int Rejoiner::feed(const unsigned char *p, std::size_t n, bool tried)
{
    const auto &letter = kLetters.is;
    std::size_t i = 0;
    while (i < n) {
        bool header = false;
        if (p[i] == '#' && i + 1 < n && letter[p[i + 1]]) {
            header = true;
            ++i;
        } else if (!letter[p[i]]) {
            ++i;
            continue;
        }
        const std::size_t from = i;
        i += letterRun(p + i, n - i);
        const bool whole = tried && from == (header ? 1u : 0u) && i == n;
        // A damaged row with nothing before it to join: it would only be dropped.
        if (whole && m_first == m_pieces.size())
            continue;
        add(p + from, i - from, header, whole, from == 0 && p[0] == kPagerMark);
    }
    return resolve();
}

int Rejoiner::end()
{
    if (m_first == m_pieces.size()) {
        m_dashShared = false;
        m_prefixed = false;
        return 0;
    }
    m_ending = true;
    const int joined = resolve();
    m_ending = false;
    clear();
    return joined;
}

void Rejoiner::clear()
{
    m_headerPieces = 0;
    m_markedPieces = 0;
    m_slid = false;
    m_dashShared = false;
    m_prefixed = false;
    m_offered = 0;
    m_letters.clear();
    m_head = 0;
    m_pieces.clear();
    m_first = 0;
}

void Rejoiner::add(const unsigned char *p, std::size_t n, bool header, bool tried, bool mark)
{
    m_headerPieces += header ? 1 : 0;
    m_markedPieces += mark ? 1 : 0;
    m_letters.append(reinterpret_cast<const char *>(p), n);
    m_pieces.push_back({static_cast<std::uint32_t>(n), header, tried, mark});
}

bool Rejoiner::offer(bool header, const unsigned char *letters)
{
    return header ? m_target->joinedHeader(letters) : m_target->joinedRow(letters);
}

// Offers the row of `need` letters that starts at the first letter held, in each form not yet offered
// there.
Rejoiner::Offer Rejoiner::offerAt(bool header, std::size_t need)
{
    const Piece &front = m_pieces[m_first];
    const unsigned shift = header ? 3 : 0;
    const auto fresh = [&](unsigned form) { return !(m_offered & (form << shift)); };
    // A data row stops at a header piece, but for one read from a '#' itself: such '#'s are a prefix.
    const bool across = header || front.header || m_prefixed;
    // Without a header piece after the first one, every letter held counts; else up to the first of them.
    std::size_t have = held();
    bool blocked = false;
    if (!across && m_headerPieces > (front.header ? 1u : 0u)) {
        have = 0;
        for (std::size_t k = m_first; k < m_pieces.size() && have < need + 1; ++k) {
            if (k > m_first && m_pieces[k].header) {
                blocked = true;
                break;
            }
            have += m_pieces[k].len;
        }
    }
    const auto *letters = reinterpret_cast<const unsigned char *>(m_letters.data() + m_head);
    if (fresh(kAsItStands)) {
        if (have < need)
            return blocked ? Offer::Blocked : m_ending ? Offer::Failed : Offer::Waiting;
        m_offered |= kAsItStands << shift;
        // A whole line already offered as a row is not offered again.
        if (!(front.tried && front.len == need) && (header || !m_slid || m_target->mayStartRow(letters)) &&
            offer(header, letters)) {
            // A row that ends inside a piece with a '-' may have taken the next row's first letter: the
            // line ended in a '-' that pdftotext dropped, and the next line began with one.
            m_dashShared = have > need && letters[need - 1] == '-';
            m_prefixed = m_prefixed || (!header && front.header);
            consume(need);
            return Offer::Taken;
        }
    }
    // pdftotext joins a line that ends in '-' to the next one and drops the '-', as in a hyphenated word:
    // tried where a row may start as written, at a piece or after a row, not at every letter slid to.
    if (fresh(kDashDropped)) {
        m_offered |= kDashDropped << shift;
        if (!m_slid && front.len >= need - 1) {
            m_trial.assign(reinterpret_cast<const char *>(letters), need - 1);
            m_trial.push_back('-');
            if (offer(header, reinterpret_cast<const unsigned char *>(m_trial.data()))) {
                consume(need - 1);
                return Offer::Taken;
            }
        }
    }
    // A pager's mark before each continuation line is no letter of the row.
    if (fresh(kUnmarked)) {
        // Most rows have no marks in them: nothing to try then.
        bool anyMark = false;
        for (std::size_t k = m_first + 1, got = front.len;
             m_markedPieces > (front.mark ? 1u : 0u) && k < m_pieces.size() && got < need && !anyMark; ++k) {
            if (m_pieces[k].header && !across)
                break;
            anyMark = m_pieces[k].mark;
            got += m_pieces[k].len;
        }
        if (!anyMark) {
            m_offered |= kUnmarked << shift;
            return Offer::Failed;
        }
        m_trial.clear();
        std::size_t marks = 0;
        std::size_t at = m_head;
        bool stopped = false;
        for (std::size_t k = m_first; k < m_pieces.size() && m_trial.size() < need; ++k) {
            const Piece &piece = m_pieces[k];
            if (k > m_first && piece.header && !across) {
                stopped = true;
                break;
            }
            std::size_t from = 0;
            if (k > m_first && piece.mark) {
                from = 1;
                ++marks;
            }
            const std::size_t take = std::min<std::size_t>(piece.len - from, need - m_trial.size());
            m_trial.append(m_letters, at + from, take);
            at += piece.len;
        }
        if (marks > 0 && m_trial.size() < need && !stopped && !m_ending)
            return Offer::Waiting;
        m_offered |= kUnmarked << shift;
        const auto *unmarked = reinterpret_cast<const unsigned char *>(m_trial.data());
        if (marks > 0 && m_trial.size() == need && (header || !m_slid || m_target->mayStartRow(unmarked)) &&
            offer(header, unmarked)) {
            // The marks' letters are used up with the row's.
            std::size_t used = 0;
            for (std::size_t k = m_first, got = 0; got < need; ++k) {
                const std::size_t from = k > m_first && m_pieces[k].mark ? 1 : 0;
                const std::size_t take = std::min<std::size_t>(m_pieces[k].len - from, need - got);
                got += take;
                used += from + take;
            }
            consume(used);
            return Offer::Taken;
        }
    }
    return Offer::Failed;
}

int Rejoiner::resolve()
{
    int joined = 0;
    while (m_first < m_pieces.size()) {
        const Piece front = m_pieces[m_first];
        const std::size_t need = m_target->joinLength();
        // At the end, fewer letters than any row takes (less the '-' pdftotext may have dropped) can
        // start no row, here or further on.
        if (m_ending && held() + 1 < (need > 0 ? std::min(need, kChars7) : kChars7)) {
            clear();
            break;
        }
        if (!front.header && need == 0) {
            dropFront();
            continue;
        }
        // The rest of a piece whose row took its '-' (above) is tried at once as the row that lost it.
        if (m_dashShared) {
            m_dashShared = false;
            if (!front.header && front.len >= need - 1) {
                m_trial.assign(1, '-');
                m_trial.append(m_letters, m_head, need - 1);
                if (offer(false, reinterpret_cast<const unsigned char *>(m_trial.data()))) {
                    consume(need - 1);
                    ++joined;
                    continue;
                }
            }
        }
        // Most joins wait for the rest of a row: fewer letters than it takes come to nothing yet.
        if (!front.header && held() < need && !m_ending && !m_dashShared)
            break;
        // A header row first where a '#' stands; then a data row from the same letter.
        Offer o = front.header ? offerAt(true, kChars7) : Offer::Failed;
        if (o == Offer::Failed && need > 0)
            o = offerAt(false, need);
        if (o == Offer::Taken) {
            m_slid = false;
            ++joined;
            continue;
        }
        if (o == Offer::Waiting)
            break; // the rest may come with the next line
        if (o == Offer::Blocked) {
            // No row from here reaches the header piece: the pieces before it go at once. Counted,
            // since dropping may move the pieces held to the front of the buffer.
            std::size_t drop = 1;
            while (m_first + drop < m_pieces.size() && !m_pieces[m_first + drop].header)
                ++drop;
            for (; drop > 0; --drop)
                dropFront();
            continue;
        }
        // Nothing starts at this letter: the next one is tried, but a whole line that was already
        // offered as it stands goes at once, since no row that starts inside it ends inside it.
        if (front.tried) {
            dropFront();
            continue;
        }
        // Inside a long piece the letters slid to are offered as they stand, one after another: within one
        // piece no other form of a row differs, and a header row starts only at its '#'.
        if (need > 0 && front.len > need) {
            const auto *letters = reinterpret_cast<const unsigned char *>(m_letters.data() + m_head);
            const std::size_t last = front.len - need;
            std::size_t k = 1;
            while (k <= last && !(m_target->mayStartRow(letters + k) && m_target->joinedRow(letters + k)))
                ++k;
            if (k <= last) {
                m_dashShared = held() > k + need && letters[k + need - 1] == '-';
                consume(k + need);
                m_slid = false;
                ++joined;
                continue;
            }
            const std::size_t piece = m_first;
            consume(last + 1);
            m_slid = m_first == piece && m_first < m_pieces.size();
            continue;
        }
        const std::size_t piece = m_first;
        consume(1);
        m_slid = m_first == piece && m_first < m_pieces.size();
    }
    return joined;
}

void Rejoiner::dropFront()
{
    m_slid = false;
    consume(m_pieces[m_first].len);
}

void Rejoiner::consume(std::size_t letters)
{
    m_offered = 0;
    m_head += letters;
    while (letters > 0) {
        Piece &f = m_pieces[m_first];
        m_headerPieces -= f.header ? 1 : 0;
        m_markedPieces -= f.mark ? 1 : 0;
        if (f.len <= letters) {
            letters -= f.len;
            ++m_first;
        } else {
            f.len -= static_cast<std::uint32_t>(letters);
            f.header = false;
            f.tried = false;
            f.mark = false;
            letters = 0;
        }
    }
    if (m_first == m_pieces.size()) {
        const bool prefixed = m_prefixed;
        const bool dash = m_dashShared;
        clear();
        m_prefixed = prefixed;
        m_dashShared = dash;
    } else if (m_head >= kCompactAt) {
        m_letters.erase(0, m_head);
        m_head = 0;
        m_pieces.erase(m_pieces.begin(), m_pieces.begin() + static_cast<std::ptrdiff_t>(m_first));
        m_first = 0;
    }
}

namespace {
// Lines the two readings go on apart at most: a row broken at 20 letters takes six. Past them neither
// reading took a row the other did not, and the one kept then loses at most the row it was joining.
constexpr unsigned kForkLines = 16;
} // namespace

bool Joining::fork()
{
    // Once the references read took a row that the letters as they stand did not, the text is a page's:
    // its lines go on that way alone.
    if (m_forked || m_alone == 1)
        return m_forked;
    m_joiners[1] = m_joiners[0];
    for (Rejoiner &j : m_joiners)
        j.offerTo(*this);
    m_rows[0] = m_rows[1] = 0;
    m_lines = 0;
    m_forked = true;
    return true;
}

int Joining::feedBoth(Reading reading, const unsigned char *p, std::size_t n, bool tried)
{
    int joined = 0;
    for (int k = 0; k < 2; ++k)
        if (reading & (1u << k)) {
            const int rows = m_joiners[k].feed(p, n, tried);
            m_rows[k] += static_cast<std::size_t>(rows);
            joined = std::max(joined, rows);
        }
    return joined;
}

void Joining::settleFork()
{
    ++m_lines;
    if (m_rows[0] != m_rows[1] || (m_joiners[0].held() == 0 && m_joiners[1].held() == 0) || m_lines >= kForkLines)
        keep();
}

void Joining::end()
{
    if (!m_forked) {
        m_joiners[m_alone].end();
        return;
    }
    for (int k = 0; k < 2; ++k)
        m_rows[k] += static_cast<std::size_t>(m_joiners[k].end());
    keep();
}

void Joining::clear()
{
    for (Rejoiner &j : m_joiners)
        j.clear();
    if (m_forked)
        keep();
}

std::size_t Joining::held(Reading reading) const
{
    if (!m_forked)
        return m_joiners[m_alone].held();
    std::size_t most = 0;
    for (int k = 0; k < 2; ++k)
        if (reading & (1u << k))
            most = std::max(most, m_joiners[k].held());
    return most;
}

// The reading that took more rows goes on; where neither did, the letters as they stand, as a text that
// is no page's reads.
void Joining::keep()
{
    m_alone = m_rows[1] > m_rows[0] ? 1 : 0;
    m_joiners[m_alone].offerTo(m_target);
    m_forked = false;
    m_taken.clear();
}

bool Joining::once(const unsigned char *letters, bool header)
{
    const std::size_t n = header ? kChars7 : m_target.joinLength();
    // Most offers fail: the key is made without taking memory.
    char key[kChars7 + 1];
    const std::size_t at = header ? 1 : 0;
    key[0] = '#';
    std::memcpy(key + at, letters, n);
    const std::string_view row(key, at + n);
    if (m_taken.find(row) != m_taken.end())
        return true;
    if (!(header ? m_target.joinedHeader(letters) : m_target.joinedRow(letters)))
        return false;
    m_taken.emplace(row);
    return true;
}

} // namespace ish::detail
