// Which processor paths the codec takes: ISH_PORTABLE turns every one off, a test can choose, and the
// letter and line-end scans give on both paths what a byte-by-byte look gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CpuPaths.h"
#include "decoder.h"
#include "reading/clean.h"
#include "reading/join.h"
#include "reading/lines.h"
#include "rows.h"

using namespace ish::detail;
using namespace ishtest;

namespace {

struct PortableCase
{
    const char *name;
    const char *value; // of ISH_PORTABLE; nullptr when unset
    bool portable;
};

class FeaturesFor : public testing::TestWithParam<PortableCase>
{
};

TEST_P(FeaturesFor, TurnsEveryPathOffOnlyWhenAsked)
{
    const CpuFeatures all{true, true, true, true};
    EXPECT_EQ(featuresFor(all, GetParam().value), GetParam().portable ? CpuFeatures{} : all);
    // Never more than the processor has.
    const CpuFeatures some{true, false, true, false};
    EXPECT_EQ(featuresFor(some, GetParam().value), GetParam().portable ? CpuFeatures{} : some);
}

INSTANTIATE_TEST_SUITE_P(Values, FeaturesFor,
                         testing::Values(PortableCase{"unset", nullptr, false}, PortableCase{"empty", "", false},
                                         PortableCase{"zero", "0", false}, PortableCase{"one", "1", true},
                                         PortableCase{"yes", "yes", true}),
                         [](const auto &info) { return info.param.name; });

#if defined(__x86_64__)
// The codec reads the processor's features itself (fewer CPUID leaves than the compiler's detection);
// both must agree.
TEST(CpuFeatures, DetectionAgreesWithTheCompilers)
{
    __builtin_cpu_init();
    const CpuFeatures f = cpuHas();
    EXPECT_EQ(f.sse2, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(f.ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(f.sse42, __builtin_cpu_supports("sse4.2") != 0);
    EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(CpuFeatures, TheRunUsesWhatTheEnvironmentAllows)
{
    // Run both with and without ISH_PORTABLE=1 (ctest does): either way the run's choice follows it.
    const char *portable = std::getenv("ISH_PORTABLE");
    EXPECT_EQ(cpuFeatures(), featuresFor(cpuHas(), portable));
    if (portable && std::strcmp(portable, "1") == 0) {
        EXPECT_EQ(cpuFeatures(), CpuFeatures{});
    }
}

TEST(CpuFeatures, AScopeChoosesAndGivesBack)
{
    const CpuFeatures before = cpuFeatures();
    {
        const ScopedCpuFeatures portable(CpuFeatures{});
        EXPECT_EQ(cpuFeatures(), CpuFeatures{});
        {
            // Asking for everything gives what the processor has, no more.
            const ScopedCpuFeatures vector(CpuFeatures{true, true, true, true});
            EXPECT_EQ(cpuFeatures(), cpuHas());
        }
        EXPECT_EQ(cpuFeatures(), CpuFeatures{});
    }
    EXPECT_EQ(cpuFeatures(), before);
}

class Scans : public OnCpuPath
{
};

// Lengths around the sixteen bytes the vector scans take at once, a stop at every place or none.
TEST_P(Scans, LetterRunStopsAtTheFirstByteNoRowHolds)
{
    std::mt19937 gen(16);
    const std::string stops = std::string(" \"#.=>?\\`~\x7F\x80\xA0\xE0\xFF\r\n\x1B", 18) + std::string(1, '\0');
    for (std::size_t n = 0; n <= 40; ++n)
        for (std::size_t at = 0; at <= n; ++at) {
            std::vector<unsigned char> text(n + 16);
            for (std::size_t i = 0; i < text.size(); ++i)
                text[i] = gen() % 2 ? static_cast<unsigned char>(kAlphabet85[gen() % 85])
                                    : static_cast<unsigned char>(0xA1 + gen() % 63);
            if (at < n)
                text[at] = static_cast<unsigned char>(stops[gen() % stops.size()]);
            text[n] = ' '; // a stop just past the end must not count
            ASSERT_EQ(letterRun(text.data(), n), at) << n << " bytes, stop at " << at;
        }
}

TEST_P(Scans, EveryByteIsALetterOrNotAsTheAlphabetSays)
{
    for (int b = 0; b < 256; ++b) {
        std::vector<unsigned char> text(33, 'A');
        text[20] = static_cast<unsigned char>(b);
        const bool letter = (b >= 0xA1 && b <= 0xDF) || (b != 0 && std::strchr(kAlphabet85, b) != nullptr);
        ASSERT_EQ(letterRun(text.data(), text.size()), letter ? text.size() : 20u) << "byte " << b;
        ASSERT_EQ(isRowLetter(static_cast<unsigned char>(b)), letter) << "byte " << b;
    }
}

TEST_P(Scans, FindLineEndStopsAtTheFirstCrOrLf)
{
    std::mt19937 gen(10);
    for (std::size_t n = 0; n <= 40; ++n)
        for (std::size_t at = 0; at <= n; ++at) {
            std::vector<unsigned char> text(n + 1);
            for (auto &c : text) {
                c = static_cast<unsigned char>(gen());
                if (c == '\r' || c == '\n')
                    c = 'x';
            }
            if (at < n)
                text[at] = gen() % 2 ? '\r' : '\n';
            text[n] = '\n'; // past the end
            ASSERT_EQ(findLineEnd(text.data(), text.data() + n) - text.data(), static_cast<std::ptrdiff_t>(at))
                << n << " bytes, line end at " << at;
        }
}

TEST_P(Scans, ForeignBytesAreEightBitBytesOtherThanKanaAndEsc)
{
    for (const bool kana : {false, true})
        for (int b = 0; b < 256; ++b) {
            const bool foreign = b == 0x1B || (b >= 0x80 && !(kana && b >= 0xA1 && b <= 0xDF));
            for (std::size_t n = 1; n <= 40; ++n)
                for (std::size_t at = 0; at < n; ++at) {
                    std::vector<unsigned char> text(n + 1, 'A');
                    text[at] = static_cast<unsigned char>(b);
                    text[n] = 0x80; // past the end
                    ASSERT_EQ(foreignBytes(text.data(), n, kana), foreign)
                        << "byte " << b << " at " << at << " of " << n << (kana ? ", kana" : "");
                }
        }
    const unsigned char none[1] = {0x80};
    EXPECT_FALSE(foreignBytes(none, 0, false));
}

INSTANTIATE_TEST_SUITE_P(Paths, Scans, kBothCpuPaths, cpuPathName);

} // namespace
