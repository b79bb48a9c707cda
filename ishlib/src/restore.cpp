#include "restore.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "assemble.h"
#include "errors.h"
#include "filelist.h"
#include "names.h"
#include "outcome.h"
#include "pool.h"
#include "scan.h"
#include "tempfile.h"

namespace fs = std::filesystem;

namespace ish::detail {
namespace {

class RestoreSink : public BufferedSink
{
public:
    // Files of `behindFrom` bytes and more are written behind, on a thread of their own, while the next
    // blocks are read.
    RestoreSink(const RestoreOptions &options, const Folder &folder, Interaction &ui, Outcome &outcome, bool &allYes,
                RunFiles &files, std::uint64_t behindFrom)
        : m_opt(options), m_folder(folder), m_ui(ui), m_outcome(outcome), m_allYes(allYes), m_files(files),
          m_behindFrom(behindFrom)
    {}
    // The buffer goes before the file it writes to.
    ~RestoreSink() override { m_out.reset(); }
    RestoreSink(const RestoreSink &) = delete;
    RestoreSink &operator=(const RestoreSink &) = delete;

    bool stopped() const { return m_stop; }
    const bool *stopFlag() const { return &m_stop; }
    bool matchedAny() const { return m_matched; }
    // The file of the section begun, and where it goes.
    TempFile &file() { return m_file; }
    // The file being restored as the caller would name it.
    std::string path() const { return m_folder.pathOf(m_name).string(); }

    Action begin(const Header &h) override
    {
        if (m_stop)
            return Action::Skip;
        if (!chosen(m_opt, h))
            return Action::Skip;
        m_matched = true;
        const std::string stored = safeName(h.name);
        const std::optional<std::string> name = m_files.restoreName(m_folder, stored, h.os);
        if (!name) {
            m_name = stored;
            fail(Result::CannotOpenRestore);
            return Action::Skip;
        }
        m_name = *name;
        m_renamedFrom = *name == stored ? std::string() : stored;
        struct stat st
        {
        };
        if (m_folder.stat(m_name, st)) {
            if (S_ISDIR(st.st_mode)) {
                fail(Result::Directory, EISDIR);
                return Action::Skip;
            }
            // The read-only bit counts even for a user who could write through it.
            if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || !m_folder.writable(m_name)) {
                fail(Result::ReadOnly, S_ISREG(st.st_mode) ? EACCES : 0);
                return Action::Skip;
            }
            switch (m_opt.sameFile) {
            case SamePolicy::All:
                break;
            case SamePolicy::Newer:
                if (h.mtime <= static_cast<std::int64_t>(st.st_mtim.tv_sec))
                    return Action::Skip;
                break;
            case SamePolicy::Ask:
                if (m_allYes)
                    break;
                switch (m_ui.askSameFile(path())) {
                case SameFileAnswer::Yes:
                    break;
                case SameFileAnswer::All:
                    m_allYes = true;
                    break;
                case SameFileAnswer::No:
                    fail(Result::Skipped);
                    return Action::Skip;
                case SameFileAnswer::Cancel:
                    m_outcome.add(Result::UserCancel);
                    m_stop = true;
                    return Action::Skip;
                }
                break;
            }
        }
        if (const int e = m_file.create(m_folder, m_name)) {
            fail(writeError(Writing::RestoredOpen, e), e);
            return Action::Skip;
        }
        startBuffer(m_file, h, m_behindFrom);
        return Action::Write;
    }

    void end(const Header &h, SectionEnd how, std::uint64_t) override
    {
        if (!m_out)
            return;
        if (how == SectionEnd::Ok) {
            // The inode stays the file's when it is put in place.
            const std::optional<FileId> id = fileIdOf(m_file.fd());
            if (m_out->flush() != 0)
                fail(writeError(Writing::Restored, m_out->error()), m_out->error());
            else if (const int e = m_file.commit(h.mtime, m_opt.flush))
                fail(writeError(Writing::Restored, e), e);
            else
                restored(id);
        } else if (how == SectionEnd::Uncorrectable) {
            fail(Result::Uncorrectable);
        } else if (m_out->error() != 0) {
            fail(writeError(Writing::Restored, m_out->error()), m_out->error());
            if (isDiskFull(m_out->error()))
                m_stop = true;
        }
        // The writes still behind go to the file's descriptor: they end before it is closed.
        m_out.reset();
        m_file.discard();
    }

private:
    // Keeps the file from the run's later sections, and tells the caller where a file went that could not
    // have its own name.
    void restored(std::optional<FileId> id)
    {
        if (id)
            m_files.restored(*id);
        if (!m_renamedFrom.empty())
            m_ui.restoredAs(m_renamedFrom, path());
    }

    // A code of the file being restored, told with its name.
    void fail(Result code, int error = 0)
    {
        m_outcome.add(code);
        m_ui.problem(code, path(), error);
    }

    const RestoreOptions &m_opt;
    const Folder &m_folder;
    Interaction &m_ui;
    Outcome &m_outcome;
    bool &m_allYes;
    RunFiles &m_files;
    TempFile m_file;
    std::string m_name;        // in the folder, of the file being restored
    std::string m_renamedFrom; // the stored name, when the file goes under another
    bool m_matched = false;
    bool m_stop = false;
    std::uint64_t m_behindFrom;
};

// A split file restored as a section is, by a sink of its own, since its parts come between other
// sections; they are written into its file where they belong.
class FolderOutputs final : public PartOutputs
{
public:
    FolderOutputs(const RestoreOptions &options, Interaction &ui, bool &allYes, Work &work)
        : m_opt(options), m_ui(ui), m_allYes(allYes), m_work(work)
    {}

    std::unique_ptr<File> open(const Header &whole, Outcome &outcome, bool &chosen) override
    {
        chosen = detail::chosen(m_opt, whole);
        const Folder *folder = heldFolder();
        if (!folder) {
            outcome.add(Result::Directory);
            return nullptr;
        }
        auto sink = std::make_unique<RestoreSink>(m_opt, *folder, m_ui, outcome, m_allYes, m_work.files(),
                                                  m_work.writeBehindFrom(PieceReader::kPiece));
        const bool opened = sink->begin(whole) == SectionSink::Action::Write;
        m_stop = m_stop || sink->stopped();
        if (!opened)
            return nullptr;
        return std::make_unique<SinkFile>(std::move(sink), whole);
    }
    bool stopped() const override { return m_stop; }
    fs::path scratchFolder() const override { return m_opt.folder.empty() ? fs::path(".") : fs::path(m_opt.folder); }
    int createScratch(ScratchFile &scratch) override
    {
        const Folder *folder = heldFolder();
        return folder ? scratch.create(*folder) : ENOENT;
    }

private:
    class SinkFile final : public File
    {
    public:
        SinkFile(std::unique_ptr<RestoreSink> sink, const Header &whole) : m_sink(std::move(sink)), m_whole(whole) {}
        Writer &writer() override { return m_sink->file(); }
        int fd() const override { return m_sink->file().fd(); }
        std::string name() const override { return m_sink->path(); }
        void end(SectionEnd how) override { m_sink->end(m_whole, how, 0); }

    private:
        std::unique_ptr<RestoreSink> m_sink;
        Header m_whole;
    };

    // The run's handle of the folder, the one restoreOne() uses.
    const Folder *heldFolder()
    {
        int error = 0;
        return m_work.folder(m_opt.folder, error);
    }

    const RestoreOptions &m_opt;
    Interaction &m_ui;
    bool &m_allYes;
    Work &m_work;
    bool m_stop = false;
};

} // namespace

std::unique_ptr<PartOutputs> folderOutputs(const RestoreOptions &options, Interaction &ui, bool &allYes, Work &work)
{
    return std::make_unique<FolderOutputs>(options, ui, allYes, work);
}

void BufferedSink::startBuffer(Writer &file, const Header &h, std::uint64_t behindFrom)
{
    // A small file needs no buffer of the full size; a block must always fit. Written behind, the
    // buffers (OutBuffer keeps several) are of half the size.
    const bool behind = h.size >= behindFrom;
    const std::uint64_t most = behind ? 1 << 19 : 1 << 20;
    m_out = std::make_unique<OutBuffer>(
        file, static_cast<std::size_t>(std::clamp<std::uint64_t>(h.size, kBlockData * kMaxPayload, most)), behind);
}

unsigned char *BufferedSink::reserve(std::size_t size)
{
    m_reserved = reinterpret_cast<unsigned char *>(m_out->reserve(size));
    return m_reserved;
}

bool BufferedSink::write(const unsigned char *data, std::size_t size)
{
    if (data == m_reserved)
        m_out->commit(size);
    else
        m_out->append(reinterpret_cast<const char *>(data), size);
    m_reserved = nullptr;
    return m_out->error() == 0;
}

bool choosesAny(const RestoreOptions &options)
{
    return !options.patterns.empty() || !options.names.empty();
}

bool chosen(const RestoreOptions &options, const Header &h)
{
    if (!choosesAny(options))
        return true;
    const std::string name = safeName(h.name);
    return std::any_of(options.patterns.begin(), options.patterns.end(),
                       [&](const std::string &p) { return wildcardMatch(p, name); }) ||
           std::any_of(options.names.begin(), options.names.end(),
                       [&, listed = listedName(h.name)](const std::string &n) { return n == name || n == listed; });
}

std::string choiceList(const RestoreOptions &options)
{
    std::string list;
    for (const auto *choices : {&options.patterns, &options.names})
        for (const std::string &p : *choices)
            list += (list.empty() ? "" : " ") + p;
    return list;
}

Result restoreOne(const fs::path &in, const RestoreOptions &options, Interaction &ui, Work &work, bool &allYes,
                  int input)
{
    // Files are named as the caller would name them: without a folder, by their bare names.
    int error = 0;
    const Folder *folder = work.folder(options.folder, error);
    if (!folder) {
        ui.problem(Result::Directory, options.folder.empty() ? std::string(".") : options.folder, 0);
        return Result::Directory;
    }
    Outcome outcome;
    RestoreSink sink(options, *folder, ui, outcome, allYes, work.files(), work.writeBehindFrom(PieceReader::kPiece));
    PartRouter router(sink, sink.stopFlag(), work.parts());
    work.setWhat(in.filename().string());
    const Result r = input >= 0 ? scanFd(input, router, &work, nullptr, router.stopFlag())
                                : scanFile(in, router, &work, nullptr, router.stopFlag());
    if (r == Result::UserCancel && !work.cancelled())
        return outcome.code() != Result::Ok ? outcome.code() : Result::UserCancel;
    outcome.add(r);
    if (r != Result::Ok && r != Result::UserCancel)
        ui.problem(r, in.string(), 0);
    if (r == Result::Ok && choosesAny(options) && !sink.matchedAny() && !router.matchedParts()) {
        outcome.add(Result::NotExist);
        ui.problem(Result::NotExist, choiceList(options), 0);
    }
    return outcome.code();
}

} // namespace ish::detail
