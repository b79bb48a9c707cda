#include <algorithm>
#include <filesystem>
#include <vector>

#include "commandline.h"
#include "create.h"
#include "input.h"
#include "ish/ish.h"
#include "names.h"
#include "outcome.h"
#include "restore.h"
#include "scan.h"
#include "work.h"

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

// What a run does with each file its target names.
enum class Mode
{
    Create,
    Restore,
    Either // restore ish text, encode any other file
};

Result runTarget(const std::string &target, Mode mode, const CreateOptions &create, const RestoreOptions &restoring,
                 Interaction &ui)
{
    const std::vector<fs::path> targets = expandTarget(target);
    if (targets.empty())
        return mode == Mode::Create ? Result::CannotOpenCreate : Result::NotExist;
    std::uint64_t total = 0;
    for (const auto &t : targets)
        total += regularFileSize(t);
    Work work(ui, total);
    Outcome outcome;
    bool allYes = false;
    for (const auto &t : targets) {
        bool restore = mode == Mode::Restore;
        if (mode == Mode::Either) {
            if (!detail::exists(t)) {
                outcome.add(Result::NotExist);
                continue;
            }
            // Only a plain file is looked into; anything else is refused as ish text that cannot be read.
            restore = !isRegularFile(t) || holdsIsh(t);
        }
        const Result r = restore ? restoreOne(t, restoring, ui, work, allYes) : createOne(t, create, ui, work);
        outcome.add(r);
        if (r == Result::UserCancel || work.cancelled()) {
            outcome.add(Result::UserCancel);
            break;
        }
    }
    work.report();
    return outcome.code();
}

Result runChecked(std::string_view commandLine, Interaction &ui, std::string &badPiece, Flush flush)
{
    CommandLine cmd;
    if (!parseCommandLine(commandLine, cmd, badPiece))
        return Result::CommandName;
    if (cmd.target.empty()) {
        badPiece = std::string(commandLine.substr(0, std::min<std::size_t>(commandLine.size(), 40)));
        return Result::CommandName;
    }
    if (cmd.hasCreateSwitch() && cmd.hasRestoreSwitch()) {
        badPiece = "a create switch together with a restore switch";
        return Result::CommandName;
    }
    CreateOptions creating = createOptions(cmd);
    RestoreOptions restoring = restoreOptions(cmd);
    creating.flush = restoring.flush = flush;
    if (cmd.hasCreateSwitch())
        return encodeFile(cmd.target, creating, ui);
    if (cmd.hasRestoreSwitch())
        return restoreFile(cmd.target, restoring, ui);
    return runTarget(cmd.target, Mode::Either, creating, restoring, ui);
}

} // namespace

Result encodeFile(const std::string &file, const CreateOptions &options, Interaction &ui)
{
    return guarded(
        [&] { return validOptions(options) ? runTarget(file, Mode::Create, options, {}, ui) : Result::CommandName; });
}

Result restoreFile(const std::string &ishFile, const RestoreOptions &options, Interaction &ui)
{
    return guarded([&] { return runTarget(ishFile, Mode::Restore, {}, options, ui); });
}

Result restoreFile(int input, const std::string &name, const RestoreOptions &options, Interaction &ui)
{
    return guarded([&] {
        Work work(ui, bytesLeft(input));
        bool allYes = false;
        const Result r = restoreOne(name, options, ui, work, allYes, input);
        work.report();
        return r;
    });
}

Result run(std::string_view commandLine, Interaction &ui, std::string &badPiece, Flush flush)
{
    badPiece.clear();
    return guarded([&] { return runChecked(commandLine, ui, badPiece, flush); });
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
