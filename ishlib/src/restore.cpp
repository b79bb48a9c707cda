#include "restore.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "assemble.h"
#include "errors.h"
#include "names.h"
#include "outcome.h"
#include "pool.h"
#include "scan.h"

namespace fs = std::filesystem;

namespace ish::detail {
namespace {

class RestoreSink : public BufferedSink
{
public:
    // `threaded`: files are written behind, on a thread of their own, while the next blocks are read.
    RestoreSink(const RestoreOptions &options, fs::path folder, Interaction &ui, Outcome &outcome, bool &allYes,
                RunFiles &files, bool threaded)
        : m_opt(options), m_folder(std::move(folder)), m_ui(ui), m_outcome(outcome), m_allYes(allYes), m_files(files),
          m_threaded(threaded)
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
    const fs::path &destination() const { return m_dest; }

    Action begin(const Header &h) override
    {
        if (m_stop)
            return Action::Skip;
        const std::string stored = safeName(h.name);
        if (!chosen(m_opt, stored))
            return Action::Skip;
        m_matched = true;
        const std::optional<std::string> name = m_files.restoreName(m_folder, stored, h.os);
        if (!name) {
            m_dest = m_folder / stored;
            fail(Result::CannotOpenRestore);
            return Action::Skip;
        }
        m_dest = m_folder / *name;
        m_renamedFrom = *name == stored ? std::string() : stored;
        struct stat st
        {
        };
        if (::lstat(m_dest.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                fail(Result::Directory, EISDIR);
                return Action::Skip;
            }
            // The read-only bit counts even for a user who could write through it.
            if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(m_dest.c_str(), W_OK) != 0) {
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
                switch (m_ui.askSameFile(m_dest.string())) {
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
        if (const int e = m_file.create(m_dest)) {
            fail(writeError(Writing::RestoredOpen, e), e);
            return Action::Skip;
        }
        startBuffer(m_file, h, m_threaded);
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
            else if (const int e = m_file.commit(h.mtime))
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
        m_file.discard();
        m_out.reset();
    }

private:
    // Keeps the file from the run's later sections, and tells the caller where a file went that could not
    // have its own name.
    void restored(std::optional<FileId> id)
    {
        if (id)
            m_files.restored(*id);
        if (!m_renamedFrom.empty())
            m_ui.restoredAs(m_renamedFrom, m_dest.string());
    }

    // A code of the file being restored, told with its name.
    void fail(Result code, int error = 0)
    {
        m_outcome.add(code);
        m_ui.problem(code, m_dest.string(), error);
    }

    const RestoreOptions &m_opt;
    fs::path m_folder;
    Interaction &m_ui;
    Outcome &m_outcome;
    bool &m_allYes;
    RunFiles &m_files;
    TempFile m_file;
    fs::path m_dest;
    std::string m_renamedFrom; // the stored name, when the file goes under another
    bool m_matched = false;
    bool m_stop = false;
    bool m_threaded;
};

// A split file restored as a section is, by a sink of its own, since its parts come between other
// sections; they are written into its file where they belong.
class FolderOutputs final : public PartOutputs
{
public:
    FolderOutputs(const RestoreOptions &options, Interaction &ui, bool &allYes, RunFiles &files)
        : m_opt(options), m_ui(ui), m_allYes(allYes), m_files(files)
    {}

    std::unique_ptr<File> open(const Header &whole, Outcome &outcome, bool &chosen) override
    {
        auto sink = std::make_unique<RestoreSink>(m_opt, namedFolder(m_opt), m_ui, outcome, m_allYes, m_files,
                                                  Pool::configured() > 0);
        const bool opened = sink->begin(whole) == SectionSink::Action::Write;
        chosen = sink->matchedAny();
        m_stop = m_stop || sink->stopped();
        if (!opened)
            return nullptr;
        return std::make_unique<SinkFile>(std::move(sink), whole);
    }
    bool stopped() const override { return m_stop; }
    fs::path scratchFolder() const override { return m_opt.folder.empty() ? fs::path(".") : fs::path(m_opt.folder); }

private:
    class SinkFile final : public File
    {
    public:
        SinkFile(std::unique_ptr<RestoreSink> sink, const Header &whole) : m_sink(std::move(sink)), m_whole(whole) {}
        Writer &writer() override { return m_sink->file(); }
        int fd() const override { return m_sink->file().fd(); }
        std::string name() const override { return m_sink->destination().string(); }
        void end(SectionEnd how) override { m_sink->end(m_whole, how, 0); }

    private:
        std::unique_ptr<RestoreSink> m_sink;
        Header m_whole;
    };

    const RestoreOptions &m_opt;
    Interaction &m_ui;
    bool &m_allYes;
    RunFiles &m_files;
    bool m_stop = false;
};

} // namespace

fs::path namedFolder(const RestoreOptions &options)
{
    return options.folder.empty() ? fs::path() : fs::path(options.folder);
}

std::unique_ptr<PartOutputs> folderOutputs(const RestoreOptions &options, Interaction &ui, bool &allYes,
                                           RunFiles &files)
{
    return std::make_unique<FolderOutputs>(options, ui, allYes, files);
}

void BufferedSink::startBuffer(Writer &file, const Header &h, bool threaded)
{
    // A small file needs no buffer of the full size; a block must always fit. Written behind, two
    // buffers of half the size keep the memory.
    const std::uint64_t most = threaded ? 1 << 19 : 1 << 20;
    m_out = std::make_unique<OutBuffer>(
        file, static_cast<std::size_t>(std::clamp<std::uint64_t>(h.size, kBlockData * kMaxPayload, most)),
        threaded && h.size > most);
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

bool chosen(const RestoreOptions &options, const std::string &name)
{
    return options.patterns.empty() || std::any_of(options.patterns.begin(), options.patterns.end(),
                                                   [&](const std::string &p) { return wildcardMatch(p, name); });
}

std::string patternList(const std::vector<std::string> &patterns)
{
    std::string list;
    for (const std::string &p : patterns)
        list += (list.empty() ? "" : " ") + p;
    return list;
}

Result restoreOne(const fs::path &in, const RestoreOptions &options, Interaction &ui, Work &work, bool &allYes,
                  int input)
{
    const fs::path folder = options.folder.empty() ? fs::path(".") : fs::path(options.folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        ui.problem(Result::Directory, folder.string(), 0);
        return Result::Directory;
    }
    work.sweepOnce(folder);
    Outcome outcome;
    // Files are named as the caller would name them: without a folder, by their bare names.
    RestoreSink sink(options, namedFolder(options), ui, outcome, allYes, work.files(), Pool::configured() > 0);
    PartRouter router(sink, sink.stopFlag(), work.parts());
    work.setWhat(in.filename().string());
    const Result r = input >= 0 ? scanFd(input, router, &work, nullptr, router.stopFlag())
                                : scanFile(in, router, &work, nullptr, router.stopFlag());
    if (r == Result::UserCancel && !work.cancelled())
        return outcome.code() != Result::Ok ? outcome.code() : Result::UserCancel;
    outcome.add(r);
    if (r != Result::Ok && r != Result::UserCancel)
        ui.problem(r, in.string(), 0);
    if (r == Result::Ok && !options.patterns.empty() && !sink.matchedAny() && !router.matchedParts()) {
        outcome.add(Result::NotExist);
        ui.problem(Result::NotExist, patternList(options.patterns), 0);
    }
    return outcome.code();
}

} // namespace ish::detail
