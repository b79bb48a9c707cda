#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "decoder.h"
#include "input.h"
#include "work.h"

namespace ish::detail {

// Runs the text of an opened input through a decoder into `sink`, on the run's pool where `work` has one.
// `work` (may be null) takes the progress and may cancel; `stop` (may be null) ends the reading when set.
// `sections`, when given, gets the number of sections read. A file that shrinks while it is read gives
// Result::CannotRead.
Result scanInput(const Input &in, SectionSink &sink, Work *work, int *sections, const bool *stop);

// Lets `decoder` read the text of `in` again from its start for a damaged section, at most sixteen
// times its length in all; `stopped` ends such a reading. Both must outlive the decoder's reading.
void allowRereading(Decoder &decoder, const Input &in, std::function<bool()> stopped);

// Opens an ish text to read: Result::Ok, or the code of a text that cannot be.
Result openText(const std::filesystem::path &path, Input &in);

// The same for the ish text of the file `path`.
Result scanFile(const std::filesystem::path &path, SectionSink &sink, Work *work, int *sections = nullptr,
                const bool *stop = nullptr);

// The text that the caller's descriptor holds, read from where it stands (the descriptor stays open).
Result scanFd(int fd, SectionSink &sink, Work *work, int *sections = nullptr, const bool *stop = nullptr);

// What is left to read of a stream: known for a file, not for a pipe.
std::uint64_t bytesLeft(int fd);

} // namespace ish::detail
