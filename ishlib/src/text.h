#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <iconv.h>

#include "header.h"
#include "rows.h"

namespace ish::detail {

// The first LF or CR in [p, end), or end.
const unsigned char *findLineEnd(const unsigned char *p, const unsigned char *end);

// Splits a byte stream into lines at LF, CR or CR LF. Lines longer than kMaxLine are cut there; the rest of
// such a line is dropped, since no ish line comes near that length. A text that begins with a UTF-16
// byte-order mark (either order) is read as UTF-8 converted from it; a UTF-8 byte-order mark is dropped.
class LineSplitter
{
public:
    static constexpr std::size_t kMaxLine = 4096;

    LineSplitter() = default;
    ~LineSplitter();
    LineSplitter(const LineSplitter &) = delete;
    LineSplitter &operator=(const LineSplitter &) = delete;

    // Calls `f(const unsigned char *, std::size_t)` for each complete line in `data`. When the character
    // `hint` bytes on is a line end, the line is taken as that long without a search: a line end inside
    // it can only split it into shorter lines, which the caller then splits itself.
    // `fast(p, end)`, when given, may take whole lines itself at a line start; it returns where it stopped.
    struct NoFast
    {
        const unsigned char *operator()(const unsigned char *p, const unsigned char *) const { return p; }
    };
    template <typename F, typename Fast = NoFast>
    void feed(const unsigned char *data, std::size_t size, F &&f, std::size_t hint = 0, Fast &&fast = Fast{});
    // The last line when the text does not end with a line end.
    template <typename F>
    void finish(F &&f);

private:
    enum class Form : std::uint8_t
    {
        Unknown, // the first bytes have not come yet
        Bytes,
        Utf16Le,
        Utf16Be
    };

    template <typename F, typename Fast>
    void split(const unsigned char *data, std::size_t size, F &&f, std::size_t hint, Fast &&fast);
    // The text to split for the next of `n` bytes at `p`, and how many of them it used: the bytes
    // themselves, or the opening bytes held back, or a piece converted from UTF-16.
    std::string_view prepare(const unsigned char *p, std::size_t n, std::size_t &used);

    // After a CR, steps over the LF of a CR LF; at the end of the data the LF may start the next piece.
    void skipLfAfterCr(const unsigned char *&p, const unsigned char *end)
    {
        if (p == end)
            m_afterCr = true;
        else if (*p == '\n')
            ++p;
    }

    std::string m_partial;
    bool m_overlong = false;
    bool m_afterCr = false;
    Form m_form = Form::Unknown;
    std::string m_head;      // opening bytes, until they show the form
    std::string m_converted; // UTF-8 made from a piece of UTF-16
    std::string m_carry;     // bytes of a UTF-16 character cut at the end of a piece
    iconv_t m_utf16 = reinterpret_cast<iconv_t>(-1);
};

template <typename F, typename Fast>
void LineSplitter::feed(const unsigned char *p, std::size_t n, F &&f, std::size_t hint, Fast &&fast)
{
    if (m_form == Form::Bytes) [[likely]] {
        split(p, n, f, hint, fast);
        return;
    }
    while (n > 0) {
        std::size_t used = 0;
        const std::string_view text = prepare(p, n, used);
        p += used;
        n -= used;
        if (!text.empty())
            split(reinterpret_cast<const unsigned char *>(text.data()), text.size(), f, hint, fast);
    }
}

template <typename F, typename Fast>
void LineSplitter::split(const unsigned char *p, std::size_t n, F &&f, std::size_t hint, Fast &&fast)
{
    const unsigned char *end = p + n;
    if (m_afterCr && p < end) {
        if (*p == '\n')
            ++p;
        m_afterCr = false;
    }
    while (p < end) {
        if (m_partial.empty() && !m_overlong) {
            p = fast(p, end);
            if (p >= end)
                return;
        }
        if (hint > 0 && m_partial.empty() && !m_overlong && static_cast<std::size_t>(end - p) > hint &&
            (p[hint] == '\n' || p[hint] == '\r')) {
            f(p, hint);
            const bool cr = p[hint] == '\r';
            p += hint + 1;
            if (cr)
                skipLfAfterCr(p, end);
            continue;
        }
        const unsigned char *lineEnd = findLineEnd(p, end);
        const bool complete = lineEnd != end;
        const bool cr = complete && *lineEnd == '\r';
        const auto len = static_cast<std::size_t>(lineEnd - p);
        if (!complete) {
            if (!m_overlong) {
                if (m_partial.size() + len > kMaxLine) {
                    m_partial.append(reinterpret_cast<const char *>(p), kMaxLine - m_partial.size());
                    m_overlong = true;
                } else {
                    m_partial.append(reinterpret_cast<const char *>(p), len);
                }
            }
            return;
        }
        if (m_partial.empty() && !m_overlong) {
            f(p, len < kMaxLine ? len : kMaxLine);
        } else {
            if (!m_overlong)
                m_partial.append(reinterpret_cast<const char *>(p), std::min(len, kMaxLine - m_partial.size()));
            f(reinterpret_cast<const unsigned char *>(m_partial.data()), m_partial.size());
            m_partial.clear();
            m_overlong = false;
        }
        p = lineEnd + 1;
        if (cr)
            skipLfAfterCr(p, end);
    }
}

template <typename F>
void LineSplitter::finish(F &&f)
{
    // A text of fewer bytes than a byte-order mark is text as it stands.
    if (m_form == Form::Unknown && !m_head.empty()) {
        m_form = Form::Bytes;
        const std::string head = std::move(m_head);
        m_head.clear();
        split(reinterpret_cast<const unsigned char *>(head.data()), head.size(), f, 0, NoFast{});
    }
    if (!m_partial.empty())
        f(reinterpret_cast<const unsigned char *>(m_partial.data()), m_partial.size());
    m_partial.clear();
    m_overlong = false;
    m_afterCr = false;
}

// Reads a line in one of the Japanese encodings and gives its canonical bytes: ASCII as it is and
// half-width katakana as single bytes 0xA1..0xDF, full-width katakana (what nkf makes of half-width
// ones) turned back into the half-width letters they came from.
class Recoder
{
public:
    enum Encoding
    {
        Utf8,
        Cp932,
        EucJp,
        Iso2022Jp,
        kEncodings
    };

    Recoder();
    ~Recoder();
    Recoder(const Recoder &) = delete;
    Recoder &operator=(const Recoder &) = delete;

    // false when the line is not valid text in that encoding or holds a character no ish row has.
    bool canonical(Encoding e, std::string_view line, std::string &out);

private:
    std::array<iconv_t, kEncodings> m_cd{};
    std::array<bool, kEncodings> m_tried{};
    std::u32string m_wide;
};

// Converts a UTF-8 file name into the text a title line shows in a code system: only characters its
// channel carries, others as '_'.
std::string titleName(const std::string &utf8, CodeSystem code);

} // namespace ish::detail
