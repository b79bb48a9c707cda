// The checks on every processor path: CRC-32C by its standard values and a bit-by-bit reference, the
// three-stream and many-row forms equal to the plain one, GF(2^8) products and the parity step by the
// field's arithmetic done by hand.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <tuple>
#include <vector>

#include "CpuPaths.h"
#include "crc32c.h"
#include "parity.h"

using namespace ish::detail;
using namespace ishtest;

namespace {

class Crc32cPath : public OnCpuPath
{
};

TEST_P(Crc32cPath, MatchesTheStandardCheckValue)
{
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(crc32c(0, digits, 9), 0xE3069283u);
    // Chaining: the CRC of a whole equals the CRC of its second part seeded with that of the first.
    EXPECT_EQ(crc32c(crc32c(0, digits, 4), digits + 4, 5), 0xE3069283u);
}

class WideCrcLengths : public OnCpuPathWith<std::size_t>
{
};

TEST_P(WideCrcLengths, EqualsThePlainCrc)
{
    std::mt19937 gen(static_cast<std::uint32_t>(theCase()));
    std::vector<unsigned char> data(theCase());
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
                         testing::Combine(testing::Values<std::size_t>(0, 1, 7, 767, 768, 769, 1000, 2812, 2964,
                                                                       38 * 74 + 5, 65536, 1 << 20, (1 << 20) + 13),
                                          kBothCpuPaths),
                         casePathName<std::size_t>);

class WideCrcPath : public OnCpuPath
{
};

TEST_P(WideCrcPath, ChangingLengthsStayRight)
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

class Crc32cRows : public OnCpuPathWith<RowsCase>
{
};

TEST_P(Crc32cRows, EqualsOneRowAtATime)
{
    const RowsCase c = theCase();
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
INSTANTIATE_TEST_SUITE_P(
    Shapes, Crc32cRows,
    testing::Combine(testing::Values(RowsCase{76, 88, 0}, RowsCase{76, 88, 1}, RowsCase{76, 88, 3}, RowsCase{76, 88, 4},
                                     RowsCase{76, 88, 5}, RowsCase{76, 88, 16}, RowsCase{76, 88, 19},
                                     RowsCase{80, 88, 7}, RowsCase{80, 88, 8}, RowsCase{80, 80, 13},
                                     RowsCase{76, 76, 9}, RowsCase{77, 88, 6}, RowsCase{12, 16, 5}),
                     kBothCpuPaths),
    casePathName<RowsCase>);

// CRC-32C one bit at a time, as the polynomial defines it.
std::uint32_t referenceCrc(std::uint32_t seed, const unsigned char *p, std::size_t n)
{
    std::uint32_t c = ~seed;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ ((c & 1) ? 0x82F63B78u : 0);
    }
    return ~c;
}

std::vector<unsigned char> randomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto &b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

TEST_P(Crc32cPath, MatchesTheIscsiTestVectors)
{
    std::array<unsigned char, 32> data{};
    EXPECT_EQ(crc32c(0, data.data(), data.size()), 0x8A9136AAu);
    data.fill(0xFF);
    EXPECT_EQ(crc32c(0, data.data(), data.size()), 0x62A8AB43u);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(crc32c(0, data.data(), data.size()), 0x46DD794Eu);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(31 - i);
    EXPECT_EQ(crc32c(0, data.data(), data.size()), 0x113FDB5Cu);
}

// Every length up to a few words at every start within a word, so each tail (of 1 to 7 bytes) is taken,
// and the row lengths, which have paths of their own.
TEST_P(Crc32cPath, EveryLengthAndStartMatchesTheReference)
{
    const std::vector<unsigned char> data = randomBytes(200, 32);
    for (std::size_t from = 0; from < 8; ++from)
        for (std::size_t n = 0; n <= 100; ++n)
            for (const std::uint32_t seed : {0u, 0x49534848u}) {
                const std::uint32_t expected = referenceCrc(seed, data.data() + from, n);
                ASSERT_EQ(crc32c(seed, data.data() + from, n), expected) << "from " << from << ", " << n << " bytes";
                ASSERT_EQ(crc32cRow(seed, data.data() + from, n), expected) << "from " << from << ", " << n << " bytes";
            }
}

TEST_P(Crc32cPath, ShiftJoinsTheCrcsOfPieces)
{
    // Past the 4096 zero bytes the shift works through at once, too.
    const std::vector<unsigned char> data = randomBytes(9000, 7);
    for (const std::size_t cut : {0u, 1u, 13u, 4096u, 4097u, 8999u, 9000u}) {
        const std::uint32_t a = crc32c(0, data.data(), cut);
        const std::size_t rest = data.size() - cut;
        const std::uint32_t b = crc32c(0, data.data() + cut, rest);
        const std::uint32_t whole = referenceCrc(0, data.data(), data.size());
        EXPECT_EQ(crc32cShift(a, rest) ^ b, whole) << "cut at " << cut;
        EXPECT_EQ(CrcShift(rest)(a) ^ b, whole) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32cPath, kBothCpuPaths, cpuPathName);
INSTANTIATE_TEST_SUITE_P(Paths, WideCrcPath, kBothCpuPaths, cpuPathName);

TEST(Crc32c, VectorAndPortablePathsAgree)
{
    const std::vector<unsigned char> data = randomBytes(5000, 44);
    for (std::size_t n : {0u, 3u, 76u, 80u, 81u, 767u, 4999u}) {
        std::uint32_t got[2];
        for (const CpuPath path : {CpuPath::Vector, CpuPath::Portable}) {
            const ScopedCpuFeatures use(featuresOf(path));
            got[path == CpuPath::Portable] = crc32c(0x1234u, data.data() + 1, n) ^ WideCrc().update(7, data.data(), n);
        }
        EXPECT_EQ(got[0], got[1]) << n << " bytes";
    }
}

// The product in GF(2^8) mod 0x11D by shifts and adds.
std::uint8_t referenceMul(std::uint8_t a, std::uint8_t b)
{
    unsigned r = 0, x = a;
    for (int k = 0; k < 8; ++k, x <<= 1) {
        if (x & 0x100)
            x ^= 0x11D;
        if ((b >> k) & 1)
            r ^= x;
    }
    return static_cast<std::uint8_t>(r);
}

TEST(Gf, PowersAndQuotientsFollowTheField)
{
    EXPECT_EQ(gfPow2(0), 1);
    EXPECT_EQ(gfPow2(8), 0x1D);
    EXPECT_EQ(gfPow2(255), 1);
    EXPECT_EQ(gfPow2(-1), gfPow2(254));
    for (int a = 0; a < 256; ++a)
        for (int b = 1; b < 256; ++b)
            ASSERT_EQ(gfDiv(referenceMul(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)),
                            static_cast<std::uint8_t>(b)),
                      a)
                << a << " * " << b;
}

class GfPath : public OnCpuPath
{
};

// Lengths around the sixteen bytes the vector path takes at once, so the byte-by-byte tail runs, at
// starts off any alignment; the bytes around the range stay as they were.
TEST_P(GfPath, MultiplyAddAndScaleMatchTheFieldAtEveryLengthAndStart)
{
    std::mt19937 gen(28);
    for (const std::uint8_t c : {0, 1, 2, 0x1D, 0x80, 0x8E, 0xFF, 0x53})
        for (std::size_t from = 0; from < 4; ++from)
            for (std::size_t n = 0; n <= 40; ++n) {
                std::vector<unsigned char> src(48), dst(48);
                for (auto &b : src)
                    b = static_cast<unsigned char>(gen());
                for (auto &b : dst)
                    b = static_cast<unsigned char>(gen());
                std::vector<unsigned char> added = dst, scaled = src;
                gfMulAdd(added.data() + from + 1, src.data() + from, c, n);
                gfScale(scaled.data() + from, c, n);
                for (std::size_t i = 0; i < dst.size(); ++i) {
                    const bool inAdd = i >= from + 1 && i < from + 1 + n;
                    const auto wantAdd =
                        static_cast<unsigned char>(inAdd ? dst[i] ^ referenceMul(c, src[i - 1]) : dst[i]);
                    ASSERT_EQ(added[i], wantAdd)
                        << "add, c " << int(c) << ", from " << from << ", " << n << " bytes, at " << i;
                    const bool inScale = i >= from && i < from + n;
                    ASSERT_EQ(scaled[i], inScale ? referenceMul(c, src[i]) : src[i])
                        << "scale, c " << int(c) << ", from " << from << ", " << n << " bytes, at " << i;
                }
            }
}

TEST_P(GfPath, ParityStepAddsTheRowAndDoublesTheSecondParity)
{
    std::mt19937_64 gen(38);
    for (const std::size_t words : {2u, 10u, 12u}) {
        std::vector<std::uint64_t> p(words), q(words), row(words);
        for (int round = 0; round < 50; ++round) {
            for (std::size_t i = 0; i < words; ++i) {
                p[i] = gen();
                q[i] = round == 0 ? 0x8080808080808080ull : gen(); // every top bit set once
                row[i] = gen();
            }
            std::vector<std::uint64_t> p2 = p, q2 = q;
            parityStep(p2.data(), q2.data(), row.data(), words);
            for (std::size_t i = 0; i < words; ++i) {
                ASSERT_EQ(p2[i], p[i] ^ row[i]) << "word " << i;
                std::uint64_t want = 0;
                for (int k = 0; k < 8; ++k) {
                    const auto byte = static_cast<std::uint8_t>(q[i] >> (8 * k));
                    want |= std::uint64_t{static_cast<std::uint8_t>(referenceMul(2, byte) ^
                                                                    static_cast<std::uint8_t>(row[i] >> (8 * k)))}
                            << (8 * k);
                }
                ASSERT_EQ(q2[i], want) << "word " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, GfPath, kBothCpuPaths, cpuPathName);

TEST(Gf, VectorAndPortablePathsAgree)
{
    const std::vector<unsigned char> src = randomBytes(97, 5);
    std::vector<unsigned char> got[2];
    for (const CpuPath path : {CpuPath::Vector, CpuPath::Portable}) {
        const ScopedCpuFeatures use(featuresOf(path));
        std::vector<unsigned char> dst = randomBytes(97, 6);
        gfMulAdd(dst.data(), src.data(), 0xA7, dst.size());
        gfScale(dst.data() + 3, 0x3C, dst.size() - 3);
        got[path == CpuPath::Portable] = dst;
    }
    EXPECT_EQ(got[0], got[1]);
}

} // namespace
