// The `ish` command: the codec from a shell, with the command line the program hands the library, and
// the ends of a pipe as users of base64 and gzip know them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "../src/codesystems.h"
#include "../src/commandline.h"
#include "../src/filelist.h"
#include "../src/files.h"
#include "../src/printable.h"
#include "../src/run.h"
#include "../src/targets.h"
#include "ish/ish.h"
#include "ish/terminal.h"

namespace fs = std::filesystem;

namespace {

// A shell user's file keeps its name: without a target-system switch the command stores UNIX names,
// where the library's other callers get CreateOptions' own.
ish::CreateOptions commandDefaults()
{
    ish::CreateOptions options;
    options.os = ish::TargetOs::Unix;
    return options;
}

// The manual page is made from the help: help2man reads it, so the two list the same switches. At most
// 80 columns.
const char kHelpHead[] = R"(Usage: ish [OPTION]... TARGET... [SWITCH]...
  or:  ish [OPTION]... "TARGET /SWITCH ..."
  or:  ish -c [OPTION]... [FILE]... [SWITCH]...
  or:  ish -d [-c] [OPTION]... [ISHFILE] [SWITCH]...
  or:  ish --list | -t [-v] [ISHFILE]...
Encode each TARGET into ish text, or restore the files that the ish text TARGET
holds. Without a create or restore switch (or -d), ish text is restored (also
inside a stored mail) and any other file encoded, but a file that looks like a
mail and holds no ish text that ish can read is neither. A TARGET whose last
part holds * or ? stands for every plain file it matches; TARGET -
is ish text read from standard input. The whole command line may also come as
one argument, as the program Fumibako hands it to the library, when no file
has that name. A later argument that reads as a switch is one: give a file of
such a name as ./NAME.

Create (encode each TARGET into NAME.ish):
  /f=FOLDER          write into FOLDER (default: the current directory)
  /e /n              title lines with ANSI colour escapes / plain (default /n)
  /tN                a title line every N lines (default 50; 0: only the first)
  /wN                lines of at most N characters (20..100), for channels that
                     wrap
)";

// After the code systems' line of the help.
const char kHelpCreateRest[] = R"(  /YA FILE           append to FILE (created when it does not exist)
  /pN                a text longer than N KiB (1..4194304) goes into parts of at
                     most N KiB each, NAME.01.ish, NAME.02.ish, ... (with -c one
                     after another, a line "# ---- cut here ----" between them)
  /pN+K              the same and K recovery parts (0..32; 256 parts at most):
                     any K parts may be lost
)";

// After the target systems' lines of the help.
const char kHelpTail[] = R"(A file whose stored name the ish file holds already is stored as NAME~1.EXT,
in the style of the target system.

Restore (every file the ish text TARGET holds, under its stored name):
  /f=FOLDER          restore into FOLDER, which must exist (default: the
                     current directory)
  /r /a /q           existing files: replace when older / replace all / ask
                     (default /q; with no terminal to ask, they are kept)
  /Y PATTERN         restore only names that match (* and ?, any case);
                     repeatable
  /YN NAME           restore only the file listed as NAME, exactly; repeatable
A second file of one name in a run never replaces the first: it is restored as
NAME~1.EXT, in the style of its target system. The parts of a split file may
stand in any order in any of the TARGETs, or all in one (a mailbox): the file
is written once they check, lost parts rebuilt from recovery parts, and else
the missing parts are named and nothing is written.

Options:
  -c, --stdout       write to standard output: the ish text of a create, of
                     standard input when no FILE (or FILE -) is given; with -d
                     or a restore switch, the one file restored. No /f= or /YA
  -d, --decode       restore, whatever TARGET looks like; with no TARGET at
                     all, standard input to standard output
      --name=NAME    the name that -c stores for its one input (default: the
                     file's own; stdin for standard input or a pipe)
  -f, --force        replace NAME.ish when it exists; write a restored file to
                     standard output also when it is a terminal
  -q, --quiet        draw no progress and ask nothing: existing files are kept
      --list         print the list of files that each ISHFILE holds (none, or
                     -: standard input); exit 1 when one is damaged beyond
                     repair
  -t, --test         read every line of each ISHFILE and print nothing; exit 1
                     when a file is damaged beyond repair (a file in parts:
                     when the ISHFILEs together lack more parts than it spares)
  -v, --verbose      with --list or -t, also name on standard error the files
                     that parity rebuilt and those whose lines went unread
      --synchronous  flush every file written, and its name in its folder, to
                     the disk before going on (slower; a file that replaces
                     another is always flushed before it takes the name)
  -h, --help         show this help and end
      --version      show the version and end

A piece with white space or a double quote is written in double quotes,
doubling inner quotes. Questions are asked on the terminal, and progress is
drawn on standard error while it is one. A restored file goes to standard
output only once its checks hold.

Exit status:
  0                  everything was done, and every check held
  1                  a file gave a result code (each is told with what it
                     concerns), or a write failed
  2                  a command line that ish cannot take
A reader that stops early ends ish by SIGPIPE, as it ends base64 and gzip.

Environment:
  ISH_THREADS=N      worker threads for a create or a restore (default: one for
                     each processor, at most 8; 1: all on the calling thread)
  ISH_PORTABLE=1     use none of the processor-specific code paths
  ISH_PORTABLE=avx2,sse42
                     use none of those named (sse2, ssse3, sse42, avx2)
  TMPDIR             where -c keeps its unnamed copy of a pipe, and -d -c the
                     restored file until it checks (default: /tmp)
)";

// A line of the help: the switches, and from the 22nd column what they do.
std::string helpLine(const std::string &switches, const std::string &words)
{
    std::string line = "  " + switches;
    line.resize(std::max<std::size_t>(line.size() + 1, 21), ' ');
    return line + words + "\n";
}

// The code systems' line of the help, from the codec's own table.
std::string codeSystemsHelp()
{
    std::string switches;
    std::string names;
    for (const ish::detail::CodeSystemInfo &c : ish::detail::kCodeSystems) {
        switches += (switches.empty() ? "" : " ") + std::string(c.switchText);
        names += (names.empty() ? "" : ", ") + std::string(c.helpName);
    }
    const std::string_view byDefault = ish::detail::findCodeSystem(commandDefaults().code)->switchText;
    return helpLine(switches, "code system: " + names + " (default " + std::string(byDefault) + ")");
}

// The target systems' lines of the help, from the codec's own table.
std::string targetSystemsHelp()
{
    using ish::detail::targetSystem;
    std::string text = "Target system (create; default " + std::string(targetSystem(commandDefaults().os).switchText) +
                       "): how names are stored, and the line end:\n";
    for (const ish::detail::TargetSystem &t : ish::detail::kTargetSystems)
        text += helpLine(std::string(t.switchText), std::string(t.name) + ": " + std::string(t.namesHelp) + "; " +
                                                        ish::detail::lineEndName(t.lineEnd));
    return text;
}

std::string helpText()
{
    return kHelpHead + codeSystemsHelp() + kHelpCreateRest + targetSystemsHelp() + kHelpTail;
}

// As GNU tools tell theirs; help2man takes the lines for the manual page's sections.
std::string versionText()
{
    const auto library = std::to_string(ish::kVersion / 100) + "." + (ish::kVersion % 100 < 10 ? "0" : "") +
                         std::to_string(ish::kVersion % 100);
    return "ish (Fumibako) " ISH_PACKAGE_VERSION "\n"
           "Copyright (C) 2026 The Fumibako developers.\n"
           "License MIT <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n"
           "Written by the Fumibako developers, for ish text of format " +
           std::to_string(ish::detail::kFormatVersion) + " (library ISH32 " + library + ").\n";
}

const char kTryHelp[] = "Try 'ish --help' for more information.\n";
const char kShortUsage[] = "Usage: ish [OPTION]... TARGET... [SWITCH]... | ish -c | ish -d | ish --list\n";

const char kStandardInput[] = "standard input";
const char kStandardOutput[] = "standard output";

// Tells that a write to standard output failed with `error`; false.
bool outputFailed(int error)
{
    std::fprintf(stderr, "ish: %s: %s\n", kStandardOutput, std::strerror(error));
    return false;
}

// Writes all of `text` to standard output; false, with a message, when it cannot.
bool writeOut(std::string_view text)
{
    ish::detail::StreamWriter out(STDOUT_FILENO);
    return out.write(text.data(), text.size()) == 0 || outputFailed(out.error());
}

int refuse(const std::string &why)
{
    std::fprintf(stderr, "ish: %s\n%s", ish::detail::escapeControls(why).c_str(), kTryHelp);
    return 2;
}

// Why a file was kept where the run asked about it.
enum class Kept
{
    Answer,     // the person said no
    NoTerminal, // nobody could be asked
    Quiet       // -q asks nothing
};

// The terminal's questions and progress, and a message for each problem of the run as it comes, naming
// what it concerns in the words of the case.
class Shell final : public ish::TerminalInteraction
{
public:
    Shell(bool quiet, bool force, std::string scratch)
        : TerminalInteraction(quiet), m_quiet(quiet), m_force(force), m_scratch(std::move(scratch))
    {}

    bool askOverwrite(const std::string &path) override
    {
        if (m_force)
            return true;
        const bool yes = TerminalInteraction::askOverwrite(path);
        if (!yes)
            m_kept[path] = keptWhy();
        return yes;
    }
    ish::SameFileAnswer askSameFile(const std::string &path) override
    {
        const ish::SameFileAnswer a = TerminalInteraction::askSameFile(path);
        if (a == ish::SameFileAnswer::No)
            m_kept[path] = keptWhy();
        return a;
    }
    void problem(ish::Result code, const std::string &subject, int error) override
    {
        ++m_told;
        message("ish: " + said(code, subject, error));
    }

    // The message for a code of the run as a whole that no problem has told yet.
    void told(ish::Result code, const std::string &subject)
    {
        if (m_told == 0)
            message("ish: " + said(code, subject, 0));
    }

private:
    Kept keptWhy() const { return m_quiet ? Kept::Quiet : canAsk() ? Kept::Answer : Kept::NoTerminal; }

    std::string said(ish::Result code, const std::string &subject, int error) const
    {
        using ish::Result;
        std::string text = ish::resultText(code);
        const auto kept = m_kept.find(subject);
        if (kept != m_kept.end() && (code == Result::Skipped || code == Result::CannotCreateIsh)) {
            const bool ish = code == Result::CannotCreateIsh;
            text = ish ? "exists and was not replaced" : "exists and was skipped";
            const char *instead = ish ? " (-f replaces it)" : " (/a replaces it, /r when it is older)";
            switch (kept->second) {
            case Kept::Answer:
                text += " at your answer";
                break;
            case Kept::NoTerminal:
                text += std::string(", as no terminal could ask") + instead;
                break;
            case Kept::Quiet:
                text += std::string(", as -q asks nothing") + instead;
                break;
            }
        } else if (code == Result::FileStyle) {
            text = "looks like a mail and may hold encoded ish text (base64, quoted-printable) that ish "
                   "cannot read; nothing was encoded (a create switch such as /u encodes the mail itself)";
        } else if (code == Result::NotSupport) {
            text = "needs more parts than the ish format counts (65535, or 256 with recovery parts); "
                   "choose larger parts (/pN)";
        } else if (code == Result::TooManyFiles) {
            text = "holds more than one file for standard output; choose one with /Y NAME "
                   "(ish --list names them)";
        } else if (subject == m_scratch && !m_scratch.empty() && code != Result::DiskFull) {
            text = "no scratch file can be made or written there";
        } else if (code == Result::CannotOpenCreate && error == 0) {
            text += " (not a plain file; -c reads a pipe or a device)";
        }
        const bool output = subject == kStandardOutput;
        if (error != 0)
            text = code == Result::DiskFull || output ? std::strerror(error) : text + ": " + std::strerror(error);
        // The scratch folder is the user's TMPDIR, and a full one is named so.
        const std::string what = subject == m_scratch && !m_scratch.empty() ? "TMPDIR (" + subject + ")" : subject;
        char code4[8];
        std::snprintf(code4, sizeof code4, "%04X", static_cast<unsigned>(code));
        return (what.empty() ? "" : what + ": ") + text + " (" + code4 + ")";
    }

    bool m_quiet;
    bool m_force;
    std::string m_scratch;
    std::map<std::string, Kept> m_kept;
    int m_told = 0;
};

// What the dashed options ask for.
struct Options
{
    bool toOutput = false;
    bool decode = false;
    bool list = false;
    bool test = false;
    bool force = false;
    bool quiet = false;
    bool verbose = false;
    bool synchronous = false;
    std::optional<std::string> name;
};

// The options that only switch something on, by their long and short names.
struct Flag
{
    const char *name;
    char letter; // 0: none
    bool Options::*field;
};
constexpr Flag kFlags[] = {
    {"--stdout", 'c', &Options::toOutput}, {"--decode", 'd', &Options::decode},
    {"--list", 0, &Options::list},         {"--test", 't', &Options::test},
    {"--force", 'f', &Options::force},     {"--quiet", 'q', &Options::quiet},
    {"--verbose", 'v', &Options::verbose}, {"--synchronous", 0, &Options::synchronous},
};

const Flag *longFlag(const std::string &arg)
{
    for (const Flag &f : kFlags)
        if (arg == f.name)
            return &f;
    return nullptr;
}

const Flag *shortFlag(char letter)
{
    for (const Flag &f : kFlags)
        if (f.letter != 0 && letter == f.letter)
            return &f;
    return nullptr;
}

bool takesValue(const std::string &arg)
{
    return arg == "/Y" || arg == "/YA" || arg == "/YN" || arg == "/y" || arg == "/ya" || arg == "/yn";
}

// The switches of the arguments as the program would write them, each path quoted as it quotes it.
std::string switchText(const std::vector<std::string> &switches)
{
    std::string line;
    for (std::size_t i = 0; i < switches.size(); ++i) {
        const std::string &arg = switches[i];
        line += ' ';
        if (arg.size() > 3 && (arg.compare(0, 3, "/f=") == 0 || arg.compare(0, 3, "/F=") == 0))
            line += arg.substr(0, 3) + ish::detail::quotePiece(arg.substr(3));
        else if (takesValue(arg) && i + 1 < switches.size())
            line += arg + " " + ish::detail::quotePiece(switches[++i]);
        else
            line += arg;
    }
    return line;
}

// Whether an argument reads as one switch (with its value, for /f=).
bool readsAsSwitch(const std::string &arg)
{
    ish::detail::CommandLine cmd;
    std::string bad;
    return arg.size() > 1 && arg[0] == '/' && ish::detail::parseCommandLine(switchText({arg}), cmd, bad);
}

// The targets and the parsed switches of the arguments. A lone argument that already holds switches is the
// whole command line, unless a file has that name (`find -exec ish {} \;` meets any name). Otherwise an
// argument that begins with a slash is a switch when it reads as one and names no file: `find -exec ish
// {} +` hands over any number of paths, and a switch is never taken for one of them. false, with `bad`,
// for an argument that is neither.
bool splitArguments(const std::vector<std::string> &args, std::vector<std::string> &targets,
                    ish::detail::CommandLine &cmd, std::string &bad)
{
    if (args.size() == 1 && args[0].find(" /") != std::string::npos && !ish::detail::exists(args[0])) {
        if (!ish::detail::parseCommandLine(args[0], cmd, bad))
            return false;
        if (!cmd.target.empty())
            targets.push_back(cmd.target);
        return true;
    }
    std::vector<std::string> found;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (takesValue(arg)) {
            found.push_back(arg);
            if (i + 1 < args.size())
                found.push_back(args[++i]);
        } else if (arg.empty() || arg[0] != '/' || ish::detail::exists(arg)) {
            targets.push_back(arg);
        } else if (readsAsSwitch(arg)) {
            found.push_back(arg);
        } else if (i == 0) {
            // A first argument that names nothing is still the target.
            targets.push_back(arg);
        } else {
            bad = arg;
            return false;
        }
    }
    return ish::detail::parseCommandLine(switchText(found), cmd, bad);
}

// The exit status of a run's result code; the message for it has been told.
int status(ish::Result r, Shell &shell, const std::string &bad)
{
    if (r == ish::Result::Ok)
        return 0;
    shell.told(r, r == ish::Result::CommandName ? "\"" + bad + "\"" : std::string());
    return 1;
}

std::string scratchFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
}

// --list and -t for each file; standard input for none or -. A list goes out as the sections are read, so
// neither its memory nor the wait grows with their number; a test writes nothing of it. The parts of a split
// file may stand in several of the files, as they restore together: a split file is damaged only when all of
// them together lack more parts than it can spare.
int listOrTest(const Options &opt, std::vector<std::string> files)
{
    if (files.empty())
        files.push_back("-");
    ish::detail::StreamWriter out(STDOUT_FILENO);
    const ish::detail::ListOutput output = [&out, list = opt.list](std::string_view lines) {
        return !list || out.write(lines.data(), lines.size()) == 0;
    };
    struct Split
    {
        std::vector<std::uint32_t> missing; // in every file it stands in
        std::uint32_t parts = 0;
        std::uint32_t needed = 0;
        std::string subject; // what the messages call it
    };
    std::map<std::tuple<std::string, std::uint32_t, std::uint32_t>, Split> splits;
    Shell shell(true, false, {});
    int exit = 0;
    for (const std::string &file : files) {
        const bool fromInput = file == "-";
        const std::string name = fromInput ? kStandardInput : file;
        // A test reads every line whatever the size; a list only as much as stays quick.
        const std::uint64_t checkUpTo = opt.test ? ~std::uint64_t{0} : ish::detail::kListChecksUpTo;
        ish::detail::ListChecks checks;
        const ish::Result r = fromInput ? ish::detail::streamList(STDIN_FILENO, name, output, checkUpTo, &checks)
                                        : ish::detail::streamList(file, output, checkUpTo, &checks);
        if (out.error() != 0) {
            outputFailed(out.error());
            return 1;
        }
        if (r != ish::Result::Ok) {
            shell.problem(r, name, 0);
            exit = 1;
            continue;
        }
        const auto isSplit = [&](const std::string &listed) {
            return std::any_of(checks.splits.begin(), checks.splits.end(),
                               [&](const ish::detail::ListChecks::Split &s) { return s.name == listed; });
        };
        bool damaged = false;
        for (const std::string &section : checks.damaged)
            if (!isSplit(section)) {
                shell.problem(ish::Result::Uncorrectable, name + ": " + section, 0);
                damaged = true;
            }
        for (const std::string &cut : checks.cut)
            shell.message("ish: " + name + ": " + cut + ": cut short, the text ends inside its lines");
        for (const ish::detail::ListChecks::Split &split : checks.splits) {
            const auto [at, first] = splits.try_emplace({split.name, split.parts, split.needed});
            Split &all = at->second;
            if (first) {
                all = {split.missing, split.parts, split.needed, name + ": " + split.name};
                continue;
            }
            std::vector<std::uint32_t> both;
            std::set_intersection(all.missing.begin(), all.missing.end(), split.missing.begin(), split.missing.end(),
                                  std::back_inserter(both));
            all.missing = both;
            all.subject = split.name;
        }
        exit = damaged || !checks.cut.empty() ? 1 : exit;
        if (!opt.verbose)
            continue;
        for (const auto &[section, rows] : checks.rebuilt)
            shell.message(name + ": " + section + ": " + std::to_string(rows) + (rows == 1 ? " line" : " lines") +
                          " rebuilt from parity");
        if (checks.unchecked > 0)
            shell.message(name + ": " + std::to_string(checks.unchecked) +
                          " files with their lines jumped over, not read (-t reads them)");
        if (!damaged && checks.cut.empty() && checks.splits.empty())
            shell.message(name + ": " + std::to_string(checks.sections) + (checks.sections == 1 ? " file" : " files") +
                          (checks.unchecked ? " listed" : " ok"));
    }
    for (const auto &[key, split] : splits) {
        if (split.parts - split.missing.size() < split.needed) {
            shell.partsMissing(split.subject, split.missing, split.parts, split.needed);
            shell.problem(ish::Result::Uncorrectable, split.subject, 0);
            exit = 1;
        } else if (opt.verbose) {
            shell.message(split.subject + ": " +
                          (split.missing.empty()
                               ? std::to_string(split.parts) + " parts ok"
                               : std::to_string(split.missing.size()) + " of " + std::to_string(split.parts) +
                                     " parts missing, which its other parts rebuild"));
        }
    }
    return exit;
}

// A descriptor 0, 1 or 2 that the caller closed is held by /dev/null, so that no file the run opens
// takes its place: 1 and 2 for reading and 0 for writing, so that using one still fails as it would.
void holdClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
            if (held >= 0 && held != fd)
                ::close(held);
        }
}

} // namespace

int main(int argc, char **argv)
{
    holdClosedStandardDescriptors();
    ish::detail::removeTempFilesOnSignals();
    if (argc < 2) {
        std::fprintf(stderr, "%s%s", kShortUsage, kTryHelp);
        return 2;
    }
    // Options may stand before, between or after the targets and switches; a switch's value and whatever
    // follows "--" are never options. One-letter options go together as in -dc.
    Options opt;
    bool optionsEnd = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool isOption =
            !optionsEnd && arg.size() > 1 && arg[0] == '-' && (args.empty() || !takesValue(args.back()));
        if (!isOption) {
            args.push_back(arg);
        } else if (arg == "--help") {
            return writeOut(helpText()) ? 0 : 1;
        } else if (arg == "--version") {
            return writeOut(versionText()) ? 0 : 1;
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (const Flag *flag = longFlag(arg)) {
            opt.*flag->field = true;
        } else if (arg.starts_with("--name=") || arg == "--name") {
            if (arg == "--name" && i + 1 == argc)
                return refuse("--name needs a name");
            opt.name = arg == "--name" ? std::string(argv[++i]) : arg.substr(7);
            if (opt.name->empty())
                return refuse("--name needs a name");
        } else if (arg[1] != '-') {
            for (std::size_t k = 1; k < arg.size(); ++k) {
                if (arg[k] == 'h')
                    return writeOut(helpText()) ? 0 : 1;
                const Flag *letter = shortFlag(arg[k]);
                if (!letter)
                    return refuse("unknown option '-" + std::string(1, arg[k]) + "'");
                opt.*letter->field = true;
            }
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }

    if (opt.list || opt.test) {
        if (opt.toOutput || opt.decode || opt.name || opt.force)
            return refuse("--list and -t take only -v and ish files");
        for (const std::string &a : args)
            if (readsAsSwitch(a) && !ish::detail::exists(a))
                return refuse("--list and -t take no switch, but '" + a + "' is one");
        return listOrTest(opt, args);
    }

    std::vector<std::string> targets;
    ish::detail::CommandLine cmd;
    std::string bad;
    Shell shell(opt.quiet, opt.force, scratchFolder());
    if (!splitArguments(args, targets, cmd, bad))
        return status(ish::Result::CommandName, shell, bad);
    const bool fromInput = targets.empty() || (targets.size() == 1 && targets[0] == "-");
    for (const std::string &t : targets)
        if (t == "-" && targets.size() > 1)
            return refuse("extra operand '" + (targets[0] == "-" ? targets[1] : targets[0]) +
                          "': standard input (-) goes alone");
    if (opt.name && !opt.toOutput)
        return refuse("--name names what -c writes to standard output");
    if (opt.decode && cmd.hasCreateSwitch())
        return refuse("-d restores: it takes no create switch");

    ish::StreamOptions streams;
    streams.output = STDOUT_FILENO;
    streams.outputName = kStandardOutput;
    streams.inputName = kStandardInput;
    streams.scratchFolder = scratchFolder();
    const bool restoring = opt.decode || cmd.hasRestoreSwitch();
    const ish::Flush flush = opt.synchronous ? ish::Flush::Everything : ish::Flush::Replaced;
    ish::Result r = ish::Result::Ok;

    // A restore to standard output: -c with -d or a restore switch, or -d with no target at all.
    if ((opt.toOutput && restoring) || (opt.decode && targets.empty())) {
        if (cmd.folder || cmd.appendFile)
            return refuse("standard output is no folder: a restore to it takes no /f= or /YA");
        if (cmd.policy)
            return refuse("standard output replaces nothing: a restore to it takes no /r, /a or /q");
        if (cmd.hasCreateSwitch())
            return refuse("a restore to standard output takes no create switch");
        if (targets.size() > 1)
            return refuse("extra operand '" + targets[1] + "': one ish text goes to standard output");
        if (::isatty(STDOUT_FILENO) && !opt.force)
            return refuse("a restored file is not written to a terminal; redirect it, or give -f");
        const ish::RestoreOptions options = ish::detail::restoreOptions(cmd);
        r = fromInput ? ish::restoreTo(STDIN_FILENO, kStandardInput, options, streams, shell)
                      : ish::restoreTo(targets[0], options, streams, shell);
        return status(r, shell, bad);
    }
    if (opt.toOutput) {
        if (cmd.folder || cmd.appendFile)
            return refuse("--stdout writes no file: it takes no /f= or /YA");
        if (opt.name && targets.size() > 1)
            return refuse("extra operand '" + targets[1] + "': --name names one input");
        streams.storedName = opt.name.value_or(std::string());
        const ish::CreateOptions options = ish::detail::createOptions(cmd, commandDefaults());
        r = fromInput ? ish::encodeTo(STDIN_FILENO, options, streams, shell)
                      : ish::encodeTo(targets, options, streams, shell);
        return status(r, shell, bad);
    }
    if (targets.empty())
        return refuse("no target");
    if (fromInput) {
        if (cmd.hasCreateSwitch())
            return refuse("standard input (-) is ish text to restore; to encode it, use ish -c -");
        ish::RestoreOptions options = ish::detail::restoreOptions(cmd);
        options.flush = flush;
        r = ish::restoreFile(STDIN_FILENO, kStandardInput, options, shell);
        return status(r, shell, bad);
    }
    // -d restores each target as the default same-file policy, asking, would.
    if (opt.decode && !cmd.hasRestoreSwitch())
        cmd.policy = ish::SamePolicy::Ask;
    r = ish::detail::runParsed(targets, cmd, commandDefaults(), shell, bad, flush);
    return status(r, shell, bad);
}
