#include "restore.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

#include "errors.h"
#include "filelist.h"
#include "names.h"
#include "outbuffer.h"
#include "outcome.h"
#include "pool.h"
#include "scan.h"
#include "tempfile.h"

namespace fs = std::filesystem;

namespace ish::detail {
namespace {

class RestoreSink : public SectionSink
{
public:
    // `threaded`: files are written behind, on a thread of their own, while the next blocks are read.
    RestoreSink(const RestoreOptions &options, const Folder &folder, Interaction &ui, Outcome &outcome, bool &allYes,
                bool threaded)
        : m_opt(options), m_folder(folder), m_ui(ui), m_outcome(outcome), m_allYes(allYes), m_threaded(threaded)
    {}

    bool stopped() const { return m_stop; }
    const bool *stopFlag() const { return &m_stop; }
    bool matchedAny() const { return m_matched; }

    Action begin(const Header &h) override
    {
        if (m_stop)
            return Action::Skip;
        const std::string name = safeName(h.name);
        if (!chosen(h, name))
            return Action::Skip;
        m_matched = true;
        struct stat st
        {
        };
        if (m_folder.stat(name, st)) {
            if (S_ISDIR(st.st_mode)) {
                m_outcome.add(Result::Directory);
                return Action::Skip;
            }
            // The read-only bit counts even for a user who could write through it.
            if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || !m_folder.writable(name)) {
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
                switch (m_ui.askSameFile(m_folder.pathOf(name).string())) {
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
        if (const int e = m_file.create(m_folder, name)) {
            m_outcome.add(writeError(Writing::RestoredOpen, e));
            return Action::Skip;
        }
        // A small file needs no buffer of the full size; a block must always fit. Written behind, two
        // buffers of half the size keep the memory.
        const std::uint64_t most = m_threaded ? 1 << 19 : 1 << 20;
        m_out = std::make_unique<OutBuffer>(
            m_file, static_cast<std::size_t>(std::clamp<std::uint64_t>(h.size, kBlockData * kMaxPayload, most)),
            m_threaded && h.size > most);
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
            if (m_out->flush() != 0)
                m_outcome.add(writeError(Writing::Restored, m_out->error()));
            else if (const int e = m_file.commit(h.mtime, m_opt.flush))
                m_outcome.add(writeError(Writing::Restored, e));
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
    // Whether the options choose the section: by a pattern its name matches, or by its name exactly as a
    // restore writes it or as the file list shows it.
    bool chosen(const Header &h, const std::string &name) const
    {
        if (m_opt.patterns.empty() && m_opt.names.empty())
            return true;
        return std::any_of(m_opt.patterns.begin(), m_opt.patterns.end(),
                           [&](const std::string &p) { return wildcardMatch(p, name); }) ||
               std::any_of(m_opt.names.begin(), m_opt.names.end(),
                           [&, listed = listedName(h.name)](const std::string &n) { return n == name || n == listed; });
    }

    const RestoreOptions &m_opt;
    const Folder &m_folder;
    Interaction &m_ui;
    Outcome &m_outcome;
    bool &m_allYes;
    TempFile m_file;
    std::unique_ptr<OutBuffer> m_out;
    unsigned char *m_reserved = nullptr;
    bool m_matched = false;
    bool m_stop = false;
    bool m_threaded;
};

} // namespace

Result restoreOne(const fs::path &in, const RestoreOptions &options, Interaction &ui, Work &work, bool &allYes,
                  int input)
{
    int error = 0;
    const Folder *folder = work.folder(options.folder.empty() ? fs::path(".") : fs::path(options.folder), error);
    if (!folder)
        return Result::Directory;
    Outcome outcome;
    RestoreSink sink(options, *folder, ui, outcome, allYes, Pool::configured() > 0);
    work.setWhat(in.filename().string());
    const Result r = input >= 0 ? scanFd(input, sink, &work, nullptr, sink.stopFlag())
                                : scanFile(in, sink, &work, nullptr, sink.stopFlag());
    if (r == Result::UserCancel && !work.cancelled())
        return outcome.code() != Result::Ok ? outcome.code() : Result::UserCancel;
    outcome.add(r);
    if (r == Result::Ok && (!options.patterns.empty() || !options.names.empty()) && !sink.matchedAny())
        outcome.add(Result::NotExist);
    return outcome.code();
}

} // namespace ish::detail
