#include "names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "tempfile.h"

namespace ish::detail {
namespace {

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isReservedStem(std::string_view name)
{
    std::string stem;
    for (char c : name) {
        if (c == '.')
            break;
        stem.push_back(upper(c));
    }
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    static const char *const reserved[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char *r : reserved)
        if (stem == r)
            return true;
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9')
        return true;
    return false;
}

// Cuts a UTF-8 text to at most `max` bytes without splitting a character.
void cutUtf8(std::string &s, std::size_t max)
{
    if (s.size() <= max)
        return;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
}

// Splits at the last dot that is not the first character.
std::pair<std::string, std::string> stemAndExt(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string eightThree(std::string_view name, std::string_view allowed, bool letterFirst)
{
    auto [stem, ext] = stemAndExt(name);
    const auto clean = [&](const std::string &part, std::size_t max) {
        std::string out;
        for (std::size_t i = 0; i < part.size() && out.size() < max; ++i) {
            const auto c = static_cast<unsigned char>(part[i]);
            if (c >= 0x80) {
                if ((c & 0xC0) != 0x80)
                    out.push_back('_');
                continue;
            }
            const char u = upper(static_cast<char>(c));
            if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || allowed.find(u) != std::string_view::npos)
                out.push_back(u);
            else if (c != '.' && c != ' ')
                out.push_back(allowed.find('_') != std::string_view::npos ? '_' : 'X');
        }
        return out;
    };
    std::string s = clean(stem, 8);
    const std::string e = clean(ext, 3);
    if (s.empty())
        s = allowed.find('_') != std::string_view::npos ? "_" : "X";
    if (letterFirst && !(s[0] >= 'A' && s[0] <= 'Z'))
        s = ("F" + s).substr(0, 8);
    if (isReservedStem(s))
        s = ("X" + s).substr(0, 8);
    return e.empty() ? s : s + "." + e;
}

} // namespace

std::string safeName(std::string_view stored)
{
    const std::size_t cut = stored.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? stored : stored.substr(cut + 1);
    std::string s;
    for (char ch : last) {
        const auto c = static_cast<unsigned char>(ch);
        // A drive letter or stream name never survives; neither do control characters.
        s.push_back((c < 0x20 || c == 0x7F || ch == ':') ? '_' : ch);
    }
    // Trailing dots and spaces vanish on Windows and would make "..." into "..".
    while (!s.empty() && (s.back() == '.' || s.back() == ' '))
        s.back() = '_';
    if (s.empty() || std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || c == '_' || c == ' '; }))
        s.insert(s.begin(), '_');
    if (s == "." || s == "..")
        s = "_";
    if (isReservedStem(s))
        s.insert(s.begin(), '_');
    cutUtf8(s, kMaxNameBytes);
    // The next run in the folder would sweep a file of that name away as one a killed run left.
    if (isTempName(s))
        s.front() = '_';
    return s;
}

std::string fitName(std::string_view name, TargetOs os)
{
    switch (os) {
    case TargetOs::MsDos:
        return eightThree(name, "!#$%&'()-@^_`{}~", false);
    case TargetOs::Cpm:
        return eightThree(name, "-$#&!", false);
    case TargetOs::All:
        return eightThree(name, "", true);
    case TargetOs::Os9: {
        std::string out;
        for (char ch : name) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x80 && (c & 0xC0) == 0x80)
                continue;
            const bool ok = std::isalnum(c) || ch == '.' || ch == '_' || ch == '$';
            out.push_back(c < 0x80 && ok ? ch : '_');
        }
        if (out.empty() || !std::isalpha(static_cast<unsigned char>(out[0])))
            out.insert(out.begin(), 'F');
        out.resize(std::min<std::size_t>(out.size(), 28));
        return out;
    }
    case TargetOs::Unix:
    case TargetOs::Other:
        break;
    }
    std::string s = safeName(name);
    return s;
}

bool hasWildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    // Iterative match with one backtrack point; '?' takes one UTF-8 character.
    const auto charLen = [](std::string_view s, std::size_t i) {
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
            ++n;
        return n;
    };
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += charLen(name, n);
        } else if (p < pattern.size() && upper(pattern[p]) == upper(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starN += charLen(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace ish::detail
