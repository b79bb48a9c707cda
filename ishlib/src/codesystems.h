#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "ish/ish.h"

namespace ish::detail {

using ish::CodeSystem;

// What a code system is: its switch, its name in title lines, lists and help, whether its rows are
// eight-bit, and how a title line shows a file's name in it.
struct CodeSystemInfo
{
    CodeSystem code;
    std::string_view switchText;
    std::string_view name;
    bool eightBit;
    const char *charset; // what a title line writes a name in (iconv's name); nullptr: printable ASCII alone
    bool singleBytes;    // of the charset, only single bytes (ASCII, half-width katakana): a double-byte letter is '_'
    std::string_view helpName; // the name in the command's help
};

// Every code system, in the order of the header's values, so that a value finds its row at once. JIS8
// carries ASCII and half-width katakana alone, and so its names keep only CP932's single bytes.
inline constexpr std::array<CodeSystemInfo, 4> kCodeSystems{{
    {CodeSystem::Jis8, "/s8", "JIS8", true, "CP932", true, "JIS8"},
    {CodeSystem::Jis7, "/s7", "JIS7", false, "ISO-2022-JP", false, "JIS7"},
    {CodeSystem::Sjis, "/ss", "SJIS", true, "CP932", false, "Shift_JIS"},
    {CodeSystem::NonKana, "/sn", "non-kana", false, nullptr, false, "non-kana"},
}};

constexpr bool inHeaderOrder()
{
    for (std::size_t i = 0; i < kCodeSystems.size(); ++i)
        if (static_cast<std::size_t>(kCodeSystems[i].code) != i)
            return false;
    return true;
}
static_assert(inHeaderOrder(), "a code system's row is found by its header value");

// The row of `c`; nullptr for a value that names no code system.
constexpr const CodeSystemInfo *findCodeSystem(CodeSystem c)
{
    const auto i = static_cast<std::size_t>(c);
    return i < kCodeSystems.size() ? &kCodeSystems[i] : nullptr;
}

// The code system whose switch `word` is, in lower case; nullptr for none.
const CodeSystemInfo *codeSystemOfSwitch(std::string_view word);

} // namespace ish::detail
