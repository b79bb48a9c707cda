// libFuzzer target: any bytes as a command line. What the parser reads, written back the way the program
// writes a command line, reads the same; and any piece, quoted as the program quotes it, comes back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commandline.h"
#include "targets.h"

namespace {

using ish::detail::CodeSystem;
using ish::detail::CommandLine;
using ish::detail::quotePiece;
using ish::detail::SamePolicy;
using ish::detail::TargetOs;

std::string written(const CommandLine &c)
{
    std::string s = quotePiece(c.target);
    if (c.folder)
        s += " /f=" + quotePiece(*c.folder);
    if (c.escape)
        s += *c.escape ? " /e" : " /n";
    if (c.titleEvery)
        s += " /t" + std::to_string(*c.titleEvery);
    if (c.os)
        s += " " + std::string(ish::detail::targetSystem(*c.os).switchText);
    if (c.code) {
        static const char *const code[] = {" /s8", " /s7", " /ss", " /sn"};
        s += code[static_cast<int>(*c.code)];
    }
    if (c.appendFile)
        s += " /YA " + quotePiece(*c.appendFile);
    if (c.policy)
        s += *c.policy == SamePolicy::Newer ? " /r" : *c.policy == SamePolicy::All ? " /a" : " /q";
    for (const std::string &p : c.patterns)
        s += " /Y " + quotePiece(p);
    return s;
}

bool same(const CommandLine &a, const CommandLine &b)
{
    return a.target == b.target && a.folder == b.folder && a.escape == b.escape && a.titleEvery == b.titleEvery &&
           a.os == b.os && a.code == b.code && a.appendFile == b.appendFile && a.policy == b.policy &&
           a.patterns == b.patterns;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CommandLine first;
    std::string bad;
    if (ish::detail::parseCommandLine(text, first, bad)) {
        CommandLine again;
        if (!ish::detail::parseCommandLine(written(first), again, bad) || !same(first, again))
            std::abort();
    }
    CommandLine piece;
    if (!ish::detail::parseCommandLine(quotePiece(text) + " /a", piece, bad) || piece.target != text ||
        piece.policy != SamePolicy::All)
        std::abort();
    return 0;
}
