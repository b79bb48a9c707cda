#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assemble.h"
#include "clashes.h"
#include "decoder.h"
#include "ish/ish.h"
#include "outbuffer.h"
#include "work.h"
#include "writer.h"

namespace ish::detail {

// A sink that writes each section it takes through a buffer into a Writer.
class BufferedSink : public SectionSink
{
public:
    unsigned char *reserve(std::size_t size) override;
    bool write(const unsigned char *data, std::size_t size) override;

protected:
    // A buffer for the section `h`, before `file`; a file of `behindFrom` bytes and more is written behind,
    // on a thread of its own, while the next blocks are read.
    void startBuffer(Writer &file, const Header &h, std::uint64_t behindFrom);

    std::unique_ptr<OutBuffer> m_out;

private:
    unsigned char *m_reserved = nullptr;
};

// Whether the options choose files by pattern or by name at all.
bool choosesAny(const RestoreOptions &options);

// Whether the options choose the section `h`: by a pattern its name as restored matches, or by its name
// exactly as a restore writes it or as the file list shows it; with no pattern and no name, every section.
bool chosen(const RestoreOptions &options, const Header &h);

// The patterns and names as a message names them.
std::string choiceList(const RestoreOptions &options);

// Where restoreOne() restores split files: into the options' folder, held by the run, under the same rules as
// any file.
std::unique_ptr<PartOutputs> folderOutputs(const RestoreOptions &options, Interaction &ui, bool &allYes, Work &work);

// Restores what the ish file `in` holds into the options' folder, or, when `input` is an open
// stream, what it holds; `in` then only names it. `allYes` carries an "All" answer from one ish file of
// the run to the next. Parts of split files go to the run's PartAssembly (Work::parts()).
Result restoreOne(const std::filesystem::path &in, const RestoreOptions &options, Interaction &ui, Work &work,
                  bool &allYes, int input = -1);

} // namespace ish::detail
