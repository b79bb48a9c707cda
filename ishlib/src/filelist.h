#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ish/result.h"

namespace ish::detail {

// Lists are asked for on every change of the program's target box; past this size only the headers are
// read, so the answer stays quick, and the details say that the lines were not checked.
constexpr std::uint64_t kListChecksUpTo = 256u << 20;

struct SkimStats;

// A stored name as the file list shows it: the name a restore would use, on one line.
std::string listedName(const std::string &stored);

// The file list text of `ishFile`, checking every section's lines when the file is at most `checkUpTo`
// bytes long; past that only the headers are read, jumping over the rows where their layout allows,
// or, with `jumps` false, reading every line. The text takes at most `room` bytes: the list is cut
// after the last section that leaves room for the closing rule, and the reading stops there.
Result listText(const std::string &ishFile, std::string &text, std::uint64_t checkUpTo,
                std::size_t room = std::string::npos, bool jumps = true, SkimStats *stats = nullptr);

// The file list text of `ishFile` in a C caller's buffer: at most size-1 bytes, then NUL, cut at a line
// boundary (IshFileList). Ok, NotArchive (no ish data), or another code. Never throws.
Result fileList(const std::string &ishFile, char *buffer, std::size_t size);

} // namespace ish::detail
