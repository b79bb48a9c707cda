#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace ish::detail
