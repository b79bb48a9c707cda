#include "cpu.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace ish::detail {

namespace {

#if defined(__x86_64__)
unsigned long long xgetbv0()
{
    unsigned eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}
#endif

CpuFeatures detect()
{
    CpuFeatures f;
#if defined(__x86_64__)
    // Two CPUID leaves and XGETBV: the compiler's own detection asks a dozen leaves, and under a
    // hypervisor each one traps, which made it a third of a short run's time.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return f;
    f.sse2 = (d & bit_SSE2) != 0;
    f.ssse3 = (c & bit_SSSE3) != 0;
    f.sse42 = (c & bit_SSE4_2) != 0;
    // AVX2 needs the system to save the vector registers too (XCR0 bits 1 and 2).
    const bool ymmSaved = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0 && (xgetbv0() & 6) == 6;
    if (ymmSaved && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.avx2 = (b & bit_AVX2) != 0;
    }
#endif
    return f;
}

} // namespace

CpuFeatures cpuHas()
{
    // Asked once: tests choose paths many times over.
    static const CpuFeatures has = detect();
    return has;
}

CpuFeatures featuresFor(const CpuFeatures &has, const char *portable)
{
    if (!portable || std::string_view(portable) == "" || std::string_view(portable) == "0")
        return has;
    CpuFeatures use = has;
    std::string_view rest(portable);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        const auto named = std::find_if(std::begin(kCpuFeatureNames), std::end(kCpuFeatureNames),
                                        [&](const CpuFeatureName &f) { return name == f.name; });
        // Anything but a list of names ("1", "yes") turns every path off.
        if (named == std::end(kCpuFeatureNames))
            return {};
        use.*named->feature = false;
        if (comma == std::string_view::npos)
            return use;
        rest.remove_prefix(comma + 1);
    }
}

namespace cpu_internal {
CpuFeatures g_use = featuresFor(cpuHas(), std::getenv("ISH_PORTABLE"));
} // namespace cpu_internal

ScopedCpuFeatures::ScopedCpuFeatures(const CpuFeatures &features) : m_before(cpu_internal::g_use)
{
    const CpuFeatures has = cpuHas();
    cpu_internal::g_use = {features.sse2 && has.sse2, features.ssse3 && has.ssse3, features.sse42 && has.sse42,
                           features.avx2 && has.avx2};
}

ScopedCpuFeatures::~ScopedCpuFeatures()
{
    cpu_internal::g_use = m_before;
}

} // namespace ish::detail
