#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The format versions. A file in one text is written in version 2, whose rows' first bytes are spread
// (kSpreadRowsFrom); a part of a split file in version 3: the rows of version 2, and the part fields with a
// check of their own after the record's check, which an older reader tests before it meets the later
// version and refuses it as such rather than as a broken header. Readers take every version up to
// kFormatVersion.
constexpr std::uint8_t kTextVersion = kSpreadRowsFrom;
constexpr std::uint8_t kPartsVersion = 3;
constexpr std::uint8_t kFormatVersion = kPartsVersion;

// A split file's part carries, beside its own bytes, where they stand in the file and how many parts there are.
// Data parts 0 .. dataParts-1 hold the file in order, each partLength bytes but the last; recovery parts
// dataParts .. parts()-1 are partLength bytes each, worked out across the data parts (recovery.h).
struct PartFields
{
    std::uint64_t fileSize = 0;
    std::uint32_t crcBefore = 0; // a data part: CRC-32C of the file's bytes before it; a recovery part: of the file
    std::uint16_t index = 0;
    std::uint16_t dataParts = 0;
    std::uint8_t recoveryParts = 0;
    std::uint64_t partLength = 0;

    std::uint32_t parts() const { return std::uint32_t{dataParts} + recoveryParts; }
    bool recovery() const { return index >= dataParts; }
    // The bytes part `i` holds, and for a data part where they start in the file.
    std::uint64_t lengthOf(std::uint32_t i) const
    {
        return i + 1 == dataParts ? fileSize - (std::uint64_t{dataParts} - 1) * partLength : partLength;
    }
    std::uint64_t offsetOf(std::uint32_t i) const { return std::uint64_t{i} * partLength; }
    bool operator==(const PartFields &) const = default;
};

struct Header
{
    CodeSystem code = CodeSystem::Jis7;
    TargetOs os = TargetOs::MsDos;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;              // seconds since 1970, UTC
    std::uint32_t crc = 0;               // CRC-32C of the whole file
    std::string name;                    // UTF-8, 1..255 bytes (kMaxPartNameBytes in a part)
    std::uint8_t version = kTextVersion; // the format version the section was written in
    // Set for a part of a split file (version kPartsVersion): size and crc above are then the part's own.
    std::optional<PartFields> part;

    // Whether the rows hold their sequence spread over the first letters (kSpreadRowsFrom).
    bool spread() const { return version >= kSpreadRowsFrom; }

    // Seeds the row checks of this section; leaves out the whole-file CRC, which the encoder knows last.
    std::uint32_t tag() const;
    std::uint64_t dataRows() const;
    std::uint64_t blocks() const;
    std::size_t payload() const { return payloadSize(isEightBit(code)); }
};

// The part fields and their own check take 29 bytes of the at most four header rows.
constexpr std::size_t kPartFieldsBytes = 29;
constexpr std::size_t kMaxPartNameBytes = 4 * kPayload7 - 25 - 4 - kPartFieldsBytes;
// Recovery parts at most, and parts in all when there are recovery parts: each part takes an element of GF(2^8).
constexpr int kMaxRecoveryParts = 32;
constexpr std::uint32_t kMaxPartsWithRecovery = 256;
constexpr std::uint32_t kMaxParts = 65535;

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
