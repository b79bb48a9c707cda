#pragma once

#include <cstdint>

namespace ish {

// 16-bit result codes; values as the program's message table lists them. Below Directory a code is a
// warning, from Directory on an error.
enum class Result : std::uint16_t
{
    Ok = 0,
    DiskFull = 0x8005,
    ReadOnly = 0x8006,
    Skipped = 0x8007,
    UnknownType = 0x8008,
    Method = 0x8009,
    PasswordFile = 0x800A,
    Version = 0x800B,
    Uncorrectable = 0x800C,
    CannotOpenRestore = 0x800D,
    MoreFresh = 0x800E,
    NotExist = 0x800F,
    AlreadyExist = 0x8010,
    TooManyFiles = 0x8011,
    Directory = 0x8012,
    CannotWrite = 0x8013,
    HuffmanCode = 0x8014,
    CommentHeader = 0x8015,
    HeaderCrc = 0x8016,
    HeaderBroken = 0x8017,
    NoHeader = 0x8018,
    NotArchive = 0x8019,
    CannotRead = 0x801A,
    FileStyle = 0x801B,
    CommandName = 0x801C,
    MoreHeapMemory = 0x801D,
    EnoughMemory = 0x801E,
    AlreadyRunning = 0x801F,
    UserCancel = 0x8020,
    NotSupport = 0x8023,
    CannotCreateIsh = 0x8030,
    CannotOpenCreate = 0x8031,
};

// Short English meaning for the `ish` command; an empty text for a code without one.
const char *resultText(Result code);

// True for the codes below Directory (0x8005 to 0x8011), which the program shows as warnings.
constexpr bool isWarning(Result code)
{
    const auto c = static_cast<std::uint16_t>(code);
    return c >= 0x8000 && c < static_cast<std::uint16_t>(Result::Directory);
}

} // namespace ish
