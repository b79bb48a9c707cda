#pragma once

#include <cstddef>
#include <string_view>

namespace ish {

// How a wildcard compares letters. The program checks names on a file system that tells case apart;
// the codec chooses names stored by MS-DOS and Windows archivers, which write them in upper case.
enum class LetterCase
{
    Exact,
    AsciiBlind
};

// Whether `s` holds a wildcard.
inline bool hasWildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

// Whether the UTF-8 `name` matches `pattern`: `*` takes any run of characters, `?` one character;
// nothing else is special, ";" and brackets included.
inline bool wildcardMatch(std::string_view pattern, std::string_view name, LetterCase letters)
{
    // A byte that no continuation byte follows counts as a character of its own.
    const auto charLength = [](std::string_view s, std::size_t i) {
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
            ++n;
        return n;
    };
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const auto same = [&](char a, char b) { return letters == LetterCase::Exact ? a == b : upper(a) == upper(b); };

    // Iterative match with one backtrack point, enough for * and ?. A star in the pattern is always a
    // wildcard, even against a star in the name.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += charLength(name, n);
        } else if (p < pattern.size() && same(pattern[p], name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starN += charLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace ish
