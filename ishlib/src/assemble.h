#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "decoder.h"
#include "files.h"
#include "header.h"
#include "ish/ish.h"
#include "outcome.h"
#include "pool.h"
#include "recovery.h"
#include "work.h"

namespace ish::detail {

// What the parts of one split file share: its name, size, time, code and target system, and how it is cut.
using PartKey = std::tuple<std::string, std::uint64_t, std::int64_t, int, int, std::uint32_t, int, std::uint64_t>;
PartKey partKey(const Header &part);

// Where the files that parts make go: a file for each split file, opened at its first part.
class PartOutputs
{
public:
    virtual ~PartOutputs() = default;

    class File
    {
    public:
        virtual ~File() = default;
        // Where the parts go (pwrite), and read back for a rebuild (pread on fd()).
        virtual Writer &writer() = 0;
        virtual int fd() const = 0;
        // What the caller's messages call it.
        virtual std::string name() const = 0;
        // Ok: the file is whole, and is put in place; Uncorrectable: it cannot be made, and that is told;
        // Aborted: given up. Called once.
        virtual void end(SectionEnd how) = 0;
    };

    // The file that `whole` (the header of the whole file) restores into, its codes going to `outcome`;
    // nullptr when it is not to be restored: not chosen (`chosen` false), kept, or failed and told.
    virtual std::unique_ptr<File> open(const Header &whole, Outcome &outcome, bool &chosen) = 0;
    // An answer that stops the run (Cancel) came while a file was opened.
    virtual bool stopped() const = 0;
    // Where the recovery parts wait until they are needed: the folder as messages name it, and a scratch file
    // made there (errno or 0).
    virtual std::filesystem::path scratchFolder() const = 0;
    virtual int createScratch(ScratchFile &scratch) = 0;
};

// Gathers the parts of split files from every text of a run, as one text, into their files: a file is put in
// place once each of its data parts has come whole with checks that join up, or at the end of the run once the
// parts that came rebuild the lost ones; else nothing of it is written, and the missing parts are told.
class PartAssembly
{
public:
    PartAssembly(PartOutputs &outputs, Interaction &ui, Work &work);
    ~PartAssembly();
    PartAssembly(const PartAssembly &) = delete;
    PartAssembly &operator=(const PartAssembly &) = delete;

    // The section of a part: Write when its bytes are wanted, Skip for one already at hand, one no longer
    // needed, or one of a file that is not restored.
    SectionSink::Action begin(const Header &h);
    unsigned char *reserve(std::size_t size);
    bool write(const unsigned char *data, std::size_t size);
    void end(const Header &h, SectionEnd how);

    // Every text of the run has been read: the files still open are rebuilt from the parts that came, or
    // told as lacking parts. The code of the parts' files.
    Result finish();

    bool stopped() const { return m_stop; }
    // Whether the run's patterns chose the split file that the part `h` is of.
    bool chosen(const Header &h) const;

private:
    struct Group;
    class PartSink;
    class Fused;
    static PartKey keyOf(const Header &h) { return partKey(h); }
    bool fits(const Group &g, const Header &h) const;
    void complete(Group &g);
    void rebuild(Group &g);
    // The rebuild with the part `coming` at hand too (parts(): none more).
    static std::optional<Rebuild> planFor(const Group &g, std::uint32_t coming);
    static std::vector<PartSource> sourcesFor(const Group &g, const Rebuild &plan, int coming);
    static std::vector<PartTarget> targetsFor(const Group &g, const Rebuild &plan);
    // Where the recovery part `index` goes when it completes what a rebuild needs: a Fused; else nullptr.
    Writer *fuse(Group &g, std::uint32_t index);
    bool joinsUp(const Group &g) const;
    void close(Group &g, SectionEnd how);
    // Waits for the parts' writes; false when one failed, and the files at work with it.
    bool written();

    Outcome m_outcome;
    PartOutputs &m_outputs;
    Interaction &m_ui;
    Work &m_work;
    std::map<PartKey, std::unique_ptr<Group>> m_groups;
    std::unique_ptr<PartSink> m_sink; // the parts read, on their way to their files
    std::unique_ptr<Pool> m_fusePool; // for the lost parts made as a recovery part comes
    Group *m_current = nullptr;
    std::uint32_t m_index = 0;
    int m_open = 0;
    bool m_stop = false;
};

// The split files of a file list: each listed once, with the parts found and missing.
class PartList
{
public:
    // The part `h` is met: the number of its file in the list, from 0, and whether the list meets the file
    // for the first time.
    std::size_t seen(const Header &h, bool &first);
    // The part `h` ends as the decoder read it (its lines checked).
    void ended(const Header &h, SectionEnd how, std::uint64_t rebuilt);
    // The part `h` was listed by its header alone, its lines jumped over: found, unless the text ends inside it.
    void headerOnly(const Header &h, bool cut);

    // The header of file `n`, for the whole file.
    const Header &whole(std::size_t n) const { return m_files[n].whole; }
    // The last column of its entry: "9 parts", or "7/9 parts, missing 2 5", then ", rebuilt N" for lines the
    // block parity put back, ", damaged" when the parts found cannot make the file, ", header ok" when the
    // lines were not read (`checked` false), or not those of every part.
    std::string state(std::size_t n, bool checked) const;
    // The shortest state file `n` can come to, whatever parts the text holds further on.
    std::string shortestState(std::size_t n, bool checked) const;
    bool restorable(std::size_t n, bool checked) const;
    // Whether every part of file `n` has been found, so that its state can change no more.
    bool complete(std::size_t n, bool checked) const;
    // Whether the lines of every part of file `n` found were read.
    bool linesRead(std::size_t n, bool checked) const;
    // The numbers (from 1) of the parts of file `n` that did not come whole.
    std::vector<std::uint32_t> missing(std::size_t n, bool checked) const;
    const PartFields &fields(std::size_t n) const { return m_files[n].set; }
    std::uint64_t rebuilt(std::size_t n) const { return m_files[n].rebuilt; }

private:
    // What is known of a part, each more than the one before.
    static constexpr char kSeen = 1;   // its header, and its lines not (yet) whole
    static constexpr char kUnread = 2; // its header, its lines jumped over
    static constexpr char kWhole = 3;  // its lines read and whole
    // Whether a part counts as found: with `checked`, only one whose lines are whole or were not read.
    static bool present(char found, bool checked);

    struct File
    {
        Header whole;
        PartFields set;
        std::vector<char> found; // kSeen, kUnread, kWhole, or 0: not met
        std::uint64_t rebuilt = 0;
    };
    std::vector<File> m_files;
    std::map<PartKey, std::size_t> m_index;
};

// Hands the sections of parts to a PartAssembly (when there is one) and the others to the plain sink; the
// reading stops once either asks it to.
class PartRouter final : public SectionSink
{
public:
    PartRouter(SectionSink &plain, const bool *plainStop, PartAssembly *parts)
        : m_plain(plain), m_plainStop(plainStop), m_parts(parts)
    {}
    const bool *stopFlag() const { return &m_stop; }
    // Whether a part of a split file that the patterns choose came.
    bool matchedParts() const { return m_matched; }

    Action begin(const Header &h) override
    {
        m_inPart = m_parts && h.part;
        const Action a = m_inPart ? m_parts->begin(h) : m_plain.begin(h);
        m_matched = m_matched || (m_inPart && m_parts->chosen(h));
        update();
        return a;
    }
    unsigned char *reserve(std::size_t size) override
    {
        return m_inPart ? m_parts->reserve(size) : m_plain.reserve(size);
    }
    bool write(const unsigned char *data, std::size_t size) override
    {
        return m_inPart ? m_parts->write(data, size) : m_plain.write(data, size);
    }
    void end(const Header &h, SectionEnd how, std::uint64_t rebuilt) override
    {
        if (m_inPart)
            m_parts->end(h, how);
        else
            m_plain.end(h, how, rebuilt);
        update();
    }

private:
    void update() { m_stop = (m_plainStop && *m_plainStop) || (m_parts && m_parts->stopped()); }

    SectionSink &m_plain;
    const bool *m_plainStop;
    PartAssembly *m_parts;
    bool m_inPart = false;
    bool m_matched = false;
    bool m_stop = false;
};

} // namespace ish::detail
