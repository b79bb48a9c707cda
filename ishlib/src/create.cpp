#include "create.h"

#include <cerrno>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "clashes.h"
#include "encoder.h"
#include "errors.h"
#include "folder.h"
#include "names.h"
#include "outbuffer.h"
#include "parts.h"
#include "tempfile.h"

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
    Header h = headerFor(in, inPath.filename().string(), options);

    // Named as the caller would name it: without a folder, the bare name.
    fs::path folderPath;
    std::string leaf;
    if (options.appendFile) {
        const fs::path dest(*options.appendFile);
        folderPath = dest.parent_path();
        leaf = dest.filename().string();
        subject = dest;
    } else {
        folderPath = options.folder;
        leaf = inPath.stem().string() + ".ish";
        subject = folderPath.empty() ? fs::path(".") : folderPath;
    }
    const Folder *folder = work.folder(folderPath, error);
    if (!folder)
        return Result::CannotCreateIsh;
    if (!options.appendFile) {
        PartPlan plan;
        if (const std::optional<Result> split = splitPlan(h, options, plan)) {
            if (*split != Result::Ok) {
                subject = inPath;
                return *split;
            }
            work.setWhat(inPath.filename().string());
            return createParts(in, h, plan, options, *folder, inPath.stem().string(), options.flush, ui, work, subject,
                               error);
        }
    }
    // Only an append file's name can be a folder's.
    if (leaf.empty() || leaf == "." || leaf == "..") {
        error = EISDIR;
        return Result::CannotCreateIsh;
    }
    subject = folder->pathOf(leaf);
    // A link in the ish file's place is not followed: appending through it would copy whatever it points to.
    struct stat ds
    {
    };
    const bool destExists = folder->stat(leaf, ds);
    if (destExists && !S_ISREG(ds.st_mode)) {
        error = S_ISDIR(ds.st_mode) ? EISDIR : 0;
        return Result::CannotCreateIsh;
    }
    // A later file of a wildcard meant for an ish file that this run made is added to it, not put in its place.
    const bool append = destExists && (options.appendFile || work.files().wroteIsh(*folder, leaf));
    if (destExists && !append && !ui.askOverwrite(subject.string()))
        return Result::CannotCreateIsh;
    if (destExists && (!(ds.st_mode & S_IWUSR) || !folder->writable(leaf))) {
        error = EACCES;
        return Result::CannotCreateIsh;
    }

    std::set<std::string> held = append ? work.files().storedNames(*folder, leaf) : std::set<std::string>();
    const std::string fitted = h.name;
    h.name = newSectionName(fitted, h.os, held);

    TempFile file;
    if (const int e = file.create(*folder, leaf)) {
        error = e;
        return writeError(Writing::IshFile, e);
    }
    OutBuffer out(file);
    if (append) {
        // The old text is copied first: the file in place is replaced only once the new whole is written.
        Input old;
        if (old.open(*folder, leaf) != Input::Opened::Ok) {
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
            const std::string_view eol = lineEnd(h.os);
            out.append(eol.data(), eol.size());
        }
    }
    work.setWhat(inPath.filename().string());
    if (const Result r = encodeSection(in, h, options, file, out, work); r != Result::Ok) {
        // What was read is not the file: the file to encode is what went wrong.
        if (r == Result::CannotRead)
            subject = inPath;
        else
            error = out.error();
        return r;
    }
    const std::optional<FileId> before = destExists ? std::optional<FileId>(fileIdOf(ds)) : std::nullopt;
    const std::optional<FileId> now = fileIdOf(file.fd());
    if (const int e = file.commit(-1, options.flush)) {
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
