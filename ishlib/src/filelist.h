#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A stored name as the file list shows it: the name a restore would use, on one line.
std::string listedName(const std::string &stored);

// How the sections of a list came out, as its last column tells them.
struct ListChecks
{
    std::uint64_t sections = 0;
    std::uint64_t unchecked = 0;      // "header ok": the lines were not read
    std::vector<std::string> damaged; // "damaged", beyond what the parity rebuilds: the names as listed
    std::vector<std::string> cut;     // "cut short": the text ends inside the section's rows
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
// bytes long; past that the headers are read, jumping over the rows where that costs less than
// reading them, or, with `jumps` false, reading every line. The text takes at most `room` bytes: the
// list is cut after the last section that leaves room for the closing rule, and the reading stops there.
Result listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo = kListChecksUpTo,
                std::size_t room = std::string::npos, bool jumps = true, SkimStats *stats = nullptr,
                ListChecks *checks = nullptr);

// Takes the lines of a list as they come; false when they could not be written.
using ListOutput = std::function<bool(std::string_view lines)>;

// The list of `ishFile`, or of what `input` holds (read once from where it stands, called `name`), written
// as the sections are read: the header lines without the counts, each section's lines, the closing rule, then
// the code system and the counts. Every section's lines are checked when the text is at most `checkUpTo`
// bytes long (a stream of unknown length always), and how each came out is counted into `checks` where
// given. Memory stays the same whatever the number of sections. CannotWrite when `out` failed.
Result streamList(const std::string &ishFile, const ListOutput &out, std::uint64_t checkUpTo = kListChecksUpTo,
                  ListChecks *checks = nullptr);
Result streamList(int input, const std::string &name, const ListOutput &out, std::uint64_t checkUpTo = kListChecksUpTo,
                  ListChecks *checks = nullptr);

// The file list text of `ishFile` in a C caller's buffer: at most size-1 bytes, then NUL, cut at a line
// boundary (IshFileList). Ok, NotArchive (no ish data), or another code. Never throws.
Result fileList(const std::string &ishFile, char *buffer, std::size_t size);

} // namespace ish::detail
