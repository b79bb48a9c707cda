#include "format.h"

#include <cstring>

#include "checks.h"

namespace ish::detail {

// Printable ASCII without the characters code conversions or mail change or that read as quoting:
// space " # . = > ? \ ` ~ are left out.
const char kAlphabet85[86] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!$%&'()*+,-/:;<@[]^_{|}";

namespace {

struct Alphabet128
{
    std::array<unsigned char, 128> letters{};
    Alphabet128()
    {
        static const char ascii[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-_";
        static_assert(sizeof(ascii) - 1 == 65);
        for (int i = 0; i < 65; ++i)
            letters[i] = static_cast<unsigned char>(ascii[i]);
        for (int i = 0; i < 63; ++i)
            letters[65 + i] = static_cast<unsigned char>(0xA1 + i);
    }
};
const Alphabet128 kA128;

struct Tables
{
    std::array<std::uint8_t, 256> d85{};
    std::array<std::uint8_t, 256> d128{};
    std::array<std::uint16_t, 85 * 85> pair85{};
    std::array<char, 85> single85{};
    // Two characters at once: d0 * 85 + d1, or 0x8000 and up when either is no letter.
    // Digit times its place value, per place; bit 40 marks a character that is no digit, so one test on
    // the high bits of the sum finds both a wrong character and a group past 2^32.
    std::array<std::array<std::uint64_t, 256>, 5> place85{};
    // Two 7-bit digits at once: 14 bits -> two letters; two letters -> 14 bits, or 0x8000 and up.
    std::array<std::uint16_t, 16384> pair128{};
    // Digit in its place within a 56-bit group, per place; bit 60 marks a character that is no digit.
    std::array<std::array<std::uint64_t, 256>, 8> place128{};
    Tables()
    {
        d85.fill(0xFF);
        d128.fill(0xFF);
        for (int i = 0; i < 85; ++i) {
            d85[static_cast<unsigned char>(kAlphabet85[i])] = static_cast<std::uint8_t>(i);
            single85[i] = kAlphabet85[i];
        }
        for (int i = 0; i < 128; ++i)
            d128[kA128.letters[i]] = static_cast<std::uint8_t>(i);
        for (int i = 0; i < 85 * 85; ++i) {
            const auto a = static_cast<unsigned char>(kAlphabet85[i / 85]);
            const auto b = static_cast<unsigned char>(kAlphabet85[i % 85]);
            std::uint16_t v;
            const unsigned char two[2] = {a, b};
            std::memcpy(&v, two, 2);
            pair85[i] = v;
        }
        static constexpr std::uint64_t weight[5] = {52200625, 614125, 7225, 85, 1};
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 5; ++k)
                place85[k][c] = d85[c] == 0xFF ? (std::uint64_t{1} << 40) : d85[c] * weight[k];
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 8; ++k)
                place128[k][c] = d128[c] == 0xFF ? (std::uint64_t{1} << 60) : std::uint64_t{d128[c]} << (49 - 7 * k);
        for (int i = 0; i < 16384; ++i) {
            const unsigned char two[2] = {kA128.letters[i >> 7], kA128.letters[i & 0x7F]};
            std::memcpy(&pair128[i], two, 2);
        }
    }
};
const Tables kTables;

inline std::uint32_t be32(const unsigned char *p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

std::uint8_t digit85(unsigned char c)
{
    return kTables.d85[c];
}

std::uint8_t digit128(unsigned char c)
{
    return kTables.d128[c];
}

void encodeRow7(const unsigned char *__restrict row, char *__restrict out)
{
    const auto &t = kTables;
    constexpr std::size_t groups = (kPayload7 + kRowExtra) / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint32_t v = be32(row + 4 * g);
        const std::uint32_t hi = v / 614125u; // 85^3
        const std::uint32_t lo = v % 614125u;
        const std::uint32_t mid = lo / 7225u;
        const std::uint32_t low = lo % 7225u;
        // Five letters in one store where the next group (or the slack) follows.
        const std::uint64_t five = std::uint64_t{t.pair85[hi]} |
                                   (std::uint64_t{static_cast<unsigned char>(t.single85[mid])} << 16) |
                                   (std::uint64_t{t.pair85[low]} << 24);
        if (g + 1 < groups) {
            std::memcpy(out + 5 * g, &five, 8);
        } else {
            std::memcpy(out + 5 * g, &five, 4);
            out[5 * g + 4] = static_cast<char>(t.pair85[low] >> 8);
        }
    }
}

bool decodeRow7(const unsigned char *__restrict text, unsigned char *__restrict row)
{
    const auto &t = kTables.place85;
    std::uint64_t high = 0;
    for (std::size_t g = 0; g < (kPayload7 + kRowExtra) / 4; ++g) {
        const unsigned char *c = text + 5 * g;
        const std::uint64_t v = t[0][c[0]] + t[1][c[1]] + t[2][c[2]] + t[3][c[3]] + t[4][c[4]];
        high |= v;
        const std::uint32_t be = __builtin_bswap32(static_cast<std::uint32_t>(v));
        std::memcpy(row + 4 * g, &be, 4);
    }
    return (high >> 32) == 0;
}

void encodeRow8(const unsigned char *__restrict row, char *__restrict out)
{
    const auto &pairs = kTables.pair128;
    for (std::size_t g = 0; g < (kPayload8 + kRowExtra) / 7; ++g) {
        // Seven bytes, most significant first; the eighth byte read belongs to the next group or the slack.
        std::uint64_t w;
        std::memcpy(&w, row + 7 * g, 8);
        const std::uint64_t v = __builtin_bswap64(w) >> 8;
        std::uint16_t q[4] = {pairs[(v >> 42) & 0x3FFF], pairs[(v >> 28) & 0x3FFF], pairs[(v >> 14) & 0x3FFF],
                              pairs[v & 0x3FFF]};
        std::memcpy(out + 8 * g, q, 8);
    }
}

bool decodeRow8(const unsigned char *__restrict text, unsigned char *__restrict row)
{
    const auto &t = kTables.place128;
    std::uint64_t acc = 0;
    for (std::size_t g = 0; g < (kPayload8 + kRowExtra) / 7; ++g) {
        const unsigned char *c = text + 8 * g;
        const std::uint64_t v =
            t[0][c[0]] | t[1][c[1]] | t[2][c[2]] | t[3][c[3]] | t[4][c[4]] | t[5][c[5]] | t[6][c[6]] | t[7][c[7]];
        acc |= v;
        const std::uint64_t be = __builtin_bswap64(v << 8);
        std::memcpy(row + 7 * g, &be, 7);
    }
    return (acc >> 56) == 0;
}

void sealRow(unsigned char *row, std::size_t bytes, std::uint32_t seed)
{
    const std::uint32_t c = crc32cRow(seed, row, bytes - 4);
    const unsigned char le[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                 static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    std::memcpy(row + bytes - 4, le, 4);
}

bool rowCheckOk(const unsigned char *row, std::size_t bytes, std::uint32_t seed)
{
    const std::uint32_t c = crc32cRow(seed, row, bytes - 4);
    const unsigned char *p = row + bytes - 4;
    return (p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24)) == c;
}

const char *codeSystemName(CodeSystem c)
{
    switch (c) {
    case CodeSystem::Jis8:
        return "JIS8";
    case CodeSystem::Jis7:
        return "JIS7";
    case CodeSystem::Sjis:
        return "SJIS";
    case CodeSystem::NonKana:
        return "non-kana";
    }
    return "?";
}

const char *targetOsName(TargetOs o)
{
    switch (o) {
    case TargetOs::MsDos:
        return "MS-DOS";
    case TargetOs::Unix:
        return "UNIX";
    case TargetOs::Cpm:
        return "CP/M";
    case TargetOs::Os9:
        return "OS-9";
    case TargetOs::Other:
        return "other";
    case TargetOs::All:
        return "all";
    }
    return "?";
}

std::string_view lineEnd(TargetOs o)
{
    switch (o) {
    case TargetOs::Unix:
        return "\n";
    case TargetOs::Os9:
        return "\r";
    default:
        return "\r\n";
    }
}

namespace {

void put64(std::string &s, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
void put32(std::string &s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
std::uint64_t get64(const unsigned char *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
std::uint32_t get32(const unsigned char *p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::string recordFields(const Header &h, std::uint32_t crc)
{
    std::string s;
    s.push_back('I');
    s.push_back(static_cast<char>(kFormatVersion));
    s.push_back(static_cast<char>(h.code));
    s.push_back(static_cast<char>(h.os));
    put64(s, h.size);
    put64(s, static_cast<std::uint64_t>(h.mtime));
    put32(s, crc);
    const std::size_t n = h.name.size() > kMaxNameBytes ? kMaxNameBytes : h.name.size();
    s.push_back(static_cast<char>(n));
    s.append(h.name, 0, n);
    return s;
}

} // namespace

std::uint32_t Header::tag() const
{
    const std::string s = recordFields(*this, 0);
    return crc32c(0, reinterpret_cast<const unsigned char *>(s.data()), s.size());
}

std::uint64_t Header::dataRows() const
{
    const std::uint64_t l = payload();
    return size / l + (size % l ? 1 : 0);
}

std::uint64_t Header::blocks() const
{
    const std::uint64_t d = dataRows();
    return d / kBlockData + (d % kBlockData ? 1 : 0);
}

std::string headerRecord(const Header &h)
{
    std::string s = recordFields(h, h.crc);
    put32(s, crc32c(0, reinterpret_cast<const unsigned char *>(s.data()), s.size()));
    return s;
}

int headerRowCount(const Header &h)
{
    const std::size_t n = headerRecord(h).size();
    return static_cast<int>((n + kPayload7 - 1) / kPayload7);
}

std::string headerRowText(const Header &h, int index)
{
    const std::string rec = headerRecord(h);
    const int count = headerRowCount(h);
    unsigned char row[kPayload7 + kRowExtra] = {};
    row[0] = 0xFF;
    row[1] = static_cast<unsigned char>((index << 4) | count);
    const std::size_t from = static_cast<std::size_t>(index) * kPayload7;
    const std::size_t n = rec.size() - from < kPayload7 ? rec.size() - from : kPayload7;
    std::memcpy(row + 2, rec.data() + from, n);
    sealRow(row, sizeof row, kHeaderSeed);
    std::string text(kHeaderChars, '#');
    encodeRow7(row, text.data() + 1);
    return text;
}

HeaderParse parseHeaderRecord(const unsigned char *p, std::size_t size, Header &out)
{
    if (size < 25 || p[0] != 'I')
        return HeaderParse::Broken;
    const std::size_t n = p[24];
    if (n == 0 || size < 25 + n + 4)
        return HeaderParse::Broken;
    if (crc32c(0, p, 25 + n) != get32(p + 25 + n))
        return HeaderParse::BadCrc;
    if (p[1] > kFormatVersion)
        return HeaderParse::NewerVersion;
    if (p[2] > 3 || p[3] > 5)
        return HeaderParse::Broken;
    out.code = static_cast<CodeSystem>(p[2]);
    out.os = static_cast<TargetOs>(p[3]);
    out.size = get64(p + 4);
    out.mtime = static_cast<std::int64_t>(get64(p + 12));
    out.crc = get32(p + 20);
    out.name.assign(reinterpret_cast<const char *>(p + 25), n);
    return HeaderParse::Ok;
}

} // namespace ish::detail
