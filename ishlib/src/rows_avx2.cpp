#include "rows_avx2.h"

#if defined(__x86_64__)

#include <array>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "rows.h"

namespace ish::detail {
namespace {

// Digits of the characters 0x20..0x7F, one row of 16 per high nibble, for the byte shuffle. Made from the
// alphabet's letters, which are set before any initialiser runs, not from the other tables.
struct Nibble85
{
    alignas(16) std::array<std::array<std::uint8_t, 16>, 6> digits{};
    Nibble85()
    {
        for (auto &row : digits)
            row.fill(0xFF);
        for (int i = 0; i < 85; ++i) {
            const auto c = static_cast<unsigned char>(kAlphabet85[i]);
            digits[static_cast<std::size_t>((c >> 4) - 2)][c & 15] = static_cast<std::uint8_t>(i);
        }
    }
};
const Nibble85 kNibble85;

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

} // namespace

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

namespace {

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
            _mm_load_si128(reinterpret_cast<const __m128i *>(kNibble85.digits[static_cast<std::size_t>(h)].data())));
        d = _mm256_blendv_epi8(d, _mm256_shuffle_epi8(table, low),
                               _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(h + 2))));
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

} // namespace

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

} // namespace ish::detail

#endif
