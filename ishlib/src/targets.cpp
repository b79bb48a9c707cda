#include "targets.h"

namespace ish::detail {

using Form = NameRule::Form;

// The Shift_JIS of Japanese MS-DOS and of its successors' short names; CP/M and OS-9 keep the high bit of
// a name's bytes for themselves, so their names, and those every system takes, stay ASCII.
const std::array<TargetSystem, 6> kTargetSystems{{
    {TargetOs::MsDos,
     "/m",
     "MS-DOS",
     "\r\n",
     {Form::EightThree, "!#$%&'()-@^_`{}~", '_', 0, true, 0, '~'},
     "8.3 names, upper case, Shift_JIS kept"},
    {TargetOs::Unix, "/u", "UNIX", "\n", {Form::Free, "", '_', 0, false, 0, '~'}, "names as they are"},
    {TargetOs::Cpm,
     "/c",
     "CP/M",
     "\r\n",
     {Form::EightThree, "-$#&!", 'X', 0, false, 0, '-'},
     "8.3 names of ASCII letters, digits, - $ # & !"},
    {TargetOs::Os9,
     "/9",
     "OS-9",
     "\r",
     {Form::Short, "._$", '_', 'F', false, 28, '_'},
     "28 ASCII letters, digits, . _ $"},
    {TargetOs::Other, "/?", "other", "\r\n", {Form::Free, "", '_', 0, false, 0, '~'}, "names as they are"},
    {TargetOs::All,
     "/*",
     "all",
     "\r\n",
     {Form::EightThree, "", 'X', 'F', false, 0, 0},
     "8.3 names of ASCII letters and digits"},
}};

const TargetSystem &targetSystem(TargetOs os)
{
    for (const TargetSystem &t : kTargetSystems)
        if (t.os == os)
            return t;
    return kTargetSystems[0];
}

const TargetSystem *targetSystemOfSwitch(std::string_view word)
{
    for (const TargetSystem &t : kTargetSystems)
        if (word == t.switchText)
            return &t;
    return nullptr;
}

const char *targetOsName(TargetOs o)
{
    return targetSystem(o).name.data();
}

std::string_view lineEnd(TargetOs o)
{
    return targetSystem(o).lineEnd;
}

std::string lineEndName(std::string_view eol)
{
    std::string name;
    for (char c : eol) {
        if (!name.empty())
            name += ' ';
        name += c == '\r' ? "CR" : "LF";
    }
    return name;
}

} // namespace ish::detail
