#pragma once

#include <cstdint>

namespace ish {
namespace codes {

// 16-bit result codes; values as the program's message table lists them. Below kDirectory a code is a
// warning, from kDirectory on an error. They live in ish::codes because ish::kVersion already names the
// library's version (ish.h); every code but kVersion is also brought into ish itself below.
enum Result : std::uint16_t
{
    kOk = 0,
    kDiskFull = 0x8005,
    kReadOnly = 0x8006,
    kSkipped = 0x8007,
    kUnknownType = 0x8008,
    kMethod = 0x8009,
    kPasswordFile = 0x800A,
    kVersion = 0x800B,
    kUncorrectable = 0x800C,
    kCannotOpenRestore = 0x800D,
    kMoreFresh = 0x800E,
    kNotExist = 0x800F,
    kAlreadyExist = 0x8010,
    kTooManyFiles = 0x8011,
    kDirectory = 0x8012,
    kCannotWrite = 0x8013,
    kHuffmanCode = 0x8014,
    kCommentHeader = 0x8015,
    kHeaderCrc = 0x8016,
    kHeaderBroken = 0x8017,
    kNoHeader = 0x8018,
    kNotArchive = 0x8019,
    kCannotRead = 0x801A,
    kFileStyle = 0x801B,
    kCommandName = 0x801C,
    kMoreHeapMemory = 0x801D,
    kEnoughMemory = 0x801E,
    kAlreadyRunning = 0x801F,
    kUserCancel = 0x8020,
    kNotSupport = 0x8023,
    kCannotCreateIsh = 0x8030,
    kCannotOpenCreate = 0x8031,
};

} // namespace codes

using codes::kOk, codes::kDiskFull, codes::kReadOnly, codes::kSkipped, codes::kUnknownType, codes::kMethod,
    codes::kPasswordFile, codes::kUncorrectable, codes::kCannotOpenRestore, codes::kMoreFresh, codes::kNotExist,
    codes::kAlreadyExist, codes::kTooManyFiles, codes::kDirectory, codes::kCannotWrite, codes::kHuffmanCode,
    codes::kCommentHeader, codes::kHeaderCrc, codes::kHeaderBroken, codes::kNoHeader, codes::kNotArchive,
    codes::kCannotRead, codes::kFileStyle, codes::kCommandName, codes::kMoreHeapMemory, codes::kEnoughMemory,
    codes::kAlreadyRunning, codes::kUserCancel, codes::kNotSupport, codes::kCannotCreateIsh, codes::kCannotOpenCreate;
using codes::Result;
// The "VERSION" code (0x800B) under a name that does not clash with ish::kVersion.
constexpr std::uint16_t kVersionCode = codes::kVersion;

// Short English meaning for the `ish` command; an empty text for a code without one.
const char *resultText(std::uint16_t code);

// True for the codes below kDirectory (0x8005 to 0x8011), which the program shows as warnings.
constexpr bool isWarning(std::uint16_t code)
{
    return code >= 0x8000 && code < kDirectory;
}

} // namespace ish
