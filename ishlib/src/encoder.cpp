#include "encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "crc32c.h"
#include "errors.h"
#include "parity.h"
#include "pool.h"
#include "text.h"

namespace ish::detail {
namespace {

// The text of one job of the pool, in a buffer sized for the most it can take.
class JobText
{
public:
    void allocate(std::size_t capacity)
    {
        m_buf.reset(new char[capacity]);
        m_used = 0;
    }
    void clear() { m_used = 0; }
    char *reserve(std::size_t) { return m_buf.get() + m_used; }
    void commit(std::size_t n) { m_used += n; }
    void append(const char *data, std::size_t n)
    {
        std::memcpy(m_buf.get() + m_used, data, n);
        m_used += n;
    }
    void append(const std::string &s) { append(s.data(), s.size()); }
    const char *data() const { return m_buf.get(); }
    std::size_t size() const { return m_used; }

private:
    std::unique_ptr<char[]> m_buf; // not cleared: only what was put in is written
    std::size_t m_used = 0;
};

// Where the lines of a row broken into `lines` lines of at most `width` letters begin, the first at 0:
// lengths as equal as may be, the longer ones first, but no line begins with ' (groff drops such a line
// as it drops one beginning with '.'); a break that would put ' first moves to the nearest letter that
// is not one. false when no such breaks exist for that many lines.
bool shortBreaks(std::string_view row, std::size_t width, std::size_t lines, std::size_t *at)
{
    const std::size_t n = row.size();
    const std::size_t base = n / lines;
    const std::size_t longer = n % lines;
    at[0] = 0;
    std::size_t even = 0;
    for (std::size_t i = 1; i < lines; ++i) {
        even += base + (i - 1 < longer ? 1 : 0);
        // The rest must still fit the lines left, each of at least one letter.
        const std::size_t left = lines - i;
        const std::size_t lo = std::max(at[i - 1] + 1, n > left * width ? n - left * width : 0);
        const std::size_t hi = std::min(at[i - 1] + width, n - left);
        bool found = false;
        for (std::size_t d = 0; !found; ++d) {
            const bool below = even >= lo + d; // even - d is still at or after lo
            const bool above = even + d <= hi;
            if (!below && !above)
                break;
            if (below && even - d <= hi && row[even - d] != '\'') {
                at[i] = even - d;
                found = true;
            } else if (above && even + d >= lo && row[even + d] != '\'') {
                at[i] = even + d;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Calls put(piece) for each of the lines that shortLines() makes of `row`, and eol() between them.
// `mayGrow`: the row may take a line more than the fewest; a header row may not, since its text is
// written again in place once the whole-file check is known.
template <typename Put, typename Eol>
void forEachShortLine(std::string_view row, std::size_t width, bool mayGrow, Put &&put, Eol &&eol)
{
    if (width == 0 || row.size() <= width) {
        put(row);
        return;
    }
    std::size_t lines = (row.size() + width - 1) / width;
    std::array<std::size_t, kHeaderChars + 1> at{}; // a line for each letter at most
    bool ok = shortBreaks(row, width, lines, at.data());
    if (!ok && mayGrow)
        ok = shortBreaks(row, width, ++lines, at.data());
    if (!ok) {
        // A run of ' as wide as the room to move: the even breaks, as they fall.
        at[0] = 0;
        for (std::size_t i = 1; i < lines; ++i)
            at[i] = at[i - 1] + row.size() / lines + (i - 1 < row.size() % lines ? 1 : 0);
    }
    for (std::size_t i = 0; i < lines; ++i) {
        if (i > 0)
            eol();
        const std::size_t end = i + 1 < lines ? at[i + 1] : row.size();
        put(row.substr(at[i], end - at[i]));
    }
}

// How a section's rows look: the same in every block, so any run of blocks can be written apart.
struct RowLayout
{
    RowLayout(const Header &h, const CreateOptions &opt)
        : eight(isEightBit(h.code)), spread(h.spread()), payload(h.payload()), chars(rowChars(eight)), tag(h.tag()),
          eol(lineEnd(h.os)), title(titleLine(h, opt.escape)), titleEvery(opt.titleEvery),
          width(static_cast<std::size_t>(opt.lineWidth))
    {
        std::memcpy(eolPair, eol.data(), std::min<std::size_t>(eol.size(), 2));
    }

    // The most text that `rows` rows take, title lines and line ends included.
    std::size_t mostText(std::uint64_t rows) const
    {
        const std::size_t lines = mostShortLines(chars, width);
        std::size_t most = static_cast<std::size_t>(rows) * (chars + lines * eol.size());
        if (titleEvery > 0)
            most += (static_cast<std::size_t>(rows) / static_cast<std::size_t>(titleEvery) + 1) *
                    (title.size() + eol.size());
        return most + 16; // a row's two line-end bytes go in by one copy
    }

    bool eight;
    bool spread;
    std::size_t payload;
    std::size_t chars;
    std::uint32_t tag;
    std::string_view eol;
    char eolPair[2] = {};
    std::string title;
    int titleEvery;
    std::size_t width;
};

// Writes the rows of a section from block `firstBlock` on into `Out` (an OutBuffer before the file, or
// the text of one job): reserve(), commit() and append().
template <typename Out>
class RowWriter
{
public:
    RowWriter(const RowLayout &layout, Out &out, std::uint64_t firstBlock = 0)
        : m_l(layout), m_out(out), m_block(firstBlock),
          // Every block before this one has all its rows: where the title lines fall follows.
          m_rowsSinceTitle(layout.titleEvery > 0 ? static_cast<int>(firstBlock * (kBlockData + 2) %
                                                                    static_cast<std::uint64_t>(layout.titleEvery))
                                                 : 0)
    {
        placeBlock();
    }

    // One data row from `payload` bytes (the last one zero-padded by the caller).
    void data(const unsigned char *payload)
    {
        // Fixed-size copies compile to a few moves; a copy of the payload's bytes would be a library call.
        std::uint64_t words[kParityWords] = {};
        if (m_l.eight)
            std::memcpy(words, payload, kPayload8);
        else
            std::memcpy(words, payload, kPayload7);
        parityStep(m_p, m_q, words, kParityWords);
        emit(m_j, reinterpret_cast<const unsigned char *>(words));
        if (++m_j == kBlockData)
            endBlock();
    }

    // Closes a short last block with its parity rows and writes out the rows still waiting.
    void finish()
    {
        if (m_j > 0)
            endBlock();
        writeWaiting();
    }

private:
    void endBlock()
    {
        for (int j = m_j; j < kBlockData; ++j)
            parityTimes2(m_q, kParityWords);
        emit(kRowP, reinterpret_cast<const unsigned char *>(m_p));
        emit(kRowQ, reinterpret_cast<const unsigned char *>(m_q));
        std::memset(m_p, 0, sizeof m_p);
        std::memset(m_q, 0, sizeof m_q);
        m_j = 0;
        ++m_block;
        placeBlock();
    }

    // What the block's number puts into its rows' first two bytes.
    void placeBlock()
    {
        const auto quarter = static_cast<unsigned char>(m_block & 3);
        m_blockPlace[0] = m_l.spread ? quarter : static_cast<unsigned char>(quarter << 6);
        m_blockPlace[1] = static_cast<unsigned char>((m_block & 1023) >> 2);
    }

    // `payload` holds kMaxPayload bytes, zero past the row's payload. Rows wait in a batch, so that their
    // checks are worked out side by side.
    void emit(int j, const unsigned char *payload)
    {
        unsigned char *row = m_rows[m_waiting];
        // The sequence: j and the block's place in the first byte, the block / 4 in the second.
        row[0] = static_cast<unsigned char>(m_first[j] + m_blockPlace[0]);
        row[1] = m_blockPlace[1];
        std::memcpy(row + 2, payload, kMaxPayload);
        std::memset(row + kRowBuffer - 8, 0, 8);
        if (++m_waiting == kBatch)
            writeWaiting();
    }

    void writeWaiting()
    {
        sealRows(m_rows[0], m_waiting, m_l.payload + kRowExtra, m_l.tag);
        const std::string_view eol = m_l.eol;
        for (std::size_t i = 0; i < m_waiting; ++i) {
            const unsigned char *row = m_rows[i];
            if (m_l.width > 0 && m_l.width < m_l.chars) {
                char text[kChars7 + 16];
                if (m_l.eight)
                    encodeRow8(row, text);
                else
                    encodeRow7(row, text);
                forEachShortLine(
                    std::string_view(text, m_l.chars), m_l.width, true,
                    [&](std::string_view piece) { m_out.append(piece.data(), piece.size()); },
                    [&] { m_out.append(eol.data(), eol.size()); });
                m_out.append(eol.data(), eol.size());
            } else {
                // Room for two line-end bytes, so they go in by one fixed-size copy whatever the line end.
                char *dst = m_out.reserve(m_l.chars + 2);
                if (m_l.eight)
                    encodeRow8(row, dst);
                else
                    encodeRow7(row, dst);
                std::memcpy(dst + m_l.chars, m_l.eolPair, 2);
                m_out.commit(m_l.chars + eol.size());
            }
            if (m_l.titleEvery > 0 && ++m_rowsSinceTitle == m_l.titleEvery) {
                m_rowsSinceTitle = 0;
                m_out.append(m_l.title.data(), m_l.title.size());
                m_out.append(eol.data(), eol.size());
            }
        }
        m_waiting = 0;
    }

    static constexpr std::size_t kBatch = 16;
    const RowLayout &m_l;
    Out &m_out;
    std::uint64_t m_p[kParityWords] = {};
    std::uint64_t m_q[kParityWords] = {};
    std::uint64_t m_block;
    static constexpr std::array<std::uint8_t, kRowQ + 1> kSpread = firstBytes(true);
    static constexpr std::array<std::uint8_t, kRowQ + 1> kAsSequence = firstBytes(false);
    const std::uint8_t *m_first = m_l.spread ? kSpread.data() : kAsSequence.data();
    unsigned char m_blockPlace[2] = {};
    int m_j = 0;
    int m_rowsSinceTitle;
    unsigned char m_rows[kBatch][kRowBuffer];
    std::size_t m_waiting = 0;
};

// Blocks a job of the pool encodes: its input and text stay in the processor's cache.
constexpr std::uint64_t kJobBlocks = 16;

} // namespace

struct EncodeBuffers
{
    struct Slot
    {
        JobText text;
        std::uint32_t crc = 0;
        std::size_t got = 0;
        bool failed = false;
    };
    struct Worker
    {
        std::unique_ptr<unsigned char[]> in;
        WideCrc wide; // keeps its table for the length of a job
    };
    std::vector<Worker> workers;
    std::size_t inBytes = 0;
    std::vector<Slot> slots;
    std::size_t textBytes = 0;
};

namespace {

// The rows of one section that encodeRunsPooled() writes: the `size` bytes of `in` from where its reading
// starts, in `layout`, into `file`.
struct RowRun
{
    const Input *in;
    std::uint64_t size;
    const RowLayout *layout;
    Writer *file = nullptr;
};

// The data rows of the runs (all of one code system) on the pool, one run after another: each job reads its
// run of blocks and encodes it on a worker, and this thread writes the texts in order as they come back, so
// that one writer keeps the file busy while the others encode ahead, also past the end of a run into the
// next. `begin(r)` comes before run r's rows and may set its file, `end(r, crc)` after them with the check
// of its bytes, joined from the jobs'; a code other than Ok from either stops. The same text and the same
// result codes as encodeRows().
template <typename Begin, typename End>
Result encodeRunsPooled(std::vector<RowRun> &runs, Work &work, Pool &pool, Begin &&begin, End &&end)
{
    const std::size_t payload = runs.front().layout->payload;
    const std::size_t jobBytes = static_cast<std::size_t>(kJobBlocks) * kBlockData * payload;
    std::vector<Pieces> inputs;
    std::vector<std::uint64_t> firstJob; // of each run, and the count after the last
    std::size_t most = 0;
    for (const RowRun &run : runs) {
        firstJob.push_back(firstJob.empty() ? 0 : firstJob.back() + inputs.back().count());
        inputs.emplace_back(*run.in, jobBytes, run.in->start(), run.size);
        most = std::max(most, run.layout->mostText(kJobBlocks * (kBlockData + 2)));
    }
    const std::uint64_t count = firstJob.back() + inputs.back().count();
    std::shared_ptr<EncodeBuffers> &kept = work.encodeBuffers();
    if (!kept)
        kept = std::make_shared<EncodeBuffers>();
    std::vector<EncodeBuffers::Worker> &workers = kept->workers;
    if (workers.size() != static_cast<std::size_t>(pool.threads()) || kept->inBytes < jobBytes) {
        workers = std::vector<EncodeBuffers::Worker>(static_cast<std::size_t>(pool.threads()));
        for (EncodeBuffers::Worker &w : workers)
            w.in.reset(new unsigned char[jobBytes]);
        kept->inBytes = jobBytes;
    }
    // The one writer here is the bound (the kernel takes one file's buffered writes one at a time, and from
    // several threads more slowly than from one: workers that each wrote their text at its place spent 6.5 s
    // of processor time spinning in the kernel for a 0.8 s create of 1 GiB on tmpfs, and taking turns made
    // it slower than this). Four texts a worker may wait for it, so that it seldom waits for them: with two
    // a 1 GiB create on tmpfs took 0.73 to 0.96 s, with four 0.61 to 0.73 s.
    const auto used = static_cast<std::size_t>(std::clamp<std::uint64_t>(count, 1, 4 * workers.size()));
    std::vector<EncodeBuffers::Slot> &slots = kept->slots;
    if (slots.size() < used || kept->textBytes < most) {
        slots = std::vector<EncodeBuffers::Slot>(std::max(used, slots.size()));
        for (EncodeBuffers::Slot &s : slots)
            s.text.allocate(most);
        kept->textBytes = most;
    }
    Jobs jobs(pool, used, count, [&](std::uint64_t job, std::size_t slot, int worker) {
        const auto r =
            static_cast<std::size_t>(std::upper_bound(firstJob.begin(), firstJob.end(), job) - firstJob.begin() - 1);
        const std::uint64_t k = job - firstJob[r];
        EncodeBuffers::Slot &s = slots[slot];
        EncodeBuffers::Worker &w = workers[static_cast<std::size_t>(worker)];
        Pieces::Read state = Pieces::Read::Whole;
        s.got = inputs[r].read(k, w.in.get(), state);
        s.failed = state != Pieces::Read::Whole;
        s.text.clear();
        if (s.failed)
            return;
        s.crc = w.wide.update(0, w.in.get(), s.got);
        RowWriter<JobText> writer(*runs[r].layout, s.text, k * kJobBlocks);
        const unsigned char *p = w.in.get();
        std::size_t n = s.got;
        for (; n >= payload; p += payload, n -= payload)
            writer.data(p);
        if (n > 0) {
            unsigned char last[kMaxPayload] = {};
            std::memcpy(last, p, n);
            writer.data(last);
        }
        writer.finish();
    });
    CrcShift shift(jobBytes);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (const Result b = begin(r); b != Result::Ok)
            return b;
        std::uint32_t crc = 0;
        for (std::uint64_t k = 0; k < inputs[r].count(); ++k) {
            const EncodeBuffers::Slot &s = slots[jobs.next()];
            // What was read is not the file: a read error, or the file shrank while it was read.
            if (s.failed)
                return work.advance(s.got) ? Result::CannotRead : Result::UserCancel;
            crc = (s.got == jobBytes ? shift(crc) : crc32cShift(crc, s.got)) ^ s.crc;
            if (const int e = runs[r].file->write(s.text.data(), s.text.size()))
                return writeError(Writing::IshFile, e);
            if (!work.advance(s.got))
                return Result::UserCancel;
        }
        if (const Result e = end(r, crc); e != Result::Ok)
            return e;
    }
    return Result::Ok;
}

// The data rows of `in` (`size` bytes) on the pool, into `file`.
Result encodeRowsPooled(const Input &in, std::uint64_t size, const RowLayout &layout, Writer &file, Work &work,
                        Pool &pool, std::uint32_t &crc)
{
    std::vector<RowRun> runs = {{&in, size, &layout, &file}};
    return encodeRunsPooled(
        runs, work, pool, [](std::size_t) { return Result::Ok; },
        [&](std::size_t, std::uint32_t made) {
            crc = made;
            return Result::Ok;
        });
}

// The data rows of `in` on the calling thread, piece by piece.
Result encodeRows(const Input &in, std::uint64_t size, const RowLayout &layout, OutBuffer &out, Work &work,
                  std::uint32_t &crc)
{
    RowWriter<OutBuffer> rows(layout, out);
    const std::size_t payload = layout.payload;
    WideCrc wide;
    // The bytes of a row that one piece ends inside of, completed from the next.
    unsigned char split[kMaxPayload] = {};
    std::size_t inSplit = 0;
    PieceReader reader(in);
    while (reader.next()) {
        const unsigned char *p = reader.data();
        std::size_t n = reader.size();
        crc = wide.update(crc, p, n);
        if (inSplit > 0) {
            const std::size_t take = std::min(payload - inSplit, n);
            std::memcpy(split + inSplit, p, take);
            inSplit += take;
            p += take;
            n -= take;
            if (inSplit == payload) {
                rows.data(split);
                inSplit = 0;
            }
        }
        for (; n >= payload; p += payload, n -= payload)
            rows.data(p);
        std::memcpy(split + inSplit, p, n);
        inSplit += n;
        if (out.error())
            return writeError(Writing::IshFile, out.error());
        if (!work.advance(reader.size()))
            return Result::UserCancel;
    }
    // A read error, or the file shrank while it was read: what was read is not the file.
    if (reader.failed() || reader.shrunk() || reader.offset() != in.start() + size)
        return Result::CannotRead;
    if (inSplit > 0) {
        std::memset(split + inSplit, 0, payload - inSplit);
        rows.data(split);
    }
    rows.finish();
    return Result::Ok;
}

} // namespace

std::size_t mostShortLines(std::size_t chars, std::size_t width)
{
    return width > 0 && width < chars ? (chars + width - 1) / width + 1 : 1;
}

std::string shortLines(std::string_view row, std::size_t width, std::string_view eol, bool mayGrow)
{
    std::string s;
    forEachShortLine(
        row, width, mayGrow, [&](std::string_view piece) { s.append(piece); }, [&] { s.append(eol); });
    return s;
}

Result wholeFileCrc(const Input &in, Work &work, std::uint32_t &crc)
{
    crc = 0;
    WideCrc wide;
    PieceReader reader(in);
    while (reader.next()) {
        crc = wide.update(crc, reader.data(), reader.size());
        if (!work.advance(0))
            return Result::UserCancel;
    }
    return reader.failed() || reader.shrunk() ? Result::CannotRead : Result::Ok;
}

namespace {

// The title line and the header rows twice, with their line ends, and where in `text` each header row begins,
// so that the whole-file CRC goes in once known.
std::string sectionHead(const Header &h, const CreateOptions &opt, std::vector<std::size_t> &headerAt)
{
    const std::string_view eol = lineEnd(h.os);
    std::string text = titleLine(h, opt.escape);
    text.append(eol);
    const int headerRows = headerRowCount(h);
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < headerRows; ++i) {
            headerAt.push_back(text.size());
            text += shortLines(headerRowText(h, i), static_cast<std::size_t>(opt.lineWidth), eol);
            text.append(eol);
        }
    return text;
}

// Writes the header rows of `h` over those written at `base` + headerAt[k].
Result rewriteHeaderRows(const Header &h, const CreateOptions &opt, Writer &file, std::uint64_t base,
                         const std::vector<std::size_t> &headerAt)
{
    const auto rows = static_cast<std::size_t>(headerRowCount(h));
    for (std::size_t k = 0; k < headerAt.size(); ++k) {
        const std::string row = shortLines(headerRowText(h, static_cast<int>(k % rows)),
                                           static_cast<std::size_t>(opt.lineWidth), lineEnd(h.os));
        if (const int e = file.pwrite(row.data(), row.size(), base + headerAt[k]))
            return writeError(Writing::IshFile, e);
    }
    return Result::Ok;
}

std::string endText(const Header &h)
{
    return endLine(h) + std::string(lineEnd(h.os));
}

} // namespace

Result encodeSection(const Input &in, Header h, const CreateOptions &opt, Writer &file, OutBuffer &out, Work &work,
                     std::optional<std::uint32_t> knownCrc, std::uint32_t *madeCrc)
{
    h.crc = knownCrc.value_or(0);
    std::vector<std::size_t> headerAt;
    const std::uint64_t base = out.offset();
    out.append(sectionHead(h, opt, headerAt));

    const RowLayout layout(h, opt);
    std::uint32_t crc = 0;
    if (Pool *pool = work.pool((h.blocks() + kJobBlocks - 1) / kJobBlocks, Pool::kCreateJobsPerThread)) {
        if (out.flush() != 0)
            return writeError(Writing::IshFile, out.error());
        if (const Result r = encodeRowsPooled(in, h.size, layout, file, work, *pool, crc); r != Result::Ok)
            return r;
    } else if (const Result r = encodeRows(in, h.size, layout, out, work, crc); r != Result::Ok) {
        return r;
    }
    out.append(endText(h));
    if (out.flush() != 0)
        return writeError(Writing::IshFile, out.error());

    if (madeCrc)
        *madeCrc = crc;
    if (knownCrc)
        return crc == *knownCrc ? Result::Ok : Result::CannotRead;
    h.crc = crc;
    return rewriteHeaderRows(h, opt, file, base, headerAt);
}

Result encodeSections(const std::vector<Input> &inputs, std::vector<Header> headers, const CreateOptions &opt,
                      SectionFiles &files, Work &work, const std::vector<std::uint32_t> *known)
{
    // The threads pay for the jobs of all the sections together, which run as one stream.
    std::uint64_t jobs = 0;
    for (Header &h : headers) {
        jobs += (h.blocks() + kJobBlocks - 1) / kJobBlocks;
    }
    Pool *pool = work.pool(jobs, Pool::kCreateJobsPerThread);
    if (!pool) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            Writer *file = nullptr;
            if (const Result r = files.open(i, headers[i], file); r != Result::Ok)
                return r;
            OutBuffer out(*file);
            std::uint32_t crc = 0;
            const std::optional<std::uint32_t> knownCrc =
                known ? std::optional<std::uint32_t>((*known)[i]) : std::nullopt;
            if (const Result r = encodeSection(inputs[i], headers[i], opt, *file, out, work, knownCrc, &crc);
                r != Result::Ok)
                return r;
            headers[i].crc = crc;
            if (const Result r = files.close(i, headers[i], crc); r != Result::Ok)
                return r;
        }
        return Result::Ok;
    }
    std::vector<RowLayout> layouts;
    std::vector<RowRun> runs;
    layouts.reserve(headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
        layouts.emplace_back(headers[i], opt);
        runs.push_back({&inputs[i], headers[i].size, &layouts.back(), nullptr});
    }
    std::vector<std::size_t> headerAt;
    std::uint64_t base = 0;
    return encodeRunsPooled(
        runs, work, *pool,
        [&](std::size_t r) {
            Header &h = headers[r];
            if (const Result o = files.open(r, h, runs[r].file); o != Result::Ok)
                return o;
            h.crc = known ? (*known)[r] : 0;
            headerAt.clear();
            base = runs[r].file->written();
            const std::string head = sectionHead(h, opt, headerAt);
            if (const int e = runs[r].file->write(head.data(), head.size()))
                return writeError(Writing::IshFile, e);
            return Result::Ok;
        },
        [&](std::size_t r, std::uint32_t crc) {
            Header &h = headers[r];
            const std::string end = endText(h);
            if (const int e = runs[r].file->write(end.data(), end.size()))
                return writeError(Writing::IshFile, e);
            if (known && crc != (*known)[r])
                return Result::CannotRead;
            h.crc = crc;
            if (!known)
                if (const Result w = rewriteHeaderRows(h, opt, *runs[r].file, base, headerAt); w != Result::Ok)
                    return w;
            return files.close(r, h, crc);
        });
}

} // namespace ish::detail
