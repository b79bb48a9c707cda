#include "scan.h"

#include <algorithm>
#include <memory>
#include <unistd.h>
#include <vector>

#include "pool.h"
#include "reading/lines.h"

namespace ish::detail {
namespace {

// Gives a decoder the lines of one piece of text.
void feedLines(LineSplitter &splitter, Decoder &decoder, const unsigned char *p, std::size_t n)
{
    splitter.feed(
        p, n, [&](const unsigned char *line, std::size_t len) { decoder.line(line, len); }, decoder.rowLength(),
        [&](const unsigned char *from, const unsigned char *to) { return decoder.rows(from, to); });
}

// The text of `in` through the decoder, piece by piece; Result::UserCancel when `stopped` says so, Result::CannotRead
// when the text could not be read whole.
template <typename Stopped>
Result feedSerial(const Input &in, LineSplitter &splitter, Decoder &decoder, Stopped &&stopped)
{
    PieceReader reader(in);
    while (reader.next()) {
        feedLines(splitter, decoder, reader.data(), reader.size());
        if (stopped(reader.size()))
            return Result::UserCancel;
    }
    return reader.failed() || reader.shrunk() ? Result::CannotRead : Result::Ok;
}

// The same with the pool: each job reads a piece of the text and decodes the rows in it, and the
// decoder takes the pieces in order as feedSerial() reads them, with their rows already decoded.
template <typename Stopped>
Result feedPooled(const Input &in, Pool &pool, LineSplitter &splitter, Decoder &decoder, Stopped &&stopped)
{
    struct Piece
    {
        std::unique_ptr<unsigned char[]> text{new unsigned char[PieceReader::kPiece]};
        DecodedRows rows{PieceReader::kPiece};
        std::size_t got = 0;
        Pieces::Read state = Pieces::Read::Whole;
    };
    const Pieces text(in, PieceReader::kPiece, in.start());
    const std::uint64_t count = text.count();
    std::vector<Piece> pieces(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, 2 * static_cast<std::uint64_t>(pool.threads()))));
    Jobs jobs(pool, pieces.size(), count, [&](std::uint64_t job, std::size_t slot, int) {
        Piece &p = pieces[slot];
        p.got = text.read(job, p.text.get(), p.state);
        p.rows.decode(p.text.get(), p.got);
    });
    for (std::uint64_t j = 0; j < count; ++j) {
        const Piece &p = pieces[jobs.next()];
        if (p.got > 0) {
            decoder.useDecoded(&p.rows);
            feedLines(splitter, decoder, p.text.get(), p.got);
            decoder.useDecoded(nullptr);
            if (stopped(p.got))
                return Result::UserCancel;
        }
        // A read error, or the file shrank while it was read.
        if (p.state != Pieces::Read::Whole)
            return Result::CannotRead;
    }
    return Result::Ok;
}

} // namespace

void allowRereading(Decoder &decoder, const Input &in, std::function<bool()> stopped)
{
    // Reading the text again is for damaged sections only; a text of many of them is not read without end.
    decoder.setReread([&decoder, &in, stopped = std::move(stopped), budget = 16 * in.length()]() mutable -> bool {
        if (!in.rereadable() || budget < in.length())
            return false;
        budget -= in.length();
        PieceReader again(in);
        LineSplitter splitter;
        while (!decoder.rereadDone() && again.next()) {
            feedLines(splitter, decoder, again.data(), again.size());
            if (stopped())
                return false;
        }
        if (again.failed() || again.shrunk())
            return false;
        splitter.finish([&](const unsigned char *p, std::size_t len) { decoder.line(p, len); });
        return true;
    });
}

// A file that shrinks while it is read gives Result::CannotRead: the text read is not the file, and sections past
// the cut would be missed without a word.
Result scanInput(const Input &in, SectionSink &sink, Work *work, int *sections, const bool *stop)
{
    auto decoder = std::make_unique<Decoder>(sink);
    const auto stopped = [&](std::uint64_t done) { return (work && !work->advance(done)) || (stop && *stop); };
    allowRereading(*decoder, in, [&] { return stopped(0); });
    LineSplitter splitter;
    Pool *pool = work && in.rereadable() ? work->pool((in.length() + PieceReader::kPiece - 1) / PieceReader::kPiece,
                                                      Pool::kRestoreJobsPerThread, in.length())
                                         : nullptr;
    if (const Result r =
            pool ? feedPooled(in, *pool, splitter, *decoder, stopped) : feedSerial(in, splitter, *decoder, stopped);
        r != Result::Ok) {
        decoder->abort();
        return r;
    }
    splitter.finish([&](const unsigned char *p, std::size_t len) { decoder->line(p, len); });
    decoder->finish();
    if (sections)
        *sections = decoder->sections();
    return decoder->sections() == 0 ? decoder->noSectionResult() : Result::Ok;
}

Result openText(const std::filesystem::path &path, Input &in)
{
    switch (in.open(path)) {
    case Input::Opened::Ok:
        return Result::Ok;
    case Input::Opened::Missing:
        return Result::NotExist;
    case Input::Opened::NotAFile:
    case Input::Opened::Refused:
        break;
    }
    return Result::CannotRead;
}

Result scanFile(const std::filesystem::path &path, SectionSink &sink, Work *work, int *sections, const bool *stop)
{
    Input in;
    if (const Result r = openText(path, in); r != Result::Ok)
        return r;
    return scanInput(in, sink, work, sections, stop);
}

Result scanFd(int fd, SectionSink &sink, Work *work, int *sections, const bool *stop)
{
    Input in;
    if (in.adopt(Fd(::dup(fd))) != Input::Opened::Ok)
        return Result::CannotRead;
    return scanInput(in, sink, work, sections, stop);
}

std::uint64_t bytesLeft(int fd)
{
    Input in;
    return in.adopt(Fd(::dup(fd))) == Input::Opened::Ok ? in.length() : 0;
}

} // namespace ish::detail
