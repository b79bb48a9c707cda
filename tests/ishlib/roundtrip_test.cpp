/*
 * Encodes files with the ish command line, restores the text into a folder "out" and compares the
 * bytes that come back with the ones that went in. The parameterised test does this over a grid of
 * code systems, target systems and sizes, and looks at the text in between. Separate tests bound
 * the size of the output, the error of the restored time and the handling of a file longer than 32
 * bits can count. Each test works in a temporary folder of its own, so none depends on another's
 * files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "IshTestUtil.h"

using namespace ishtest;

namespace {

struct Case
{
    const char *code;
    const char *os;
    std::size_t size;
};

// Builds the full grid: 4 code systems times 6 target systems times 14 sizes gives 336 cases.
std::vector<Case> cases()
{
    // 76 and 80 bytes fill one row of the 7-bit and 8-bit systems; 38 rows make a block.
    const std::size_t sizes[] = {
        0, 1, 75, 76, 77, 80, 81, 38 * 76 - 1, 38 * 76, 38 * 76 + 1, 38 * 80, 38 * 80 + 1, 2 * 38 * 76 + 5, 100000};
    std::vector<Case> v;
    for (const char *code : {"/s8", "/s7", "/ss", "/sn"})
        for (const char *os : {"/m", "/u", "/c", "/9", "/?", "/*"})
            for (std::size_t s : sizes)
                v.push_back({code, os, s});
    return v;
}

class RoundTrip : public testing::TestWithParam<Case>
{
};

TEST_P(RoundTrip, RestoresBitForBit)
{
    const Case c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "out");
    // The seed follows from the size, for example 76 * 7 + 3 = 535, so a failing case gets the
    // same bytes on the next run.
    const std::string data = randomBytes(c.size, static_cast<std::uint32_t>(c.size * 7 + 3));
    writeFile(dir / "data.lzh", data);
    ASSERT_EQ(runIsh(quote(dir / "data.lzh") + " /f=" + quote(dir.path()) + " /n " + c.os + " " + c.code), 0);
    const fs::path ish = dir / "data.ish";
    ASSERT_TRUE(fs::exists(ish));
    const std::string text = readFile(ish);
    // No trailing white space, no tab, no line that a mail system would touch.
    for (const std::string &line : splitLines(text)) {
        std::string l = line;
        // Where lines end in CR LF the CR is still on the line; left there, it would hide a space
        // or tab just before it.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        EXPECT_TRUE(l.empty() || (l.back() != ' ' && l.back() != '\t')) << l;
        EXPECT_EQ(l.find('\t'), std::string::npos);
        EXPECT_FALSE(l.starts_with(".")) << l;
        EXPECT_FALSE(l.starts_with("From ")) << l;
    }
    ASSERT_EQ(runIsh(quote(ish) + " /f=" + quote(dir / "out") + " /a"), 0);
    // The name is taken from the listing because its case depends on the target system: /m brings
    // big.bin back as BIG.BIN, /u keeps it.
    const auto names = listFolder(dir / "out");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(readFile(dir / "out" / names[0]), data);
}

INSTANTIATE_TEST_SUITE_P(AllSystems, RoundTrip, testing::ValuesIn(cases()), [](const auto &info) {
    // "/s8", "/?" and 76 become "s8__q_76". The marks ? and * get letters of their own, since
    // turning both into "_" would give two cases one name, which gtest refuses.
    std::string n = std::string(info.param.code + 1) + "_" + info.param.os + "_" + std::to_string(info.param.size);
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = ch == '?' ? 'q' : (ch == '*' ? 'x' : '_');
    return n;
});

// The program's own settings: CR LF line ends and a title line every 20 rows.
TEST(Density, SevenBitStaysBelowOneAndAHalfAndEightBitBelowSevenBit)
{
    TempDir dir;
    const std::string data = randomBytes(3 << 20, 11);
    writeFile(dir / "big.bin", data);
    std::map<std::string, double> ratio;
    for (const char *code : {"/s8", "/s7", "/ss", "/sn"}) {
        // Creating asks before it replaces an ish file, so the one from the round before goes
        // first. In the first round there is nothing to remove, which is no error.
        fs::remove(dir / "big.ish");
        ASSERT_EQ(runIsh(quote(dir / "big.bin") + " /f=" + quote(dir.path()) + " /n /t20 /m " + code), 0);
        ratio[code] = static_cast<double>(fs::file_size(dir / "big.ish")) / static_cast<double>(data.size());
        fs::create_directory(dir / "out");
        ASSERT_EQ(runIsh(quote(dir / "big.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
        EXPECT_EQ(readFile(dir / "out" / "BIG.BIN"), data) << code;
    }
    EXPECT_LT(ratio["/s7"], 1.5);
    EXPECT_LT(ratio["/sn"], 1.5);
    EXPECT_LT(ratio["/s8"], std::min(ratio["/s7"], ratio["/sn"]));
    EXPECT_LT(ratio["/ss"], std::min(ratio["/s7"], ratio["/sn"]));
}

TEST(RoundTrip, KeepsTheModificationTime)
{
    TempDir dir;
    writeFile(dir / "a.txt", "hello");
    // 400 days back, so a file merely stamped with the time of the restore misses by far more than
    // the second allowed below.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "a.txt", when);
    ASSERT_EQ(encodeFileInto(dir / "a.txt", dir.path(), "/n /u /s7"), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "a.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    const auto restored = fs::last_write_time(dir / "out" / "a.txt");
    EXPECT_LT(std::chrono::abs(restored - when), std::chrono::seconds(1));
}

} // namespace

namespace {

// Past 4 GiB: run by hand with --gtest_also_run_disabled_tests (about 11 GB of disk, half a minute).
TEST(RoundTrip, DISABLED_FilesPastFourGiB)
{
    TempDir dir;
    // Above 2^32 = 4294967296: a size cut to 32 bits would come out as 205032704.
    const std::uint64_t size = 4500000000ull;
    {
        // The inner block closes the stream before the size is read. Seeking to size - 4 leaves a
        // hole that reads as zeros, and "tail" ends exactly at the wanted size.
        std::ofstream f(dir / "big.bin", std::ios::binary);
        f << "head";
        f.seekp(static_cast<std::streamoff>(size - 4));
        f << "tail";
    }
    ASSERT_EQ(fs::file_size(dir / "big.bin"), size);
    ASSERT_EQ(encodeFileInto(dir / "big.bin", dir.path(), "/n /u /s8"), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "big.ish") + " /f=" + quote(dir / "out") + " /a"), 0);
    ASSERT_EQ(fs::file_size(dir / "out" / "big.bin"), size);
    // cmp reads both files piecewise, so neither has to fit in memory; exit code 0 means they are
    // equal.
    EXPECT_EQ(std::system(("cmp -s " + quote(dir / "big.bin") + " " + quote(dir / "out" / "big.bin")).c_str()), 0);
}

} // namespace
