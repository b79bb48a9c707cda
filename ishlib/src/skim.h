#pragma once

#include <cstdint>

#include "decoder.h"
#include "input.h"

namespace ish::detail {

// What a reading for headers did, for tests and the benchmark.
struct SkimStats
{
    int jumps = 0;               // sections whose rows were jumped over
    std::uint64_t bytesRead = 0; // of the text, jumps' looks included
};

// Reads the text of a regular file for its headers, for a sink that takes no section's rows. From a
// section's header it jumps to where the rows end: every row and title line of a section is as long as
// the first ones, so the end follows from the number of rows the header gives; the rows found where
// they must then stand (the last one and some between, each by its check and sequence) show that the
// text between holds nothing else. Where they are not there (lines lost, changed line ends, other text
// put in, wrapped or recoded text), it reads on line by line, as without jumps. `stop`, when set, ends
// the reading. Result as for a full reading.
Result skimInput(const Input &in, SectionSink &sink, const bool *stop, SkimStats *stats = nullptr);

} // namespace ish::detail
