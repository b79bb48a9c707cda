#include "assemble.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unistd.h>

#include "crc32c.h"
#include "errors.h"
#include "parity.h"
#include "pool.h"
#include "recovery.h"
#include "restore.h"

namespace ish::detail {
namespace {

// The bytes of the parts read, one after another, each part's to its own place: of the stream of bytes
// written, the piece from `from` on goes to `at` in `file`. One buffer written behind serves every part, so
// that neither a part's end nor the next one's start waits for writes.
class PlacedWriter final : public Writer
{
public:
    // The stream's bytes from `from` on go to `file` at `at`, until the next place.
    void place(std::uint64_t from, Writer &file, std::uint64_t at)
    {
        const std::lock_guard lock(m_mutex);
        m_places.push_back({from, &file, at});
    }
    // From the thread that writes behind.
    int write(const void *data, std::size_t size) override
    {
        const auto *p = static_cast<const unsigned char *>(data);
        std::vector<Place> places;
        {
            const std::lock_guard lock(m_mutex);
            // The places the buffer reaches, and the last one before it; those before it are done with.
            while (m_places.size() > 1 && m_places[1].from <= m_written)
                m_places.pop_front();
            for (const Place &q : m_places) {
                if (q.from >= m_written + size)
                    break;
                places.push_back(q);
            }
        }
        for (std::size_t k = 0; k < places.size(); ++k) {
            const std::uint64_t from = std::max(places[k].from, m_written);
            const std::uint64_t to = k + 1 < places.size() ? places[k + 1].from : m_written + size;
            if (const int e = places[k].file->pwrite(p + (from - m_written), static_cast<std::size_t>(to - from),
                                                     places[k].at + (from - places[k].from)))
                return e;
        }
        m_written += size;
        return 0;
    }

private:
    struct Place
    {
        std::uint64_t from;
        Writer *file;
        std::uint64_t at;
    };
    std::mutex m_mutex;
    std::deque<Place> m_places;
};

// crc32c(0, A B) from the checks of A and of B, B being `size` bytes long.
std::uint32_t joined(std::uint32_t a, std::uint32_t b, std::uint64_t size)
{
    return crc32cShift(a, static_cast<std::size_t>(size)) ^ b;
}

// Groups at work at once; each holds its file open.
constexpr int kMostOpen = 32;

// What Group::have says of a part: it came whole, or it was rebuilt.
constexpr char kCame = 1;
constexpr char kRebuilt = 2;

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
    std::unique_ptr<Fused> fused;      // the lost data parts being worked out as a recovery part comes
    bool chosen = false;               // by the patterns
    bool over = false;                 // restored, failed, or not to be restored
};

// The parts read, through one buffer into the PlacedWriter.
class PartAssembly::PartSink final : public BufferedSink
{
public:
    // As large as a restore's buffers are, and written behind as a restore writes a file that large.
    explicit PartSink(bool behind)
    {
        const std::size_t most = behind ? 1 << 19 : 1 << 20;
        m_out = std::make_unique<OutBuffer>(m_places, most, behind);
    }
    ~PartSink() override { m_out.reset(); }
    PartSink(const PartSink &) = delete;
    PartSink &operator=(const PartSink &) = delete;

    // The next bytes written go to `file` at `at`.
    void place(Writer &file, std::uint64_t at) { m_places.place(m_streamed, file, at); }
    Action begin(const Header &) override { return Action::Write; }
    bool write(const unsigned char *data, std::size_t size) override
    {
        m_streamed += size;
        return BufferedSink::write(data, size);
    }
    void end(const Header &, SectionEnd, std::uint64_t) override {}
    // Waits for every write: errno of the first that failed, 0 when all went.
    int flush() { return m_out->flush(); }

private:
    PlacedWriter m_places;
    std::uint64_t m_streamed = 0;
};

// The recovery part that completes what a rebuild needs, while every other part it needs is at hand: the
// lost data parts are worked out from its bytes as they are written, into their places, so that the part is
// never kept and read again. Written to in order by the thread that writes behind, which hands each piece to
// threads of its own: reading the other parts at the same place costs more than one thread keeps up with.
class PartAssembly::Fused final : public Writer
{
public:
    // Target k is coefficients[k * (sources + 1)] times the part written plus the sum of the next ones
    // times the sources.
    Fused(std::vector<PartSource> sources, std::vector<PartTarget> targets, std::vector<std::uint8_t> coefficients,
          Pool *pool)
        : m_sources(std::move(sources)), m_targets(std::move(targets)), m_c(std::move(coefficients)),
          m_crcs(m_targets.size(), 0), m_combiner(pool, nullptr)
    {}
    int write(const void *data, std::size_t size) override
    {
        const int e = pwrite(data, size, m_written);
        m_written += e == 0 ? size : 0;
        return e;
    }
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override
    {
        // The part written first, then the other parts from the same place on.
        std::vector<PartSource> sources = {{-1, 0, size, static_cast<const unsigned char *>(data)}};
        for (const PartSource &s : m_sources)
            sources.push_back({s.fd, s.at + offset, s.length > offset ? s.length - offset : 0});
        std::vector<PartTarget> targets;
        for (const PartTarget &t : m_targets)
            targets.push_back({t.file, t.at + offset, t.length > offset ? t.length - offset : 0});
        std::vector<std::uint32_t> crcs;
        if (const Result r = m_combiner.run(sources, targets, m_c, size, Writing::Restored, crcs); r != Result::Ok)
            return r == Result::DiskFull ? ENOSPC : EIO;
        for (std::size_t t = 0; t < targets.size(); ++t)
            m_crcs[t] =
                crc32cShift(m_crcs[t], static_cast<std::size_t>(std::min<std::uint64_t>(size, targets[t].length))) ^
                crcs[t];
        return 0;
    }
    // The check of target k as written; once every write has come.
    std::uint32_t crc(std::size_t k) const { return m_crcs[k]; }

private:
    std::vector<PartSource> m_sources;
    std::vector<PartTarget> m_targets;
    std::vector<std::uint8_t> m_c;
    std::vector<std::uint32_t> m_crcs;
    PartCombiner m_combiner;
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
    if (m_sink)
        m_sink->flush();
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
    if (h.part->recovery() && (file = fuse(g, i))) {
        at = 0;
    } else if (h.part->recovery()) {
        if (!g.scratch) {
            g.scratch = std::make_unique<ScratchFile>();
            if (const int e = m_outputs.createScratch(*g.scratch)) {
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
    if (!m_sink)
        m_sink = std::make_unique<PartSink>(g.whole.size >= m_work.writeBehindFrom(PieceReader::kPiece));
    m_sink->place(*file, at);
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
    if (g && g->fused) {
        // The lost parts are made once every write of the recovery part has gone.
        if (!written() || g->over)
            return;
        if (how == SectionEnd::Ok) {
            const std::optional<Rebuild> plan = planFor(*g, m_index);
            for (std::size_t k = 0; k < plan->lost().size(); ++k) {
                const auto j = static_cast<std::size_t>(plan->lost()[k]);
                g->have[j] = kRebuilt;
                g->crc[j] = g->fused->crc(k);
                ++g->data;
            }
        }
        g->fused.reset();
    }
    // A part beyond repair may still come whole in another copy, whose bytes are written after these.
    if (!g || how != SectionEnd::Ok)
        return;
    g->have[m_index] = kCame;
    g->crc[m_index] = h.crc;
    g->before[m_index] = h.part->crcBefore;
    ++(h.part->recovery() ? g->recovery : g->data);
    if (g->data == g->set.dataParts && written())
        complete(*g);
}

bool PartAssembly::written()
{
    const int error = m_sink ? m_sink->flush() : 0;
    if (error == 0)
        return true;
    // The files the failed writes went to are not known apart: none of those at work is whole.
    const Result code = writeError(Writing::Restored, error);
    m_sink.reset();
    for (auto &[key, g] : m_groups)
        if (!g->over) {
            m_outcome.add(code);
            m_ui.problem(code, g->file->name(), error);
            close(*g, SectionEnd::Aborted);
        }
    if (isDiskFull(error))
        m_stop = true;
    return false;
}

// Whether the checks of the data parts join into the file's: each part at hand begins where the parts before
// it end, and the file's check, where a recovery part gives it, is that of all of them.
bool PartAssembly::joinsUp(const Group &g) const
{
    std::uint32_t through = 0;
    for (std::uint32_t i = 0; i < g.set.dataParts; ++i) {
        if (g.have[i] == kCame && g.before[i] != through)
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
    // No write may still be on its way to the file.
    if (m_sink)
        m_sink->flush();
    g.over = true;
    g.fused.reset();
    g.scratch.reset();
    if (g.file) {
        --m_open;
        g.file->end(how);
        g.file.reset();
    }
}

std::optional<Rebuild> PartAssembly::planFor(const Group &g, std::uint32_t coming)
{
    std::vector<bool> have(g.have.begin(), g.have.end());
    if (coming < have.size())
        have[coming] = true;
    return Rebuild::plan(g.set.dataParts, have);
}

std::vector<PartSource> PartAssembly::sourcesFor(const Group &g, const Rebuild &plan, int coming)
{
    std::vector<PartSource> sources;
    for (const int u : plan.used()) {
        const auto p = static_cast<std::uint32_t>(u);
        if (u == coming)
            continue;
        if (p < g.set.dataParts)
            sources.push_back({g.file->fd(), g.set.offsetOf(p), g.set.lengthOf(p)});
        else
            sources.push_back(
                {g.scratch->fd(), std::uint64_t{p - g.set.dataParts} * g.set.partLength, g.set.partLength});
    }
    return sources;
}

std::vector<PartTarget> PartAssembly::targetsFor(const Group &g, const Rebuild &plan)
{
    std::vector<PartTarget> targets;
    for (const int j : plan.lost()) {
        const auto p = static_cast<std::uint32_t>(j);
        targets.push_back({&g.file->writer(), g.set.offsetOf(p), g.set.lengthOf(p)});
    }
    return targets;
}

Writer *PartAssembly::fuse(Group &g, std::uint32_t index)
{
    // Only the recovery part that makes what the parts at hand lack: the plan then uses it.
    const std::optional<Rebuild> plan = planFor(g, index);
    if (!plan)
        return nullptr;
    const auto self = std::find(plan->used().begin(), plan->used().end(), static_cast<int>(index));
    const auto mine = static_cast<std::size_t>(self - plan->used().begin());
    std::vector<std::uint8_t> coefficients;
    for (std::size_t k = 0; k < plan->lost().size(); ++k) {
        coefficients.push_back(plan->coefficient(k, mine));
        for (std::size_t u = 0; u < plan->used().size(); ++u)
            if (u != mine)
                coefficients.push_back(plan->coefficient(k, u));
    }
    // Threads of its own, since the run's are decoding the text meanwhile; as many as the part's pieces pay for.
    const int threads =
        m_work.threadsFor(PartCombiner::createJobs(plan->used().size(), plan->lost().size(), g.set.partLength),
                          Pool::kCreateJobsPerThread);
    if (threads >= 2 && !m_fusePool)
        m_fusePool = std::make_unique<Pool>(threads);
    else if (threads >= 2 && m_fusePool->threads() < threads)
        m_fusePool->grow(threads);
    g.fused = std::make_unique<Fused>(sourcesFor(g, *plan, static_cast<int>(index)), targetsFor(g, *plan),
                                      std::move(coefficients),
                                      m_fusePool && m_fusePool->threads() > 0 ? m_fusePool.get() : nullptr);
    return g.fused.get();
}

void PartAssembly::rebuild(Group &g)
{
    const std::optional<Rebuild> plan = planFor(g, g.set.parts());
    if (!plan) {
        std::vector<std::uint32_t> missing;
        for (std::uint32_t p = 0; p < g.set.parts(); ++p)
            if (!g.have[p])
                missing.push_back(p + 1);
        m_ui.partsMissing(g.file->name(), missing, g.set.parts(), g.set.dataParts);
        close(g, SectionEnd::Uncorrectable);
        return;
    }
    const std::vector<PartSource> sources = sourcesFor(g, *plan, -1);
    const std::vector<PartTarget> targets = targetsFor(g, *plan);
    std::vector<std::uint8_t> coefficients;
    for (std::size_t k = 0; k < plan->lost().size(); ++k)
        for (std::size_t u = 0; u < plan->used().size(); ++u)
            coefficients.push_back(plan->coefficient(k, u));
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
    written();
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
    f.found[h.part->index] = std::max(f.found[h.part->index], kSeen);
    return at->second;
}

void PartList::ended(const Header &h, SectionEnd how, std::uint64_t rebuilt)
{
    const auto at = m_index.find(partKey(h));
    if (at == m_index.end() || how != SectionEnd::Ok)
        return;
    File &f = m_files[at->second];
    if (f.found[h.part->index] < kWhole)
        f.rebuilt += rebuilt;
    f.found[h.part->index] = kWhole;
}

void PartList::headerOnly(const Header &h, bool cut)
{
    const auto at = m_index.find(partKey(h));
    if (at == m_index.end() || cut)
        return;
    char &found = m_files[at->second].found[h.part->index];
    found = std::max(found, kUnread);
}

bool PartList::present(char found, bool checked)
{
    return checked ? found >= kUnread : found >= kSeen;
}

bool PartList::restorable(std::size_t n, bool checked) const
{
    const File &f = m_files[n];
    return static_cast<std::uint32_t>(std::count_if(
               f.found.begin(), f.found.end(), [&](char found) { return present(found, checked); })) >= f.set.dataParts;
}

bool PartList::complete(std::size_t n, bool checked) const
{
    const File &f = m_files[n];
    return std::all_of(f.found.begin(), f.found.end(), [&](char found) { return present(found, checked); });
}

bool PartList::linesRead(std::size_t n, bool checked) const
{
    const File &f = m_files[n];
    return checked && std::none_of(f.found.begin(), f.found.end(), [](char found) { return found == kUnread; });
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
        if (!present(f.found[p], checked))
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
    if (!linesRead(n, checked))
        s += ", header ok";
    return s;
}

} // namespace ish::detail
