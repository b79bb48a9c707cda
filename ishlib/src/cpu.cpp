#include "cpu.h"

#include <cstdlib>
#include <string_view>

namespace ish::detail {

CpuFeatures cpuHas()
{
    CpuFeatures f;
#if defined(__x86_64__)
    // Static initialisers may run before the library's own detection has.
    __builtin_cpu_init();
    f.sse2 = __builtin_cpu_supports("sse2") != 0;
    f.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    f.sse42 = __builtin_cpu_supports("sse4.2") != 0;
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
    return f;
}

CpuFeatures featuresFor(const CpuFeatures &has, const char *portable)
{
    if (portable && std::string_view(portable) != "" && std::string_view(portable) != "0")
        return {};
    return has;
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
