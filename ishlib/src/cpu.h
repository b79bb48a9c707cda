#pragma once

namespace ish::detail {

// The processor features the codec has vector paths for. Every choice between a vector path and the
// portable one reads cpuFeatures(), so that a test, or ISH_PORTABLE for a whole run, can send one or
// all of them down the portable code that other processors take.
struct CpuFeatures
{
    bool sse2 = false;  // letter and line-end scans, the parity step
    bool ssse3 = false; // GF(2^8) products by byte shuffle
    bool sse42 = false; // the CRC-32C instruction
    bool avx2 = false;  // seven-bit rows

    bool operator==(const CpuFeatures &) const = default;
};

// Each feature's name, as ISH_PORTABLE names it.
struct CpuFeatureName
{
    const char *name;
    bool CpuFeatures::*feature;
};
inline constexpr CpuFeatureName kCpuFeatureNames[] = {{"sse2", &CpuFeatures::sse2},
                                                      {"ssse3", &CpuFeatures::ssse3},
                                                      {"sse42", &CpuFeatures::sse42},
                                                      {"avx2", &CpuFeatures::avx2}};

// What this processor has.
CpuFeatures cpuHas();
// The features to use given what the processor has and the value of ISH_PORTABLE (nullptr when unset):
// all of them when it is unset, "" or "0"; all but those named when it is a comma-separated list of
// names ("avx2", "sse42,ssse3"); none for any other value ("1").
CpuFeatures featuresFor(const CpuFeatures &has, const char *portable);

namespace cpu_internal {
// Read on every choice, so kept as a plain object: detected once at start, changed only by
// ScopedCpuFeatures while no codec call runs. Before it is set (other static initialisers) it reads
// all false, which is the portable code and gives the same results.
extern CpuFeatures g_use;
} // namespace cpu_internal

inline const CpuFeatures &cpuFeatures()
{
    return cpu_internal::g_use;
}

// Uses `features` (at most what the processor has) until the end of the scope; for tests.
class ScopedCpuFeatures
{
public:
    explicit ScopedCpuFeatures(const CpuFeatures &features);
    ~ScopedCpuFeatures();
    ScopedCpuFeatures(const ScopedCpuFeatures &) = delete;
    ScopedCpuFeatures &operator=(const ScopedCpuFeatures &) = delete;

private:
    CpuFeatures m_before;
};

} // namespace ish::detail
