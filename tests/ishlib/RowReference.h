#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "header.h"
#include "rows.h"

namespace ishtest {

// The five letters of a group value below 85^5 by plain division, most significant first.
inline std::string letters85(std::uint64_t v)
{
    char five[5];
    for (int i = 4; i >= 0; --i) {
        five[i] = ish::detail::kAlphabet85[v % 85];
        v /= 85;
    }
    return std::string(five, 5);
}

// Seven-bit row text of `bytes` (a multiple of 4), group by big-endian group: what the row encoders must write.
inline std::string reference7(const unsigned char *row,
                              std::size_t bytes = ish::detail::kPayload7 + ish::detail::kRowExtra)
{
    std::string text;
    for (std::size_t g = 0; g < bytes / 4; ++g)
        text += letters85(std::uint32_t{row[4 * g]} << 24 | std::uint32_t{row[4 * g + 1]} << 16 |
                          std::uint32_t{row[4 * g + 2]} << 8 | row[4 * g + 3]);
    return text;
}

} // namespace ishtest
