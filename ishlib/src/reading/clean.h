#pragma once

#include <cstddef>
#include <string>

#include "reading/join.h"

namespace ish::detail {

// Cleaning one line of text before its letters are read. The steps named are those of "Reading a
// line" in docs/ish-format.md (4.2).

// Step 4: trailing spaces, tabs, CRs, form feeds and ^Z come off, and so do mail quoting ("> ", ">> ")
// and the form feed of a new page at the start; no row begins or ends with either.
inline void stripLine(const unsigned char *&p, std::size_t &n)
{
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\r' || p[n - 1] == 0x1A || p[n - 1] == '\f'))
        --n;
    std::size_t s = 0;
    while (s < n && (p[s] == '>' || p[s] == ' ' || p[s] == '\t' || p[s] == '\f'))
        ++s;
    p += s;
    n -= s;
}

// Step 5: how many bytes of the character the line ends in are still to come, 0 when it ends whole:
// a wrap that counts bytes (par, fold) cuts the three bytes of a half-width katakana in UTF-8, or the
// two of a letter in EUC-JP. `utf8` tells which form was read, for continuesCharacter().
std::size_t missingBytes(const unsigned char *p, std::size_t n, bool &utf8);
// Whether the line at p begins with the `missing` bytes that end such a character.
bool continuesCharacter(const unsigned char *p, std::size_t n, std::size_t missing, bool utf8);

// Step 8: whether the line holds a character reference that a web page wrote and a text renderer left
// (&#39; &#x27; and the five named ones: &amp; &lt; &gt; &quot; &apos;). `out` gets the line with
// them read as their characters (in UTF-8), when it does, and `asLetters` whether they may as well be
// the letters of a row: named ones, made of row letters alone, where no numbered one shows the line a
// page's.
bool readReferences(const unsigned char *p, std::size_t n, std::string &out, bool &asLetters);

// Step 9: whether [p, p + n) holds a byte that no row in this text holds as it stands: an 8-bit byte
// (other than the half-width katakana of eight-bit rows, when `kana`) or ESC.
bool foreignBytes(const unsigned char *p, std::size_t n, bool kana);

// Step 11: a title or end line: a '#' that no row letter (nor a byte past ASCII) follows, or an ANSI
// colour escape, at the start. A byte past ASCII after the '#' may begin a katakana in another encoding:
// a row behind a fill prefix.
inline bool isTitleLine(const unsigned char *p, std::size_t n)
{
    return n > 0 &&
           ((p[0] == '#' && (n == 1 || (p[1] < 0x80 && !isRowLetter(p[1])))) || (p[0] == 0x1B && n > 1 && p[1] == '['));
}
// Whether a channel ran rows or a header row into a title line: a '#' before a letter in it, or a run of
// letters as long as a row.
bool runsIntoRows(const unsigned char *p, std::size_t n);
// Outside a section only header rows matter: whether the line is text (no control characters, as
// binary data has) where a header row or its first piece may stand.
bool mayHoldHeader(const unsigned char *p, std::size_t n);

} // namespace ish::detail
