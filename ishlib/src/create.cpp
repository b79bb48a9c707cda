#include "create.h"

#include <sys/stat.h>
#include <unistd.h>

#include "encoder.h"
#include "errors.h"
#include "names.h"

namespace fs = std::filesystem;

namespace ish::detail {
std::uint16_t createOne(const fs::path &inPath, const CommandLine &cmd, Interaction &ui, Work &work)
{
    Input in;
    if (in.open(inPath) != Input::Opened::Ok)
        return kCannotOpenCreate;

    EncodeOptions opt;
    opt.code = cmd.code.value_or(CodeSystem::Jis7);
    opt.os = cmd.os.value_or(TargetOs::MsDos);
    opt.escape = cmd.escape.value_or(false);
    opt.titleEvery = cmd.titleEvery.value_or(kDefaultTitleEvery);
    opt.lineWidth = cmd.lineWidth.value_or(0);

    Header h;
    h.code = opt.code;
    h.os = opt.os;
    h.size = in.size();
    h.mtime = in.mtime();
    h.name = fitName(inPath.filename().string(), opt.os);
    if (h.name.size() > kMaxNameBytes)
        h.name.resize(kMaxNameBytes);

    fs::path dest;
    if (cmd.appendFile) {
        dest = *cmd.appendFile;
    } else {
        const fs::path folder = cmd.folder && !cmd.folder->empty() ? fs::path(*cmd.folder) : fs::path(".");
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            return kCannotCreateIsh;
        dest = folder / (inPath.stem().string() + ".ish");
    }
    struct stat ds
    {
    };
    const bool destExists = ::stat(dest.c_str(), &ds) == 0;
    if (destExists && !S_ISREG(ds.st_mode))
        return kCannotCreateIsh;
    const bool append = cmd.appendFile && destExists;
    if (destExists && !append && !ui.askOverwrite(dest.string()))
        return kCannotCreateIsh;
    if (destExists && (!(ds.st_mode & S_IWUSR) || ::access(dest.c_str(), W_OK) != 0))
        return kCannotCreateIsh;

    work.sweepOnce(dest.has_parent_path() ? dest.parent_path() : fs::path("."));
    TempFile file;
    if (const int e = file.create(dest))
        return writeError(Writing::IshFile, e);
    OutBuffer out(file);
    if (append) {
        // The old text is copied first: the file in place is replaced only once the new whole is written.
        Input old;
        if (old.open(dest) != Input::Opened::Ok)
            return kCannotCreateIsh;
        PieceReader reader(old);
        unsigned char last = '\n';
        while (reader.next()) {
            out.append(reinterpret_cast<const char *>(reader.data()), reader.size());
            last = reader.data()[reader.size() - 1];
            if (out.error())
                return writeError(Writing::IshFile, out.error());
            // The copy is not counted in the total, but a long one can still be cancelled.
            if (!work.advance(0))
                return kUserCancel;
        }
        if (reader.failed() || reader.shrunk())
            return kCannotRead;
        if (last != '\n' && last != '\r') {
            const std::string_view eol = lineEnd(opt.os);
            out.append(eol.data(), eol.size());
        }
    }
    work.setWhat(inPath.filename().string());
    if (const std::uint16_t r = encodeSection(in, h, opt, file, out, work))
        return r;
    if (const int e = file.commit())
        return writeError(Writing::IshFile, e);
    return kOk;
}

} // namespace ish::detail
