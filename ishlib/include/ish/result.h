#pragma once

#include <cstdint>

namespace ish {

// 16-bit result codes; values as the program's message table lists them. Below kDirectory a code is a
// warning, from kDirectory on an error.
enum Result : std::uint16_t {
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

// Short English meaning for the `ish` command; an empty text for a code without one.
const char *resultText(std::uint16_t code);

// True for the codes below kDirectory (0x8005 to 0x8011), which the program shows as warnings.
constexpr bool isWarning(std::uint16_t code)
{
    return code >= 0x8000 && code < kDirectory;
}

} // namespace ish
