#pragma once

#include <cstdint>

#include "files.h"
#include "header.h"
#include "rows.h"
#include "text.h"
#include "work.h"

namespace ish::detail {

struct EncodeOptions
{
    CodeSystem code = CodeSystem::Jis7;
    TargetOs os = TargetOs::MsDos;
    bool escape = false;                 // colour the title lines with ANSI sequences
    int titleEvery = kDefaultTitleEvery; // rows between title lines; 0: only the first
    int lineWidth = 0;                   // rows broken into lines of at most this many characters; 0: a row a line
};

// A row (or a header row with its '#') as lines of at most `width` characters, of lengths as equal as
// may be, the longer ones first, with `eol` between them and none after the last; no line begins with '
// (a break moves off it, or with `mayGrow` the row takes a line more where the width leaves no room).
std::string shortLines(std::string_view row, std::size_t width, std::string_view eol, bool mayGrow = false);

// Writes one section for the `h.size` bytes of `in`; h.crc is worked out here and written into the header
// rows at the end. Result code; on failure the caller discards the file.
Result encodeSection(const Input &in, Header h, const EncodeOptions &opt, TempFile &file, OutBuffer &out, Work &work);

} // namespace ish::detail
