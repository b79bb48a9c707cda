#include "parity.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace ish::detail {
namespace {

struct GfTables
{
    std::array<std::uint8_t, 512> exp{};
    std::array<unsigned, 256> log{};
    GfTables()
    {
        unsigned x = 1;
        for (unsigned i = 0; i < 255; ++i) {
            exp[i] = static_cast<std::uint8_t>(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        for (unsigned i = 255; i < 512; ++i)
            exp[i] = exp[i - 255];
    }
};

const GfTables &gf()
{
    static const GfTables tables;
    return tables;
}

} // namespace

std::uint8_t gfMul(std::uint8_t a, std::uint8_t b)
{
    if (a == 0 || b == 0)
        return 0;
    const auto &t = gf();
    return t.exp[t.log[a] + t.log[b]];
}

std::uint8_t gfDiv(std::uint8_t a, std::uint8_t b)
{
    if (a == 0)
        return 0;
    const auto &t = gf();
    return t.exp[t.log[a] + 255 - t.log[b]];
}

std::uint8_t gfPow2(int e)
{
    return gf().exp[static_cast<std::size_t>(((e % 255) + 255) % 255)];
}

void parityXor(std::uint64_t *p, const std::uint64_t *row, std::size_t words)
{
    for (std::size_t i = 0; i < words; ++i)
        p[i] ^= row[i];
}

void parityTimes2(std::uint64_t *q, std::size_t words)
{
    for (std::size_t i = 0; i < words; ++i)
        q[i] = times2(q[i]);
}

namespace {

// c * x = c * (x & 15) xor c * (x & 0xF0): two 16-entry tables per constant, which the processor's byte
// shuffle looks up sixteen at a time.
struct NibbleProducts
{
    alignas(16) std::uint8_t low[16];
    alignas(16) std::uint8_t high[16];
    explicit NibbleProducts(std::uint8_t c)
    {
        // The product is linear in x: c * 2^k by doubling, then each entry from one with a bit fewer.
        std::uint8_t bit[8];
        for (int k = 0; k < 8; ++k) {
            bit[k] = c;
            c = static_cast<std::uint8_t>((c << 1) ^ ((c & 0x80) ? 0x1D : 0));
        }
        low[0] = high[0] = 0;
        for (int i = 1; i < 16; ++i) {
            const int k = std::countr_zero(static_cast<unsigned>(i));
            low[i] = low[i & (i - 1)] ^ bit[k];
            high[i] = high[i & (i - 1)] ^ bit[k + 4];
        }
    }
    std::uint8_t operator()(std::uint8_t x) const { return low[x & 15] ^ high[x >> 4]; }
};

#if defined(__x86_64__)
// dst = c * src (add: dst ^= c * src) for whole 16-byte pieces; returns how many bytes it did.
__attribute__((target("ssse3"))) std::size_t gfMulWide(unsigned char *dst, const unsigned char *src,
                                                       const NibbleProducts &m, std::size_t size, bool add)
{
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i *>(m.low));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i *>(m.high));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        __m128i y = _mm_xor_si128(_mm_shuffle_epi8(low, _mm_and_si128(x, nibble)),
                                  _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(x, 4), nibble)));
        if (add)
            y = _mm_xor_si128(y, _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), y);
    }
    return i;
}
#endif

void gfMulInto(unsigned char *dst, const unsigned char *src, std::uint8_t c, std::size_t size, bool add)
{
    // Times 1 is a copy or an xor, which the parts of a split file take most: the first recovery part is the
    // xor of the data parts.
    if (c == 1) {
        if (!add) {
            if (dst != src)
                std::memmove(dst, src, size);
            return;
        }
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, dst + i, 8);
            std::memcpy(&b, src + i, 8);
            a ^= b;
            std::memcpy(dst + i, &a, 8);
        }
        for (; i < size; ++i)
            dst[i] = static_cast<unsigned char>(dst[i] ^ src[i]);
        return;
    }
    const NibbleProducts m(c);
    std::size_t i = 0;
#if defined(__x86_64__)
    if (cpuFeatures().ssse3)
        i = gfMulWide(dst, src, m, size, add);
#endif
    for (; i < size; ++i)
        dst[i] = static_cast<unsigned char>(m(src[i]) ^ (add ? dst[i] : 0));
}

} // namespace

void gfMulAdd(unsigned char *dst, const unsigned char *src, std::uint8_t c, std::size_t size)
{
    if (c != 0)
        gfMulInto(dst, src, c, size, true);
}

void gfScale(unsigned char *data, std::uint8_t c, std::size_t size)
{
    gfMulInto(data, data, c, size, false);
}

} // namespace ish::detail
