#pragma once

#include <cstdint>
#include <filesystem>

#include "commandline.h"
#include "encoder.h"
#include "input.h"
#include "ish/ish.h"
#include "work.h"

namespace ish::detail {

// Whether the numbers of `options` are in the ranges the command line's switches take.
bool validOptions(const CreateOptions &options);

// The header of a section for what `in` holds from where its reading starts, stored as `name`: the one
// place that gives a section the code and target system of `options`.
Header headerFor(const Input &in, const std::string &name, const CreateOptions &options);

// Encodes the file `inPath` into the ish file `options` name (the folder's NAME.ish, or the append file),
// written whole or not at all; `options` must be valid.
Result createOne(const std::filesystem::path &inPath, const CreateOptions &options, Interaction &ui, Work &work);

} // namespace ish::detail
