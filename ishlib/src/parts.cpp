#include "parts.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "clashes.h"
#include "crc32c.h"
#include "errors.h"
#include "names.h"
#include "recovery.h"

namespace fs = std::filesystem;

namespace ish::detail {

std::uint64_t sectionTextSize(const Header &h, const EncodeOptions &opt)
{
    const std::string_view eol = lineEnd(opt.os);
    const auto width = static_cast<std::size_t>(opt.lineWidth);
    const std::uint64_t title = titleLine(h, opt.escape).size() + eol.size();
    const std::uint64_t headerLine = shortLines(headerRowText(h, 0), width, eol).size() + eol.size();
    const std::size_t chars = rowChars(isEightBit(h.code));
    const std::uint64_t rowLine = chars + (width > 0 && width < chars ? (chars + width - 1) / width : 1) * eol.size();
    const std::uint64_t rows = h.dataRows() + 2 * h.blocks();
    const std::uint64_t titles = opt.titleEvery > 0 ? rows / static_cast<std::uint64_t>(opt.titleEvery) : 0;
    return title + 2 * static_cast<std::uint64_t>(headerRowCount(h)) * headerLine + rows * rowLine + titles * title +
           endLine(h).size() + eol.size();
}

PartFields PartPlan::fields(const Header &h, std::uint32_t index, std::uint32_t crcBefore) const
{
    PartFields f;
    f.fileSize = h.size;
    f.crcBefore = crcBefore;
    f.index = static_cast<std::uint16_t>(index);
    f.dataParts = static_cast<std::uint16_t>(dataParts);
    f.recoveryParts = static_cast<std::uint8_t>(recoveryParts);
    f.partLength = partLength;
    return f;
}

Header partHeader(const Header &whole, const PartPlan &plan, std::uint32_t index, std::uint32_t crcBefore)
{
    Header h = whole;
    cutUtf8(h.name, kMaxPartNameBytes);
    h.part = plan.fields(whole, index, crcBefore);
    h.size = h.part->lengthOf(index);
    h.crc = 0;
    return h;
}

namespace {

std::size_t digits(std::uint64_t n)
{
    return std::to_string(n).size();
}

} // namespace

std::optional<PartPlan> planParts(const Header &h, const EncodeOptions &opt, std::uint64_t limit, int recoveryParts)
{
    PartPlan plan;
    plan.recoveryParts = recoveryParts;
    plan.dataParts = 1;
    plan.partLength = h.size;
    if (h.size == 0)
        return plan;
    Header probe = h;
    probe.code = opt.code;
    probe.os = opt.os;
    // The part with the longest text: the last one, whose number has the most digits, and which is a
    // recovery part with the longer title where there are any. Its length depends on the number of parts,
    // which depends on the length: settled once the number of digits stays.
    std::uint64_t parts = 1 + static_cast<std::uint64_t>(recoveryParts);
    for (;;) {
        PartPlan guess = plan;
        guess.dataParts = static_cast<std::uint32_t>(std::min<std::uint64_t>(parts - recoveryParts, kMaxParts));
        const auto sizeFor = [&](std::uint64_t length) {
            guess.partLength = length;
            Header last = partHeader(probe, guess, guess.parts() - 1, 0);
            last.size = length;
            return sectionTextSize(last, opt);
        };
        if (sizeFor(1) > limit)
            return std::nullopt;
        std::uint64_t low = 1; // fits
        std::uint64_t high = limit + 1;
        while (high - low > 1) {
            const std::uint64_t mid = low + (high - low) / 2;
            (sizeFor(mid) <= limit ? low : high) = mid;
        }
        const std::uint64_t data = (h.size + low - 1) / low;
        const std::uint64_t now = data + static_cast<std::uint64_t>(recoveryParts);
        if (digits(now) <= digits(parts)) {
            plan.partLength = data == 1 ? h.size : low;
            plan.dataParts = static_cast<std::uint32_t>(std::min<std::uint64_t>(data, ~std::uint32_t{0}));
            return plan;
        }
        parts = now;
    }
}

std::optional<Result> splitPlan(const Header &h, const EncodeOptions &opt, const CreateOptions &options, PartPlan &plan)
{
    if (options.partBytes == 0)
        return std::nullopt;
    const std::optional<PartPlan> made = planParts(h, opt, options.partBytes, options.recoveryParts);
    if (!made)
        return Result::CannotCreateIsh;
    if (made->dataParts == 1)
        return std::nullopt;
    plan = *made;
    if (plan.dataParts > kMaxParts || (plan.recoveryParts > 0 && plan.parts() > kMaxPartsWithRecovery))
        return Result::NotSupport;
    return Result::Ok;
}

std::string partFileName(const std::string &stem, std::uint32_t index, std::uint32_t parts)
{
    std::string number = std::to_string(index + 1);
    const std::size_t width = std::max<std::size_t>(2, digits(parts));
    number.insert(0, width - std::min(width, number.size()), '0');
    return stem + "." + number + ".ish";
}

namespace {

// The data parts of `in` as combineParts() reads them.
std::vector<PartSource> dataSources(const Input &in, const Header &h, const PartPlan &plan)
{
    const PartFields f = plan.fields(h, 0, 0);
    std::vector<PartSource> sources;
    for (std::uint32_t i = 0; i < plan.dataParts; ++i)
        sources.push_back({in.fd(), in.start() + f.offsetOf(i), f.lengthOf(i)});
    return sources;
}

// Works out the recovery parts of `in` into `scratch`, one after another, and their checks.
Result computeRecovery(const Input &in, const Header &h, const PartPlan &plan, ScratchFile &scratch, Work &work,
                       std::vector<std::uint32_t> &crcs)
{
    std::vector<PartTarget> targets;
    std::vector<std::uint8_t> coefficients;
    for (int r = 0; r < plan.recoveryParts; ++r) {
        targets.push_back({&scratch, static_cast<std::uint64_t>(r) * plan.partLength, plan.partLength});
        for (std::uint32_t i = 0; i < plan.dataParts; ++i)
            coefficients.push_back(recoveryCoefficient(r, static_cast<int>(i)));
    }
    return combineParts(dataSources(in, h, plan), targets, coefficients, plan.partLength, work, Writing::IshFile, crcs);
}

// The part files a create has put in place, removed again unless the whole set is made: a set short of parts
// would only look like a file that lost them.
class MadeParts
{
public:
    ~MadeParts()
    {
        for (const auto &[path, id] : m_made)
            if (fileIdAt(path) == id)
                ::unlink(path.c_str());
    }
    void made(const fs::path &path, FileId id) { m_made.emplace_back(path, id); }
    void keep() { m_made.clear(); }

private:
    std::vector<std::pair<fs::path, FileId>> m_made;
};

// The part file being written, behind one buffer for all the parts: a buffer made anew for each part would
// cost its pages anew each time.
class PartFile final : public Writer
{
public:
    PartFile() : m_out(*this) {}
    OutBuffer &buffer() { return m_out; }
    // The next bytes go to `file`, from its start.
    void use(TempFile &file)
    {
        m_file = &file;
        m_written = 0;
    }
    int write(const void *data, std::size_t size) override
    {
        const int e = m_file->write(data, size);
        m_written += e == 0 ? size : 0;
        return e;
    }
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override
    {
        return m_file->pwrite(data, size, offset);
    }

private:
    TempFile *m_file = nullptr;
    OutBuffer m_out;
};

// Encodes one part into the file `dest`, written whole; `crc` is the check of its bytes, known before when
// given.
Result writePart(const Input &part, const Header &h, const EncodeOptions &opt, const fs::path &dest, Work &work,
                 PartFile &out, MadeParts &made, std::optional<std::uint32_t> known, std::uint32_t &crc, int &error)
{
    TempFile file;
    if (const int e = file.create(dest)) {
        error = e;
        return writeError(Writing::IshFile, e);
    }
    out.use(file);
    if (const Result r = encodeSection(part, h, opt, out, out.buffer(), work, known, &crc); r != Result::Ok) {
        error = out.buffer().error();
        return r;
    }
    const std::optional<FileId> before = fileIdAt(dest);
    const std::optional<FileId> now = fileIdOf(file.fd());
    if (const int e = file.commit()) {
        error = e;
        return writeError(Writing::IshFile, e);
    }
    if (now) {
        work.files().wroteIsh(before, *now, {safeName(h.name)});
        made.made(dest, *now);
    }
    return Result::Ok;
}

} // namespace

Result createParts(const Input &in, const Header &h, const PartPlan &plan, const EncodeOptions &opt,
                   const fs::path &named, const std::string &stem, Interaction &ui, Work &work, fs::path &subject,
                   int &error)
{
    const std::uint32_t parts = plan.parts();
    std::vector<fs::path> dest;
    for (std::uint32_t i = 0; i < parts; ++i)
        dest.push_back(named / partFileName(stem, i, parts));
    // Parts from an earlier split are replaced only at the caller's word, asked once for the set; what this
    // run wrote is never replaced.
    bool asked = false;
    for (const fs::path &d : dest) {
        subject = d;
        struct stat ds
        {
        };
        if (::stat(d.c_str(), &ds) != 0)
            continue;
        if (!S_ISREG(ds.st_mode)) {
            error = S_ISDIR(ds.st_mode) ? EISDIR : 0;
            return Result::CannotCreateIsh;
        }
        if (work.files().wroteIsh(d)) {
            error = EEXIST;
            return Result::CannotCreateIsh;
        }
        if (!asked) {
            asked = true;
            if (!ui.askOverwrite(d.string()))
                return Result::CannotCreateIsh;
        }
        if (!(ds.st_mode & S_IWUSR) || ::access(d.c_str(), W_OK) != 0) {
            error = EACCES;
            return Result::CannotCreateIsh;
        }
    }
    work.sweepOnce(named.empty() ? fs::path(".") : named);

    MadeParts made;
    PartFile out;
    std::uint32_t before = 0; // the check of the file up to the part
    for (std::uint32_t i = 0; i < plan.dataParts; ++i) {
        subject = dest[i];
        const Header ph = partHeader(h, plan, i, before);
        std::uint32_t crc = 0;
        if (const Result r = writePart(in.slice(in.start() + ph.part->offsetOf(i), ph.size), ph, opt, dest[i], work,
                                       out, made, std::nullopt, crc, error);
            r != Result::Ok)
            return r;
        before = crc32cShift(before, static_cast<std::size_t>(ph.size)) ^ crc;
    }
    if (plan.recoveryParts > 0) {
        subject = named.empty() ? fs::path(".") : named;
        ScratchFile scratch;
        if (const int e = scratch.create(subject)) {
            error = e;
            return writeError(Writing::IshFile, e);
        }
        std::vector<std::uint32_t> crcs;
        if (const Result r = computeRecovery(in, h, plan, scratch, work, crcs); r != Result::Ok)
            return r;
        Input recovery;
        if (scratch.read(recovery) != Input::Opened::Ok) {
            error = errno;
            return Result::CannotCreateIsh;
        }
        for (int r = 0; r < plan.recoveryParts; ++r) {
            const std::uint32_t index = plan.dataParts + static_cast<std::uint32_t>(r);
            subject = dest[index];
            const Header ph = partHeader(h, plan, index, before);
            std::uint32_t crc = 0;
            if (const Result code =
                    writePart(recovery.slice(static_cast<std::uint64_t>(r) * plan.partLength, plan.partLength), ph, opt,
                              dest[index], work, out, made, crcs[static_cast<std::size_t>(r)], crc, error);
                code != Result::Ok)
                return code;
        }
    }
    made.keep();
    return Result::Ok;
}

Result encodePartsTo(const Input &in, const Header &h, const PartPlan &plan, const EncodeOptions &opt,
                     const std::string &scratchFolder, Writer &writer, OutBuffer &buffer, Work &work)
{
    // The checks go first in each part's header: every data part is read once for its own.
    std::vector<std::uint32_t> crcs;
    std::vector<std::uint32_t> before;
    std::uint32_t through = 0;
    const PartFields f = plan.fields(h, 0, 0);
    for (std::uint32_t i = 0; i < plan.dataParts; ++i) {
        std::uint32_t crc = 0;
        if (const Result r = wholeFileCrc(in.slice(in.start() + f.offsetOf(i), f.lengthOf(i)), work, crc);
            r != Result::Ok)
            return r;
        crcs.push_back(crc);
        before.push_back(through);
        through = crc32cShift(through, static_cast<std::size_t>(f.lengthOf(i))) ^ crc;
    }
    ScratchFile scratch;
    Input recovery;
    if (plan.recoveryParts > 0) {
        if (const int e = scratch.create(scratchFolder))
            return writeError(Writing::IshFile, e);
        std::vector<std::uint32_t> made;
        if (const Result r = computeRecovery(in, h, plan, scratch, work, made); r != Result::Ok)
            return r;
        if (scratch.read(recovery) != Input::Opened::Ok)
            return Result::CannotRead;
        crcs.insert(crcs.end(), made.begin(), made.end());
        before.resize(plan.parts(), through);
    }
    const std::string_view eol = lineEnd(opt.os);
    for (std::uint32_t p = 0; p < plan.parts(); ++p) {
        if (p > 0) {
            buffer.append(std::string(kPartSeparator));
            buffer.append(eol.data(), eol.size());
        }
        const Header ph = partHeader(h, plan, p, before[p]);
        const Input part = ph.part->recovery()
                               ? recovery.slice((p - plan.dataParts) * std::uint64_t{plan.partLength}, ph.size)
                               : in.slice(in.start() + ph.part->offsetOf(p), ph.size);
        if (const Result r = encodeSection(part, ph, opt, writer, buffer, work, crcs[p]); r != Result::Ok)
            return r;
    }
    return Result::Ok;
}

} // namespace ish::detail
