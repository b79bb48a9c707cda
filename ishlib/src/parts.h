#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "encoder.h"
#include "files.h"
#include "folder.h"
#include "header.h"
#include "ish/ish.h"
#include "work.h"

namespace ish::detail {

// The line between two parts that a create writes to standard output: a script splits the text there.
constexpr std::string_view kPartSeparator = "# ---- cut here ----";

// The text a section of header `h` takes when written with `opt`, every line end included.
std::uint64_t sectionTextSize(const Header &h, const CreateOptions &opt);

// How a file is cut into parts whose texts take at most a given number of bytes each.
struct PartPlan
{
    std::uint64_t partLength = 0; // bytes of the file in each data part but the last
    std::uint32_t dataParts = 0;
    int recoveryParts = 0;

    std::uint32_t parts() const { return dataParts + static_cast<std::uint32_t>(recoveryParts); }
    // The fields of part `index` of the file `h` describes.
    PartFields fields(const Header &h, std::uint32_t index, std::uint32_t crcBefore) const;
};

// The plan for the file of header `h` (its size and name) in parts of at most `limit` bytes of text with
// `recoveryParts` recovery parts; none when not even one row fits beside a part's header. One data part
// means that the file needs no parts.
std::optional<PartPlan> planParts(const Header &h, const CreateOptions &opt, std::uint64_t limit, int recoveryParts);

// Whether the file of header `h` goes into parts as `options` ask: nothing when its text fits one part (or
// no parts are asked for), else Ok with `plan`, or the code that refuses it: CannotCreateIsh when not one
// row fits a part, NotSupport for more parts than the format counts (65535, or 256 with recovery parts).
std::optional<Result> splitPlan(const Header &h, const CreateOptions &options, PartPlan &plan);

// NAME.01.ish for part `index` (from 0) of `parts`, from the stem of the file encoded: the number with as many
// digits as the count of parts has, at least two, so that the names sort.
std::string partFileName(const std::string &stem, std::uint32_t index, std::uint32_t parts);

// The header of a part: the file's own, cut to the name a part can hold.
Header partHeader(const Header &whole, const PartPlan &plan, std::uint32_t index, std::uint32_t crcBefore);

// Encodes `in` (header `h`) as the parts of `plan` into part files in `folder`, each written whole and flushed
// as `flush` says; a run that fails removes the parts it has put in place. `subject` and `error` are set to
// what a failure concerns.
Result createParts(const Input &in, const Header &h, const PartPlan &plan, const CreateOptions &opt,
                   const Folder &folder, const std::string &stem, Flush flush, Interaction &ui, Work &work,
                   std::filesystem::path &subject, int &error);

// Encodes `in` as the parts of `plan` one after another into `writer` (standard output), with the separator
// line between them. Each part's check goes first in its header, so every part is read before it is
// encoded; recovery parts are first worked out into an unnamed scratch file in `scratchFolder`.
Result encodePartsTo(const Input &in, const Header &h, const PartPlan &plan, const CreateOptions &opt,
                     const std::string &scratchFolder, Writer &writer, OutBuffer &buffer, Work &work);

} // namespace ish::detail
