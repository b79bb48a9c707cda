#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "cpu.h"

namespace ishtest {

// The two ways through the codec: the vector paths this processor has, or the portable code alone.
enum class CpuPath
{
    Vector,
    Portable
};

inline ish::detail::CpuFeatures featuresOf(CpuPath path)
{
    return path == CpuPath::Vector ? ish::detail::cpuHas() : ish::detail::CpuFeatures{};
}

inline std::string cpuPathName(const testing::TestParamInfo<CpuPath> &info)
{
    return info.param == CpuPath::Vector ? "Vector" : "Portable";
}

// A test that runs once on each path: INSTANTIATE_TEST_SUITE_P(Paths, Suite, kBothCpuPaths, cpuPathName).
class OnCpuPath : public testing::TestWithParam<CpuPath>
{
private:
    ish::detail::ScopedCpuFeatures m_use{featuresOf(GetParam())};
};

// A table of cases that runs each case once on each path:
// INSTANTIATE_TEST_SUITE_P(Name, Suite, testing::Combine(testing::Values(...), kBothCpuPaths), casePathName<Case>).
template <typename Case>
class OnCpuPathWith : public testing::TestWithParam<std::tuple<Case, CpuPath>>
{
protected:
    const Case &theCase() const { return std::get<0>(this->GetParam()); }

private:
    ish::detail::ScopedCpuFeatures m_use{featuresOf(std::get<1>(this->GetParam()))};
};

// "<name>_Vector" for a case with a name, "<index>_Vector" for one without.
template <typename Case>
std::string casePathName(const testing::TestParamInfo<std::tuple<Case, CpuPath>> &info)
{
    std::string name;
    if constexpr (requires { std::get<0>(info.param).name; })
        name = std::get<0>(info.param).name;
    else
        name = std::to_string(info.index / 2);
    return name + (std::get<1>(info.param) == CpuPath::Vector ? "_Vector" : "_Portable");
}

inline const auto kBothCpuPaths = testing::Values(CpuPath::Vector, CpuPath::Portable);

} // namespace ishtest
