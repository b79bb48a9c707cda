#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "assemble.h"
#include "commandline.h"
#include "create.h"
#include "input.h"
#include "ish/ish.h"
#include "mailtext.h"
#include "names.h"
#include "outcome.h"
#include "restore.h"
#include "run.h"
#include "scan.h"
#include "stream.h"
#include "work.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace ish {
using namespace detail;
namespace {

// Stops at the first header: that is enough to know the text holds ish data.
class ProbeSink : public SectionSink
{
public:
    bool found = false;
    Action begin(const Header &) override
    {
        found = true;
        return Action::Skip;
    }
    bool write(const unsigned char *, std::size_t) override { return true; }
    void end(const Header &, SectionEnd, std::uint64_t) override {}
};

bool holdsIsh(const fs::path &path)
{
    ProbeSink sink;
    scanFile(path, sink, nullptr, nullptr, &sink.found);
    return sink.found;
}

// The files a target names: itself, or those its wildcard last component matches (plain, not hidden).
std::vector<fs::path> expandTarget(const std::string &target)
{
    const fs::path p(target);
    const std::string leaf = p.filename().string();
    if (!hasWildcard(leaf))
        return {p};
    std::vector<fs::path> found;
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".") || !wildcardMatch(leaf, name) || !isRegularFile(it->path()))
            continue;
        found.push_back(p.has_parent_path() ? dir / name : fs::path(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// What a run does with each file its targets name.
enum class Mode
{
    Create,
    Restore,
    Either // restore ish text, encode any other file
};

// The files that targets name; a wildcard that matches none gives `none`.
std::vector<fs::path> expandTargets(const std::vector<std::string> &names, Result none, Outcome &outcome,
                                    Interaction &ui)
{
    std::vector<fs::path> targets;
    for (const std::string &name : names) {
        const std::vector<fs::path> found = expandTarget(name);
        if (found.empty()) {
            outcome.add(none);
            ui.problem(none, name, none == Result::NotExist ? 0 : ENOENT);
        }
        targets.insert(targets.end(), found.begin(), found.end());
    }
    return targets;
}

// The bytes the plain files among `targets` hold, for the progress.
std::uint64_t bytesIn(const std::vector<fs::path> &targets)
{
    std::uint64_t total = 0;
    for (const auto &t : targets)
        total += regularFileSize(t);
    return total;
}

Result runTargets(const std::vector<std::string> &names, Mode mode, const CreateOptions &create,
                  const RestoreOptions &restoring, Interaction &ui)
{
    Outcome outcome;
    const std::vector<fs::path> targets =
        expandTargets(names, mode == Mode::Create ? Result::CannotOpenCreate : Result::NotExist, outcome, ui);
    if (targets.empty())
        return outcome.code();
    Work work(ui, bytesIn(targets));
    bool allYes = false;
    // The parts of a split file may stand in any of the targets: they come together across all of them.
    const std::unique_ptr<PartOutputs> outputs = folderOutputs(restoring, ui, allYes, work);
    PartAssembly parts(*outputs, ui, work);
    work.setParts(&parts);
    for (const auto &t : targets) {
        bool restore = mode == Mode::Restore;
        if (mode == Mode::Either) {
            if (!detail::exists(t)) {
                outcome.add(Result::NotExist);
                ui.problem(Result::NotExist, t.string(), 0);
                continue;
            }
            // Only a plain file is looked into; anything else is refused as ish text that cannot be read.
            restore = !isRegularFile(t) || holdsIsh(t);
            // A mail whose ish text a mailer encoded is no file to encode without being asked to.
            if (!restore && fileLooksLikeMail(t)) {
                outcome.add(Result::FileStyle);
                ui.problem(Result::FileStyle, t.string(), 0);
                continue;
            }
        }
        const Result r = restore ? restoreOne(t, restoring, ui, work, allYes) : createOne(t, create, ui, work);
        outcome.add(r);
        if (r == Result::UserCancel || work.cancelled()) {
            outcome.add(Result::UserCancel);
            break;
        }
    }
    if (outcome.code() != Result::UserCancel)
        outcome.add(parts.finish());
    work.report();
    return outcome.code();
}

Result runChecked(const std::vector<std::string> &targets, const CommandLine &cmd, const CreateOptions &defaults,
                  Interaction &ui, std::string &badPiece, Flush flush)
{
    if (cmd.hasCreateSwitch() && cmd.hasRestoreSwitch()) {
        badPiece = "a create switch together with a restore switch";
        return Result::CommandName;
    }
    if (cmd.partKiB && cmd.appendFile) {
        badPiece = "a part size together with /YA, which writes one ish file";
        return Result::CommandName;
    }
    CreateOptions creating = createOptions(cmd, defaults);
    RestoreOptions restoring = restoreOptions(cmd);
    creating.flush = restoring.flush = flush;
    if (cmd.hasCreateSwitch())
        return validOptions(creating) ? runTargets(targets, Mode::Create, creating, {}, ui) : Result::CommandName;
    if (cmd.hasRestoreSwitch())
        return runTargets(targets, Mode::Restore, {}, restoring, ui);
    return runTargets(targets, Mode::Either, creating, restoring, ui);
}

} // namespace

Result encodeFile(const std::string &file, const CreateOptions &options, Interaction &ui)
{
    return guarded([&] {
        return validOptions(options) ? runTargets({file}, Mode::Create, options, {}, ui) : Result::CommandName;
    });
}

Result restoreFile(const std::string &ishFile, const RestoreOptions &options, Interaction &ui)
{
    return guarded([&] { return runTargets({ishFile}, Mode::Restore, {}, options, ui); });
}

Result restoreFile(int input, const std::string &name, const RestoreOptions &options, Interaction &ui)
{
    return guarded([&] {
        Work work(ui, bytesLeft(input));
        bool allYes = false;
        const std::unique_ptr<PartOutputs> outputs = folderOutputs(options, ui, allYes, work);
        PartAssembly parts(*outputs, ui, work);
        work.setParts(&parts);
        Outcome outcome;
        outcome.add(restoreOne(name, options, ui, work, allYes, input));
        if (outcome.code() != Result::UserCancel)
            outcome.add(parts.finish());
        work.report();
        return outcome.code();
    });
}

Result encodeTo(const std::vector<std::string> &files, const CreateOptions &options, const StreamOptions &out,
                Interaction &ui)
{
    return guarded([&] {
        if (!validOptions(options))
            return Result::CommandName;
        Outcome outcome;
        const std::vector<fs::path> inputs = expandTargets(files, Result::CannotOpenCreate, outcome, ui);
        if (inputs.empty())
            return outcome.code();
        Work work(ui, bytesIn(inputs));
        StreamWriter writer(out.output);
        for (const auto &t : inputs) {
            Input in;
            if (const Input::Opened opened = in.openStream(t); opened != Input::Opened::Ok) {
                outcome.add(Result::CannotOpenCreate);
                ui.problem(Result::CannotOpenCreate, t.string(), opened == Input::Opened::NotAFile ? EISDIR : errno);
                continue;
            }
            const std::string name = !out.storedName.empty() && inputs.size() == 1 ? out.storedName
                                     : in.rereadable()                             ? t.filename().string()
                                                                                   : streamName(t);
            const Result r = encodeInput(in, name, t.string(), options, out, writer, ui, work);
            outcome.add(r);
            // Once the output fails, nothing more can reach it.
            if (r == Result::UserCancel || work.cancelled() || writer.error() != 0)
                break;
        }
        work.report();
        return outcome.code();
    });
}

Result encodeTo(int input, const CreateOptions &options, const StreamOptions &out, Interaction &ui)
{
    return guarded([&] {
        if (!validOptions(options))
            return Result::CommandName;
        Input in;
        if (in.adopt(Fd(::dup(input))) != Input::Opened::Ok) {
            ui.problem(Result::CannotOpenCreate, out.inputName, errno);
            return Result::CannotOpenCreate;
        }
        Work work(ui, in.length());
        StreamWriter writer(out.output);
        const Result r = encodeInput(in, out.storedName.empty() ? std::string(kStreamName) : out.storedName,
                                     out.inputName, options, out, writer, ui, work);
        work.report();
        return r;
    });
}

Result restoreTo(const std::string &ishFile, const RestoreOptions &options, const StreamOptions &out, Interaction &ui)
{
    return guarded([&] {
        Work work(ui, regularFileSize(ishFile));
        const Result r = restoreToStream(ishFile, options, out, ui, work);
        work.report();
        return r;
    });
}

Result restoreTo(int input, const std::string &name, const RestoreOptions &options, const StreamOptions &out,
                 Interaction &ui)
{
    return guarded([&] {
        Work work(ui, bytesLeft(input));
        const Result r = restoreToStream(name, options, out, ui, work, input);
        work.report();
        return r;
    });
}

Result run(std::string_view commandLine, const CreateOptions &defaults, Interaction &ui, std::string &badPiece,
           Flush flush)
{
    badPiece.clear();
    return guarded([&] {
        CommandLine cmd;
        if (!parseCommandLine(commandLine, cmd, badPiece))
            return Result::CommandName;
        if (cmd.target.empty()) {
            badPiece = std::string(commandLine.substr(0, std::min<std::size_t>(commandLine.size(), 40)));
            return Result::CommandName;
        }
        return runChecked({cmd.target}, cmd, defaults, ui, badPiece, flush);
    });
}

Result run(std::string_view commandLine, Interaction &ui, std::string &badPiece, Flush flush)
{
    return run(commandLine, CreateOptions{}, ui, badPiece, flush);
}

Result run(const std::vector<std::string> &targets, std::string_view switches, const CreateOptions &defaults,
           Interaction &ui, std::string &badPiece, Flush flush)
{
    badPiece.clear();
    return guarded([&] {
        CommandLine cmd;
        // Switches alone: a line that starts with white space has no target.
        if (!parseCommandLine(" " + std::string(switches), cmd, badPiece))
            return Result::CommandName;
        return runParsed(targets, cmd, defaults, ui, badPiece, flush);
    });
}

Result detail::runParsed(const std::vector<std::string> &targets, const CommandLine &cmd, const CreateOptions &defaults,
                         Interaction &ui, std::string &badPiece, Flush flush)
{
    return guarded([&] {
        if (targets.empty() || std::find(targets.begin(), targets.end(), std::string()) != targets.end()) {
            badPiece = "an empty target";
            return Result::CommandName;
        }
        return runChecked(targets, cmd, defaults, ui, badPiece, flush);
    });
}

Result run(std::string_view commandLine, Interaction &ui)
{
    std::string bad;
    return run(commandLine, ui, bad);
}

Result restore(int input, std::string_view commandLine, Interaction &ui, std::string &badPiece, Flush flush)
{
    badPiece.clear();
    return guarded([&] {
        CommandLine cmd;
        if (!parseCommandLine(commandLine, cmd, badPiece))
            return Result::CommandName;
        if (cmd.hasCreateSwitch()) {
            badPiece = "a create switch for ish text to restore";
            return Result::CommandName;
        }
        RestoreOptions options = restoreOptions(cmd);
        options.flush = flush;
        return restoreFile(input, cmd.target, options, ui);
    });
}

} // namespace ish
