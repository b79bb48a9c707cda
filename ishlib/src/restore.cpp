#include "restore.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "names.h"
#include "outcome.h"
#include "pool.h"
#include "scan.h"

namespace fs = std::filesystem;

namespace ish::detail {
namespace {

class RestoreSink : public SectionSink
{
public:
    // Files of `behindFrom` bytes and more are written behind, on a thread of their own, while the next
    // blocks are read.
    RestoreSink(const RestoreOptions &options, fs::path folder, Interaction &ui, Outcome &outcome, bool &allYes,
                RunFiles &files, std::uint64_t behindFrom)
        : m_opt(options), m_folder(std::move(folder)), m_ui(ui), m_outcome(outcome), m_allYes(allYes), m_files(files),
          m_behindFrom(behindFrom)
    {}

    bool stopped() const { return m_stop; }
    const bool *stopFlag() const { return &m_stop; }
    bool matchedAny() const { return m_matched; }

    Action begin(const Header &h) override
    {
        if (m_stop)
            return Action::Skip;
        const std::string stored = safeName(h.name);
        if (!m_opt.patterns.empty() && std::none_of(m_opt.patterns.begin(), m_opt.patterns.end(),
                                                    [&](const std::string &p) { return wildcardMatch(p, stored); }))
            return Action::Skip;
        m_matched = true;
        const std::optional<std::string> name = m_files.restoreName(m_folder, stored, h.os);
        if (!name) {
            m_outcome.add(Result::CannotOpenRestore);
            return Action::Skip;
        }
        m_dest = m_folder / *name;
        m_renamedFrom = *name == stored ? std::string() : stored;
        struct stat st
        {
        };
        if (::lstat(m_dest.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                m_outcome.add(Result::Directory);
                return Action::Skip;
            }
            // The read-only bit counts even for a user who could write through it.
            if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || ::access(m_dest.c_str(), W_OK) != 0) {
                m_outcome.add(Result::ReadOnly);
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
                    m_outcome.add(Result::Skipped);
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
            m_outcome.add(writeError(Writing::RestoredOpen, e));
            return Action::Skip;
        }
        // A small file needs no buffer of the full size; a block must always fit. Written behind, two
        // buffers of half the size keep the memory.
        const bool behind = h.size >= m_behindFrom;
        const std::uint64_t most = behind ? 1 << 19 : 1 << 20;
        m_out = std::make_unique<OutBuffer>(
            m_file, static_cast<std::size_t>(std::clamp<std::uint64_t>(h.size, kBlockData * kMaxPayload, most)),
            behind);
        return Action::Write;
    }

    unsigned char *reserve(std::size_t size) override
    {
        m_reserved = reinterpret_cast<unsigned char *>(m_out->reserve(size));
        return m_reserved;
    }

    bool write(const unsigned char *data, std::size_t size) override
    {
        if (data == m_reserved)
            m_out->commit(size);
        else
            m_out->append(reinterpret_cast<const char *>(data), size);
        m_reserved = nullptr;
        return m_out->error() == 0;
    }

    void end(const Header &h, SectionEnd how, std::uint64_t) override
    {
        if (!m_out)
            return;
        if (how == SectionEnd::Ok) {
            // The inode stays the file's when it is put in place.
            const std::optional<FileId> id = fileIdOf(m_file.fd());
            if (m_out->flush() != 0)
                m_outcome.add(writeError(Writing::Restored, m_out->error()));
            else if (const int e = m_file.commit(h.mtime))
                m_outcome.add(writeError(Writing::Restored, e));
            else
                restored(id);
        } else if (how == SectionEnd::Uncorrectable) {
            m_outcome.add(Result::Uncorrectable);
        } else if (m_out->error() != 0) {
            m_outcome.add(writeError(Writing::Restored, m_out->error()));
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

    const RestoreOptions &m_opt;
    fs::path m_folder;
    Interaction &m_ui;
    Outcome &m_outcome;
    bool &m_allYes;
    RunFiles &m_files;
    TempFile m_file;
    std::unique_ptr<OutBuffer> m_out;
    unsigned char *m_reserved = nullptr;
    fs::path m_dest;
    std::string m_renamedFrom; // the stored name, when the file goes under another
    bool m_matched = false;
    bool m_stop = false;
    std::uint64_t m_behindFrom;
};

} // namespace

Result restoreOne(const fs::path &in, const RestoreOptions &options, Interaction &ui, Work &work, bool &allYes,
                  int input)
{
    const fs::path folder = options.folder.empty() ? fs::path(".") : fs::path(options.folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return Result::Directory;
    work.sweepOnce(folder);
    Outcome outcome;
    RestoreSink sink(options, folder, ui, outcome, allYes, work.files(), work.writeBehindFrom(PieceReader::kPiece));
    work.setWhat(in.filename().string());
    const Result r = input >= 0 ? scanFd(input, sink, &work, nullptr, sink.stopFlag())
                                : scanFile(in, sink, &work, nullptr, sink.stopFlag());
    if (r == Result::UserCancel && !work.cancelled())
        return outcome.code() != Result::Ok ? outcome.code() : Result::UserCancel;
    outcome.add(r);
    if (r == Result::Ok && !options.patterns.empty() && !sink.matchedAny())
        outcome.add(Result::NotExist);
    return outcome.code();
}

} // namespace ish::detail
