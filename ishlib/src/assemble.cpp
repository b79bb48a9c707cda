#include "assemble.h"

#include <algorithm>

#include "crc32c.h"
#include "errors.h"
#include "pool.h"
#include "recovery.h"
#include "restore.h"

namespace ish::detail {
namespace {

// Writes what it is given to `file` from `at` on, for a part's place in its file.
class WriterAt final : public Writer
{
public:
    WriterAt(Writer &file, std::uint64_t at) : m_file(file), m_at(at) {}
    int write(const void *data, std::size_t size) override
    {
        const int e = m_file.pwrite(data, size, m_at + m_written);
        if (e == 0)
            m_written += size;
        return e;
    }

private:
    Writer &m_file;
    std::uint64_t m_at;
};

// crc32c(0, A B) from the checks of A and of B, B being `size` bytes long.
std::uint32_t joined(std::uint32_t a, std::uint32_t b, std::uint64_t size)
{
    return crc32cShift(a, static_cast<std::size_t>(size)) ^ b;
}

// Groups at work at once; each holds its file open.
constexpr int kMostOpen = 32;

} // namespace

// One split file: its parts as they come, the data parts in their place in its file, the recovery parts in a
// scratch file until the end of the run shows whether they are needed.
struct PartAssembly::Group
{
    Header whole;
    PartFields set; // the fields every part of the file shares
    std::unique_ptr<PartOutputs::File> file;
    std::unique_ptr<ScratchFile> scratch;
    std::vector<char> have;            // each part whole in its place
    std::vector<std::uint32_t> crc;    // each part's check
    std::vector<std::uint32_t> before; // each part's crcBefore, from its header
    std::uint32_t data = 0;            // data parts at hand
    std::uint32_t recovery = 0;        // recovery parts at hand
    bool chosen = false;               // by the patterns
    bool over = false;                 // restored, failed, or not to be restored
};

// The part being read, into its place.
class PartAssembly::PartSink final : public BufferedSink
{
public:
    PartSink(Writer &file, std::uint64_t at, const Header &h) : m_at(file, at)
    {
        startBuffer(m_at, h, Pool::configured() > 0);
    }
    ~PartSink() override { m_out.reset(); }
    PartSink(const PartSink &) = delete;
    PartSink &operator=(const PartSink &) = delete;

    Action begin(const Header &) override { return Action::Write; }
    void end(const Header &, SectionEnd, std::uint64_t) override {}
    // errno of the first failed write, 0 when all of it went.
    int flush() { return m_out->flush(); }

private:
    WriterAt m_at;
};

PartKey partKey(const Header &h)
{
    const PartFields &p = *h.part;
    return {h.name,      p.fileSize,      h.mtime,     static_cast<int>(h.code), static_cast<int>(h.os),
            p.dataParts, p.recoveryParts, p.partLength};
}

PartAssembly::PartAssembly(PartOutputs &outputs, Interaction &ui, Work &work)
    : m_outputs(outputs), m_ui(ui), m_work(work)
{}

PartAssembly::~PartAssembly()
{
    m_sink.reset();
    for (auto &[key, g] : m_groups)
        if (!g->over)
            close(*g, SectionEnd::Aborted);
}

// Whether a part's checks join up with those of the parts at hand: a data part's crcBefore is the check of
// the data parts before it, a recovery part's the check of the file. A part of another file of the same name,
// size and time does not.
bool PartAssembly::fits(const Group &g, const Header &h) const
{
    const PartFields &p = *h.part;
    const std::uint32_t i = p.index;
    const std::uint32_t last = g.set.dataParts - 1u;
    std::uint32_t fileCrc = 0;
    bool knowFile = false;
    for (std::uint32_t r = g.set.dataParts; r < g.set.parts(); ++r)
        if (g.have[r]) {
            fileCrc = g.before[r];
            knowFile = true;
        }
    if (p.recovery()) {
        if (knowFile && fileCrc != p.crcBefore)
            return false;
        return !g.have[last] || joined(g.before[last], g.crc[last], g.set.lengthOf(last)) == p.crcBefore;
    }
    if (i > 0 && g.have[i - 1] && joined(g.before[i - 1], g.crc[i - 1], g.set.lengthOf(i - 1)) != p.crcBefore)
        return false;
    const std::uint32_t through = joined(p.crcBefore, h.crc, h.size);
    if (i < last && g.have[i + 1] && g.before[i + 1] != through)
        return false;
    return i != last || !knowFile || fileCrc == through;
}

SectionSink::Action PartAssembly::begin(const Header &h)
{
    m_current = nullptr;
    if (m_stop)
        return SectionSink::Action::Skip;
    std::unique_ptr<Group> &slot = m_groups[keyOf(h)];
    if (!slot) {
        slot = std::make_unique<Group>();
        Group &g = *slot;
        g.whole = h;
        g.whole.size = h.part->fileSize;
        g.whole.crc = 0;
        g.whole.part.reset();
        g.set = *h.part;
        const std::size_t parts = g.set.parts();
        g.have.assign(parts, 0);
        g.crc.assign(parts, 0);
        g.before.assign(parts, 0);
        if (m_open == kMostOpen) {
            // A text of more split files at once than files can stay open: the later ones wait for another run.
            g.over = true;
            m_outcome.add(Result::TooManyFiles);
            m_ui.problem(Result::TooManyFiles, g.whole.name, EMFILE);
            return SectionSink::Action::Skip;
        }
        g.file = m_outputs.open(g.whole, m_outcome, g.chosen);
        m_stop = m_outputs.stopped();
        if (!g.file) {
            g.over = true;
            return SectionSink::Action::Skip;
        }
        ++m_open;
    }
    Group &g = *slot;
    const std::uint32_t i = h.part->index;
    if (g.over || g.have[i] || !fits(g, h))
        return SectionSink::Action::Skip;
    // A recovery part is read only while the parts at hand cannot make the file without it.
    if (h.part->recovery() && g.data + g.recovery >= g.set.dataParts)
        return SectionSink::Action::Skip;
    Writer *file = &g.file->writer();
    std::uint64_t at = g.set.offsetOf(i);
    if (h.part->recovery()) {
        if (!g.scratch) {
            g.scratch = std::make_unique<ScratchFile>();
            if (const int e = g.scratch->create(m_outputs.scratchFolder())) {
                const Result code = writeError(Writing::Restored, e);
                m_outcome.add(code);
                m_ui.problem(code, m_outputs.scratchFolder().string(), e);
                g.scratch.reset();
                close(g, SectionEnd::Aborted);
                return SectionSink::Action::Skip;
            }
        }
        file = g.scratch.get();
        at = std::uint64_t{i - g.set.dataParts} * g.set.partLength;
    }
    m_sink = std::make_unique<PartSink>(*file, at, h);
    m_current = &g;
    m_index = i;
    return SectionSink::Action::Write;
}

bool PartAssembly::chosen(const Header &h) const
{
    const auto g = m_groups.find(keyOf(h));
    return g != m_groups.end() && g->second->chosen;
}

unsigned char *PartAssembly::reserve(std::size_t size)
{
    return m_sink ? m_sink->reserve(size) : nullptr;
}

bool PartAssembly::write(const unsigned char *data, std::size_t size)
{
    return m_sink && m_sink->write(data, size);
}

void PartAssembly::end(const Header &h, SectionEnd how)
{
    Group *g = m_current;
    m_current = nullptr;
    if (!g || !m_sink)
        return;
    const int error = m_sink->flush();
    m_sink.reset();
    if (error != 0) {
        const Result code = writeError(Writing::Restored, error);
        m_outcome.add(code);
        m_ui.problem(code, g->file->name(), error);
        close(*g, SectionEnd::Aborted);
        if (isDiskFull(error))
            m_stop = true;
        return;
    }
    // A part beyond repair may still come whole in another copy.
    if (how != SectionEnd::Ok)
        return;
    g->have[m_index] = 1;
    g->crc[m_index] = h.crc;
    g->before[m_index] = h.part->crcBefore;
    ++(h.part->recovery() ? g->recovery : g->data);
    if (g->data == g->set.dataParts)
        complete(*g);
}

// Whether the checks of the data parts join into the file's: each part at hand begins where the parts before
// it end, and the file's check, where a recovery part gives it, is that of all of them.
bool PartAssembly::joinsUp(const Group &g) const
{
    std::uint32_t through = 0;
    for (std::uint32_t i = 0; i < g.set.dataParts; ++i) {
        if (g.have[i] && g.before[i] != through)
            return false;
        through = joined(through, g.crc[i], g.set.lengthOf(i));
    }
    for (std::uint32_t r = g.set.dataParts; r < g.set.parts(); ++r)
        if (g.have[r] && g.before[r] != through)
            return false;
    return true;
}

void PartAssembly::complete(Group &g)
{
    close(g, joinsUp(g) ? SectionEnd::Ok : SectionEnd::Uncorrectable);
}

void PartAssembly::close(Group &g, SectionEnd how)
{
    g.over = true;
    g.scratch.reset();
    if (g.file) {
        --m_open;
        g.file->end(how);
        g.file.reset();
    }
}

void PartAssembly::rebuild(Group &g)
{
    std::vector<bool> have(g.have.begin(), g.have.end());
    const std::optional<Rebuild> plan = Rebuild::plan(g.set.dataParts, have);
    if (!plan) {
        std::vector<std::uint32_t> missing;
        for (std::uint32_t p = 0; p < g.set.parts(); ++p)
            if (!g.have[p])
                missing.push_back(p + 1);
        m_ui.partsMissing(g.file->name(), missing, g.set.parts(), g.set.dataParts);
        close(g, SectionEnd::Uncorrectable);
        return;
    }
    std::vector<PartSource> sources;
    for (const int u : plan->used()) {
        const auto p = static_cast<std::uint32_t>(u);
        if (p < g.set.dataParts)
            sources.push_back({g.file->fd(), g.set.offsetOf(p), g.set.lengthOf(p)});
        else
            sources.push_back(
                {g.scratch->fd(), std::uint64_t{p - g.set.dataParts} * g.set.partLength, g.set.partLength});
    }
    std::vector<PartTarget> targets;
    std::vector<std::uint8_t> coefficients;
    for (std::size_t k = 0; k < plan->lost().size(); ++k) {
        const auto j = static_cast<std::uint32_t>(plan->lost()[k]);
        targets.push_back({&g.file->writer(), g.set.offsetOf(j), g.set.lengthOf(j)});
        for (std::size_t u = 0; u < plan->used().size(); ++u)
            coefficients.push_back(plan->coefficient(k, u));
    }
    std::vector<std::uint32_t> crcs;
    const Result r = combineParts(sources, targets, coefficients, g.set.partLength, m_work, Writing::Restored, crcs);
    if (r != Result::Ok) {
        if (r != Result::UserCancel) {
            m_outcome.add(r);
            m_ui.problem(r, g.file->name(), 0);
        }
        close(g, SectionEnd::Aborted);
        return;
    }
    for (std::size_t k = 0; k < plan->lost().size(); ++k)
        g.crc[static_cast<std::size_t>(plan->lost()[k])] = crcs[k];
    complete(g);
}

Result PartAssembly::finish()
{
    for (auto &[key, g] : m_groups) {
        if (g->over)
            continue;
        if (m_stop || m_work.cancelled())
            close(*g, SectionEnd::Aborted);
        else
            rebuild(*g);
    }
    return m_outcome.code();
}

std::size_t PartList::seen(const Header &h, bool &first)
{
    const auto [at, added] = m_index.emplace(partKey(h), m_files.size());
    first = added;
    if (added) {
        File f;
        f.whole = h;
        f.whole.size = h.part->fileSize;
        f.whole.part.reset();
        f.set = *h.part;
        f.found.assign(f.set.parts(), 0);
        m_files.push_back(std::move(f));
    }
    File &f = m_files[at->second];
    f.found[h.part->index] = std::max<char>(f.found[h.part->index], 1);
    return at->second;
}

void PartList::ended(const Header &h, SectionEnd how, std::uint64_t rebuilt)
{
    const auto at = m_index.find(partKey(h));
    if (at == m_index.end() || how != SectionEnd::Ok)
        return;
    File &f = m_files[at->second];
    if (f.found[h.part->index] < 2)
        f.rebuilt += rebuilt;
    f.found[h.part->index] = 2;
}

bool PartList::restorable(std::size_t n, bool checked) const
{
    const File &f = m_files[n];
    const char whole = checked ? 2 : 1;
    return static_cast<std::uint32_t>(std::count(f.found.begin(), f.found.end(), whole)) >= f.set.dataParts;
}

std::string PartList::shortestState(std::size_t n, bool checked) const
{
    return std::to_string(m_files[n].set.parts()) + " parts" + (checked ? "" : ", header ok");
}

std::vector<std::uint32_t> PartList::missing(std::size_t n, bool checked) const
{
    const File &f = m_files[n];
    std::vector<std::uint32_t> lacking;
    for (std::uint32_t p = 0; p < f.set.parts(); ++p)
        if (f.found[p] != (checked ? 2 : 1))
            lacking.push_back(p + 1);
    return lacking;
}

std::string PartList::state(std::size_t n, bool checked) const
{
    const File &f = m_files[n];
    const std::uint32_t parts = f.set.parts();
    const std::vector<std::uint32_t> lacking = missing(n, checked);
    std::string s;
    if (lacking.empty()) {
        s = std::to_string(parts) + " parts";
    } else {
        // The first few missing parts are named; a text that lacks more says so.
        constexpr std::size_t kNamed = 8;
        s = std::to_string(parts - lacking.size()) + "/" + std::to_string(parts) + " parts, missing";
        for (std::size_t k = 0; k < lacking.size() && k < kNamed; ++k)
            s += " " + std::to_string(lacking[k]);
        if (lacking.size() > kNamed)
            s += " ...";
    }
    if (f.rebuilt > 0)
        s += ", rebuilt " + std::to_string(f.rebuilt);
    if (!restorable(n, checked))
        s += ", damaged";
    if (!checked)
        s += ", header ok";
    return s;
}

} // namespace ish::detail
