#pragma once

#include <cstdint>

#include "decoder.h"
#include "input.h"

namespace ish::detail {

// What a reading for headers did, for tests and the benchmark.
struct SkimStats
{
    int jumps = 0;               // sections whose rows were jumped over, by their layout or by a walk
    int walks = 0;               // of those, sections walked over row by row found far apart
    int probes = 0;              // rows looked at where a walk expected them
    std::uint64_t bytesRead = 0; // of the text, jumps' looks included
};

// A sink that takes a reading for headers. A section it asks the rows of (begin() gives Action::Write)
// has them checked, and gets end(), where they cost less to read than to jump over; else it gets
// headerOnly() instead of end(), from begin().
class HeaderSink : public SectionSink
{
public:
    // `cut`: the text ends inside the section's rows, before its last one.
    virtual void headerOnly(const Header &h, bool cut) = 0;
};

// Reads the text of a regular file for its headers. A section whose rows end inside the text already
// read has them checked as a full reading would (they cost less to check than to jump over). From the
// header of any other it jumps to where its rows end: every row and title line of a section is as long
// as the first ones, so the end follows from the number of rows the header gives, and the rows found
// where they must then stand (the last one and some between, each by its check and sequence) show that
// the text between holds nothing else. Where they are not there because lines were lost or damaged, it
// walks over the rows, finding one every few thousand by its sequence, and takes a stretch between two
// as the section's own where it holds no more bytes than the rows between would take; a text that ends
// before the last row is told as cut. Where even that fails (other text put in, wrapped or recoded text)
// it reads on line by line from the last row it trusts, as without jumps. `stop`, when set, ends the
// reading. Result as for a full reading.
Result skimInput(const Input &in, HeaderSink &sink, const bool *stop, SkimStats *stats = nullptr);

} // namespace ish::detail
