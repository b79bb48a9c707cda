// The checks: CRC-32C by its standard value, and the three-stream and many-row forms equal to the plain one.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checks.h"

using namespace ish::detail;

namespace {

TEST(Crc32c, MatchesTheStandardCheckValue)
{
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(crc32c(0, digits, 9), 0xE3069283u);
    // Chaining: the CRC of a whole equals the CRC of its second part seeded with that of the first.
    EXPECT_EQ(crc32c(crc32c(0, digits, 4), digits + 4, 5), 0xE3069283u);
}

class WideCrcLengths : public testing::TestWithParam<std::size_t>
{
};

TEST_P(WideCrcLengths, EqualsThePlainCrc)
{
    std::mt19937 gen(static_cast<std::uint32_t>(GetParam()));
    std::vector<unsigned char> data(GetParam());
    for (auto &b : data)
        b = static_cast<unsigned char>(gen());
    WideCrc wide;
    // Twice with the same length (the kept table), with a seed from an earlier piece.
    for (std::uint32_t seed : {0u, 0x12345678u}) {
        EXPECT_EQ(wide.update(seed, data.data(), data.size()), crc32c(seed, data.data(), data.size()));
        EXPECT_EQ(wide.update(seed, data.data(), data.size()), crc32c(seed, data.data(), data.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, WideCrcLengths,
                         testing::Values(0, 1, 7, 767, 768, 769, 1000, 2812, 2964, 38 * 74 + 5, 65536, 1 << 20,
                                         (1 << 20) + 13));

TEST(WideCrc, ChangingLengthsStayRight)
{
    std::mt19937 gen(99);
    std::vector<unsigned char> data(50000);
    for (auto &b : data)
        b = static_cast<unsigned char>(gen());
    WideCrc wide;
    std::uint32_t a = 0, b = 0;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 500 + gen() % 5000);
        a = wide.update(a, data.data() + at, n);
        b = crc32c(b, data.data() + at, n);
        at += n;
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, crc32c(0, data.data(), data.size()));
}

struct RowsCase
{
    std::size_t size;   // bytes checked per row
    std::size_t stride; // bytes from one row to the next
    std::size_t count;
};

class Crc32cRows : public testing::TestWithParam<RowsCase>
{
};

TEST_P(Crc32cRows, EqualsOneRowAtATime)
{
    const RowsCase c = GetParam();
    std::mt19937 gen(static_cast<std::uint32_t>(c.size * 100 + c.count));
    std::vector<unsigned char> rows(c.stride * c.count + 8);
    for (auto &b : rows)
        b = static_cast<unsigned char>(gen());
    std::vector<std::uint32_t> got(c.count + 1, 0xDEADBEEF);
    for (std::uint32_t seed : {0u, 0x49534848u}) {
        crc32cRows(seed, rows.data(), c.stride, c.count, c.size, got.data());
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(got[i], crc32c(seed, rows.data() + i * c.stride, c.size)) << "row " << i;
        EXPECT_EQ(got[c.count], 0xDEADBEEFu) << "wrote past the last row's check";
    }
}

// The two row lengths in whole groups of four and with rows left over, a length of no row, and rows packed
// without slack.
INSTANTIATE_TEST_SUITE_P(Shapes, Crc32cRows,
                         testing::Values(RowsCase{76, 88, 0}, RowsCase{76, 88, 1}, RowsCase{76, 88, 3},
                                         RowsCase{76, 88, 4}, RowsCase{76, 88, 5}, RowsCase{76, 88, 16},
                                         RowsCase{76, 88, 19}, RowsCase{80, 88, 7}, RowsCase{80, 88, 8},
                                         RowsCase{80, 80, 13}, RowsCase{76, 76, 9}, RowsCase{77, 88, 6},
                                         RowsCase{12, 16, 5}));

} // namespace
