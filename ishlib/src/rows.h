#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ish::detail {

// A row is 2 bytes of sequence, the payload and 4 bytes of check (a whole CRC-32C, which finds every
// change inside one group of letters). Seven-bit rows carry 74 payload bytes in 100 characters of the
// 85-letter alphabet (4 bytes to 5); eight-bit rows 78 bytes in 96 characters of the 128-letter
// alphabet (7 bytes to 8).
constexpr std::size_t kRowExtra = 6;
constexpr std::size_t kPayload7 = 74;
constexpr std::size_t kChars7 = 100;
constexpr std::size_t kPayload8 = 78;
constexpr std::size_t kChars8 = 96;
constexpr std::size_t kMaxPayload = 80;  // rounded up to whole words for the parity
constexpr std::size_t kParityWords = 10; // kMaxPayload / 8
constexpr int kBlockData = 38;           // data rows per block, then the P row and the Q row
constexpr int kRowP = 38;
constexpr int kRowQ = 39;
// Widths that short lines (/wN) may have: from the narrowest wrap the reader is tested against up to a row.
constexpr int kMinLineWidth = 20;
constexpr int kMaxLineWidth = 100;

inline std::size_t payloadSize(bool eightBit)
{
    return eightBit ? kPayload8 : kPayload7;
}
inline std::size_t rowChars(bool eightBit)
{
    return eightBit ? kChars8 : kChars7;
}

extern const char kAlphabet85[86];
// 65 ASCII letters, then the half-width katakana 0xA1..0xDF as single Shift_JIS / JIS8 bytes.
// Digit of a character, 0xFF when it is none.
std::uint8_t digit85(unsigned char c);
std::uint8_t digit128(unsigned char c);

// Turns the row bytes (sequence, payload, check) into row text. `out` must hold rowChars(). Row
// buffers are kRowBuffer long, since the eight-bit coders read and write whole words past the row.
constexpr std::size_t kRowBuffer = kMaxPayload + 8;
void encodeRow7(const unsigned char *rowBytes, char *out);
// The same without processor extensions; encodeRow7 uses it where cpuFeatures() has no AVX2.
void encodeRow7Portable(const unsigned char *rowBytes, char *out);
void encodeRow8(const unsigned char *rowBytes, char *out);
// Reverse; false when a character is not in the alphabet or a group overflows. The row bytes are only
// meaningful when true.
bool decodeRow7(const unsigned char *text, unsigned char *rowBytes);
// The same without processor extensions; decodeRow7 uses it where cpuFeatures() has no AVX2.
bool decodeRow7Portable(const unsigned char *text, unsigned char *rowBytes);
bool decodeRow8(const unsigned char *text, unsigned char *rowBytes);

// The first two bytes (the sequence) of the row that the letters at `text` make, from their first group
// alone, which costs a fraction of decoding the row: false when that group is none of the alphabet.
bool rowStart(const unsigned char *text, bool eightBit, unsigned char *first2);

// Fills the check of a row of `bytes` = 2 + payload + 4 bytes.
void sealRow(unsigned char *row, std::size_t bytes, std::uint32_t seed);
bool rowCheckOk(const unsigned char *row, std::size_t bytes, std::uint32_t seed);
// sealRow for `count` rows of kRowBuffer bytes one after the other, their checks worked out side by side.
void sealRows(unsigned char *rows, std::size_t count, std::size_t bytes, std::uint32_t seed);
// Decodes the rows whose texts start at `texts[0..count)` into `rows` (count * kRowBuffer bytes) and tests
// their checks; returns how many rows from the first on decode and pass, so the caller can take those.
std::size_t checkRows(const unsigned char *const *texts, std::size_t count, bool eightBit, std::uint32_t seed,
                      unsigned char *rows);

inline std::uint16_t dataSeq(std::uint64_t block, int j)
{
    return static_cast<std::uint16_t>(((block & 1023u) << 6) | static_cast<unsigned>(j));
}

// A row's first letter follows its first byte. Written as the sequence's low byte, rows j, j+1, j+2 of a
// block share a first letter, so that a channel which drops lines by their first letter (groff drops
// lines that begin with ') loses three rows of one block. Texts of format version 2 and later write
// 6 * j' + (block mod 4) there instead, j' being j below 34 and j + 1 from there: the rows of one block
// then all begin with different letters, and no seven-bit row begins with ' (first bytes 205 to 208).
constexpr std::uint8_t kSpreadRowsFrom = 2;
constexpr std::uint8_t spreadLowByte(unsigned low)
{
    const unsigned j = low & 63;
    return static_cast<std::uint8_t>(6 * (j < 34 ? j : j + 1) + (low >> 6));
}
// The sequence's low byte back from a first byte, spread (kUnspread) or as it stands (kUnspreadNot, for
// readers that take either form through one table); one that no row has gives j = 63, which no row has
// either. Made by the compiler, as the other row tables.
constexpr std::array<std::uint8_t, 256> unspreadTable(bool spread)
{
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = static_cast<std::uint8_t>(spread ? 63 : b);
    if (spread)
        for (unsigned block = 0; block < 4; ++block)
            for (unsigned j = 0; j <= static_cast<unsigned>(kRowQ); ++j)
                t[spreadLowByte(block << 6 | j)] = static_cast<std::uint8_t>(block << 6 | j);
    return t;
}
inline constexpr std::array<std::uint8_t, 256> kUnspread = unspreadTable(true);
inline constexpr std::array<std::uint8_t, 256> kUnspreadNot = unspreadTable(false);
// The table for the rows of a section, by Header::spread().
constexpr const std::uint8_t *lowBytesOf(bool spread)
{
    return spread ? kUnspread.data() : kUnspreadNot.data();
}

// The sequence of the row bytes at `row`, its low byte through `lowBytes` (lowBytesOf()).
inline std::uint16_t rowSeq(const unsigned char *row, const std::uint8_t *lowBytes)
{
    return static_cast<std::uint16_t>(lowBytes[row[0]] | (row[1] << 8));
}
inline std::uint16_t rowSeq(const unsigned char *row, bool spread)
{
    return rowSeq(row, lowBytesOf(spread));
}
// Row j's first byte in a block that is 0 mod 4, spread (6 * j') or not (j), for writers: the block's
// place mod 4 adds to it, times 64 when not spread.
constexpr std::array<std::uint8_t, kRowQ + 1> firstBytes(bool spread)
{
    std::array<std::uint8_t, kRowQ + 1> t{};
    for (unsigned j = 0; j <= static_cast<unsigned>(kRowQ); ++j)
        t[j] = static_cast<std::uint8_t>(spread ? spreadLowByte(j) : j);
    return t;
}

} // namespace ish::detail
