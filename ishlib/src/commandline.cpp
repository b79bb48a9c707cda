#include "commandline.h"

#include <charconv>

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

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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
        std::size_t end = pos;
        while (end < s.size() && !isSpace(s[end]))
            ++end;
        const std::string_view word = s.substr(from, end - from);
        std::string lw;
        for (char c : word)
            lw.push_back(lower(c));
        bad = std::string(word);
        if (lw.size() < 2 || lw[0] != '/')
            return false;
        if (lw == "/y" || lw == "/ya" || lw == "/yn") {
            // The piece after " /Y " is taken whatever it begins with.
            pos = end;
            if (pos >= s.size())
                return false;
            ++pos;
            std::string piece;
            if (pos >= s.size() || isSpace(s[pos]) || !readPiece(s, pos, piece, bad))
                return false;
            if (piece.empty()) {
                bad = std::string(s.substr(from, pos - from));
                return false;
            }
            if (lw == "/ya")
                out.appendFile = piece;
            else if (lw == "/yn")
                out.names.push_back(piece);
            else
                out.patterns.push_back(piece);
            continue;
        }
        if (lw.starts_with("/f=")) {
            pos = from + 3;
            std::string folder;
            if (!readPiece(s, pos, folder, bad))
                return false;
            out.folder = folder;
            continue;
        }
        pos = end;
        if (lw[1] == 't' && lw.size() > 2) {
            int n = 0;
            const char *b = lw.data() + 2;
            const char *e = lw.data() + lw.size();
            const auto r = std::from_chars(b, e, n);
            if (r.ec != std::errc{} || r.ptr != e || n < 0 || n > kMaxTitleEvery)
                return false;
            out.titleEvery = n;
            continue;
        }
        if (lw[1] == 'w' && lw.size() > 2) {
            int n = 0;
            const char *b = lw.data() + 2;
            const char *e = lw.data() + lw.size();
            const auto r = std::from_chars(b, e, n);
            if (r.ec != std::errc{} || r.ptr != e || n < kMinLineWidth || n > kMaxLineWidth)
                return false;
            out.lineWidth = n;
            continue;
        }
        if (lw[1] == 'p' && lw.size() > 2) {
            std::uint64_t kib = 0;
            int recovery = 0;
            const char *b = lw.data() + 2;
            const char *e = lw.data() + lw.size();
            auto r = std::from_chars(b, e, kib);
            if (r.ec == std::errc{} && r.ptr != e && *r.ptr == '+')
                r = std::from_chars(r.ptr + 1, e, recovery);
            if (r.ec != std::errc{} || r.ptr != e || kib < kMinPartBytes / 1024 || kib > kMaxPartBytes / 1024 ||
                recovery < 0 || recovery > kMaxRecoveryParts)
                return false;
            out.partKiB = kib;
            out.recoveryParts = recovery;
            continue;
        }
        if (lw == "/e" || lw == "/n")
            out.escape = lw == "/e";
        else if (const TargetSystem *target = targetSystemOfSwitch(lw))
            out.os = target->os;
        else if (lw == "/s8")
            out.code = CodeSystem::Jis8;
        else if (lw == "/s7")
            out.code = CodeSystem::Jis7;
        else if (lw == "/ss")
            out.code = CodeSystem::Sjis;
        else if (lw == "/sn")
            out.code = CodeSystem::NonKana;
        else if (lw == "/r")
            out.policy = SamePolicy::Newer;
        else if (lw == "/a")
            out.policy = SamePolicy::All;
        else if (lw == "/q")
            out.policy = SamePolicy::Ask;
        else
            return false;
    }
}

std::string_view switchesOf(std::string_view s)
{
    std::size_t pos = 0;
    std::string target;
    std::string bad;
    if (!s.empty() && !isSpace(s[0]) && !readPiece(s, pos, target, bad))
        return {};
    return s.substr(pos);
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
