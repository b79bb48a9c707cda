#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // gives CannotCreateIsh for that file and writes nothing).
    virtual bool askOverwrite(const std::string &path) = 0;
    // Called now and then during the work (at least every ~50 ms of work, and once at the end).
    // `total` is the number of bytes the whole run will read, `done` how many so far.
    // Return false to cancel: the run stops, removes what it half-wrote and returns UserCancel.
    virtual bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) = 0;
    // Restore: the file stored as `stored` was written to `path` under a name of its own, since this run
    // had already written a file of its name (another section of the same name came first).
    virtual void restoredAs(const std::string &stored, const std::string &path)
    {
        static_cast<void>(stored);
        static_cast<void>(path);
    }
    // Create: `file` is stored as `name`, a name apart from those the ish file holds already.
    virtual void storedAs(const std::string &file, const std::string &name)
    {
        static_cast<void>(file);
        static_cast<void>(name);
    }
    // Restore: the file split into parts that would go to `path` is not restored, since the parts numbered
    // `missing` (from 1, of `parts` in all, the recovery parts last) did not come whole, and any `needed` of
    // them are needed. Told before the problem of `path`, Uncorrectable.
    virtual void partsMissing(const std::string &path, const std::vector<std::uint32_t> &missing, std::uint32_t parts,
                              std::uint32_t needed)
    {
        static_cast<void>(path);
        static_cast<void>(missing);
        static_cast<void>(parts);
        static_cast<void>(needed);
    }
    // Told for each code that one file or folder of the run gives, as it happens and before the run
    // returns its code: what it concerns (a path as the caller wrote it, or the caller's folder and a
    // stored name; a name the caller gave a stream) and the errno of the failed call, 0 for none.
    virtual void problem(Result /*code*/, const std::string & /*subject*/, int /*error*/) {}
};

// An Interaction that answers without asking: No to every question, never cancels.
class DefaultAnswers : public Interaction
{
public:
    SameFileAnswer askSameFile(const std::string &) override { return SameFileAnswer::No; }
    bool askOverwrite(const std::string &) override { return false; }
    bool progress(std::uint64_t, std::uint64_t, const std::string &) override { return true; }
};

// The code system of the rows, the line end and the names of a created ish file.
enum class CodeSystem : std::uint8_t
{
    Jis8 = 0,
    Jis7 = 1,
    Sjis = 2,
    NonKana = 3
};
enum class TargetOs : std::uint8_t
{
    MsDos = 0,
    Unix = 1,
    Cpm = 2,
    Os9 = 3,
    Other = 4,
    All = 5
};

// How far a run makes sure that what it wrote survives a crash of the system or a power loss.
enum class Flush
{
    Replaced,  // a file that takes the place of an existing one is on the disk before it does
    Everything // every file written, and its name in the folder, before the run goes on
};

// How encodeFile() writes the ish file. The defaults are the command line's without switches.
struct CreateOptions
{
    CodeSystem code = CodeSystem::Jis7;
    TargetOs os = TargetOs::MsDos;
    bool escape = false; // colour the title lines with ANSI escapes
    int titleEvery = 50; // rows between title lines, 0 to 1000000; 0: only the first
    int lineWidth = 0;   // rows broken into lines of at most this many characters (20..100); 0: a row a line
    std::string folder;  // where NAME.ish is written; empty: the current folder
    std::optional<std::string> appendFile; // when set, appended to this file (made when missing) instead
    Flush flush = Flush::Replaced;
    // When set, a file whose text is longer goes into parts NAME.01.ish, NAME.02.ish, ... of at most this many
    // bytes of text each (at least 1024), and a file restores from its parts in any order; not with appendFile.
    std::uint64_t partBytes = 0;
    int recoveryParts = 0; // with partBytes: this many more parts (0 to 32), any that many lost parts rebuilt
};

// What a restore does with a file that exists already.
enum class SamePolicy
{
    Newer, // replace it when the stored file is newer
    All,   // replace it
    Ask    // ask Interaction::askSameFile
};

struct RestoreOptions
{
    std::string folder; // where the files go; empty: the current folder
    SamePolicy sameFile = SamePolicy::Ask;
    std::vector<std::string> patterns; // restore only names that match one (* and ?, any case)
    // and names listed exactly so (as the file list shows them, case counting); both empty: all
    std::vector<std::string> names;
    Flush flush = Flush::Replaced;
};

// Encodes `file` (or each plain file that a * or ? in its last part matches) into an ish file as
// CreateOptions say, written whole or not at all. Never throws.
Result encodeFile(const std::string &file, const CreateOptions &options, Interaction &ui);

// Restores the files that the ish text `ishFile` (or each file its wildcard matches) holds. Never throws.
Result restoreFile(const std::string &ishFile, const RestoreOptions &options, Interaction &ui);

// The same for ish text that comes through an open descriptor (standard input, a pipe), read once from
// where it stands; `name` stands for it in progress reports.
Result restoreFile(int input, const std::string &name, const RestoreOptions &options, Interaction &ui);

// Runs one command line (target first, switches after it) as the `ish` command and libish32's
// Ish() take it: parses it, expands the target's wildcard and encodes or restores each file as
// encodeFile() and restoreFile() do. Never throws; every failure is a result code.
Result run(std::string_view commandLine, Interaction &ui);

// Same, and on CommandName puts the piece of the command line it could not read into `badPiece`; the
// files are flushed as `flush` says.
Result run(std::string_view commandLine, Interaction &ui, std::string &badPiece, Flush flush = Flush::Replaced);

// Same, with the create options of `defaults` where the command line has no switch of its own (the `ish`
// command's UNIX names); run() without them takes CreateOptions' own. The files are flushed as `flush` says,
// whatever defaults.flush holds.
Result run(std::string_view commandLine, const CreateOptions &defaults, Interaction &ui, std::string &badPiece,
           Flush flush = Flush::Replaced);

// restoreFile() of a stream with the restore switches of a command line. The command line's target only
// names the stream; a create switch gives CommandName, as there is nothing to encode.
Result restore(int input, std::string_view commandLine, Interaction &ui, std::string &badPiece,
               Flush flush = Flush::Replaced);

// Where a run in a pipe writes, and where it keeps what it must hold before it can write.
struct StreamOptions
{
    int output = -1;           // the descriptor the ish text or the restored file goes to (standard output)
    std::string outputName;    // what problems call it
    std::string inputName;     // what problems call an input descriptor (standard input)
    std::string scratchFolder; // where an unnamed scratch file is made when one is needed (TMPDIR)
    std::string storedName;    // the name stored for a single input instead of its own; empty: its own
};

// The name stored for a stream that has none of its own (standard input, a descriptor's path).
constexpr const char *kStreamName = "stdin";

// Encodes each of `files` (or each plain file a * or ? in its last part matches) as `options` say into one
// ish text written to `out.output` as it is made; options.folder and appendFile are not used. A plain file
// is read twice, first for its whole-file check, so the text needs no copy; a FIFO or device is a stream
// (see below). A failed run stops the text short, and no reader takes a text cut short for whole.
Result encodeTo(const std::vector<std::string> &files, const CreateOptions &options, const StreamOptions &out,
                Interaction &ui);

// The same for what the descriptor `input` holds, from where it stands, stored as out.storedName (or
// kStreamName). A plain file is read in place; a stream of unknown length is first copied into an
// unnamed file in out.scratchFolder, of the stream's size, which no end of the process leaves behind.
Result encodeTo(int input, const CreateOptions &options, const StreamOptions &out, Interaction &ui);

// Restores the one file that the ish text `ishFile` holds (or the one that options.patterns and names
// choose) to `out.output`. It is made in an unnamed file in out.scratchFolder and written out only once its
// checks held; TooManyFiles, and nothing written, when more than one file would go out. options.folder,
// sameFile and flush are not used.
Result restoreTo(const std::string &ishFile, const RestoreOptions &options, const StreamOptions &out, Interaction &ui);

// The same for the ish text that `input` holds, read once from where it stands; `name` stands for it.
Result restoreTo(int input, const std::string &name, const RestoreOptions &options, const StreamOptions &out,
                 Interaction &ui);

// run() for several targets with the switches of one command line (" /u /f=out"), sharing one progress
// count and one "All" answer: each target is encoded or restored as its own command line would have it.
// `defaults` and `flush` as for run() above.
Result run(const std::vector<std::string> &targets, std::string_view switches, const CreateOptions &defaults,
           Interaction &ui, std::string &badPiece, Flush flush = Flush::Replaced);

// The whole file list text of `ishFile`; `text` is left empty unless the result is Ok (NotArchive: no
// ish data). Never throws.
Result fileListText(const std::string &ishFile, std::string &text);

// The same of what `input` holds, read once from where it stands; `name` stands for it in the list's
// first line.
Result fileListText(int input, const std::string &name, std::string &text);

} // namespace ish
