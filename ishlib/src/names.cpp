#include "names.h"

#include <algorithm>
#include <iconv.h>
#include <string>
#include <vector>

#include "targets.h"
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

// Splits at the last dot that is not the first character.
std::pair<std::string, std::string> stemAndExt(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

// The bytes of the UTF-8 character at s[i]: its lead byte's count where its continuation bytes follow, else 1.
std::size_t charLength(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    for (std::size_t k = 1; k < n; ++k)
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// How many bytes Shift_JIS (CP932) writes a character in: 1 for a half-width katakana, 2 for a double-byte
// letter, 0 where it has none. A character it would write as ASCII (the yen sign as a backslash) is not
// that character, so it counts as none. The converter is opened when first needed.
class ShiftJis
{
public:
    ShiftJis() = default;
    ~ShiftJis()
    {
        if (m_cd != kNone)
            iconv_close(m_cd);
    }
    ShiftJis(const ShiftJis &) = delete;
    ShiftJis &operator=(const ShiftJis &) = delete;

    std::size_t bytes(std::string_view character)
    {
        if (!m_opened) {
            m_opened = true;
            m_cd = iconv_open("CP932", "UTF-8");
        }
        if (m_cd == kNone)
            return 0;
        char out[8];
        char *in = const_cast<char *>(character.data());
        std::size_t inLeft = character.size();
        char *dst = out;
        std::size_t outLeft = sizeof out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return 0;
        const auto n = static_cast<std::size_t>(dst - out);
        return n == 0 || static_cast<unsigned char>(out[0]) < 0x80 ? 0 : n;
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t m_cd = kNone;
    bool m_opened = false;
};

// One character of a name and the bytes it takes on the target system.
struct Letter
{
    std::string text;
    std::size_t bytes;
};

std::string joined(const std::vector<Letter> &letters)
{
    std::string s;
    for (const Letter &l : letters)
        s += l.text;
    return s;
}

// Keeps the letters of `letters` that fit `most` bytes, never cutting inside one.
void cutLetters(std::vector<Letter> &letters, std::size_t most)
{
    std::size_t used = 0;
    std::size_t keep = 0;
    while (keep < letters.size() && used + letters[keep].bytes <= most)
        used += letters[keep++].bytes;
    letters.resize(keep);
}

// The letters of a name as they stand, each counted in the bytes of the target's rule.
std::vector<Letter> lettersOf(std::string_view text, const NameRule &rule, ShiftJis &sjis)
{
    std::vector<Letter> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLength(text, i);
        const std::string_view ch = text.substr(i, n);
        const std::size_t b = rule.shiftJis && n > 1 ? sjis.bytes(ch) : 0;
        out.push_back({std::string(ch), b ? b : n});
        i += n;
    }
    return out;
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Letters, digits and the rule's punctuation kept (ASCII upper case on 8.3 systems), dots and spaces of an
// 8.3 stem dropped, any other character the rule's replacement; at most `most` bytes.
std::vector<Letter> fittedPart(std::string_view text, const NameRule &rule, std::size_t most, ShiftJis &sjis)
{
    const bool eightThree = rule.form == NameRule::Form::EightThree;
    std::vector<Letter> out;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLength(text, i);
        const std::string_view ch = text.substr(i, n);
        i += n;
        Letter letter{std::string(1, rule.replacement), 1};
        if (n == 1 && static_cast<unsigned char>(ch[0]) < 0x80) {
            const char c = eightThree ? upper(ch[0]) : ch[0];
            if (isLetter(c) || isDigit(c) || rule.kept.find(c) != std::string_view::npos)
                letter.text = std::string(1, c);
            else if (eightThree && (c == '.' || c == ' '))
                continue;
        } else if (rule.shiftJis && n > 1) {
            if (const std::size_t b = sjis.bytes(ch))
                letter = {std::string(ch), b};
        }
        if (used + letter.bytes > most)
            break;
        used += letter.bytes;
        out.push_back(std::move(letter));
    }
    return out;
}

std::string eightThree(std::string_view name, const NameRule &rule, ShiftJis &sjis)
{
    const auto [stemText, extText] = stemAndExt(name);
    std::vector<Letter> stem = fittedPart(stemText, rule, 8, sjis);
    const std::string ext = joined(fittedPart(extText, rule, 3, sjis));
    if (stem.empty())
        stem.push_back({std::string(1, rule.replacement), 1});
    const auto prefix = [&](char c) {
        stem.insert(stem.begin(), Letter{std::string(1, c), 1});
        cutLetters(stem, 8);
    };
    if (rule.first && !(stem[0].text[0] >= 'A' && stem[0].text[0] <= 'Z'))
        prefix(rule.first);
    if (isReservedStem(joined(stem)))
        prefix('X');
    const std::string s = joined(stem);
    return ext.empty() ? s : s + "." + ext;
}

std::string shortName(std::string_view name, const NameRule &rule, ShiftJis &sjis)
{
    std::string out = joined(fittedPart(name, rule, std::string_view::npos, sjis));
    if (out.empty() || !isLetter(out[0]))
        out.insert(out.begin(), rule.first);
    out.resize(std::min(out.size(), rule.most));
    return out;
}

} // namespace

void cutUtf8(std::string &s, std::size_t max)
{
    if (s.size() <= max)
        return;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
}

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
    const NameRule &rule = targetSystem(os).names;
    ShiftJis sjis;
    switch (rule.form) {
    case NameRule::Form::EightThree:
        return eightThree(name, rule, sjis);
    case NameRule::Form::Short:
        return shortName(name, rule, sjis);
    case NameRule::Form::Free:
        break;
    }
    return safeName(name);
}

std::string distinctName(std::string_view name, TargetOs os, int n)
{
    const NameRule &rule = targetSystem(os).names;
    const std::string suffix = (rule.mark ? std::string(1, rule.mark) : std::string()) + std::to_string(n);
    auto [stemText, extText] = stemAndExt(name);
    // A distinct name that meets its like again goes on counting: DATA~1 gives DATA~2, not DATA~1~1.
    if (const std::size_t mark = stemText.rfind(rule.mark);
        rule.mark && mark != std::string::npos && mark > 0 && mark + 1 < stemText.size() &&
        std::all_of(stemText.begin() + static_cast<std::ptrdiff_t>(mark) + 1, stemText.end(), isDigit))
        stemText.resize(mark);
    const std::string tail = extText.empty() ? std::string() : "." + extText;
    ShiftJis sjis;
    std::vector<Letter> stem = lettersOf(stemText, rule, sjis);
    const auto room = [&](std::size_t most, std::size_t taken) { return most > taken ? most - taken : 0; };
    switch (rule.form) {
    case NameRule::Form::EightThree:
        cutLetters(stem, room(8, suffix.size()));
        break;
    case NameRule::Form::Short:
        cutLetters(stem, room(rule.most, suffix.size() + tail.size()));
        break;
    case NameRule::Form::Free:
        cutLetters(stem, room(kMaxNameBytes, suffix.size() + tail.size()));
        break;
    }
    std::string out = joined(stem) + suffix + tail;
    if (rule.form == NameRule::Form::Short)
        out.resize(std::min(out.size(), rule.most));
    else
        cutUtf8(out, kMaxNameBytes);
    return out;
}

} // namespace ish::detail
