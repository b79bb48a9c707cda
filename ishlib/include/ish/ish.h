#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ish/result.h"

namespace ish {

constexpr int kVersion = 36; // version x 100 that IshGetVersion reports

enum class SameFileAnswer
{
    Yes,
    No,
    All,
    Cancel
};

// Questions and progress come back to the caller; every path is UTF-8 (the narrow encoding).
// The core may call these from whatever thread runs it; it never calls two at once.
class Interaction
{
public:
    virtual ~Interaction() = default;
    // Restore with " /q": `path` exists already. All = yes for this and every later file of the run.
    virtual SameFileAnswer askSameFile(const std::string &path) = 0;
    // Create: the ish file `path` exists and would be replaced. false = keep it (the run then
    // gives kCannotCreateIsh for that file and writes nothing).
    virtual bool askOverwrite(const std::string &path) = 0;
    // Called now and then during the work (at least every ~50 ms of work, and once at the end).
    // `total` is the number of bytes the whole run will read, `done` how many so far.
    // Return false to cancel: the run stops, removes what it half-wrote and returns kUserCancel.
    virtual bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) = 0;
};

// An Interaction that answers without asking: No to every question, never cancels.
class DefaultAnswers : public Interaction
{
public:
    SameFileAnswer askSameFile(const std::string &) override { return SameFileAnswer::No; }
    bool askOverwrite(const std::string &) override { return false; }
    bool progress(std::uint64_t, std::uint64_t, const std::string &) override { return true; }
};

// Runs one command line (target first, switches after it) as the `ish` command and libish32's
// Ish() take it. Never throws; every failure is a result code.
std::uint16_t run(std::string_view commandLine, Interaction &ui);

// Same, and on kCommandName puts the piece of the command line it could not read into `badPiece`.
std::uint16_t run(std::string_view commandLine, Interaction &ui, std::string &badPiece);

// Writes the file list text of `ishFile` into buffer (at most size-1 bytes, then NUL, cut at a
// line boundary). 0, kNotArchive (no ish data), or another code. Never throws.
std::uint16_t fileList(const std::string &ishFile, char *buffer, std::size_t size);

// The whole file list text, uncut; `text` is left empty unless the result is 0.
std::uint16_t fileListText(const std::string &ishFile, std::string &text);

// Streams: ish text that comes through an open descriptor (standard input, a pipe) instead of a
// file, read once from where it stands.

// Restores what `input` holds as run() restores a target. The command line's target only names
// the stream in progress reports; a create switch gives kCommandName, as there is nothing to encode.
std::uint16_t restore(int input, std::string_view commandLine, Interaction &ui, std::string &badPiece);

// The whole file list text of what `input` holds; `name` stands for it in the list's first line.
std::uint16_t fileListText(int input, const std::string &name, std::string &text);

} // namespace ish
