#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ish/result.h"

namespace ish::detail {

// Lists are asked for on every change of the program's target box; past this size only the headers are
// read, so the answer stays quick, and the details say that the lines were not checked.
constexpr std::uint64_t kListChecksUpTo = 256u << 20;

struct SkimStats;

// How the sections of a list came out, as its last column tells them.
struct ListChecks
{
    std::uint64_t sections = 0;
    std::uint64_t unchecked = 0;      // "header ok": the lines were not read
    std::vector<std::string> damaged; // "damaged", beyond what the parity rebuilds: the names as listed
    // "rebuilt N": the name as listed, and N.
    std::vector<std::pair<std::string, std::uint64_t>> rebuilt;
    // Each split file: the name as listed, the numbers (from 1) of the parts that did not come whole, the
    // number of its parts and how many of them make the file. It is among `damaged` too when too many are
    // missing.
    struct Split
    {
        std::string name;
        std::vector<std::uint32_t> missing;
        std::uint32_t parts = 0;
        std::uint32_t needed = 0;
    };
    std::vector<Split> splits;
};

// The file list text of `ishFile`, checking every section's lines when the file is at most `checkUpTo`
// bytes long; past that only the headers are read, jumping over the rows where their layout allows,
// or, with `jumps` false, reading every line. The text takes at most `room` bytes: the list is cut
// after the last section that leaves room for the closing rule, and the reading stops there.
Result listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo,
                std::size_t room = std::string::npos, bool jumps = true, SkimStats *stats = nullptr,
                ListChecks *checks = nullptr);

// The file list text of what the descriptor `input` holds, read once from where it stands and named
// `name`, its lines checked when it is at most `checkUpTo` bytes long (or of unknown length).
Result listStream(int input, const std::string &name, std::string &text, std::uint64_t checkUpTo,
                  ListChecks *checks = nullptr);

// A path or name on one line, as the list and the command's messages show it: control characters and
// Unicode line breaks written as escapes.
std::string listedPath(std::string_view path);

// The file list text of `ishFile` in a C caller's buffer: at most size-1 bytes, then NUL, cut at a line
// boundary (IshFileList). Ok, NotArchive (no ish data), or another code. Never throws.
Result fileList(const std::string &ishFile, char *buffer, std::size_t size);

} // namespace ish::detail
