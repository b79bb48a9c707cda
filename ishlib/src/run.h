#pragma once

#include <string>
#include <vector>

#include "commandline.h"
#include "ish/ish.h"

namespace ish::detail {

// ish::run() of `targets` with the switches of `cmd`, a command line its caller has parsed already (its
// target is not used). Never throws.
Result runParsed(const std::vector<std::string> &targets, const CommandLine &cmd, const CreateOptions &defaults,
                 Interaction &ui, std::string &badPiece, Flush flush);

} // namespace ish::detail
