#pragma once

#include <cstdint>

#include "ish/result.h"

namespace ish::detail {

// The code a run returns: a cancel outweighs everything, an error a warning, an earlier one a later one.
class Outcome
{
public:
    void add(std::uint16_t c)
    {
        if (c == kOk || m_code == kUserCancel)
            return;
        if (c == kUserCancel || m_code == kOk || (isWarning(m_code) && !isWarning(c)))
            m_code = c;
    }
    std::uint16_t code() const { return m_code; }

private:
    std::uint16_t m_code = kOk;
};

} // namespace ish::detail
