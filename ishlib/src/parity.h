#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cpu.h"

namespace ish::detail {

// GF(2^8) with the polynomial x^8+x^4+x^3+x^2+1 (0x11D) and generator 2, as RAID-6 uses.
std::uint8_t gfMul(std::uint8_t a, std::uint8_t b);
std::uint8_t gfDiv(std::uint8_t a, std::uint8_t b); // b != 0
std::uint8_t gfPow2(int e);                         // 2^e

// Eight GF(2^8) products by 2 at once.
inline std::uint64_t times2(std::uint64_t x)
{
    const std::uint64_t high = x & 0x8080808080808080ull;
    return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ ((high >> 7) * 0x1D);
}

#if defined(__SSE2__)
// Sixteen products at once: a byte add doubles each byte, and bytes whose top bit was set take 0x1D.
inline void parityStepSse2(std::uint64_t *p, std::uint64_t *q, const std::uint64_t *row, std::size_t words)
{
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
}
#endif

// p ^= row and q = q * 2 ^ row in one pass; `words` is even.
inline void parityStep(std::uint64_t *p, std::uint64_t *q, const std::uint64_t *row, std::size_t words)
{
#if defined(__SSE2__)
    if (cpuFeatures().sse2) {
        parityStepSse2(p, q, row, words);
        return;
    }
#endif
    for (std::size_t i = 0; i < words; ++i) {
        p[i] ^= row[i];
        q[i] = times2(q[i]) ^ row[i];
    }
}

// Parity accumulators over rows of `words` 64-bit words.
void parityXor(std::uint64_t *p, const std::uint64_t *row, std::size_t words);
void parityTimes2(std::uint64_t *q, std::size_t words);
// dst ^= c * src, bytewise.
void gfMulAdd(unsigned char *dst, const unsigned char *src, std::uint8_t c, std::size_t size);
void gfScale(unsigned char *data, std::uint8_t c, std::size_t size);

} // namespace ish::detail
