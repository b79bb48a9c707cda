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

std::uint64_t sectionTextSize(const Header &h, const CreateOptions &opt)
{
    const std::string_view eol = lineEnd(h.os);
    const auto width = static_cast<std::size_t>(opt.lineWidth);
    const std::uint64_t title = titleLine(h, opt.escape).size() + eol.size();
    const std::uint64_t headerLine = shortLines(headerRowText(h, 0), width, eol).size() + eol.size();
    // A row may take a line more than the fewest, where no break of the fewest keeps ' out of the first
    // column: counted so, the text is never longer, and exact without /w.
    const std::size_t chars = rowChars(isEightBit(h.code));
    const std::uint64_t rowLine = chars + mostShortLines(chars, width) * eol.size();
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
    h.version = kPartsVersion;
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

std::optional<PartPlan> planParts(const Header &h, const CreateOptions &opt, std::uint64_t limit, int recoveryParts)
{
    PartPlan plan;
    plan.recoveryParts = recoveryParts;
    plan.dataParts = 1;
    plan.partLength = h.size;
    if (h.size == 0)
        return plan;
    // The part with the longest text: the last one, whose number has the most digits, and which is a
    // recovery part with the longer title where there are any. Its length depends on the number of parts,
    // which depends on the length: settled once the number of digits stays.
    std::uint64_t parts = 1 + static_cast<std::uint64_t>(recoveryParts);
    for (;;) {
        PartPlan guess = plan;
        guess.dataParts = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(parts - static_cast<std::uint64_t>(recoveryParts), kMaxParts));
        const auto sizeFor = [&](std::uint64_t length) {
            guess.partLength = length;
            Header last = partHeader(h, guess, guess.parts() - 1, 0);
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

std::optional<Result> splitPlan(const Header &h, const CreateOptions &options, PartPlan &plan)
{
    if (options.partBytes == 0)
        return std::nullopt;
    const std::optional<PartPlan> made = planParts(h, options, options.partBytes, options.recoveryParts);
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
    explicit MadeParts(const Folder &folder) : m_folder(folder) {}
    ~MadeParts()
    {
        for (const auto &[name, id] : m_made)
            if (fileIdAt(m_folder, name) == id)
                ::unlinkat(m_folder.fd(), name.c_str(), 0);
    }
    void made(const std::string &name, FileId id) { m_made.emplace_back(name, id); }
    void keep() { m_made.clear(); }

private:
    const Folder &m_folder;
    std::vector<std::pair<std::string, FileId>> m_made;
};

// The part files of a create in their folder, each made when its text begins and put in place when it ends,
// and each data part's crcBefore, the check of the parts before it, joined as they are written.
class PartFiles final : public SectionFiles
{
public:
    PartFiles(const Folder &folder, const std::vector<std::string> &names, std::uint32_t first, Flush flush, Work &work,
              MadeParts &made, fs::path &subject, int &error)
        : m_folder(folder), m_names(names), m_first(first), m_flush(flush), m_work(work), m_made(made),
          m_subject(subject), m_error(error)
    {}
    // The check of the data parts written so far.
    std::uint32_t before() const { return m_before; }

    Result open(std::size_t index, Header &h, Writer *&file) override
    {
        const std::string &name = m_names[m_first + index];
        m_subject = m_folder.pathOf(name);
        if (!h.part->recovery())
            h.part->crcBefore = m_before;
        m_file = std::make_unique<TempFile>();
        if (const int e = m_file->create(m_folder, name)) {
            m_error = e;
            return writeError(Writing::IshFile, e);
        }
        file = m_file.get();
        return Result::Ok;
    }
    Result close(std::size_t index, const Header &h, std::uint32_t crc) override
    {
        const std::string &name = m_names[m_first + index];
        if (!h.part->recovery())
            m_before = crc32cShift(m_before, static_cast<std::size_t>(h.size)) ^ crc;
        const std::optional<FileId> before = fileIdAt(m_folder, name);
        const std::optional<FileId> now = fileIdOf(m_file->fd());
        if (const int e = m_file->commit(-1, m_flush)) {
            m_error = e;
            return writeError(Writing::IshFile, e);
        }
        m_file.reset();
        if (now) {
            m_work.files().wroteIsh(before, *now, {safeName(h.name)});
            m_made.made(name, *now);
        }
        return Result::Ok;
    }

private:
    const Folder &m_folder;
    const std::vector<std::string> &m_names;
    std::uint32_t m_first;
    Flush m_flush;
    Work &m_work;
    MadeParts &m_made;
    fs::path &m_subject;
    int &m_error;
    std::unique_ptr<TempFile> m_file;
    std::uint32_t m_before = 0;
};

// The inputs and headers of parts first .. first + count - 1: slices of `in` (data parts) or of the recovery
// parts one after another in `recovery`.
void partSections(const Input &in, const Input *recovery, const Header &h, const PartPlan &plan, std::uint32_t first,
                  std::uint32_t count, std::uint32_t crcBefore, std::vector<Input> &inputs,
                  std::vector<Header> &headers)
{
    for (std::uint32_t p = first; p < first + count; ++p) {
        headers.push_back(partHeader(h, plan, p, crcBefore));
        const PartFields &f = *headers.back().part;
        inputs.push_back(f.recovery()
                             ? recovery->slice(std::uint64_t{p - plan.dataParts} * plan.partLength, f.partLength)
                             : in.slice(in.start() + f.offsetOf(p), f.lengthOf(p)));
    }
}

} // namespace

Result createParts(const Input &in, const Header &h, const PartPlan &plan, const CreateOptions &opt,
                   const Folder &folder, const std::string &stem, Flush flush, Interaction &ui, Work &work,
                   fs::path &subject, int &error)
{
    const std::uint32_t parts = plan.parts();
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < parts; ++i)
        names.push_back(partFileName(stem, i, parts));
    // Parts from an earlier split are replaced only at the caller's word, asked once for the set; what this
    // run wrote is never replaced. A link in a part's place is not followed.
    bool asked = false;
    for (const std::string &name : names) {
        subject = folder.pathOf(name);
        struct stat ds
        {
        };
        if (!folder.stat(name, ds))
            continue;
        if (!S_ISREG(ds.st_mode)) {
            error = S_ISDIR(ds.st_mode) ? EISDIR : 0;
            return Result::CannotCreateIsh;
        }
        if (work.files().wroteIsh(folder, name)) {
            error = EEXIST;
            return Result::CannotCreateIsh;
        }
        if (!asked) {
            asked = true;
            if (!ui.askOverwrite(subject.string()))
                return Result::CannotCreateIsh;
        }
        if (!(ds.st_mode & S_IWUSR) || !folder.writable(name)) {
            error = EACCES;
            return Result::CannotCreateIsh;
        }
    }

    MadeParts made(folder);
    std::vector<Input> inputs;
    std::vector<Header> headers;
    partSections(in, nullptr, h, plan, 0, plan.dataParts, 0, inputs, headers);
    PartFiles data(folder, names, 0, flush, work, made, subject, error);
    if (const Result r = encodeSections(inputs, headers, opt, data, work); r != Result::Ok)
        return r;
    if (plan.recoveryParts > 0) {
        subject = folder.path().empty() ? fs::path(".") : folder.path();
        ScratchFile scratch;
        if (const int e = scratch.create(folder)) {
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
        inputs.clear();
        headers.clear();
        const auto count = static_cast<std::uint32_t>(plan.recoveryParts);
        partSections(in, &recovery, h, plan, plan.dataParts, count, data.before(), inputs, headers);
        PartFiles spare(folder, names, plan.dataParts, flush, work, made, subject, error);
        if (const Result r = encodeSections(inputs, headers, opt, spare, work, &crcs); r != Result::Ok)
            return r;
    }
    made.keep();
    return Result::Ok;
}

namespace {

// The parts one after another on a stream, a separator line between two.
class StreamedParts final : public SectionFiles
{
public:
    StreamedParts(Writer &writer, bool first) : m_writer(writer), m_first(first) {}
    Result open(std::size_t index, Header &h, Writer *&file) override
    {
        if (index > 0 || !m_first) {
            const std::string line = std::string(kPartSeparator) + std::string(lineEnd(h.os));
            if (const int e = m_writer.write(line.data(), line.size()))
                return writeError(Writing::Output, e);
        }
        file = &m_writer;
        return Result::Ok;
    }
    Result close(std::size_t, const Header &, std::uint32_t) override { return Result::Ok; }

private:
    Writer &m_writer;
    bool m_first;
};

} // namespace

Result encodePartsTo(const Input &in, const Header &h, const PartPlan &plan, const CreateOptions &opt,
                     const std::string &scratchFolder, Writer &writer, OutBuffer &buffer, Work &work)
{
    if (buffer.flush() != 0)
        return writeError(Writing::Output, buffer.error());
    // The checks go first in each part's header: every data part is read once for its own.
    std::vector<std::uint32_t> crcs;
    std::uint32_t through = 0;
    std::vector<Input> inputs;
    std::vector<Header> headers;
    partSections(in, nullptr, h, plan, 0, plan.dataParts, 0, inputs, headers);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::uint32_t crc = 0;
        if (const Result r = wholeFileCrc(inputs[i], work, crc); r != Result::Ok)
            return r;
        headers[i].part->crcBefore = through;
        crcs.push_back(crc);
        through = crc32cShift(through, static_cast<std::size_t>(headers[i].size)) ^ crc;
    }
    StreamedParts data(writer, true);
    if (const Result r = encodeSections(inputs, headers, opt, data, work, &crcs); r != Result::Ok)
        return r;
    if (plan.recoveryParts == 0)
        return Result::Ok;
    ScratchFile scratch;
    if (const int e = scratch.create(scratchFolder))
        return writeError(Writing::IshFile, e);
    if (const Result r = computeRecovery(in, h, plan, scratch, work, crcs); r != Result::Ok)
        return r;
    Input recovery;
    if (scratch.read(recovery) != Input::Opened::Ok)
        return Result::CannotRead;
    inputs.clear();
    headers.clear();
    partSections(in, &recovery, h, plan, plan.dataParts, static_cast<std::uint32_t>(plan.recoveryParts), through,
                 inputs, headers);
    StreamedParts spare(writer, false);
    return encodeSections(inputs, headers, opt, spare, work, &crcs);
}

} // namespace ish::detail
