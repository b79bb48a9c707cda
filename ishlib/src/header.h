#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codesystems.h"
#include "ish/ish.h"
#include "rows.h"
#include "targets.h"

namespace ish::detail {

// The caller's names are the format's values (the header's bytes).
using ish::CodeSystem;
using ish::TargetOs;

const char *codeSystemName(CodeSystem c); // "JIS8", "JIS7", "SJIS", "non-kana"
inline bool isEightBit(CodeSystem c)
{
    const CodeSystemInfo *system = findCodeSystem(c);
    return system && system->eightBit;
}

constexpr std::uint32_t kHeaderSeed = 0x49534848; // seeds the checks of header rows
constexpr std::size_t kHeaderChars = 1 + kChars7; // '#' then one seven-bit row
constexpr std::size_t kMaxNameBytes = 255;

// The version written; readers take every version up to it.
constexpr std::uint8_t kFormatVersion = 2;

struct Header
{
    CodeSystem code = CodeSystem::Jis7;
    TargetOs os = TargetOs::MsDos;
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // seconds since 1970, UTC
    std::uint32_t crc = 0;  // CRC-32C of the whole file
    std::string name;       // UTF-8, 1..255 bytes
    std::uint8_t version = kFormatVersion; // the format version the section was written in

    // Whether the rows hold their sequence spread over the first letters (kSpreadRowsFrom).
    bool spread() const { return version >= kSpreadRowsFrom; }

    // Seeds the row checks of this section; leaves out the whole-file CRC, which the encoder knows last.
    std::uint32_t tag() const;
    std::uint64_t dataRows() const;
    std::uint64_t blocks() const;
    std::size_t payload() const { return payloadSize(isEightBit(code)); }
};


// The header record (fields, then its own CRC-32), cut into header rows of '#' + 100 characters.
std::string headerRecord(const Header &h);
int headerRowCount(const Header &h);
std::string headerRowText(const Header &h, int index); // without line end

enum class HeaderParse
{
    Ok,
    BadCrc,
    Broken,
    NewerVersion
};
HeaderParse parseHeaderRecord(const unsigned char *data, std::size_t size, Header &out);

} // namespace ish::detail
