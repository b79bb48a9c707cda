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

// The most lines a data row of `chars` letters takes at `width`: a row may take one line more than the
// fewest when the width leaves no room to move a break off a ' (a row of 100 in lines of 50).
std::size_t mostShortLines(std::size_t chars, std::size_t width);

// Writes one section for the `h.size` bytes of `in` from where its reading starts, in the code system and
// with the line end of `h`, its title lines and lines as opt.escape, titleEvery and lineWidth say. h.crc is worked out
// here and written into the header rows at the end, which `file` must take (pwrite); with `knownCrc`,
// the whole-file check worked out before, the header rows get it at once and the text goes out in order,
// so `file` may be a stream, and bytes that give another check are CannotRead. `madeCrc`, when given, gets
// the check of the bytes encoded. Result code; on failure the caller discards the file.
Result encodeSection(const Input &in, Header h, const CreateOptions &opt, Writer &file, OutBuffer &out, Work &work,
                     std::optional<std::uint32_t> knownCrc = std::nullopt, std::uint32_t *madeCrc = nullptr);

// Where encodeSections() writes each section.
class SectionFiles
{
public:
    virtual ~SectionFiles() = default;
    // Section `index` is written next, into `file` (pwrite for its header rows at its end). Its header may still
    // change where no row check depends on it: a part's crcBefore.
    virtual Result open(std::size_t index, Header &h, Writer *&file) = 0;
    // Section `index` is written whole, its bytes checking as `crc`, which its header rows now hold.
    virtual Result close(std::size_t index, const Header &h, std::uint32_t crc) = 0;
};

// Writes sections one after another as encodeSection() writes each, the h.size bytes of inputs[i] from where
// its reading starts, on the run's pool as one stream of jobs, so that the end of a section does not leave the
// workers waiting (the parts of a file). With `known`, the sections' checks are known before: the header rows
// go out with them, and bytes that give another are CannotRead.
Result encodeSections(const std::vector<Input> &inputs, std::vector<Header> headers, const CreateOptions &opt,
                      SectionFiles &files, Work &work, const std::vector<std::uint32_t> *known = nullptr);

// The whole-file check of what `in` holds from where its reading starts, read piece by piece; CannotRead
// when it cannot be read whole, UserCancel when `work` is cancelled.
Result wholeFileCrc(const Input &in, Work &work, std::uint32_t &crc);

} // namespace ish::detail
