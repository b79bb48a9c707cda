#pragma once

#include <cstdint>
#include <filesystem>

#include "commandline.h"
#include "ish/ish.h"
#include "work.h"

namespace ish::detail {

// Whether the numbers of `options` are in the ranges the command line's switches take.
bool validOptions(const CreateOptions &options);

// Encodes the file `inPath` into the ish file `options` name (the folder's NAME.ish, or the append file),
// written whole or not at all; `options` must be valid.
Result createOne(const std::filesystem::path &inPath, const CreateOptions &options, Interaction &ui, Work &work);

} // namespace ish::detail
