#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ish/result.h"

namespace ish::detail {

// A list reads the headers of an ish file of more than this size, and checks the rows only of sections
// where that costs less than jumping over them (skimInput): the program asks for a list whenever its
// target box changes, so reading is kept to what the headers cost at every size.
constexpr std::uint64_t kListChecksUpTo = 0;

struct SkimStats;

// How the sections of a list came out, as its last column tells them.
struct ListChecks
{
    std::uint64_t sections = 0;
    std::uint64_t unchecked = 0;      // "header ok": the lines were not read
    std::vector<std::string> damaged; // "damaged", beyond what the parity rebuilds: the names as listed
    std::vector<std::string> cut;     // "cut short": the text ends inside the section's rows
    // "rebuilt N": the name as listed, and N.
    std::vector<std::pair<std::string, std::uint64_t>> rebuilt;
};

// The file list text of `ishFile`, checking every section's lines when the file is at most `checkUpTo`
// bytes long; past that the headers are read, jumping over the rows where that costs less than
// reading them, or, with `jumps` false, reading every line. The text takes at most `room` bytes: the
// list is cut after the last section that leaves room for the closing rule, and the reading stops there.
Result listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo = kListChecksUpTo,
                std::size_t room = std::string::npos, bool jumps = true, SkimStats *stats = nullptr,
                ListChecks *checks = nullptr);

// The file list text of what the descriptor `input` holds, read from where it stands and named `name`:
// a file as listText() reads one, a stream (a pipe) once, its lines checked.
Result listStream(int input, const std::string &name, std::string &text, std::uint64_t checkUpTo = kListChecksUpTo,
                  ListChecks *checks = nullptr);

// A path or name on one line, as the list and the command's messages show it: control characters and
// Unicode line breaks written as escapes.
std::string listedPath(std::string_view path);

// The file list text of `ishFile` in a C caller's buffer: at most size-1 bytes, then NUL, cut at a line
// boundary (IshFileList). Ok, NotArchive (no ish data), or another code. Never throws.
Result fileList(const std::string &ishFile, char *buffer, std::size_t size);

} // namespace ish::detail
