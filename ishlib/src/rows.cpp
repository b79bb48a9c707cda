#include "rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "cpu.h"
#include "crc32c.h"
#include "rows_avx2.h"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace ish::detail {

// Printable ASCII without the characters code conversions or mail change or that read as quoting:
// space " # . = > ? \ ` ~ are left out.
constexpr char kAlphabet85[86] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!$%&'()*+,-/:;<@[]^_{|}";

namespace {

// The tables are made by the compiler: built at start they were a tenth of a short run's time.
struct Alphabet128
{
    std::array<unsigned char, 128> letters{};
    constexpr Alphabet128()
    {
        constexpr char ascii[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-_";
        static_assert(sizeof(ascii) - 1 == 65);
        for (std::size_t i = 0; i < 65; ++i)
            letters[i] = static_cast<unsigned char>(ascii[i]);
        for (std::size_t i = 0; i < 63; ++i)
            letters[65 + i] = static_cast<unsigned char>(0xA1 + i);
    }
};
constexpr Alphabet128 kA128;

struct Tables
{
    std::array<std::uint8_t, 256> d85{};
    std::array<std::uint8_t, 256> d128{};
    std::array<std::uint16_t, 85 * 85> pair85{};
    std::array<char, 85> single85{};
    // Two characters at once: d0 * 85 + d1, or 0x8000 and up when either is no letter.
    // Digit times its place value, per place; bit 40 marks a character that is no digit, so one test on
    // the high bits of the sum finds both a wrong character and a group past 2^32.
    std::array<std::array<std::uint64_t, 256>, 5> place85{};
    // Two 7-bit digits at once: 14 bits -> two letters; two letters -> 14 bits, or 0x8000 and up.
    std::array<std::uint16_t, 16384> pair128{};
    // Digit in its place within a 56-bit group, per place; bit 60 marks a character that is no digit.
    std::array<std::array<std::uint64_t, 256>, 8> place128{};
    constexpr Tables()
    {
        d85.fill(0xFF);
        d128.fill(0xFF);
        for (std::size_t i = 0; i < 85; ++i) {
            d85[static_cast<unsigned char>(kAlphabet85[i])] = static_cast<std::uint8_t>(i);
            single85[i] = kAlphabet85[i];
        }
        for (std::size_t i = 0; i < 128; ++i)
            d128[kA128.letters[i]] = static_cast<std::uint8_t>(i);
        for (std::size_t i = 0; i < 85 * 85; ++i) {
            const auto a = static_cast<unsigned char>(kAlphabet85[i / 85]);
            const auto b = static_cast<unsigned char>(kAlphabet85[i % 85]);
            pair85[i] = std::bit_cast<std::uint16_t>(std::array<unsigned char, 2>{a, b});
        }
        constexpr std::uint64_t weight[5] = {52200625, 614125, 7225, 85, 1};
        for (std::size_t c = 0; c < 256; ++c)
            for (std::size_t k = 0; k < 5; ++k)
                place85[k][c] = d85[c] == 0xFF ? (std::uint64_t{1} << 40) : d85[c] * weight[k];
        for (std::size_t c = 0; c < 256; ++c)
            for (std::size_t k = 0; k < 8; ++k)
                place128[k][c] = d128[c] == 0xFF ? (std::uint64_t{1} << 60) : std::uint64_t{d128[c]} << (49 - 7 * k);
        for (std::size_t i = 0; i < 16384; ++i) {
            pair128[i] = std::bit_cast<std::uint16_t>(
                std::array<unsigned char, 2>{kA128.letters[i >> 7], kA128.letters[i & 0x7F]});
        }
    }
};
constexpr Tables kTables;

// The check at the end of a row, little-endian.
std::uint32_t storedCheck(const unsigned char *p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

void storeCheck(unsigned char *p, std::uint32_t c)
{
    const unsigned char le[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                 static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    std::memcpy(p, le, 4);
}

inline std::uint32_t be32(const unsigned char *p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

std::uint8_t digit85(unsigned char c)
{
    return kTables.d85[c];
}

std::uint8_t digit128(unsigned char c)
{
    return kTables.d128[c];
}

bool rowStart(const unsigned char *text, bool eightBit, unsigned char *first2)
{
    const auto &t = kTables;
    if (!eightBit) {
        const std::uint8_t d0 = t.d85[text[0]], d1 = t.d85[text[1]], d2 = t.d85[text[2]], d3 = t.d85[text[3]],
                           d4 = t.d85[text[4]];
        if (d0 == 0xFF || d1 == 0xFF || d2 == 0xFF || d3 == 0xFF || d4 == 0xFF)
            return false;
        const std::uint64_t v = (((std::uint64_t{d0} * 85 + d1) * 85 + d2) * 85 + d3) * 85 + d4;
        if (v >> 32)
            return false;
        first2[0] = static_cast<unsigned char>(v >> 24);
        first2[1] = static_cast<unsigned char>(v >> 16);
        return true;
    }
    // The first two bytes are the top 16 bits of the first 56-bit group: its first three letters hold them.
    const std::uint8_t d0 = t.d128[text[0]], d1 = t.d128[text[1]], d2 = t.d128[text[2]];
    if (d0 == 0xFF || d1 == 0xFF || d2 == 0xFF)
        return false;
    const unsigned v = (unsigned{d0} << 14) | (unsigned{d1} << 7) | d2; // bits 55..35 of the group
    first2[0] = static_cast<unsigned char>(v >> 13);
    first2[1] = static_cast<unsigned char>(v >> 5);
    return true;
}

void encodeRow7(const unsigned char *__restrict row, char *__restrict out)
{
#if defined(__x86_64__)
    if (cpuFeatures().avx2) {
        encodeRow7Avx2(row, out);
        return;
    }
#endif
    encodeRow7Portable(row, out);
}

void encodeRow7Portable(const unsigned char *__restrict row, char *__restrict out)
{
    const auto &t = kTables;
    constexpr std::size_t groups = (kPayload7 + kRowExtra) / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint32_t v = be32(row + 4 * g);
        const std::uint32_t hi = v / 614125u; // 85^3
        const std::uint32_t lo = v % 614125u;
        const std::uint32_t mid = lo / 7225u;
        const std::uint32_t low = lo % 7225u;
        // Five letters in one store where the next group (or the slack) follows.
        const std::uint64_t five = std::uint64_t{t.pair85[hi]} |
                                   (std::uint64_t{static_cast<unsigned char>(t.single85[mid])} << 16) |
                                   (std::uint64_t{t.pair85[low]} << 24);
        if (g + 1 < groups) {
            std::memcpy(out + 5 * g, &five, 8);
        } else {
            std::memcpy(out + 5 * g, &five, 4);
            out[5 * g + 4] = static_cast<char>(t.pair85[low] >> 8);
        }
    }
}

bool decodeRow7(const unsigned char *__restrict text, unsigned char *__restrict row)
{
#if defined(__x86_64__)
    if (cpuFeatures().avx2)
        return decodeRow7Avx2(text, row);
#endif
    return decodeRow7Portable(text, row);
}

bool decodeRow7Portable(const unsigned char *__restrict text, unsigned char *__restrict row)
{
    const auto &t = kTables.place85;
    std::uint64_t high = 0;
    for (std::size_t g = 0; g < (kPayload7 + kRowExtra) / 4; ++g) {
        const unsigned char *c = text + 5 * g;
        const std::uint64_t v = t[0][c[0]] + t[1][c[1]] + t[2][c[2]] + t[3][c[3]] + t[4][c[4]];
        high |= v;
        const std::uint32_t be = __builtin_bswap32(static_cast<std::uint32_t>(v));
        std::memcpy(row + 4 * g, &be, 4);
    }
    return (high >> 32) == 0;
}

void encodeRow8(const unsigned char *__restrict row, char *__restrict out)
{
    const auto &pairs = kTables.pair128;
    for (std::size_t g = 0; g < (kPayload8 + kRowExtra) / 7; ++g) {
        // Seven bytes, most significant first; the eighth byte read belongs to the next group or the slack.
        std::uint64_t w;
        std::memcpy(&w, row + 7 * g, 8);
        const std::uint64_t v = __builtin_bswap64(w) >> 8;
        std::uint16_t q[4] = {pairs[(v >> 42) & 0x3FFF], pairs[(v >> 28) & 0x3FFF], pairs[(v >> 14) & 0x3FFF],
                              pairs[v & 0x3FFF]};
        std::memcpy(out + 8 * g, q, 8);
    }
}

#if defined(__x86_64__)
namespace {

// Sixteen letters at a time to their digits, by byte shuffles on their nibbles: what the high nibble's
// run takes off its letters (0-9, A-Z, a-z and the kana each lie in runs of high nibbles), with '-' and
// '_' put right after, and whether the two nibbles make a letter at all (each high nibble allows some low
// ones; a bit per kind of run in both tables). Then each eight digits, seven bits each, become seven
// bytes, most significant first. In eight-bit text kana and ASCII letters alternate at random, where a
// table per letter and group took twice the time.
__attribute__((target("ssse3"))) bool decodeRow8Ssse3(const unsigned char *__restrict text,
                                                      unsigned char *__restrict row)
{
    const __m128i offHigh =
        _mm_setr_epi8(0, 0, '+' - 62, '0', 'A' - 10, 'A' - 10, 'a' - 36, 'a' - 36, 0, 0, static_cast<char>(0xA1 - 65),
                      static_cast<char>(0xA1 - 65), static_cast<char>(0xA1 - 65), static_cast<char>(0xA1 - 65), 0, 0);
    // Kinds of run: 1 digits, 2 @A-O less @, 4 P-Z, 8 a-o and the kana A1-AF, 16 p-z, 32 the kana B0-DF,
    // 64 + and -, 128 _.
    const __m128i kindHigh =
        _mm_setr_epi8(0, 0, 64, 1, 2, static_cast<char>(4 | 128), 8, 16, 0, 0, 8, 32, 32, 32, 0, 0);
    const __m128i kindLow =
        _mm_setr_epi8(1 | 4 | 16 | 32, 1 | 2 | 4 | 8 | 16 | 32, 1 | 2 | 4 | 8 | 16 | 32, 1 | 2 | 4 | 8 | 16 | 32,
                      1 | 2 | 4 | 8 | 16 | 32, 1 | 2 | 4 | 8 | 16 | 32, 1 | 2 | 4 | 8 | 16 | 32,
                      1 | 2 | 4 | 8 | 16 | 32, 1 | 2 | 4 | 8 | 16 | 32, 1 | 2 | 4 | 8 | 16 | 32, 2 | 4 | 8 | 16 | 32,
                      2 | 8 | 32 | 64, 2 | 8 | 32, 2 | 8 | 32 | 64, 2 | 8 | 32, static_cast<char>(2 | 8 | 32 | 128));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i bigEndian = _mm_setr_epi8(6, 5, 4, 3, 2, 1, 0, 14, 13, 12, 11, 10, 9, 8, -1, -1);
    __m128i bad = _mm_setzero_si128();
    for (std::size_t v = 0; v < kChars8 / 16; ++v) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 16 * v));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(c, 4), nibble);
        const __m128i low = _mm_and_si128(c, nibble);
        const __m128i kind = _mm_and_si128(_mm_shuffle_epi8(kindHigh, high), _mm_shuffle_epi8(kindLow, low));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(kind, _mm_setzero_si128()));
        __m128i d = _mm_sub_epi8(c, _mm_shuffle_epi8(offHigh, high));
        // '-' is one after '+', and '_' comes after the whole alphabet of ASCII letters.
        d = _mm_add_epi8(d, _mm_cmpeq_epi8(c, _mm_set1_epi8('-')));
        d = _mm_add_epi8(d,
                         _mm_and_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('_')), _mm_set1_epi8(64 - ('_' - ('A' - 10)))));
        // Two digits to 14 bits, two of those to 28, two of those to 56, in each 64-bit half.
        const __m128i d14 =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(d, 7), _mm_set1_epi16(0x3F80)), _mm_srli_epi16(d, 8));
        const __m128i d28 = _mm_madd_epi16(d14, _mm_set1_epi32(0x00014000));
        const __m128i d56 =
            _mm_or_si128(_mm_slli_epi64(_mm_and_si128(d28, _mm_set1_epi64x(0xFFFFFFFF)), 28), _mm_srli_epi64(d28, 32));
        // Sixteen bytes written where fourteen belong: the next ones overwrite the rest, and the last two
        // go into the row buffer's slack.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + 14 * v), _mm_shuffle_epi8(d56, bigEndian));
    }
    return _mm_movemask_epi8(bad) == 0;
}

} // namespace
#endif

bool decodeRow8(const unsigned char *__restrict text, unsigned char *__restrict row)
{
#if defined(__x86_64__)
    if (cpuFeatures().ssse3)
        return decodeRow8Ssse3(text, row);
#endif
    const auto &t = kTables.place128;
    std::uint64_t acc = 0;
    for (std::size_t g = 0; g < (kPayload8 + kRowExtra) / 7; ++g) {
        const unsigned char *c = text + 8 * g;
        const std::uint64_t v =
            t[0][c[0]] | t[1][c[1]] | t[2][c[2]] | t[3][c[3]] | t[4][c[4]] | t[5][c[5]] | t[6][c[6]] | t[7][c[7]];
        acc |= v;
        const std::uint64_t be = __builtin_bswap64(v << 8);
        std::memcpy(row + 7 * g, &be, 7);
    }
    return (acc >> 56) == 0;
}

void sealRow(unsigned char *row, std::size_t bytes, std::uint32_t seed)
{
    storeCheck(row + bytes - 4, crc32cRow(seed, row, bytes - 4));
}

bool rowCheckOk(const unsigned char *row, std::size_t bytes, std::uint32_t seed)
{
    return storedCheck(row + bytes - 4) == crc32cRow(seed, row, bytes - 4);
}

void sealRows(unsigned char *rows, std::size_t count, std::size_t bytes, std::uint32_t seed)
{
    constexpr std::size_t kAtOnce = 16;
    std::uint32_t crc[kAtOnce];
    for (std::size_t from = 0; from < count; from += kAtOnce) {
        const std::size_t n = std::min(kAtOnce, count - from);
        unsigned char *first = rows + from * kRowBuffer;
        crc32cRows(seed, first, kRowBuffer, n, bytes - 4, crc);
        for (std::size_t i = 0; i < n; ++i)
            storeCheck(first + i * kRowBuffer + bytes - 4, crc[i]);
    }
}

std::size_t checkRows(const unsigned char *const *texts, std::size_t count, bool eightBit, std::uint32_t seed,
                      unsigned char *rows)
{
    const std::size_t bytes = payloadSize(eightBit) + kRowExtra;
    // As many as the CRC chains side by side: a row that fails then costs at most three decodes in vain.
    constexpr std::size_t kAtOnce = 4;
    std::uint32_t crc[kAtOnce];
    std::size_t good = 0;
    while (good < count) {
        const std::size_t n = std::min(kAtOnce, count - good);
        unsigned char *first = rows + good * kRowBuffer;
        std::size_t decoded = 0;
        while (decoded < n && (eightBit ? decodeRow8(texts[good + decoded], first + decoded * kRowBuffer)
                                        : decodeRow7(texts[good + decoded], first + decoded * kRowBuffer)))
            ++decoded;
        crc32cRows(seed, first, kRowBuffer, decoded, bytes - 4, crc);
        for (std::size_t i = 0; i < decoded; ++i, ++good)
            if (storedCheck(first + i * kRowBuffer + bytes - 4) != crc[i])
                return good;
        if (decoded < n)
            return good;
    }
    return good;
}

} // namespace ish::detail
