#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ish::detail {

// The length of the UTF-8 character at s[i]; 0 for a byte that begins none (a stray continuation byte, an
// overlong form, a surrogate, a cut sequence).
std::size_t utf8Length(std::string_view s, std::size_t i);

// Whether the character of `length` bytes at s[i] controls a terminal or breaks or hides a line: C0
// controls, DEL, C1 controls, U+2028 and U+2029.
bool isControl(std::string_view s, std::size_t i, std::size_t length);

// `s` as it may go to a terminal or stand on one line: \n, \r and \t, other C0 controls, DEL and every byte
// outside UTF-8 as \xNN, C1 controls, U+2028 and U+2029 as \uNNNN. The result is UTF-8 without controls.
std::string escapeControls(std::string_view s);

// The columns a terminal gives UTF-8 text without controls: two for a wide character of East Asian
// scripts, none for a combining mark, one for any other.
std::size_t columns(std::string_view s);

// The first `characters` characters of UTF-8 text, never a part of one.
std::string_view firstCharacters(std::string_view s, std::size_t characters);

} // namespace ish::detail
