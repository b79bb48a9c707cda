#include "create.h"

#include <cerrno>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "clashes.h"
#include "encoder.h"
#include "errors.h"
#include "names.h"
#include "parts.h"

namespace fs = std::filesystem;

namespace ish::detail {

bool validOptions(const CreateOptions &options)
{
    const bool parts = options.partBytes > 0;
    return options.titleEvery >= 0 && options.titleEvery <= kMaxTitleEvery &&
           (options.lineWidth == 0 || (options.lineWidth >= kMinLineWidth && options.lineWidth <= kMaxLineWidth)) &&
           (!parts ||
            (options.partBytes >= kMinPartBytes && options.partBytes <= kMaxPartBytes && !options.appendFile)) &&
           options.recoveryParts >= 0 && options.recoveryParts <= kMaxRecoveryParts &&
           (parts || options.recoveryParts == 0);
}

EncodeOptions encodeOptions(const CreateOptions &options)
{
    EncodeOptions opt;
    opt.code = options.code;
    opt.os = options.os;
    opt.escape = options.escape;
    opt.titleEvery = options.titleEvery;
    opt.lineWidth = options.lineWidth;
    return opt;
}

Header headerFor(const Input &in, const std::string &name, const CreateOptions &options)
{
    Header h;
    h.code = options.code;
    h.os = options.os;
    h.size = in.length();
    h.mtime = in.mtime();
    h.name = fitName(name, options.os);
    if (h.name.size() > kMaxNameBytes)
        h.name.resize(kMaxNameBytes);
    return h;
}

namespace {

// The one create of createOne(); `subject` and `error` are set to what a failure concerns.
Result create(const fs::path &inPath, const CreateOptions &options, Interaction &ui, Work &work, fs::path &subject,
              int &error)
{
    subject = inPath;
    Input in;
    if (const Input::Opened opened = in.open(inPath); opened != Input::Opened::Ok) {
        error = opened == Input::Opened::NotAFile ? 0 : errno;
        return Result::CannotOpenCreate;
    }
    const EncodeOptions opt = encodeOptions(options);
    Header h = headerFor(in, inPath.filename().string(), options);

    fs::path dest;
    if (options.appendFile) {
        dest = *options.appendFile;
    } else {
        const fs::path folder = options.folder.empty() ? fs::path(".") : fs::path(options.folder);
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            subject = folder;
            error = ec ? ec.value() : detail::exists(folder) ? ENOTDIR : ENOENT;
            return Result::CannotCreateIsh;
        }
        // Named as the caller would name it: without a folder, the bare name.
        const fs::path named = options.folder.empty() ? fs::path() : folder;
        PartPlan plan;
        if (const std::optional<Result> split = splitPlan(h, opt, options, plan)) {
            if (*split != Result::Ok)
                return *split;
            work.setWhat(inPath.filename().string());
            return createParts(in, h, plan, opt, named, inPath.stem().string(), ui, work, subject, error);
        }
        dest = named / (inPath.stem().string() + ".ish");
    }
    subject = dest;
    struct stat ds
    {
    };
    const bool destExists = ::stat(dest.c_str(), &ds) == 0;
    if (destExists && !S_ISREG(ds.st_mode)) {
        error = S_ISDIR(ds.st_mode) ? EISDIR : 0;
        return Result::CannotCreateIsh;
    }
    // A later file of a wildcard meant for an ish file that this run made is added to it, not put in its place.
    const bool append = destExists && (options.appendFile || work.files().wroteIsh(dest));
    if (destExists && !append && !ui.askOverwrite(dest.string()))
        return Result::CannotCreateIsh;
    if (destExists && (!(ds.st_mode & S_IWUSR) || ::access(dest.c_str(), W_OK) != 0)) {
        error = EACCES;
        return Result::CannotCreateIsh;
    }

    std::set<std::string> held = append ? work.files().storedNames(dest) : std::set<std::string>();
    const std::string fitted = h.name;
    h.name = newSectionName(fitted, opt.os, held);

    work.sweepOnce(dest.has_parent_path() ? dest.parent_path() : fs::path("."));
    TempFile file;
    if (const int e = file.create(dest)) {
        error = e;
        return writeError(Writing::IshFile, e);
    }
    OutBuffer out(file);
    if (append) {
        // The old text is copied first: the file in place is replaced only once the new whole is written.
        Input old;
        if (old.open(dest) != Input::Opened::Ok) {
            error = errno;
            return Result::CannotCreateIsh;
        }
        PieceReader reader(old);
        unsigned char last = '\n';
        while (reader.next()) {
            out.append(reinterpret_cast<const char *>(reader.data()), reader.size());
            last = reader.data()[reader.size() - 1];
            if (out.error()) {
                error = out.error();
                return writeError(Writing::IshFile, error);
            }
            // The copy is not counted in the total, but a long one can still be cancelled.
            if (!work.advance(0))
                return Result::UserCancel;
        }
        if (reader.failed() || reader.shrunk())
            return Result::CannotRead;
        if (last != '\n' && last != '\r') {
            const std::string_view eol = lineEnd(opt.os);
            out.append(eol.data(), eol.size());
        }
    }
    work.setWhat(inPath.filename().string());
    if (const Result r = encodeSection(in, h, opt, file, out, work); r != Result::Ok) {
        // What was read is not the file: the file to encode is what went wrong.
        if (r == Result::CannotRead)
            subject = inPath;
        else
            error = out.error();
        return r;
    }
    const std::optional<FileId> before = destExists ? fileIdAt(dest) : std::nullopt;
    const std::optional<FileId> now = fileIdOf(file.fd());
    if (const int e = file.commit()) {
        error = e;
        return writeError(Writing::IshFile, e);
    }
    if (now) {
        held.insert(safeName(h.name));
        work.files().wroteIsh(before, *now, std::move(held));
    }
    if (h.name != fitted)
        ui.storedAs(inPath.string(), h.name);
    return Result::Ok;
}

} // namespace

Result createOne(const fs::path &inPath, const CreateOptions &options, Interaction &ui, Work &work)
{
    fs::path subject;
    int error = 0;
    const Result r = create(inPath, options, ui, work, subject, error);
    if (r != Result::Ok && r != Result::UserCancel)
        ui.problem(r, subject.string(), error);
    return r;
}

} // namespace ish::detail
