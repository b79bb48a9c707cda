#pragma once

#include <string>
#include <string_view>

#include "header.h"
#include "ish/wildcard.h"
#include "rows.h"

namespace ish::detail {

// The name a stored name is restored under: its last component only, with "..", drive letters, control
// characters and names Windows reserves neutralised, so it never leaves the output folder.
std::string safeName(std::string_view stored);

// Cuts a UTF-8 text to at most `max` bytes without splitting a character.
void cutUtf8(std::string &s, std::size_t max);

// Fits a file name to the naming rules of the target system when it is stored.
std::string fitName(std::string_view name, TargetOs os);

// The n-th name (n from 1) that stands apart from `name` in the style of the target system, for a second
// file of one name: `写真~1.LZH` beside `写真.LZH` on MS-DOS, still within its lengths.
std::string distinctName(std::string_view name, TargetOs os, int n);

// `*` and `?` (one character), ASCII letters compared without case: the stored names the codec chooses
// by pattern, and the files it takes by one, are often in upper case.
inline bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    return ish::wildcardMatch(pattern, name, ish::LetterCase::AsciiBlind);
}
using ish::hasWildcard;

} // namespace ish::detail
