#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assemble.h"
#include "clashes.h"
#include "decoder.h"
#include "files.h"
#include "ish/ish.h"
#include "work.h"

namespace ish::detail {

// A sink that writes each section it takes through a buffer into a Writer.
class BufferedSink : public SectionSink
{
public:
    unsigned char *reserve(std::size_t size) override;
    bool write(const unsigned char *data, std::size_t size) override;

protected:
    // A buffer for the section `h`, before `file`; with `threaded`, a large file is written behind, on a
    // thread of its own, while the next blocks are read.
    void startBuffer(Writer &file, const Header &h, bool threaded);

    std::unique_ptr<OutBuffer> m_out;

private:
    unsigned char *m_reserved = nullptr;
};

// Whether the options' patterns choose the file restored as `name`: any of them matches, or there is none.
bool chosen(const RestoreOptions &options, const std::string &name);

// The patterns as a message names them.
std::string patternList(const std::vector<std::string> &patterns);

// The options' folder as the caller names the files in it: empty for the current folder.
std::filesystem::path namedFolder(const RestoreOptions &options);

// Where restoreOne() restores split files: into the options' folder, under the same rules as any file.
std::unique_ptr<PartOutputs> folderOutputs(const RestoreOptions &options, Interaction &ui, bool &allYes,
                                           RunFiles &files);

// Restores what the ish file `in` holds into the options' folder, or, when `input` is an open
// stream, what it holds; `in` then only names it. `allYes` carries an "All" answer from one ish file of
// the run to the next. Parts of split files go to the run's PartAssembly (Work::parts()).
Result restoreOne(const std::filesystem::path &in, const RestoreOptions &options, Interaction &ui, Work &work,
                  bool &allYes, int input = -1);

} // namespace ish::detail
