#pragma once

#include <cstdint>
#include <optional>

#include "header.h"
#include "input.h"
#include "outbuffer.h"
#include "rows.h"
#include "text.h"
#include "work.h"
#include "writer.h"

namespace ish::detail {

// A row (or a header row with its '#') as lines of at most `width` characters, of lengths as equal as
// may be, the longer ones first, with `eol` between them and none after the last; no line begins with '
// (a break moves off it, or with `mayGrow` the row takes a line more where the width leaves no room).
std::string shortLines(std::string_view row, std::size_t width, std::string_view eol, bool mayGrow = false);

// Writes one section for the `h.size` bytes of `in` from where its reading starts, in the code system and
// with the line end of `h`, its title lines and lines as opt.escape, titleEvery and lineWidth say. h.crc is worked out
// here and written into the header rows at the end, which `file` must take (pwrite); with `knownCrc`,
// the whole-file check worked out before, the header rows get it at once and the text goes out in order,
// so `file` may be a stream, and bytes that give another check are CannotRead. Result code; on failure
// the caller discards the file.
Result encodeSection(const Input &in, Header h, const CreateOptions &opt, Writer &file, OutBuffer &out, Work &work,
                     std::optional<std::uint32_t> knownCrc = std::nullopt);

// The whole-file check of what `in` holds from where its reading starts, read piece by piece; CannotRead
// when it cannot be read whole, UserCancel when `work` is cancelled.
Result wholeFileCrc(const Input &in, Work &work, std::uint32_t &crc);

} // namespace ish::detail
