// The `ish` command: the codec from a shell, with the command line the program hands the library.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "../src/commandline.h"
#include "../src/files.h"
#include "ish/ish.h"
#include "ish/terminal.h"

namespace {

const char kHelp[] = R"(usage: ish TARGET [SWITCH...]
       ish "TARGET /SWITCH ..."     (the whole command line as one argument that names no file)
       ish --list FILE | --help | --version

Create (encode TARGET, or each file a wildcard TARGET matches, into NAME.ish):
  /f=FOLDER   write into FOLDER (default: the current directory)
  /e  /n      colour the title lines with ANSI escapes / plain
  /tN         a title line every N lines (default 50; 0: only the first)
  /m /u /c /9 /? /*   target system: MS-DOS, UNIX, CP/M, OS-9, other, all
  /s8 /s7 /ss /sn     code system: JIS8, JIS7, Shift_JIS, non-kana
  /YA FILE    append to FILE (created when it does not exist)
Restore (decode every file the ish text TARGET holds):
  /f=FOLDER   restore into FOLDER (default: the current directory)
  /r /a /q    existing files: replace when older / replace all / ask
  /Y PATTERN  restore only names that match (* and ?, any case); repeatable
Without a create or restore switch, ish text is restored and any other file encoded.
A piece with white space or a double quote is written in double quotes, doubling inner quotes.
Exit status 0 on success; otherwise the result code is printed and the status is 1.
)";

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("ish %d.%02d\n", ish::kVersion / 100, ish::kVersion % 100);
        return 0;
    }
    if (first == "--list") {
        if (argc != 3) {
            std::fputs("ish: --list takes one file\n", stderr);
            return 2;
        }
        std::string text;
        const std::uint16_t r = ish::fileListText(argv[2], text);
        if (r != ish::kOk) {
            std::fprintf(stderr, "ish: %04X: %s\n", r, ish::resultText(r));
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }

    ish::detail::removeTempFilesOnSignals();
    // One argument that already holds switches is taken as the whole command line, unless a file has
    // that name (`find -exec ish {} \;` meets any name); otherwise the arguments are joined, quoting each
    // path as the program would.
    std::string line;
    struct stat named
    {
    };
    if (argc == 2 && std::strstr(argv[1], " /") && ::lstat(argv[1], &named) != 0) {
        line = argv[1];
    } else {
        line = ish::detail::quotePiece(argv[1]);
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            line += ' ';
            if (arg.size() > 3 && (arg.compare(0, 3, "/f=") == 0 || arg.compare(0, 3, "/F=") == 0)) {
                line += arg.substr(0, 3) + ish::detail::quotePiece(arg.substr(3));
            } else if ((arg == "/Y" || arg == "/YA" || arg == "/y" || arg == "/ya") && i + 1 < argc) {
                line += arg + " " + ish::detail::quotePiece(argv[++i]);
            } else {
                line += arg;
            }
        }
    }
    ish::TerminalInteraction ui;
    std::string bad;
    const std::uint16_t r = ish::run(line, ui, bad);
    if (r == ish::kOk)
        return 0;
    if (r == ish::kCommandName)
        std::fprintf(stderr, "ish: %04X: %s: cannot read \"%s\"\n", r, ish::resultText(r), bad.c_str());
    else
        std::fprintf(stderr, "ish: %04X: %s\n", r, ish::resultText(r));
    return 1;
}
