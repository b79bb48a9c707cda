#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ish::detail {

// CRC-32C (Castagnoli), in hardware when the processor has SSE 4.2. One call per short row stays cheap
// (zlib's crc32 is not), and over whole buffers it runs near memory speed.
std::uint32_t crc32c(std::uint32_t seed, const unsigned char *data, std::size_t size);
// The same, quicker for the lengths rows are checked at (76 and 80 bytes).
std::uint32_t crc32cRow(std::uint32_t seed, const unsigned char *data, std::size_t size);

// crc32cRow of `count` rows of `size` bytes each, `stride` bytes apart, into `out`. Several rows go at once:
// one row's CRC is a chain of dependent steps, and rows side by side keep the processor's CRC unit busy.
void crc32cRows(std::uint32_t seed, const unsigned char *rows, std::size_t stride, std::size_t count, std::size_t size,
                std::uint32_t *out);

// What a CRC before `size` bytes adds to theirs: crc32c(a, B) == crc32cShift(a, size of B) ^ crc32c(0, B). So
// CRCs of pieces worked out apart join into the CRC of the whole, and a row's check under any seed follows
// from its check under seed 0.
std::uint32_t crc32cShift(std::uint32_t crc, std::size_t size);

// crc32cShift over one length by table, for many CRCs.
class CrcShift
{
public:
    CrcShift() = default;
    explicit CrcShift(std::size_t size) { reset(size); }
    void reset(std::size_t size);
    std::size_t size() const { return m_size; }
    std::uint32_t operator()(std::uint32_t x) const
    {
        return m_table[0][x & 0xFF] ^ m_table[1][(x >> 8) & 0xFF] ^ m_table[2][(x >> 16) & 0xFF] ^ m_table[3][x >> 24];
    }

private:
    std::size_t m_size = 0;
    std::uint32_t m_table[4][256] = {};
};

// CRC-32C of long buffers in three interleaved streams, joined by a shift table for the stream length;
// the table is kept for the next call of the same length. Results equal crc32c().
class WideCrc
{
public:
    std::uint32_t update(std::uint32_t crc, const unsigned char *data, std::size_t size);

private:
    CrcShift m_shift;
};

// GF(2^8) with the polynomial x^8+x^4+x^3+x^2+1 (0x11D) and generator 2, as RAID-6 uses.
std::uint8_t gfDiv(std::uint8_t a, std::uint8_t b); // b != 0
std::uint8_t gfPow2(int e);                         // 2^e

// Eight GF(2^8) products by 2 at once.
inline std::uint64_t times2(std::uint64_t x)
{
    const std::uint64_t high = x & 0x8080808080808080ull;
    return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ ((high >> 7) * 0x1D);
}

// p ^= row and q = q * 2 ^ row in one pass; `words` is even.
inline void parityStep(std::uint64_t *p, std::uint64_t *q, const std::uint64_t *row, std::size_t words)
{
#if defined(__SSE2__)
    // Sixteen products at once: a byte add doubles each byte, and bytes whose top bit was set take 0x1D.
    const __m128i poly = _mm_set1_epi8(0x1D);
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t i = 0; i < words; i += 2) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + i));
        const __m128i carry = _mm_and_si128(_mm_cmpgt_epi8(zero, x), poly);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(q + i),
                         _mm_xor_si128(_mm_xor_si128(_mm_add_epi8(x, x), carry), r));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), _mm_xor_si128(y, r));
    }
#else
    for (std::size_t i = 0; i < words; ++i) {
        p[i] ^= row[i];
        q[i] = times2(q[i]) ^ row[i];
    }
#endif
}

// Parity accumulators over rows of `words` 64-bit words.
void parityXor(std::uint64_t *p, const std::uint64_t *row, std::size_t words);
void parityTimes2(std::uint64_t *q, std::size_t words);
// dst ^= c * src, bytewise.
void gfMulAdd(unsigned char *dst, const unsigned char *src, std::uint8_t c, std::size_t size);
void gfScale(unsigned char *data, std::uint8_t c, std::size_t size);

} // namespace ish::detail
