#include "printable.h"

#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <wchar.h>

namespace ish::detail {

std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = at(i);
    const auto continues = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return at(k) >= lo && at(k) <= hi;
    };
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return continues(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return continues(i + 1, lo, hi) && continues(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return continues(i + 1, lo, hi) && continues(i + 2) && continues(i + 3) ? 4 : 0;
    }
    return 0;
}

bool isControl(std::string_view s, std::size_t i, std::size_t length)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (length == 1)
        return at(i) < 0x20 || at(i) == 0x7F;
    if (length == 2)
        return at(i) == 0xC2 && at(i + 1) <= 0x9F;
    return length == 3 && at(i) == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9);
}

std::string escapeControls(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8Length(s, i);
        const auto c = static_cast<unsigned char>(s[i]);
        char esc[8];
        if (n == 0) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
            ++i;
            continue;
        }
        if (!isControl(s, i, n)) {
            out.append(s.substr(i, n));
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (n == 1) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            const unsigned code = n == 2 ? static_cast<unsigned char>(s[i + 1])
                                         : 0x2000u + (static_cast<unsigned char>(s[i + 2]) - 0x80u);
            std::snprintf(esc, sizeof esc, "\\u%04x", code);
            out += esc;
        }
        i += n;
    }
    return out;
}

std::size_t columns(std::string_view s)
{
    // glibc's own tables, whatever the caller's locale; without them, a column a character.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t before = utf8 ? ::uselocale(utf8) : nullptr;
    std::size_t total = 0;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < s.size();) {
        wchar_t c = 0;
        const std::size_t n = utf8 ? std::mbrtowc(&c, s.data() + i, s.size() - i, &state) : utf8Length(s, i);
        if (n == 0 || n > s.size() - i) {
            state = {};
            ++total;
            ++i;
            continue;
        }
        const int width = utf8 ? ::wcwidth(c) : 1;
        total += width < 0 ? 1 : static_cast<std::size_t>(width);
        i += n;
    }
    if (utf8)
        ::uselocale(before);
    return total;
}

std::string_view firstCharacters(std::string_view s, std::size_t characters)
{
    std::size_t i = 0;
    for (; i < s.size() && characters > 0; --characters) {
        const std::size_t n = utf8Length(s, i);
        i += n == 0 ? 1 : n;
    }
    return s.substr(0, i);
}

} // namespace ish::detail
