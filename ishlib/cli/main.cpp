// The `ish` command: the codec from a shell, with the command line the program hands the library,
// standard input for ish text and standard output for the ish text of a create.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../src/commandline.h"
#include "../src/errors.h"
#include "../src/filelist.h"
#include "../src/files.h"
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

// The manual page is made from the help: help2man reads it, so the two list the same switches.
const char kHelpHead[] = R"(Usage: ish [-c] TARGET [SWITCH...]
  or:  ish [-c] "TARGET /SWITCH ..."
  or:  ish --list FILE
  or:  ish --help | --version
Encode TARGET into ish text, or restore the files that the ish text TARGET holds. Without a create
or restore switch, ish text is restored and any other file encoded. A TARGET whose last part holds
* or ? stands for every plain file it matches; TARGET - is ish text read from standard input. The
whole command line may also come as one argument, as the program Fumibako hands it to the library,
when no file has that name.

Create (encode TARGET, or each file it matches, into NAME.ish):
  /f=FOLDER         write into FOLDER (default: the current directory)
  /e /n             title lines coloured with ANSI escapes / plain (default /n)
  /tN               a title line every N lines (default 50; 0: only the first)
  /wN               lines of at most N characters (20..100), for channels that wrap
  /s8 /s7 /ss /sn   code system: JIS8, JIS7, Shift_JIS, non-kana (default /s7)
  /YA FILE          append to FILE (created when it does not exist)
)";

const char kHelpTail[] = R"(A file whose stored name the ish file holds already is stored as NAME~1.EXT,
in the style of the target system.

Restore (every file the ish text TARGET holds):
  /f=FOLDER         restore into FOLDER (default: the current directory)
  /r /a /q          existing files: replace when older / replace all / ask
                    (default /q; with no terminal to ask, they are kept)
  /Y PATTERN        restore only names that match (* and ?, any case); repeatable
A second file of one name in a run never replaces the first: it is restored as
NAME~1.EXT, in the style of its target system.

Options:
  -c, --stdout      encode TARGET and write the ish text to standard output instead
                    of NAME.ish; takes no /f= or /YA
  --list FILE       print the list of files that the ish text FILE holds; FILE - reads
                    standard input
  -h, --help        show this help and end
  --version         show the version and end

A piece with white space or a double quote is written in double quotes, doubling inner quotes.
Questions are asked on the terminal, and progress is drawn on standard error while it is one.
Exit status: 0 on success; 1 when the run ends with a result code, printed with what it
concerns; 2 for a command line that ish cannot take.

Environment:
  ISH_THREADS=N     worker threads for a create or a restore (default: one for each
                    processor, at most 8; 1: all on the calling thread)
  ISH_PORTABLE=1    use none of the processor-specific code paths
  TMPDIR            where --stdout makes the text before it is copied out
)";

// The target systems' lines of the help, from the codec's own table.
std::string targetSystemsHelp()
{
    using ish::detail::targetSystem;
    std::string text = "Target system (create; default " + std::string(targetSystem(commandDefaults().os).switchText) +
                       "): how names are stored, and the line end:\n";
    for (const ish::detail::TargetSystem &t : ish::detail::kTargetSystems) {
        std::string line = "  " + std::string(t.switchText);
        line.resize(20, ' ');
        text += line + std::string(t.name) + ": " + std::string(t.namesHelp) + "; " +
                ish::detail::lineEndName(t.lineEnd) + "\n";
    }
    return text;
}

std::string helpText()
{
    return kHelpHead + targetSystemsHelp() + kHelpTail;
}

const char kTryHelp[] = "Try 'ish --help' for more information.\n";

const char kStandardInput[] = "standard input";

int refuse(const std::string &why)
{
    std::fprintf(stderr, "ish: %s\n%s", why.c_str(), kTryHelp);
    return 2;
}

// A Unix message: what it concerns, what went wrong, and the library's code.
int report(const std::string &subject, ish::Result code)
{
    const auto number = static_cast<unsigned>(code);
    if (subject.empty())
        std::fprintf(stderr, "ish: %s (%04X)\n", ish::resultText(code), number);
    else
        std::fprintf(stderr, "ish: %s: %s (%04X)\n", subject.c_str(), ish::resultText(code), number);
    return 1;
}

// The file or folder a result code of a run concerns, named as the user wrote it; empty when the
// code concerns the run as a whole.
std::string subjectOf(ish::Result code, const ish::detail::CommandLine &cmd, const std::string &target)
{
    const bool wildcard = target.find_first_of("*?") != std::string::npos;
    const std::string folder = cmd.folder && !cmd.folder->empty() ? *cmd.folder : std::string();
    switch (code) {
    case ish::Result::UserCancel:
    case ish::Result::EnoughMemory:
    case ish::Result::MoreHeapMemory:
    case ish::Result::AlreadyRunning:
        return {};
    case ish::Result::NotExist: {
        // The target is there, but no section's name matched a /Y pattern.
        if (cmd.patterns.empty() || (target != kStandardInput && !ish::detail::exists(target)))
            return target;
        std::string patterns;
        for (const std::string &p : cmd.patterns)
            patterns += (patterns.empty() ? "" : " ") + p;
        return patterns;
    }
    case ish::Result::CannotCreateIsh:
        if (cmd.appendFile)
            return *cmd.appendFile;
        if (!folder.empty() && !fs::is_directory(folder))
            return folder;
        if (wildcard)
            return folder.empty() ? target : folder;
        return (fs::path(folder.empty() ? "." : folder) / (fs::path(target).stem().string() + ".ish")).string();
    case ish::Result::Directory:
    case ish::Result::DiskFull:
    case ish::Result::ReadOnly:
    case ish::Result::Skipped:
    case ish::Result::CannotOpenRestore:
    case ish::Result::CannotWrite:
        if (cmd.appendFile)
            return *cmd.appendFile;
        return folder.empty() ? target : folder;
    default:
        return target;
    }
}

// A private folder for the ish text of a create to standard output: the encoder goes back to fill
// in each header's check, so the text is made whole in a file and then copied out. Ctrl-C or a kill
// removes it too, before or after the text is in it.
class ScratchFolder
{
public:
    ScratchFolder()
        : m_path(made()), m_folderGuard(m_path, RemovedOnSignal::Kind::Folder),
          m_textGuard(text(), RemovedOnSignal::Kind::File)
    {}
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const fs::path &path() const { return m_path; }
    fs::path text() const { return m_path.empty() ? fs::path() : m_path / "stdout.ish"; }

private:
    using RemovedOnSignal = ish::detail::RemovedOnSignal;

    static fs::path made()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) + "/ish-XXXXXX";
        return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }

    fs::path m_path;
    // Released only after the destructor has removed the folder.
    RemovedOnSignal m_folderGuard;
    RemovedOnSignal m_textGuard;
};

// Copies the finished ish text to standard output; 0, or the errno of the failed read or write.
int copyToStandardOutput(const fs::path &file)
{
    ish::detail::Input in;
    if (in.open(file) != ish::detail::Input::Opened::Ok)
        return errno ? errno : EINVAL;
    ish::detail::PieceReader reader(in);
    while (reader.next()) {
        const auto *data = reinterpret_cast<const char *>(reader.data());
        for (std::size_t done = 0; done < reader.size();) {
            const ssize_t w = ::write(STDOUT_FILENO, data + done, reader.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += static_cast<std::size_t>(w);
        }
    }
    if (reader.failed())
        return errno ? errno : EIO;
    return reader.shrunk() ? EIO : 0;
}

// The command line the program would write for these arguments: one argument that already holds
// switches is taken whole, unless a file has that name (`find -exec ish {} \;` meets any name);
// otherwise each path is quoted as the program quotes it.
std::string commandLineOf(const std::vector<std::string> &args)
{
    if (args.size() == 1 && args[0].find(" /") != std::string::npos && !ish::detail::exists(args[0]))
        return args[0];
    std::string line = ish::detail::quotePiece(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        line += ' ';
        if (arg.size() > 3 && (arg.compare(0, 3, "/f=") == 0 || arg.compare(0, 3, "/F=") == 0)) {
            line += arg.substr(0, 3) + ish::detail::quotePiece(arg.substr(3));
        } else if ((arg == "/Y" || arg == "/YA" || arg == "/y" || arg == "/ya") && i + 1 < args.size()) {
            line += arg + " " + ish::detail::quotePiece(args[++i]);
        } else {
            line += arg;
        }
    }
    return line;
}

bool takesValue(const std::string &arg)
{
    return arg == "/Y" || arg == "/YA" || arg == "/y" || arg == "/ya";
}

// A list that shows a section damaged or cut short ends with status 1, so that a script can test a text.
int list(const std::string &file)
{
    std::string text;
    ish::detail::ListChecks checks;
    const bool fromInput = file == "-";
    const ish::Result r =
        fromInput ? ish::detail::listStream(STDIN_FILENO, kStandardInput, text, ish::detail::kListChecksUpTo, &checks)
                  : ish::detail::listText(file, text, ish::detail::kListChecksUpTo, std::string::npos, true, nullptr,
                                          &checks);
    if (r != ish::Result::Ok)
        return report(fromInput ? kStandardInput : file, r);
    std::fputs(text.c_str(), stdout);
    return checks.damaged.empty() && checks.cut.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: ish [-c] TARGET [SWITCH...] | ish --list FILE\n%s", kTryHelp);
        return 2;
    }
    // Options may stand before, between or after the target and its switches; a switch's value and
    // whatever follows "--" are never options.
    bool toStandardOutput = false;
    bool optionsEnd = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool isOption =
            !optionsEnd && arg.size() > 1 && arg[0] == '-' && (args.empty() || !takesValue(args.back()));
        if (!isOption) {
            args.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(helpText().c_str(), stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("ish %d.%02d\n", ish::kVersion / 100, ish::kVersion % 100);
            return 0;
        } else if (arg == "--list") {
            if (argc != 3 || i != 1)
                return refuse("--list takes one file and nothing else");
            return list(argv[2]);
        } else if (arg == "-c" || arg == "--stdout") {
            toStandardOutput = true;
        } else if (arg == "--") {
            optionsEnd = true;
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }
    if (args.empty())
        return refuse("no target");

    ish::detail::removeTempFilesOnSignals();
    const std::string line = commandLineOf(args);
    ish::detail::CommandLine cmd;
    std::string bad;
    if (!ish::detail::parseCommandLine(line, cmd, bad) || cmd.target.empty())
        return report("\"" + (bad.empty() ? line : bad) + "\"", ish::Result::CommandName);
    const bool fromInput = cmd.target == "-";
    const std::string target = fromInput ? kStandardInput : cmd.target;

    ish::TerminalInteraction ui;
    ish::Result r = ish::Result::Ok;
    if (fromInput) {
        if (toStandardOutput)
            return refuse("--stdout encodes a file; ish text from standard input can only be restored");
        r = ish::restore(STDIN_FILENO, line, ui, bad);
    } else if (toStandardOutput) {
        if (cmd.folder || cmd.appendFile)
            return refuse("--stdout writes no file: it takes no /f= or /YA");
        if (cmd.hasRestoreSwitch())
            return refuse("--stdout writes the ish text of a create, not restored files");
        const ScratchFolder scratch;
        if (scratch.path().empty())
            return report("temporary folder", ish::Result::CannotCreateIsh);
        ish::CreateOptions options = ish::detail::createOptions(cmd, commandDefaults());
        options.appendFile = scratch.text().string();
        r = ish::encodeFile(cmd.target, options, ui);
        if (r == ish::Result::Ok) {
            // A reader that stops early (head, a closed mail) ends the copy, not the clean-up.
            std::signal(SIGPIPE, SIG_IGN);
            const int failed = copyToStandardOutput(scratch.text());
            if (failed == EPIPE)
                return 1;
            if (failed != 0)
                return report("standard output", ish::detail::writeError(ish::detail::Writing::Output, failed));
        }
    } else {
        r = ish::run(line, commandDefaults(), ui, bad);
    }
    if (r == ish::Result::Ok)
        return 0;
    if (r == ish::Result::CommandName)
        return report("\"" + bad + "\"", r);
    return report(subjectOf(r, cmd, target), r);
}
