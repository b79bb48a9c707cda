#pragma once

#include <cstdint>
#include <new>

#include "ish/result.h"

namespace ish::detail {

// The code a run returns: a cancel outweighs everything, an error a warning, an earlier one a later one.
class Outcome
{
public:
    void add(Result c)
    {
        if (c == Result::Ok || m_code == Result::UserCancel)
            return;
        if (c == Result::UserCancel || m_code == Result::Ok || (isWarning(m_code) && !isWarning(c)))
            m_code = c;
    }
    Result code() const { return m_code; }

private:
    Result m_code = Result::Ok;
};

// Runs one call of an interface that never throws: running out of memory is EnoughMemory, anything
// else that escapes is `otherwise`.
template <typename F>
Result guarded(F &&call, Result otherwise = Result::CannotWrite) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return Result::EnoughMemory;
    } catch (...) {
        return otherwise;
    }
}

} // namespace ish::detail
