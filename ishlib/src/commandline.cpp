#include "commandline.h"

#include <charconv>

#include "codesystems.h"
#include "targets.h"

namespace ish::detail {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Reads one piece at `pos`: quoted, or up to the next white space.
bool readPiece(std::string_view s, std::size_t &pos, std::string &out, std::string &bad)
{
    out.clear();
    const std::size_t from = pos;
    if (pos < s.size() && s[pos] == '"') {
        ++pos;
        for (;;) {
            if (pos >= s.size()) {
                bad = std::string(s.substr(from));
                return false;
            }
            if (s[pos] == '"') {
                if (pos + 1 < s.size() && s[pos + 1] == '"') {
                    out.push_back('"');
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            out.push_back(s[pos++]);
        }
        if (pos < s.size() && !isSpace(s[pos])) {
            while (pos < s.size() && !isSpace(s[pos]))
                ++pos;
            bad = std::string(s.substr(from, pos - from));
            return false;
        }
        return true;
    }
    while (pos < s.size() && !isSpace(s[pos])) {
        if (s[pos] == '"') {
            while (pos < s.size() && !isSpace(s[pos]))
                ++pos;
            bad = std::string(s.substr(from, pos - from));
            return false;
        }
        out.push_back(s[pos++]);
    }
    return true;
}

// How a switch takes its value.
enum class Takes : unsigned char
{
    Nothing,  // the word is the switch alone: /e
    Rest,     // the rest of the word, at least a letter: /t50
    Piece,    // the rest of the word, a piece that may be quoted: /f="my folder"
    NextPiece // the piece after one space, whatever it begins with: /Y NAME
};

// A switch, by its letters in lower case, and what it sets; false for a value it does not take.
struct Switch
{
    std::string_view letters;
    Takes takes;
    bool (*apply)(CommandLine &cmd, std::string_view value);
};

// The setters of the table's rows, for a field of CommandLine.
template <auto Field, auto Value>
bool set(CommandLine &cmd, std::string_view)
{
    cmd.*Field = Value;
    return true;
}

template <auto Field>
bool setPiece(CommandLine &cmd, std::string_view value)
{
    cmd.*Field = std::string(value);
    return true;
}

template <auto Field>
bool addPiece(CommandLine &cmd, std::string_view value)
{
    (cmd.*Field).emplace_back(value);
    return true;
}

template <auto Field, int Least, int Most>
bool setNumber(CommandLine &cmd, std::string_view value)
{
    int n = 0;
    const char *end = value.data() + value.size();
    const auto r = std::from_chars(value.data(), end, n);
    if (r.ec != std::errc{} || r.ptr != end || n < Least || n > Most)
        return false;
    cmd.*Field = n;
    return true;
}

// "/pN" or "/pN+K": parts of N KiB of text at most, and K recovery parts.
bool setParts(CommandLine &cmd, std::string_view value)
{
    std::uint64_t kib = 0;
    int recovery = 0;
    const char *b = value.data();
    const char *e = value.data() + value.size();
    auto r = std::from_chars(b, e, kib);
    if (r.ec == std::errc{} && r.ptr != e && *r.ptr == '+')
        r = std::from_chars(r.ptr + 1, e, recovery);
    if (r.ec != std::errc{} || r.ptr != e || kib < kMinPartBytes / 1024 || kib > kMaxPartBytes / 1024 || recovery < 0 ||
        recovery > kMaxRecoveryParts)
        return false;
    cmd.partKiB = kib;
    cmd.recoveryParts = recovery;
    return true;
}

// The switches besides those of the target and code systems, which their own tables hold.
const Switch kSwitches[] = {
    {"/f=", Takes::Piece, setPiece<&CommandLine::folder>},
    {"/y", Takes::NextPiece, addPiece<&CommandLine::patterns>},
    {"/ya", Takes::NextPiece, setPiece<&CommandLine::appendFile>},
    {"/yn", Takes::NextPiece, addPiece<&CommandLine::names>},
    {"/t", Takes::Rest, setNumber<&CommandLine::titleEvery, 0, kMaxTitleEvery>},
    {"/w", Takes::Rest, setNumber<&CommandLine::lineWidth, kMinLineWidth, kMaxLineWidth>},
    {"/p", Takes::Rest, setParts},
    {"/e", Takes::Nothing, set<&CommandLine::escape, true>},
    {"/n", Takes::Nothing, set<&CommandLine::escape, false>},
    {"/r", Takes::Nothing, set<&CommandLine::policy, SamePolicy::Newer>},
    {"/a", Takes::Nothing, set<&CommandLine::policy, SamePolicy::All>},
    {"/q", Takes::Nothing, set<&CommandLine::policy, SamePolicy::Ask>},
};

bool isWordOf(const Switch &sw, std::string_view word)
{
    switch (sw.takes) {
    case Takes::Rest:
        return word.size() > sw.letters.size() && word.starts_with(sw.letters);
    case Takes::Piece:
        return word.starts_with(sw.letters);
    case Takes::Nothing:
    case Takes::NextPiece:
        break;
    }
    return word == sw.letters;
}

const Switch *switchOf(std::string_view word)
{
    for (const Switch &sw : kSwitches)
        if (isWordOf(sw, word))
            return &sw;
    return nullptr;
}

// Reads the value of the switch `sw`, whose word `lw` (in lower case) stands at `from` in `s`, up to `pos`,
// and sets it; `pos` moves past what the value took.
bool takeSwitch(const Switch &sw, std::string_view s, std::size_t from, std::string_view lw, std::size_t &pos,
                CommandLine &out, std::string &bad)
{
    std::string value;
    switch (sw.takes) {
    case Takes::Nothing:
        break;
    case Takes::Rest:
        value = lw.substr(sw.letters.size());
        break;
    case Takes::Piece:
        pos = from + sw.letters.size();
        if (!readPiece(s, pos, value, bad))
            return false;
        break;
    case Takes::NextPiece:
        if (pos >= s.size())
            return false;
        ++pos;
        if (pos >= s.size() || isSpace(s[pos]) || !readPiece(s, pos, value, bad))
            return false;
        if (value.empty()) {
            bad = std::string(s.substr(from, pos - from));
            return false;
        }
        break;
    }
    return sw.apply(out, value);
}

} // namespace

bool parseCommandLine(std::string_view s, CommandLine &out, std::string &bad)
{
    out = CommandLine{};
    std::size_t pos = 0;
    if (!s.empty() && !isSpace(s[0]) && !readPiece(s, pos, out.target, bad))
        return false;
    for (;;) {
        while (pos < s.size() && isSpace(s[pos]))
            ++pos;
        if (pos >= s.size())
            return true;
        const std::size_t from = pos;
        while (pos < s.size() && !isSpace(s[pos]))
            ++pos;
        const std::string_view word = s.substr(from, pos - from);
        std::string lw(word);
        for (char &c : lw)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        bad = std::string(word);
        if (lw.size() < 2 || lw[0] != '/')
            return false;
        if (const Switch *sw = switchOf(lw)) {
            if (!takeSwitch(*sw, s, from, lw, pos, out, bad))
                return false;
        } else if (const TargetSystem *target = targetSystemOfSwitch(lw)) {
            out.os = target->os;
        } else if (const CodeSystemInfo *code = codeSystemOfSwitch(lw)) {
            out.code = code->code;
        } else {
            return false;
        }
    }
}

std::string quotePiece(std::string_view piece)
{
    if (!piece.empty() && piece.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(piece);
    std::string out = "\"";
    for (char c : piece) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

CreateOptions createOptions(const CommandLine &cmd, const CreateOptions &defaults)
{
    CreateOptions options = defaults;
    if (cmd.code)
        options.code = *cmd.code;
    if (cmd.os)
        options.os = *cmd.os;
    if (cmd.escape)
        options.escape = *cmd.escape;
    if (cmd.titleEvery)
        options.titleEvery = *cmd.titleEvery;
    if (cmd.lineWidth)
        options.lineWidth = *cmd.lineWidth;
    if (cmd.partKiB) {
        options.partBytes = *cmd.partKiB * 1024;
        options.recoveryParts = cmd.recoveryParts.value_or(0);
    }
    if (cmd.folder)
        options.folder = *cmd.folder;
    if (cmd.appendFile)
        options.appendFile = cmd.appendFile;
    return options;
}

RestoreOptions restoreOptions(const CommandLine &cmd)
{
    RestoreOptions options;
    options.folder = cmd.folder.value_or(std::string());
    options.sameFile = cmd.policy.value_or(SamePolicy::Ask);
    options.patterns = cmd.patterns;
    options.names = cmd.names;
    return options;
}

} // namespace ish::detail
