#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header.h"
#include "ish/ish.h"
#include "rows.h"

namespace ish::detail {

using SamePolicy = ish::SamePolicy;

// The most rows between title lines that /tN takes.
constexpr int kMaxTitleEvery = 1000000;
// Parts of 1 KiB to 4 GiB of text (/pN).
constexpr std::uint64_t kMinPartBytes = 1024;
constexpr std::uint64_t kMaxPartBytes = std::uint64_t{4} << 30;

// One command line, as the program writes it: the target first, then switches that each begin with a space.
// A piece holding white space or a double quote comes in double quotes, with a doubled quote for each quote.
struct CommandLine
{
    std::string target;
    std::optional<std::string> folder;     // /f=
    std::optional<bool> escape;            // /e, /n
    std::optional<int> titleEvery;         // /tN
    std::optional<int> lineWidth;          // /wN
    std::optional<std::uint64_t> partKiB;  // /pN or /pN+K: parts of at most N KiB of text
    std::optional<int> recoveryParts;      // the K of /pN+K
    std::optional<TargetOs> os;            // a switch of kTargetSystems
    std::optional<CodeSystem> code;        // /s8 /s7 /ss /sn
    std::optional<std::string> appendFile; // /YA FILE
    std::optional<SamePolicy> policy;      // /r /a /q
    std::vector<std::string> patterns;     // /Y PATTERN ...
    std::vector<std::string> names;        // /YN NAME ...

    bool hasCreateSwitch() const { return escape || titleEvery || lineWidth || partKiB || os || code || appendFile; }
    bool hasRestoreSwitch() const { return policy || !patterns.empty() || !names.empty(); }
};

// The options of a create and of a restore that the switches give; a create switch left out keeps what
// `defaults` hold.
CreateOptions createOptions(const CommandLine &cmd, const CreateOptions &defaults = {});
RestoreOptions restoreOptions(const CommandLine &cmd);

// false when a piece cannot be read; `bad` then holds it.
bool parseCommandLine(std::string_view text, CommandLine &out, std::string &bad);

// The form a piece takes on a command line: as it is, or quoted when it needs to be.
std::string quotePiece(std::string_view piece);

} // namespace ish::detail
