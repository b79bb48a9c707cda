#pragma once

#include <cstdint>
#include <filesystem>

#include "commandline.h"
#include "ish/ish.h"
#include "work.h"

namespace ish::detail {

// Restores what the ish file `in` holds into the command line's folder, or, when `input` is an open
// stream, what it holds; `in` then only names it. `allYes` carries an "All" answer from one ish file of
// the run to the next.
std::uint16_t restoreOne(const std::filesystem::path &in, const CommandLine &cmd, Interaction &ui, Work &work,
                         bool &allYes, int input = -1);

} // namespace ish::detail
