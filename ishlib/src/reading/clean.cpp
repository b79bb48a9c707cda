#include "reading/clean.h"

#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cpu.h"
#include "reading/join.h"
#include "rows.h"

namespace ish::detail {
namespace {

// Whether a '#' stands before a row letter in [p, end): where a header row or its first piece begins.
bool hasHeaderMark(const unsigned char *p, const unsigned char *end)
{
    for (const void *h = p < end ? std::memchr(p, '#', static_cast<std::size_t>(end - p)) : nullptr; h;) {
        const auto *at = static_cast<const unsigned char *>(h) + 1;
        if (at < end && isRowLetter(*at))
            return true;
        h = at < end ? std::memchr(at, '#', static_cast<std::size_t>(end - at)) : nullptr;
    }
    return false;
}

} // namespace

bool mayHoldHeader(const unsigned char *p, std::size_t n)
{
    if (!hasHeaderMark(p, p + n))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((p[i] < 0x20 && p[i] != '\t' && p[i] != '\f' && p[i] != 0x1B) || p[i] == 0x7F)
            return false;
    return true;
}

bool runsIntoRows(const unsigned char *p, std::size_t n)
{
    if (hasHeaderMark(p + 1, p + n))
        return true;
    if (n < kChars8)
        return false; // the common title line, too short to hold a row
    for (std::size_t i = 1; i < n;) {
        const std::size_t run = letterRun(p + i, n - i);
        if (run >= kChars8)
            return true;
        i += run + 1;
    }
    return false;
}

bool foreignBytes(const unsigned char *p, std::size_t n, bool kana)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time, since wrapped eight-bit rows bring every line here; the last sixteen overlap.
    const auto bad = [kana](const unsigned char *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x1B)), _mm_cmplt_epi8(v, _mm_setzero_si128()));
        if (kana) {
            const __m128i s = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))); // bytes in signed order
            const __m128i inKana = _mm_andnot_si128(_mm_cmplt_epi8(s, _mm_set1_epi8(0xA1 ^ 0x80)),
                                                    _mm_cmplt_epi8(s, _mm_set1_epi8((0xDF ^ 0x80) + 1)));
            b = _mm_andnot_si128(inKana, b);
        }
        return _mm_movemask_epi8(b) != 0;
    };
    if (cpuFeatures().sse2 && n >= 16) {
        for (; i + 16 <= n; i += 16)
            if (bad(p + i))
                return true;
        return i < n && bad(p + n - 16);
    }
#endif
    for (; i < n; ++i)
        if (p[i] == 0x1B || (p[i] >= 0x80 && !(kana && p[i] >= 0xA1 && p[i] <= 0xDF)))
            return true;
    return false;
}

namespace {

// The length of a UTF-8 character from its first byte, 0 for a byte that begins none.
std::size_t utf8Length(unsigned char c)
{
    return c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
}
bool isTrail8(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}
bool isTrailEuc(unsigned char c)
{
    return c >= 0xA1 && c <= 0xFE;
}

// Bytes missing from the last character when the line is of one encoding but for a cut at its end;
// npos when it is not of that encoding. `length` gives a character's length from its first byte (0 for
// a byte that begins none), `trail` whether a byte may follow the first one.
template <typename Length, typename Trail>
std::size_t missingAfterCut(const unsigned char *p, std::size_t n, Length length, Trail trail)
{
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = length(p[i]);
        if (len == 0)
            return std::string::npos;
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k == n)
                return len - k;
            if (!trail(p[i + k]))
                return std::string::npos;
        }
        i += len;
    }
    return 0;
}

// EUC-JP: ASCII, SS2 and a half-width letter, SS3 and two bytes, or two bytes A1..FE.
std::size_t eucLength(unsigned char c)
{
    return c < 0x80 ? 1 : c == 0x8E ? 2 : c == 0x8F ? 3 : isTrailEuc(c) ? 2 : 0;
}

} // namespace

std::size_t missingBytes(const unsigned char *p, std::size_t n, bool &utf8)
{
    // Only a line that ends in an 8-bit byte can end inside a character.
    if (n == 0 || p[n - 1] < 0x80)
        return 0;
    const std::size_t u = missingAfterCut(p, n, utf8Length, isTrail8);
    if (u != std::string::npos) {
        utf8 = true;
        return u;
    }
    const std::size_t e = missingAfterCut(p, n, eucLength, isTrailEuc);
    utf8 = false;
    return e == std::string::npos ? 0 : e;
}

bool continuesCharacter(const unsigned char *p, std::size_t n, std::size_t missing, bool utf8)
{
    if (missing == 0 || n < missing)
        return false;
    for (std::size_t k = 0; k < missing; ++k)
        if (utf8 ? !isTrail8(p[k]) : !isTrailEuc(p[k]))
            return false;
    return true;
}

namespace {

// The character reference at p ('&' first), if one: how many bytes it takes, and its character.
std::size_t referenceAt(const unsigned char *p, std::size_t n, char32_t &c)
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    const std::string_view rest(reinterpret_cast<const char *>(p + 1), n - 1);
    // '&' stands in most lines of seven-bit rows: what can follow it in a reference is looked at first.
    if (rest.empty() || (rest[0] != '#' && rest[0] != 'a' && rest[0] != 'l' && rest[0] != 'g' && rest[0] != 'q'))
        return 0;
    if (rest.size() >= 3 && rest[0] == '#') {
        const bool hex = rest[1] == 'x' || rest[1] == 'X';
        const std::size_t from = hex ? 2 : 1;
        std::size_t k = from;
        c = 0;
        for (; k < rest.size() && k < from + 7; ++k) {
            const char d = rest[k];
            int v = -1;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            if (v < 0)
                break;
            c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
        }
        const bool ok =
            k > from && k < rest.size() && rest[k] == ';' && c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        return ok ? k + 2 : 0;
    }
    for (const auto &[name, ch] : kNamed)
        if (rest.starts_with(name)) {
            c = static_cast<unsigned char>(ch);
            return name.size() + 1;
        }
    return 0;
}

void putUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

bool readReferences(const unsigned char *p, std::size_t n, std::string &out, bool &asLetters)
{
    bool named = false;
    bool numbered = false;
    // The line is copied only once a reference shows.
    const unsigned char *const end = p + n;
    const unsigned char *copied = p;
    bool any = false;
    for (const unsigned char *at = p; (at = static_cast<const unsigned char *>(
                                           std::memchr(at, '&', static_cast<std::size_t>(end - at)))) != nullptr;) {
        char32_t c = 0;
        const std::size_t used = referenceAt(at, static_cast<std::size_t>(end - at), c);
        if (used == 0) {
            ++at;
            continue;
        }
        if (!any)
            out.clear();
        any = true;
        (at[1] == '#' ? numbered : named) = true;
        out.append(reinterpret_cast<const char *>(copied), static_cast<std::size_t>(at - copied));
        // In UTF-8, which the reading of other encodings then takes (step 9).
        putUtf8(out, c);
        at += used;
        copied = at;
    }
    if (!any)
        return false;
    out.append(reinterpret_cast<const char *>(copied), static_cast<std::size_t>(end - copied));
    // No row holds the '#' of a numbered one: a line with one is a page's.
    asLetters = named && !numbered;
    return true;
}

} // namespace ish::detail
