#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "ish/ish.h"

namespace ish::detail {

using ish::TargetOs;

// How the names of a target system are fitted when a file is stored.
struct NameRule
{
    enum class Form : unsigned char
    {
        EightThree, // a stem of at most 8 bytes, an extension of at most 3, letters upper case
        Short,      // at most `most` bytes of letters, digits and `kept`
        Free        // any name that restores safely, at most 255 bytes of UTF-8
    };
    Form form;
    std::string_view kept; // ASCII punctuation kept beside letters and digits (not for Free)
    char replacement;      // what stands for any other character
    char first;            // put in front of a name that does not begin with a letter; 0: none
    bool shiftJis;         // characters Shift_JIS (CP932) writes are kept, counted in its bytes
    std::size_t most;      // Short: bytes at most
    char mark;             // before the number of a distinct name (STEM~1.EXT); 0: the number alone
};

// What a target system is: its switch, its name in title lines, lists and help, the line end the
// encoder writes for it and the rule its stored names follow.
struct TargetSystem
{
    TargetOs os;
    std::string_view switchText;
    std::string_view name;
    std::string_view lineEnd;
    NameRule names;
    std::string_view namesHelp; // the name rule in a few words, for the command's help
};

// Every target system, in the order of the header's values.
extern const std::array<TargetSystem, 6> kTargetSystems;

const TargetSystem &targetSystem(TargetOs os);

// The target system whose switch `word` is, in lower case; nullptr for none.
const TargetSystem *targetSystemOfSwitch(std::string_view word);

const char *targetOsName(TargetOs o); // "MS-DOS", "UNIX", ...
std::string_view lineEnd(TargetOs o);

// A line end as the help names it: "CR LF", "LF" or "CR".
std::string lineEndName(std::string_view eol);

} // namespace ish::detail
