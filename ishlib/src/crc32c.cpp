#include "crc32c.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

#include "cpu.h"

namespace ish::detail {
namespace {

// The Castagnoli polynomial, bit-reflected.
constexpr std::uint32_t kCrc32cPoly = 0x82F63B78u;

struct Crc32cTable
{
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    Crc32cTable()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ kCrc32cPoly : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (std::size_t s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

const Crc32cTable &crcTable()
{
    static const Crc32cTable table;
    return table;
}

std::uint32_t crc32cSoft(std::uint32_t crc, const unsigned char *p, std::size_t n)
{
    const auto &t = crcTable().t;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        w ^= crc;
        crc = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
              t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t crc32cHard(std::uint32_t crc, const unsigned char *p, std::size_t n)
{
    std::uint64_t c = crc;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        c = _mm_crc32_u64(c, w);
        p += 8;
        n -= 8;
    }
    auto c32 = static_cast<std::uint32_t>(c);
    if (n >= 4) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        c32 = _mm_crc32_u32(c32, w);
        p += 4;
        n -= 4;
    }
    if (n >= 2) {
        std::uint16_t w;
        std::memcpy(&w, p, 2);
        c32 = _mm_crc32_u16(c32, w);
        p += 2;
        n -= 2;
    }
    if (n)
        c32 = _mm_crc32_u8(c32, *p);
    return c32;
}

#endif

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) void crc32cThree(std::uint32_t &a, std::uint32_t &b, std::uint32_t &c,
                                                   const unsigned char *p, std::size_t lane)
{
    std::uint64_t x = a, y = b, z = c;
    for (std::size_t i = 0; i < lane; i += 8) {
        std::uint64_t u, v, w;
        std::memcpy(&u, p + i, 8);
        std::memcpy(&v, p + lane + i, 8);
        std::memcpy(&w, p + 2 * lane + i, 8);
        x = _mm_crc32_u64(x, u);
        y = _mm_crc32_u64(y, v);
        z = _mm_crc32_u64(z, w);
    }
    a = static_cast<std::uint32_t>(x);
    b = static_cast<std::uint32_t>(y);
    c = static_cast<std::uint32_t>(z);
}
#endif

// a times b modulo the polynomial, both bit-reflected as the register holds them (bit 31 is x^0).
constexpr std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ kCrc32cPoly : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial for k = 0 .. 63, reflected.
struct PowersOfX
{
    std::uint32_t square[64]{};
    constexpr PowersOfX()
    {
        square[0] = 1u << 30; // x^1
        for (int k = 1; k < 64; ++k)
            square[k] = multiplyModP(square[k - 1], square[k - 1]);
    }
};

} // namespace

std::uint32_t crc32cShift(std::uint32_t crc, std::size_t size)
{
    // Shifting the register over `size` zero bytes multiplies it by x^(8 size): by squaring, so that the
    // checks of parts megabytes long join as quickly as those of rows.
    static constexpr PowersOfX powers;
    std::uint32_t shift = 1u << 31; // x^0
    std::uint64_t bits = std::uint64_t{size} * 8;
    for (int k = 0; bits != 0 && k < 64; ++k, bits >>= 1)
        if (bits & 1)
            shift = multiplyModP(powers.square[k], shift);
    return multiplyModP(shift, crc);
}

void CrcShift::reset(std::size_t size)
{
    // Shifting a register over `size` zero bytes is linear: a table per register byte holds it. A bit of
    // the register is the next one shifted by one zero bit, so one pass over the zeros gives every
    // column; made so, the table costs little even for the short texts of a small file.
    m_size = size;
    std::uint32_t column[32];
    column[31] = crc32cShift(std::uint32_t{1} << 31, size);
    for (int i = 31; i > 0; --i)
        column[i - 1] = (column[i] >> 1) ^ (column[i] & 1 ? kCrc32cPoly : 0);
    for (int k = 0; k < 4; ++k) {
        m_table[k][0] = 0;
        for (int v = 1; v < 256; ++v)
            m_table[k][v] = m_table[k][v & (v - 1)] ^ column[8 * k + std::countr_zero(static_cast<unsigned>(v))];
    }
}

std::uint32_t WideCrc::update(std::uint32_t crc, const unsigned char *data, std::size_t size)
{
#if defined(__x86_64__)
    const std::size_t lane = size / 24 * 8;
    if (!cpuFeatures().sse42 || lane < 256)
        return crc32c(crc, data, size);
    if (lane != m_shift.size())
        m_shift.reset(lane);
    std::uint32_t a = ~crc, b = 0, c = 0;
    crc32cThree(a, b, c, data, lane);
    const std::uint32_t reg = m_shift(m_shift(a) ^ b) ^ c;
    return ~crc32cHard(reg, data + 3 * lane, size - 3 * lane);
#else
    return crc32c(crc, data, size);
#endif
}

#if defined(__x86_64__)
namespace {

// The lengths rows are checked at, unrolled: the loop and its tail tests cost more than the CRC steps.
template <std::size_t N>
__attribute__((target("sse4.2"))) std::uint32_t crc32cFixed(std::uint32_t seed, const unsigned char *p)
{
    std::uint64_t c = ~seed;
    for (std::size_t i = 0; i + 8 <= N; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        c = _mm_crc32_u64(c, w);
    }
    auto c32 = static_cast<std::uint32_t>(c);
    if constexpr (N % 8 == 4) {
        std::uint32_t w;
        std::memcpy(&w, p + N - 4, 4);
        c32 = _mm_crc32_u32(c32, w);
    }
    return ~c32;
}

// Four rows of the same length side by side, each register named, so that none goes through memory.
template <std::size_t N>
__attribute__((target("sse4.2"))) void crc32cFixed4(std::uint32_t seed, const unsigned char *p, std::size_t stride,
                                                    std::uint32_t *out)
{
    const unsigned char *p1 = p + stride, *p2 = p + 2 * stride, *p3 = p + 3 * stride;
    std::uint64_t c0 = ~seed, c1 = ~seed, c2 = ~seed, c3 = ~seed;
    const auto word = [](const unsigned char *q) {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        return w;
    };
#pragma GCC unroll 10
    for (std::size_t i = 0; i + 8 <= N; i += 8) {
        c0 = _mm_crc32_u64(c0, word(p + i));
        c1 = _mm_crc32_u64(c1, word(p1 + i));
        c2 = _mm_crc32_u64(c2, word(p2 + i));
        c3 = _mm_crc32_u64(c3, word(p3 + i));
    }
    auto d0 = static_cast<std::uint32_t>(c0), d1 = static_cast<std::uint32_t>(c1), d2 = static_cast<std::uint32_t>(c2),
         d3 = static_cast<std::uint32_t>(c3);
    if constexpr (N % 8 == 4) {
        const auto half = [](const unsigned char *q) {
            std::uint32_t w;
            std::memcpy(&w, q + N - 4, 4);
            return w;
        };
        d0 = _mm_crc32_u32(d0, half(p));
        d1 = _mm_crc32_u32(d1, half(p1));
        d2 = _mm_crc32_u32(d2, half(p2));
        d3 = _mm_crc32_u32(d3, half(p3));
    }
    out[0] = ~d0;
    out[1] = ~d1;
    out[2] = ~d2;
    out[3] = ~d3;
}

template <std::size_t N>
void crc32cRowsFixed(std::uint32_t seed, const unsigned char *rows, std::size_t stride, std::size_t count,
                     std::uint32_t *out)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        crc32cFixed4<N>(seed, rows + i * stride, stride, out + i);
    for (; i < count; ++i)
        out[i] = crc32cFixed<N>(seed, rows + i * stride);
}

} // namespace
#endif

void crc32cRows(std::uint32_t seed, const unsigned char *rows, std::size_t stride, std::size_t count, std::size_t size,
                std::uint32_t *out)
{
#if defined(__x86_64__)
    if (cpuFeatures().sse42 && size == 76) {
        crc32cRowsFixed<76>(seed, rows, stride, count, out);
        return;
    }
    if (cpuFeatures().sse42 && size == 80) {
        crc32cRowsFixed<80>(seed, rows, stride, count, out);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        out[i] = crc32c(seed, rows + i * stride, size);
}

std::uint32_t crc32cRow(std::uint32_t seed, const unsigned char *data, std::size_t size)
{
#if defined(__x86_64__)
    if (cpuFeatures().sse42 && size == 76)
        return crc32cFixed<76>(seed, data);
    if (cpuFeatures().sse42 && size == 80)
        return crc32cFixed<80>(seed, data);
#endif
    return crc32c(seed, data, size);
}

std::uint32_t crc32c(std::uint32_t seed, const unsigned char *data, std::size_t size)
{
#if defined(__x86_64__)
    if (cpuFeatures().sse42)
        return ~crc32cHard(~seed, data, size);
#endif
    return ~crc32cSoft(~seed, data, size);
}

} // namespace ish::detail
