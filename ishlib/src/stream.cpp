#include "stream.h"

#include <cerrno>
#include <memory>

#include "assemble.h"
#include "crc32c.h"
#include "create.h"
#include "encoder.h"
#include "errors.h"
#include "names.h"
#include "outbuffer.h"
#include "outcome.h"
#include "parts.h"
#include "restore.h"
#include "scan.h"
#include "tempfile.h"

namespace fs = std::filesystem;

namespace ish::detail {
namespace {

// Copies the stream `in` into `scratch` to its end, with its whole-file check.
Result copyStream(const Input &in, const std::string &subject, const StreamOptions &out, ScratchFile &scratch,
                  Interaction &ui, Work &work, std::uint32_t &crc)
{
    if (const int e = scratch.create(out.scratchFolder)) {
        const Result r = writeError(Writing::IshFile, e);
        ui.problem(r, out.scratchFolder, e);
        return r;
    }
    WideCrc wide;
    crc = 0;
    PieceReader reader(in);
    while (reader.next()) {
        crc = wide.update(crc, reader.data(), reader.size());
        if (const int e = scratch.write(reader.data(), reader.size())) {
            const Result r = writeError(Writing::IshFile, e);
            ui.problem(r, out.scratchFolder, e);
            return r;
        }
        if (!work.advance(reader.size()))
            return Result::UserCancel;
    }
    if (reader.failed()) {
        ui.problem(Result::CannotRead, subject, 0);
        return Result::CannotRead;
    }
    return Result::Ok;
}

// Restores into a scratch file the one section that the options choose; a second one stops the reading.
class OneFileSink : public BufferedSink
{
public:
    OneFileSink(const RestoreOptions &options, ScratchFile &scratch, const StreamOptions &out, Interaction &ui,
                Outcome &outcome)
        : m_opt(options), m_scratch(scratch), m_streams(out), m_ui(ui), m_outcome(outcome)
    {}
    ~OneFileSink() override { m_out.reset(); }
    OneFileSink(const OneFileSink &) = delete;
    OneFileSink &operator=(const OneFileSink &) = delete;

    const bool *stopFlag() const { return &m_stop; }
    bool several() const { return m_several; }
    bool restored() const { return m_restored; }
    bool taken() const { return m_taken; }
    const std::string &name() const { return m_name; }

    Action begin(const Header &h) override
    {
        if (m_stop || !chosen(m_opt, h))
            return Action::Skip;
        if (m_taken) {
            const bool same = h.tag() == m_tag && h.crc == m_crc;
            if (!same) {
                m_several = true;
                m_stop = true;
                return Action::Skip;
            }
            // A later copy of the section: taken again only when the first came to nothing.
            if (m_restored)
                return Action::Skip;
            if (const int e = m_scratch.clear()) {
                scratchFailed(e);
                return Action::Skip;
            }
        }
        m_taken = true;
        m_tag = h.tag();
        m_crc = h.crc;
        m_name = safeName(h.name);
        startBuffer(m_scratch, h, ~std::uint64_t{0});
        return Action::Write;
    }

    void end(const Header &, SectionEnd how, std::uint64_t) override
    {
        if (!m_out)
            return;
        const int error = how == SectionEnd::Ok ? m_out->flush() : m_out->error();
        if (error != 0)
            scratchFailed(error);
        else if (how == SectionEnd::Ok)
            m_restored = true;
        // One that fails is told at the end: a later copy of it in the text may still come whole.
        m_out.reset();
    }

private:
    void scratchFailed(int error)
    {
        const Result code = writeError(Writing::Restored, error);
        m_outcome.add(code);
        m_ui.problem(code, m_streams.scratchFolder, error);
        m_stop = true;
    }

    const RestoreOptions &m_opt;
    ScratchFile &m_scratch;
    const StreamOptions &m_streams;
    Interaction &m_ui;
    Outcome &m_outcome;
    std::string m_name;
    std::uint32_t m_tag = 0;
    std::uint32_t m_crc = 0;
    bool m_taken = false;
    bool m_restored = false;
    bool m_several = false;
    bool m_stop = false;
};

// A split file restored to the output as OneFileSink restores a section: into the one scratch file, which
// takes its parts where they belong.
class StreamOutputs final : public PartOutputs
{
public:
    StreamOutputs(OneFileSink &sink, ScratchFile &scratch, const RestoreOptions &options, const StreamOptions &out)
        : m_sink(sink), m_scratch(scratch), m_opt(options), m_streams(out)
    {}

    std::unique_ptr<File> open(const Header &whole, Outcome &, bool &chosen) override
    {
        chosen = detail::chosen(m_opt, whole);
        if (m_sink.begin(whole) != SectionSink::Action::Write)
            return nullptr;
        return std::make_unique<ScratchPart>(m_sink, m_scratch, whole);
    }
    bool stopped() const override { return *m_sink.stopFlag(); }
    fs::path scratchFolder() const override { return m_streams.scratchFolder; }
    int createScratch(ScratchFile &scratch) override { return scratch.create(m_streams.scratchFolder); }

private:
    class ScratchPart final : public File
    {
    public:
        ScratchPart(OneFileSink &sink, ScratchFile &scratch, const Header &whole)
            : m_sink(sink), m_scratch(scratch), m_whole(whole)
        {}
        Writer &writer() override { return m_scratch; }
        int fd() const override { return m_scratch.fd(); }
        std::string name() const override { return safeName(m_whole.name); }
        void end(SectionEnd how) override { m_sink.end(m_whole, how, 0); }

    private:
        OneFileSink &m_sink;
        ScratchFile &m_scratch;
        Header m_whole;
    };

    OneFileSink &m_sink;
    ScratchFile &m_scratch;
    const RestoreOptions &m_opt;
    const StreamOptions &m_streams;
};

// Writes the restored file to the output.
Result copyOut(const ScratchFile &scratch, const StreamOptions &out, Interaction &ui, Work &work)
{
    Input made;
    if (scratch.read(made) != Input::Opened::Ok) {
        ui.problem(Result::CannotRead, out.scratchFolder, errno);
        return Result::CannotRead;
    }
    StreamWriter writer(out.output);
    PieceReader reader(made);
    while (reader.next()) {
        if (const int e = writer.write(reader.data(), reader.size())) {
            const Result r = writeError(Writing::Output, e);
            ui.problem(r, out.outputName, e);
            return r;
        }
        if (!work.advance(0))
            return Result::UserCancel;
    }
    if (reader.failed() || reader.shrunk()) {
        ui.problem(Result::CannotRead, out.scratchFolder, 0);
        return Result::CannotRead;
    }
    return Result::Ok;
}

} // namespace

std::string streamName(const fs::path &path)
{
    const std::string p = path.lexically_normal().string();
    const bool descriptor = p == "/dev/stdin" || p.starts_with("/dev/fd/") ||
                            (p.starts_with("/proc/") && path.parent_path().filename() == "fd");
    return descriptor || path.filename().empty() ? std::string(kStreamName) : path.filename().string();
}

Result encodeInput(const Input &in, const std::string &name, const std::string &subject, const CreateOptions &options,
                   const StreamOptions &out, StreamWriter &writer, Interaction &ui, Work &work)
{
    const Input *source = &in;
    Input copy;
    ScratchFile scratch;
    std::uint32_t crc = 0;
    if (!in.rereadable()) {
        // Its length is known only at its end, and the header that goes first holds it.
        Work reading(ui, 0);
        reading.setWhat(name);
        if (const Result r = copyStream(in, subject, out, scratch, ui, reading, crc); r != Result::Ok)
            return r;
        if (scratch.read(copy) != Input::Opened::Ok) {
            ui.problem(Result::CannotRead, out.scratchFolder, errno);
            return Result::CannotRead;
        }
        source = &copy;
    }
    const Header h = headerFor(*source, name, options);
    PartPlan plan;
    const std::optional<Result> split = splitPlan(h, options, plan);
    if (split && *split != Result::Ok) {
        ui.problem(*split, subject, 0);
        return *split;
    }
    // Parts have checks of their own, worked out as they are written.
    if (!split && in.rereadable()) {
        if (const Result r = wholeFileCrc(in, work, crc); r != Result::Ok) {
            if (r != Result::UserCancel)
                ui.problem(r, subject, 0);
            return r;
        }
    }
    OutBuffer buffer(writer);
    work.setWhat(name);
    Result r = split ? encodePartsTo(*source, h, plan, options, out.scratchFolder, writer, buffer, work)
                     : encodeSection(*source, h, options, writer, buffer, work, crc);
    if (r == Result::Ok || r == Result::UserCancel)
        return r;
    if (const int e = writer.error()) {
        r = writeError(Writing::Output, e);
        ui.problem(r, out.outputName, e);
    } else {
        ui.problem(r, subject, 0);
    }
    return r;
}

Result restoreToStream(const fs::path &in, const RestoreOptions &options, const StreamOptions &out, Interaction &ui,
                       Work &work, int input)
{
    ScratchFile scratch;
    if (const int e = scratch.create(out.scratchFolder)) {
        const Result r = writeError(Writing::Restored, e);
        ui.problem(r, out.scratchFolder, e);
        return r;
    }
    Outcome outcome;
    OneFileSink sink(options, scratch, out, ui, outcome);
    StreamOutputs outputs(sink, scratch, options, out);
    PartAssembly parts(outputs, ui, work);
    PartRouter router(sink, sink.stopFlag(), &parts);
    work.setWhat(in.filename().string());
    const Result r = input >= 0 ? scanFd(input, router, &work, nullptr, router.stopFlag())
                                : scanFile(in, router, &work, nullptr, router.stopFlag());
    if (r == Result::Ok && !sink.several())
        outcome.add(parts.finish());
    if (sink.several()) {
        ui.problem(Result::TooManyFiles, in.string(), 0);
        return Result::TooManyFiles;
    }
    if (r == Result::UserCancel && !work.cancelled() && outcome.code() != Result::Ok)
        return outcome.code();
    outcome.add(r);
    if (r != Result::Ok && r != Result::UserCancel)
        ui.problem(r, in.string(), 0);
    if (r == Result::Ok && !sink.taken()) {
        outcome.add(Result::NotExist);
        ui.problem(Result::NotExist, choiceList(options), 0);
    }
    if (outcome.code() == Result::Ok && !sink.restored()) {
        outcome.add(Result::Uncorrectable);
        ui.problem(Result::Uncorrectable, sink.name(), 0);
    }
    if (outcome.code() != Result::Ok)
        return outcome.code();
    return copyOut(scratch, out, ui, work);
}

} // namespace ish::detail
