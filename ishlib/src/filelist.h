#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ish/ish.h"

namespace ish::detail {

struct SkimStats;

// How a list reads the text.
enum class ListReading
{
    Skim,      // for headers, jumping over the rows where that costs less than reading them (skimInput)
    EveryLine, // for headers, every line read
    Checked    // every section's rows checked, as a restore reads them
};

// The file list text of `ishFile`, read as `how` says. The text takes at most `room` bytes: the list is
// cut after the last section that leaves room for the closing rule, and the reading stops there.
Result listText(const std::string &ishFile, std::string &text, ListReading how = ListReading::Skim,
                std::size_t room = std::string::npos, SkimStats *stats = nullptr, ListFindings *findings = nullptr);

// A path or name on one line, as the list and the command's messages show it: control characters and
// Unicode line breaks written as escapes.
std::string listedPath(std::string_view path);

// The file list text of `ishFile` in a C caller's buffer: at most size-1 bytes, then NUL, cut at a line
// boundary (IshFileList). Ok, NotArchive (no ish data), or another code. Never throws.
Result fileList(const std::string &ishFile, char *buffer, std::size_t size);

} // namespace ish::detail
