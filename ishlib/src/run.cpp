#include <algorithm>
#include <filesystem>
#include <vector>

#include "commandline.h"
#include "create.h"
#include "files.h"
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

std::uint16_t runChecked(std::string_view commandLine, Interaction &ui, std::string &badPiece)
{
    CommandLine cmd;
    if (!parseCommandLine(commandLine, cmd, badPiece))
        return kCommandName;
    if (cmd.target.empty()) {
        badPiece = std::string(commandLine.substr(0, std::min<std::size_t>(commandLine.size(), 40)));
        return kCommandName;
    }
    if (cmd.hasCreateSwitch() && cmd.hasRestoreSwitch()) {
        badPiece = "a create switch together with a restore switch";
        return kCommandName;
    }
    const std::vector<fs::path> targets = expandTarget(cmd.target);
    if (targets.empty())
        return std::uint16_t{cmd.hasCreateSwitch() ? kCannotOpenCreate : kNotExist};
    std::uint64_t total = 0;
    for (const auto &t : targets)
        total += regularFileSize(t);
    Work work(ui, total);
    Outcome outcome;
    bool allYes = false;
    for (const auto &t : targets) {
        bool restore = cmd.hasRestoreSwitch();
        if (!restore && !cmd.hasCreateSwitch()) {
            if (!detail::exists(t)) {
                outcome.add(kNotExist);
                continue;
            }
            // Only a plain file is looked into; anything else is refused as ish text that cannot be read.
            restore = !isRegularFile(t) || holdsIsh(t);
        }
        const std::uint16_t r = restore ? restoreOne(t, cmd, ui, work, allYes) : createOne(t, cmd, ui, work);
        outcome.add(r);
        if (r == kUserCancel || work.cancelled()) {
            outcome.add(kUserCancel);
            break;
        }
    }
    work.report();
    return outcome.code();
}

} // namespace

std::uint16_t run(std::string_view commandLine, Interaction &ui, std::string &badPiece)
{
    badPiece.clear();
    try {
        return runChecked(commandLine, ui, badPiece);
    } catch (const std::bad_alloc &) {
        return kEnoughMemory;
    } catch (...) {
        return kCannotWrite;
    }
}

std::uint16_t run(std::string_view commandLine, Interaction &ui)
{
    std::string bad;
    return run(commandLine, ui, bad);
}

std::uint16_t restore(int input, std::string_view commandLine, Interaction &ui, std::string &badPiece)
{
    badPiece.clear();
    try {
        CommandLine cmd;
        if (!parseCommandLine(commandLine, cmd, badPiece))
            return kCommandName;
        if (cmd.hasCreateSwitch()) {
            badPiece = "a create switch for ish text to restore";
            return kCommandName;
        }
        Work work(ui, bytesLeft(input));
        bool allYes = false;
        const std::uint16_t r = restoreOne(cmd.target, cmd, ui, work, allYes, input);
        work.report();
        return r;
    } catch (const std::bad_alloc &) {
        return kEnoughMemory;
    } catch (...) {
        return kCannotWrite;
    }
}

} // namespace ish
