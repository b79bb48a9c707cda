#include "format.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "checks.h"

namespace ish::detail {

// Printable ASCII without the characters code conversions or mail change or that read as quoting:
// space " # . = > ? \ ` ~ are left out.
const char kAlphabet85[86] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!$%&'()*+,-/:;<@[]^_{|}";

namespace {

struct Alphabet128
{
    std::array<unsigned char, 128> letters{};
    Alphabet128()
    {
        static const char ascii[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-_";
        static_assert(sizeof(ascii) - 1 == 65);
        for (int i = 0; i < 65; ++i)
            letters[i] = static_cast<unsigned char>(ascii[i]);
        for (int i = 0; i < 63; ++i)
            letters[65 + i] = static_cast<unsigned char>(0xA1 + i);
    }
};
const Alphabet128 kA128;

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
    // Digits of the characters 0x20..0x7F, one row of 16 per high nibble, for the byte shuffle.
    alignas(16) std::array<std::array<std::uint8_t, 16>, 6> nibble85{};
    Tables()
    {
        d85.fill(0xFF);
        d128.fill(0xFF);
        for (int i = 0; i < 85; ++i) {
            d85[static_cast<unsigned char>(kAlphabet85[i])] = static_cast<std::uint8_t>(i);
            single85[i] = kAlphabet85[i];
        }
        for (int i = 0; i < 128; ++i)
            d128[kA128.letters[i]] = static_cast<std::uint8_t>(i);
        for (int i = 0; i < 85 * 85; ++i) {
            const auto a = static_cast<unsigned char>(kAlphabet85[i / 85]);
            const auto b = static_cast<unsigned char>(kAlphabet85[i % 85]);
            std::uint16_t v;
            const unsigned char two[2] = {a, b};
            std::memcpy(&v, two, 2);
            pair85[i] = v;
        }
        for (int h = 0; h < 6; ++h)
            for (int l = 0; l < 16; ++l)
                nibble85[h][l] = d85[(h + 2) << 4 | l];
        static constexpr std::uint64_t weight[5] = {52200625, 614125, 7225, 85, 1};
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 5; ++k)
                place85[k][c] = d85[c] == 0xFF ? (std::uint64_t{1} << 40) : d85[c] * weight[k];
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 8; ++k)
                place128[k][c] = d128[c] == 0xFF ? (std::uint64_t{1} << 60) : std::uint64_t{d128[c]} << (49 - 7 * k);
        for (int i = 0; i < 16384; ++i) {
            const unsigned char two[2] = {kA128.letters[i >> 7], kA128.letters[i & 0x7F]};
            std::memcpy(&pair128[i], two, 2);
        }
    }
};
const Tables kTables;

// The check at the end of a row, little-endian.
std::uint32_t storedCheck(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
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

#if defined(__x86_64__)
namespace {

const bool kHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Digits 0..84 in bytes to their letters: three runs of ASCII by adding an offset, the punctuation by table.
__attribute__((target("avx2"))) inline __m256i letters85(__m256i d)
{
    const __m256i over9 = _mm256_cmpgt_epi8(d, _mm256_set1_epi8(9));
    const __m256i over35 = _mm256_cmpgt_epi8(d, _mm256_set1_epi8(35));
    const __m256i over61 = _mm256_cmpgt_epi8(d, _mm256_set1_epi8(61));
    const __m256i over77 = _mm256_cmpgt_epi8(d, _mm256_set1_epi8(77));
    const __m256i offset = _mm256_add_epi8(_mm256_set1_epi8('0'),
                                           _mm256_add_epi8(_mm256_and_si256(over9, _mm256_set1_epi8('A' - 10 - '0')),
                                                           _mm256_and_si256(over35, _mm256_set1_epi8('a' - 'Z' - 1))));
    const __m256i plain = _mm256_add_epi8(d, offset);
    const __m256i p0 =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(kAlphabet85 + 62)));
    const __m256i p1 =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(kAlphabet85 + 70)));
    const __m256i k = _mm256_sub_epi8(d, _mm256_set1_epi8(62));
    // Digits 78..84 are the last seven of the sixteen letters from digit 70 on.
    const __m256i punct = _mm256_blendv_epi8(_mm256_shuffle_epi8(p0, _mm256_and_si256(k, _mm256_set1_epi8(15))),
                                             _mm256_shuffle_epi8(p1, _mm256_sub_epi8(k, _mm256_set1_epi8(8))), over77);
    return _mm256_blendv_epi8(plain, punct, over61);
}

// v / 7225 for any 32-bit v: (v * 2434904643) >> 44, in the even and the odd lanes.
__attribute__((target("avx2"))) inline __m256i div7225(__m256i v)
{
    const __m256i m = _mm256_set1_epi64x(2434904643);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, m), 44);
    const __m256i odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), m), 44), 32);
    return _mm256_or_si256(even, odd);
}

// Eight groups (32 bytes) to their digits in letter order: per 128-bit lane, four groups as 16 digits in
// `head` and the last 4 in the low bytes of `tail`.
__attribute__((target("avx2"))) inline void digits8Groups(const unsigned char *row, __m256i &head, __m256i &tail)
{
    const __m256i bigEndian =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
    const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(row)), bigEndian);
    const __m256i n7225 = _mm256_set1_epi32(7225);
    const __m256i a = div7225(v);                                          // d0 d1 d2
    const __m256i low = _mm256_sub_epi32(v, _mm256_mullo_epi32(a, n7225)); // d3 d4
    const __m256i d0 = div7225(a);
    const __m256i mid = _mm256_sub_epi32(a, _mm256_mullo_epi32(d0, n7225)); // d1 d2
    // x / 85 for x < 7225: (x * 49345) >> 22, as the high half of a 16-bit product shifted by 6.
    const __m256i m85 = _mm256_set1_epi32(49345);
    const __m256i n85 = _mm256_set1_epi32(85);
    const __m256i d1 = _mm256_srli_epi32(_mm256_mulhi_epu16(mid, m85), 6);
    const __m256i d2 = _mm256_sub_epi32(mid, _mm256_mullo_epi16(d1, n85));
    const __m256i d3 = _mm256_srli_epi32(_mm256_mulhi_epu16(low, m85), 6);
    const __m256i d4 = _mm256_sub_epi32(low, _mm256_mullo_epi16(d3, n85));
    const __m256i first4 = _mm256_or_si256(_mm256_or_si256(d0, _mm256_slli_epi32(d1, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(d2, 16), _mm256_slli_epi32(d3, 24)));
    const __m256i headFrom4 =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1, 12));
    const __m256i headFromLast =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(-1, -1, -1, -1, 0, -1, -1, -1, -1, 4, -1, -1, -1, -1, 8, -1));
    const __m256i tailFrom4 =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i tailFromLast =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(-1, -1, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    head = _mm256_or_si256(_mm256_shuffle_epi8(first4, headFrom4), _mm256_shuffle_epi8(d4, headFromLast));
    tail = _mm256_or_si256(_mm256_shuffle_epi8(first4, tailFrom4), _mm256_shuffle_epi8(d4, tailFromLast));
}

__attribute__((target("avx2"))) void encodeRow7Avx2(const unsigned char *row, char *out)
{
    // Groups 0..7, 8..15 and 12..19: the last overlaps, so nothing past the row's 80 bytes is read.
    __m256i h0, h1, h2, t0, t1, t2;
    digits8Groups(row, h0, t0);
    digits8Groups(row + 32, h1, t1);
    digits8Groups(row + 48, h2, t2);
    // The three tails share one letter conversion, in bytes 0..3, 4..7 and 8..11 of each lane.
    const __m256i tails =
        letters85(_mm256_or_si256(_mm256_or_si256(t0, _mm256_slli_epi64(t1, 32)), _mm256_slli_si256(t2, 8)));
    const __m256i l0 = letters85(h0), l1 = letters85(h1), l2 = letters85(h2);
    alignas(32) char tl[32];
    _mm256_store_si256(reinterpret_cast<__m256i *>(tl), tails);
    const auto put4 = [&](char *to, int lane) { std::memcpy(to, tl + 4 * lane, 4); };
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(l0));
    put4(out + 16, 0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 20), _mm256_extracti128_si256(l0, 1));
    put4(out + 36, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 40), _mm256_castsi256_si128(l1));
    put4(out + 56, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 60), _mm256_extracti128_si256(l1, 1));
    put4(out + 76, 5);
    // Groups 12..15 again in the low lane of the third block, the same letters as before.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 80), _mm256_extracti128_si256(l2, 1));
    put4(out + 96, 6);
}

// Letters to digits, 0xFF for a byte that is no letter: all letters lie in 0x20..0x7F, so one 16-entry
// table per high nibble, looked up by the low nibble.
__attribute__((target("avx2"))) inline __m256i digits85(__m256i c)
{
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(c, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
    __m256i d = _mm256_set1_epi8(-1);
#pragma GCC unroll 6
    for (int h = 0; h < 6; ++h) {
        const __m256i table = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(kTables.nibble85[static_cast<std::size_t>(h)].data())));
        d = _mm256_blendv_epi8(d, _mm256_shuffle_epi8(table, low), _mm256_cmpeq_epi8(high, _mm256_set1_epi8(h + 2)));
    }
    return d;
}

// Three groups of five digits per 128-bit lane (bytes 0..14) to their values, big-endian in bytes 0..11 of
// the lane; `over` gets all ones in the place of a group of 2^32 or more.
__attribute__((target("avx2"))) inline __m256i groupValues(__m256i d, __m256i &over)
{
    // Per group t = (d0 * 85 + d1) * 85 + d2 and l = d3 * 85 + d4; the value is t * 7225 + l.
    const __m256i head =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, -1, 5, 6, 7, -1, 10, 11, 12, -1, -1, -1, -1, -1));
    const __m256i tail =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(3, 4, -1, -1, 8, 9, -1, -1, 13, 14, -1, -1, -1, -1, -1, -1));
    const __m256i t =
        _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(d, head), _mm256_set1_epi32(0x00010155)),
                          _mm256_set1_epi32(0x00010055));
    const __m256i l = _mm256_maddubs_epi16(_mm256_shuffle_epi8(d, tail), _mm256_set1_epi32(0x00000155));
    // 2^32 = 594459 * 7225 + 1021: past it when t > 594459, or t = 594459 and l > 1020.
    const __m256i key = _mm256_sub_epi32(_mm256_add_epi32(t, t), _mm256_cmpgt_epi32(l, _mm256_set1_epi32(1020)));
    over = _mm256_or_si256(over, _mm256_cmpgt_epi32(key, _mm256_set1_epi32(2 * 594459)));
    const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(t, _mm256_set1_epi32(7225)), l);
    const __m256i bigEndian =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, -1, -1, -1, -1));
    return _mm256_shuffle_epi8(v, bigEndian);
}

__attribute__((target("avx2"))) inline __m256i twoLanes(const unsigned char *low, const unsigned char *high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

__attribute__((target("avx2"))) bool decodeRow7Avx2(const unsigned char *text, unsigned char *row)
{
    // Lanes from the letters of groups 0, 3, 6, ..., 15: three groups each. The last lane starts at letter 84,
    // one before group 17, so that nothing past the row's 100 letters is read.
    const __m256i d0 = digits85(twoLanes(text, text + 15));
    const __m256i d1 = digits85(twoLanes(text + 30, text + 45));
    const __m256i d2 = digits85(twoLanes(text + 60, text + 75));
    const __m256i d3 = digits85(twoLanes(text + 84, text + 84));
    const __m256i foreign = _mm256_or_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d2, d3));
    __m256i over = _mm256_setzero_si256();
    // Twelve bytes per lane, joined into 24 per vector; the last vector adds groups 18 and 19.
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(row), _mm256_permutevar8x32_epi32(groupValues(d0, over), join));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + 24),
                        _mm256_permutevar8x32_epi32(groupValues(d1, over), join));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + 48),
                        _mm256_permutevar8x32_epi32(groupValues(d2, over), join));
    const __m256i last = groupValues(_mm256_srli_si256(d3, 1), over);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(row + 72), _mm_srli_si128(_mm256_castsi256_si128(last), 4));
    const __m256i bad = _mm256_or_si256(_mm256_and_si256(foreign, _mm256_set1_epi8(-128)), over);
    return _mm256_testz_si256(bad, bad) != 0;
}

} // namespace
#endif

bool rowCodersUseAvx2()
{
#if defined(__x86_64__)
    return kHaveAvx2;
#else
    return false;
#endif
}

void encodeRow7(const unsigned char *__restrict row, char *__restrict out)
{
#if defined(__x86_64__)
    if (kHaveAvx2) {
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
    if (kHaveAvx2)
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

bool decodeRow8(const unsigned char *__restrict text, unsigned char *__restrict row)
{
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

const char *codeSystemName(CodeSystem c)
{
    switch (c) {
    case CodeSystem::Jis8:
        return "JIS8";
    case CodeSystem::Jis7:
        return "JIS7";
    case CodeSystem::Sjis:
        return "SJIS";
    case CodeSystem::NonKana:
        return "non-kana";
    }
    return "?";
}

const char *targetOsName(TargetOs o)
{
    switch (o) {
    case TargetOs::MsDos:
        return "MS-DOS";
    case TargetOs::Unix:
        return "UNIX";
    case TargetOs::Cpm:
        return "CP/M";
    case TargetOs::Os9:
        return "OS-9";
    case TargetOs::Other:
        return "other";
    case TargetOs::All:
        return "all";
    }
    return "?";
}

std::string_view lineEnd(TargetOs o)
{
    switch (o) {
    case TargetOs::Unix:
        return "\n";
    case TargetOs::Os9:
        return "\r";
    default:
        return "\r\n";
    }
}

namespace {

void put64(std::string &s, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
void put32(std::string &s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
std::uint64_t get64(const unsigned char *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
std::uint32_t get32(const unsigned char *p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::string recordFields(const Header &h, std::uint32_t crc)
{
    std::string s;
    s.push_back('I');
    s.push_back(static_cast<char>(kFormatVersion));
    s.push_back(static_cast<char>(h.code));
    s.push_back(static_cast<char>(h.os));
    put64(s, h.size);
    put64(s, static_cast<std::uint64_t>(h.mtime));
    put32(s, crc);
    const std::size_t n = h.name.size() > kMaxNameBytes ? kMaxNameBytes : h.name.size();
    s.push_back(static_cast<char>(n));
    s.append(h.name, 0, n);
    return s;
}

} // namespace

std::uint32_t Header::tag() const
{
    const std::string s = recordFields(*this, 0);
    return crc32c(0, reinterpret_cast<const unsigned char *>(s.data()), s.size());
}

std::uint64_t Header::dataRows() const
{
    const std::uint64_t l = payload();
    return size / l + (size % l ? 1 : 0);
}

std::uint64_t Header::blocks() const
{
    const std::uint64_t d = dataRows();
    return d / kBlockData + (d % kBlockData ? 1 : 0);
}

std::string headerRecord(const Header &h)
{
    std::string s = recordFields(h, h.crc);
    put32(s, crc32c(0, reinterpret_cast<const unsigned char *>(s.data()), s.size()));
    return s;
}

int headerRowCount(const Header &h)
{
    const std::size_t n = headerRecord(h).size();
    return static_cast<int>((n + kPayload7 - 1) / kPayload7);
}

std::string headerRowText(const Header &h, int index)
{
    const std::string rec = headerRecord(h);
    const int count = headerRowCount(h);
    unsigned char row[kPayload7 + kRowExtra] = {};
    row[0] = 0xFF;
    row[1] = static_cast<unsigned char>((index << 4) | count);
    const std::size_t from = static_cast<std::size_t>(index) * kPayload7;
    const std::size_t n = rec.size() - from < kPayload7 ? rec.size() - from : kPayload7;
    std::memcpy(row + 2, rec.data() + from, n);
    sealRow(row, sizeof row, kHeaderSeed);
    std::string text(kHeaderChars, '#');
    encodeRow7(row, text.data() + 1);
    return text;
}

HeaderParse parseHeaderRecord(const unsigned char *p, std::size_t size, Header &out)
{
    if (size < 25 || p[0] != 'I')
        return HeaderParse::Broken;
    const std::size_t n = p[24];
    if (n == 0 || size < 25 + n + 4)
        return HeaderParse::Broken;
    if (crc32c(0, p, 25 + n) != get32(p + 25 + n))
        return HeaderParse::BadCrc;
    if (p[1] > kFormatVersion)
        return HeaderParse::NewerVersion;
    if (p[2] > 3 || p[3] > 5)
        return HeaderParse::Broken;
    out.code = static_cast<CodeSystem>(p[2]);
    out.os = static_cast<TargetOs>(p[3]);
    out.size = get64(p + 4);
    out.mtime = static_cast<std::int64_t>(get64(p + 12));
    out.crc = get32(p + 20);
    out.name.assign(reinterpret_cast<const char *>(p + 25), n);
    return HeaderParse::Ok;
}

} // namespace ish::detail
