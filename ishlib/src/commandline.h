#pragma once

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

// One command line, as the program writes it: the target first, then switches that each begin with a space.
// A piece holding white space or a double quote comes in double quotes, with a doubled quote for each quote.
struct CommandLine
{
    std::string target;
    std::optional<std::string> folder;     // /f=
    std::optional<bool> escape;            // /e, /n
    std::optional<int> titleEvery;         // /tN
    std::optional<int> lineWidth;          // /wN
    std::optional<TargetOs> os;            // a switch of kTargetSystems
    std::optional<CodeSystem> code;        // /s8 /s7 /ss /sn
    std::optional<std::string> appendFile; // /YA FILE
    std::optional<SamePolicy> policy;      // /r /a /q
    std::vector<std::string> patterns;     // /Y PATTERN ...
    std::vector<std::string> names;        // /YN NAME ...

    bool hasCreateSwitch() const { return escape || titleEvery || lineWidth || os || code || appendFile; }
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
