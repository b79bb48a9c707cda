#pragma once

#include <cstdint>
#include <filesystem>

#include "ish/ish.h"
#include "work.h"

namespace ish::detail {

// Restores what the ish file `in` holds into the options' folder, or, when `input` is an open
// stream, what it holds; `in` then only names it. `allYes` carries an "All" answer from one ish file of
// the run to the next.
Result restoreOne(const std::filesystem::path &in, const RestoreOptions &options, Interaction &ui, Work &work,
                  bool &allYes, int input = -1);

} // namespace ish::detail
