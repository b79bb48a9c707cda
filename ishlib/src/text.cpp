#include "text.h"

#include <algorithm>

#include <iconv.h>

namespace ish::detail {

std::string titleName(const std::string &utf8, CodeSystem code)
{
    const auto asciiOnly = [&] {
        std::string s;
        for (const char byte : utf8) {
            const auto c = static_cast<unsigned char>(byte);
            if (c >= 0x80) {
                if ((c & 0xC0) != 0x80)
                    s.push_back('_');
            } else {
                s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '_');
            }
        }
        return s;
    };
    // Printable ASCII is the same in every code system's encoding, and opening a converter costs more
    // than a short run's encoding.
    const bool printable = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    const CodeSystemInfo *system = findCodeSystem(code);
    if (!system || !system->charset || printable)
        return asciiOnly();
    iconv_t cd = iconv_open(system->charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return asciiOnly();
    std::string out(utf8.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *dst = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return asciiOnly();
    out.resize(out.size() - outLeft);
    for (char &ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != 0x1B)
            ch = '_';
    }
    if (system->singleBytes) {
        std::string s;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
                s.push_back(out[i]);
            } else {
                s.push_back('_');
                ++i;
            }
        }
        return s;
    }
    return out;
}

namespace {

// "  part 3 of 27" after the name in a part's title and end lines.
std::string partOf(const Header &h)
{
    if (!h.part)
        return {};
    return "  part " + std::to_string(h.part->index + 1) + " of " + std::to_string(h.part->parts()) +
           (h.part->recovery() ? " (recovery)" : "");
}

} // namespace

std::string titleLine(const Header &h, bool escape)
{
    std::string t = "# ish " + titleName(h.name, h.code) + partOf(h) + "  " +
                    std::to_string(h.part ? h.part->fileSize : h.size) + " bytes  " + targetOsName(h.os) + "  " +
                    codeSystemName(h.code);
    if (escape)
        t = "\x1b[1;36m" + t + "\x1b[m";
    return t;
}

std::string endLine(const Header &h)
{
    return "# end " + titleName(h.name, h.code) + partOf(h);
}

} // namespace ish::detail
