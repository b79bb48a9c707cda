#pragma once

#include <filesystem>
#include <string>

#include "input.h"
#include "ish/ish.h"
#include "work.h"
#include "writer.h"

namespace ish::detail {

// The name a stream's path stores: its last part, or kStreamName for a descriptor's own path
// (/dev/stdin, /dev/fd/N, /proc/…/fd/N), which says nothing of what it holds.
std::string streamName(const std::filesystem::path &path);

// Encodes what `in` holds from where its reading starts as one section of the text that `writer` takes
// as it goes, stored as `name`. A plain file is read twice, for its whole-file check first; a stream is
// copied into an unnamed scratch file in out.scratchFolder, and that copy encoded. Every code is told to
// `ui` with what it concerns (`subject`: the input as the caller named it).
Result encodeInput(const Input &in, const std::string &name, const std::string &subject, const CreateOptions &options,
                   const StreamOptions &out, StreamWriter &writer, Interaction &ui, Work &work);

// Restores the one file that the ish text `in` holds (or the one the patterns choose), or when `input` is
// an open stream, the one it holds, to out.output once its checks held.
Result restoreToStream(const std::filesystem::path &in, const RestoreOptions &options, const StreamOptions &out,
                       Interaction &ui, Work &work, int input = -1);

} // namespace ish::detail
