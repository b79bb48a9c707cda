// The encoder writes every row of every block in order, with its parity rows and the title lines in their
// places: the same text as one built here row by row from plain arithmetic.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "IshTestUtil.h"
#include "RowReference.h"
#include "crc32c.h"
#include "encoder.h"
#include "header.h"
#include "names.h"
#include "parity.h"
#include "rows.h"

using namespace ishtest;
using namespace ish::detail;

namespace {

// Row bytes to letters, by plain division for seven-bit rows and by 7-bit digits for eight-bit ones.
std::string letters(const std::vector<unsigned char> &row, bool eightBit)
{
    if (!eightBit)
        return reference7(row.data(), row.size());
    std::string out;
    static const char ascii[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-_";
    for (std::size_t g = 0; g < row.size() / 7; ++g) {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < 7; ++k)
            v = v << 8 | row[7 * g + k];
        for (int i = 7; i >= 0; --i) {
            const unsigned d = (v >> (7 * i)) & 0x7F;
            out.push_back(d < 65 ? ascii[d] : static_cast<char>(0xA1 + (d - 65)));
        }
    }
    return out;
}

std::uint8_t times2(std::uint8_t x)
{
    return static_cast<std::uint8_t>((x << 1) ^ (x & 0x80 ? 0x1D : 0));
}

std::string expectedText(const std::string &data, const Header &h, int titleEvery)
{
    const bool eight = isEightBit(h.code);
    const std::size_t payload = h.payload();
    const std::string eol(lineEnd(h.os));
    const std::string title = titleLine(h, false);
    std::string text = title + eol;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < headerRowCount(h); ++i)
            text += headerRowText(h, i) + eol;
    int sinceTitle = 0;
    const auto row = [&](std::uint64_t block, int j, const std::vector<unsigned char> &bytes) {
        // The block's place in its first byte, six apart from row to row; then the block / 4.
        const unsigned slot = static_cast<unsigned>(j < 34 ? j : j + 1);
        std::vector<unsigned char> r = {static_cast<unsigned char>(6 * slot + block % 4),
                                        static_cast<unsigned char>(block % 1024 / 4)};
        r.insert(r.end(), bytes.begin(), bytes.end());
        const std::uint32_t check = crc32c(h.tag(), r.data(), r.size());
        for (int k = 0; k < 4; ++k)
            r.push_back(static_cast<unsigned char>(check >> (8 * k)));
        text += letters(r, eight) + eol;
        if (titleEvery > 0 && ++sinceTitle == titleEvery) {
            sinceTitle = 0;
            text += title + eol;
        }
    };
    const std::uint64_t rows = h.dataRows();
    for (std::uint64_t block = 0; block * kBlockData < rows; ++block) {
        std::vector<unsigned char> p(payload, 0), q(payload, 0);
        for (int j = 0; j < kBlockData; ++j) {
            const std::uint64_t k = block * kBlockData + static_cast<std::uint64_t>(j);
            std::vector<unsigned char> d(payload, 0);
            if (k < rows) {
                const std::size_t from = static_cast<std::size_t>(k * payload);
                const std::size_t n = std::min(payload, data.size() - from);
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n, d.begin());
                row(block, j, d);
            }
            for (std::size_t i = 0; i < payload; ++i) {
                p[i] ^= d[i];
                q[i] = static_cast<unsigned char>(times2(q[i]) ^ d[i]);
            }
        }
        row(block, kRowP, p);
        row(block, kRowQ, q);
    }
    return text + "# end " + h.name + eol;
}

struct Case
{
    const char *name;
    const char *code;
    const char *os;
    int titleEvery;
    std::size_t size;
};

class EncoderRows : public testing::TestWithParam<Case>
{
};

TEST_P(EncoderRows, WritesTheTextBuiltRowByRow)
{
    const Case c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(c.size, static_cast<std::uint32_t>(c.size));
    writeFile(dir / "d.bin", data);
    ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n " + c.os + " " + c.code + " /t" +
                     std::to_string(c.titleEvery)),
              0);
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir / "d.bin").c_str(), &st), 0);
    Header h;
    h.code = std::string(c.code) == "/s8"   ? CodeSystem::Jis8
             : std::string(c.code) == "/ss" ? CodeSystem::Sjis
             : std::string(c.code) == "/sn" ? CodeSystem::NonKana
                                            : CodeSystem::Jis7;
    h.os = std::string(c.os) == "/u" ? TargetOs::Unix : std::string(c.os) == "/9" ? TargetOs::Os9 : TargetOs::MsDos;
    h.size = data.size();
    h.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    h.crc = crc32c(0, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    h.name = fitName("d.bin", h.os);
    const fs::path written = dir / "d.ish";
    ASSERT_TRUE(fs::exists(written));
    const std::string text = readFile(written);
    const std::string expected = expectedText(data, h, c.titleEvery);
    ASSERT_EQ(text.size(), expected.size());
    // The first differing line, rather than two texts of a few hundred kilobytes.
    const auto [mine, theirs] = std::mismatch(text.begin(), text.end(), expected.begin());
    const auto lineStart = [](const std::string &s, std::string::const_iterator at) {
        const std::size_t n = s.rfind('\n', static_cast<std::size_t>(at - s.begin()));
        return n == std::string::npos ? 0 : n + 1;
    };
    EXPECT_TRUE(mine == text.end()) << "first difference in the line\n"
                                    << text.substr(lineStart(text, mine), 120) << "\nwhere it should be\n"
                                    << expected.substr(lineStart(expected, theirs), 120);
}

// Sizes across rows, blocks and the encoder's batches of rows; every line end; title lines every row, at
// odd intervals and never.
INSTANTIATE_TEST_SUITE_P(Table, EncoderRows,
                         testing::Values(Case{"one_row", "/s7", "/u", 50, 1},
                                         Case{"one_block", "/s7", "/9", 1, 38 * 74},
                                         Case{"blocks_and_a_short_one", "/s7", "/u", 7, 3 * 38 * 74 + 5 * 74 + 3},
                                         Case{"crlf_many_blocks", "/sn", "/m", 50, 41 * 38 * 74 + 1},
                                         Case{"eight_bit_whole_batches", "/s8", "/m", 16, 16 * 5 * 78},
                                         Case{"eight_bit_no_titles", "/ss", "/u", 0, 2 * 38 * 78 + 1},
                                         Case{"eight_bit_cr", "/s8", "/9", 13, 5 * 38 * 78 + 17 * 78 + 77}),
                         [](const auto &info) { return info.param.name; });

} // namespace
