#include "create.h"

#include <sys/stat.h>

#include "encoder.h"
#include "errors.h"
#include "folder.h"
#include "input.h"
#include "names.h"
#include "outbuffer.h"
#include "tempfile.h"

namespace fs = std::filesystem;

namespace ish::detail {

bool validOptions(const CreateOptions &options)
{
    return options.titleEvery >= 0 && options.titleEvery <= kMaxTitleEvery &&
           (options.lineWidth == 0 || (options.lineWidth >= kMinLineWidth && options.lineWidth <= kMaxLineWidth));
}

Result createOne(const fs::path &inPath, const CreateOptions &options, Interaction &ui, Work &work)
{
    Input in;
    if (in.open(inPath) != Input::Opened::Ok)
        return Result::CannotOpenCreate;

    EncodeOptions opt;
    opt.code = options.code;
    opt.os = options.os;
    opt.escape = options.escape;
    opt.titleEvery = options.titleEvery;
    opt.lineWidth = options.lineWidth;

    Header h;
    h.code = opt.code;
    h.os = opt.os;
    h.size = in.size();
    h.mtime = in.mtime();
    h.name = fitName(inPath.filename().string(), opt.os);
    if (h.name.size() > kMaxNameBytes)
        h.name.resize(kMaxNameBytes);

    fs::path folderPath;
    std::string leaf;
    if (options.appendFile) {
        const fs::path dest(*options.appendFile);
        folderPath = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
        leaf = dest.filename().string();
    } else {
        folderPath = options.folder.empty() ? fs::path(".") : fs::path(options.folder);
        leaf = inPath.stem().string() + ".ish";
    }
    int error = 0;
    const Folder *folder = work.folder(folderPath, error);
    if (!folder || leaf.empty() || leaf == "." || leaf == "..")
        return Result::CannotCreateIsh;
    // A link in the ish file's place is not followed: appending through it would copy whatever it points to.
    struct stat ds
    {
    };
    const bool destExists = folder->stat(leaf, ds);
    if (destExists && !S_ISREG(ds.st_mode))
        return Result::CannotCreateIsh;
    const bool append = options.appendFile && destExists;
    if (destExists && !append && !ui.askOverwrite(folder->pathOf(leaf).string()))
        return Result::CannotCreateIsh;
    if (destExists && (!(ds.st_mode & S_IWUSR) || !folder->writable(leaf)))
        return Result::CannotCreateIsh;

    TempFile file;
    if (const int e = file.create(*folder, leaf))
        return writeError(Writing::IshFile, e);
    OutBuffer out(file);
    if (append) {
        // The old text is copied first: the file in place is replaced only once the new whole is written.
        Input old;
        if (old.open(*folder, leaf) != Input::Opened::Ok)
            return Result::CannotCreateIsh;
        PieceReader reader(old);
        unsigned char last = '\n';
        while (reader.next()) {
            out.append(reinterpret_cast<const char *>(reader.data()), reader.size());
            last = reader.data()[reader.size() - 1];
            if (out.error())
                return writeError(Writing::IshFile, out.error());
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
    if (const Result r = encodeSection(in, h, opt, file, out, work); r != Result::Ok)
        return r;
    if (const int e = file.commit(-1, options.flush))
        return writeError(Writing::IshFile, e);
    return Result::Ok;
}

} // namespace ish::detail
