#include "text.h"

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cpu.h"

namespace ish::detail {
namespace {

const char *const kNames[] = {"UTF-8", "CP932", "EUC-JP-MS", "ISO-2022-JP-3"};

// Full-width forms of the half-width katakana 0xA1..0xDF, in order.
constexpr char32_t kFullWidth[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

struct KanaMap
{
    // Code point - 0x3000 -> up to two canonical bytes (0 = none).
    std::array<std::array<unsigned char, 2>, 0x100> m{};
    KanaMap()
    {
        for (int i = 0; i < 63; ++i)
            m[kFullWidth[i] - 0x3000] = {static_cast<unsigned char>(0xA1 + i), 0};
        // Voiced and semi-voiced letters come from a letter followed by the sound mark.
        static constexpr char32_t voiceable[] = {0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7,
                                                 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6,
                                                 0x30C8, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB};
        for (char32_t c : voiceable) {
            const unsigned char base = m[c - 0x3000][0];
            m[c + 1 - 0x3000] = {base, 0xDE};
            if (c >= 0x30CF)
                m[c + 2 - 0x3000] = {base, 0xDF};
        }
        m[0x30F4 - 0x3000] = {0xB3, 0xDE}; // VU
        m[0x30F7 - 0x3000] = {0xDC, 0xDE}; // VA
        m[0x30FA - 0x3000] = {0xA6, 0xDE}; // VO
    }
};

const KanaMap &kanaMap()
{
    static const KanaMap map;
    return map;
}

} // namespace

const unsigned char *findLineEnd(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    if (cpuFeatures().sse2) {
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
            if (mask)
                return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
    }
#endif
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

LineSplitter::~LineSplitter()
{
    if (m_utf16 != reinterpret_cast<iconv_t>(-1))
        iconv_close(m_utf16);
}

std::string_view LineSplitter::prepare(const unsigned char *p, std::size_t n, std::size_t &used)
{
    used = 0;
    if (m_form == Form::Unknown) {
        const std::size_t take = std::min(n, 3 - m_head.size());
        m_head.append(reinterpret_cast<const char *>(p), take);
        used = take;
        const std::string_view h = m_head;
        const bool le = h.starts_with("\xFF\xFE");
        const bool be = h.starts_with("\xFE\xFF");
        if (!le && !be) {
            const bool maybeMark = std::string_view("\xEF\xBB\xBF").starts_with(h) ||
                                   (h.size() == 1 && (h[0] == '\xFF' || h[0] == '\xFE'));
            if (maybeMark && h.size() < 3 && used == n)
                return {}; // the next piece decides
            m_form = Form::Bytes;
            m_converted.assign(h.starts_with("\xEF\xBB\xBF") ? h.substr(3) : h);
            m_head.clear();
            return m_converted;
        }
        m_form = le ? Form::Utf16Le : Form::Utf16Be;
        m_utf16 = iconv_open("UTF-8", le ? "UTF-16LE" : "UTF-16BE");
        m_carry.assign(h.substr(2));
        m_head.clear();
        if (m_utf16 == reinterpret_cast<iconv_t>(-1))
            m_form = Form::Bytes; // no converter: the text reads as no ish text at all
        return {};
    }
    if (m_form == Form::Bytes) {
        used = n;
        return {reinterpret_cast<const char *>(p), n};
    }
    // UTF-16: a piece at a time, so the converted text stays small; a character cut at the end of the
    // piece waits for the rest, and what is no UTF-16 becomes U+FFFD, which no row holds.
    constexpr std::size_t kPiece = 64 * 1024;
    used = std::min(n, kPiece);
    m_carry.append(reinterpret_cast<const char *>(p), used);
    m_converted.resize(m_carry.size() * 3 / 2 + 16);
    char *in = m_carry.data();
    std::size_t inLeft = m_carry.size();
    char *out = m_converted.data();
    std::size_t outLeft = m_converted.size();
    while (inLeft >= 2) {
        if (iconv(m_utf16, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) || errno == EINVAL)
            break;
        if (errno != EILSEQ || outLeft < 3)
            break;
        std::memcpy(out, "\xEF\xBF\xBD", 3);
        out += 3;
        outLeft -= 3;
        in += 2;
        inLeft -= 2;
    }
    m_converted.resize(m_converted.size() - outLeft);
    m_carry.erase(0, m_carry.size() - inLeft);
    return m_converted;
}

// The conversions open when a line first needs them: most texts need none, and a run of many ish files (the
// parts of a file) would open them for each.
Recoder::Recoder()
{
    m_cd.fill(reinterpret_cast<iconv_t>(-1));
}

Recoder::~Recoder()
{
    for (iconv_t cd : m_cd)
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
}

bool Recoder::canonical(Encoding e, std::string_view line, std::string &out)
{
    if (m_cd[e] == reinterpret_cast<iconv_t>(-1) && !m_tried[e]) {
        m_tried[e] = true;
        m_cd[e] = iconv_open("UTF-32LE", kNames[e]);
    }
    iconv_t cd = m_cd[e];
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    m_wide.resize(line.size() + 4);
    char *in = const_cast<char *>(line.data());
    std::size_t inLeft = line.size();
    char *dst = reinterpret_cast<char *>(m_wide.data());
    std::size_t outLeft = m_wide.size() * sizeof(char32_t);
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    if (iconv(cd, nullptr, nullptr, &dst, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    const std::size_t n = (m_wide.size() * sizeof(char32_t) - outLeft) / sizeof(char32_t);
    const auto &map = kanaMap().m;
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c;
        std::memcpy(&c, reinterpret_cast<const char *>(m_wide.data()) + 4 * i, 4);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (c == '\t' || c == '\f') {
            out.push_back(' ');
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            out.push_back(static_cast<char>(0xA1 + (c - 0xFF61)));
        } else if (c >= 0x3000 && c < 0x3100 && map[c - 0x3000][0]) {
            out.push_back(static_cast<char>(map[c - 0x3000][0]));
            if (map[c - 0x3000][1])
                out.push_back(static_cast<char>(map[c - 0x3000][1]));
        } else if (c == 0x3000) {
            out.push_back(' '); // ideographic space, as quoting may carry
        } else if (c == 0x3099 || c == 0x309A) {
            // Combining sound marks, as Unicode normalisation leaves them after a letter they cannot
            // join; NFKC writes the full-width marks as a space and the combining one. No row holds a
            // space, so that space belongs to the mark.
            if (!out.empty() && out.back() == ' ')
                out.pop_back();
            out.push_back(static_cast<char>(c == 0x3099 ? 0xDE : 0xDF));
        } else if (c == 0x2019) {
            out.push_back('\''); // the apostrophe as PDF text and word processors give it
        } else if (c == 0x0332) {
            out.push_back('_');   // the low line as text taken from PDF pages in Japanese fonts gives it
        } else if (c != 0xFEFF) { // a byte-order mark left inside the text shows nothing
            return false;
        }
    }
    return true;
}

std::string titleName(const std::string &utf8, CodeSystem code)
{
    const auto asciiOnly = [&] {
        std::string s;
        for (unsigned char c : utf8) {
            if (c >= 0x80) {
                if ((c & 0xC0) != 0x80)
                    s.push_back('_');
            } else {
                s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '_');
            }
        }
        return s;
    };
    if (code == CodeSystem::NonKana)
        return asciiOnly();
    const char *to = code == CodeSystem::Jis7 ? "ISO-2022-JP" : "CP932";
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return asciiOnly();
    std::string out(utf8.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *dst = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return asciiOnly();
    out.resize(out.size() - outLeft);
    for (char &ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != 0x1B)
            ch = '_';
    }
    if (code == CodeSystem::Jis8) {
        // JIS8 carries ASCII and half-width katakana only: every double-byte letter becomes '_'.
        std::string s;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
                s.push_back(out[i]);
            } else {
                s.push_back('_');
                ++i;
            }
        }
        return s;
    }
    return out;
}

} // namespace ish::detail
