#pragma once

#include <cstdint>
#include <filesystem>

#include "commandline.h"
#include "ish/ish.h"
#include "work.h"

namespace ish::detail {

// Encodes the file `inPath` into the ish file the command line names (its folder's NAME.ish, or the
// append file), written whole or not at all.
std::uint16_t createOne(const std::filesystem::path &inPath, const CommandLine &cmd, Interaction &ui, Work &work);

} // namespace ish::detail
