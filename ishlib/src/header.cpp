#include "header.h"

#include <algorithm>

#include <cstring>

#include "crc32c.h"

namespace ish::detail {

const char *codeSystemName(CodeSystem c)
{
    const CodeSystemInfo *system = findCodeSystem(c);
    return system ? system->name.data() : "?";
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

void put16(std::string &s, std::uint16_t v)
{
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

std::string recordFields(const Header &h, std::uint32_t crc)
{
    std::string s;
    s.push_back('I');
    // Only a part's record carries the part fields, and only kPartsVersion has them.
    s.push_back(static_cast<char>(h.part ? kPartsVersion : h.version));
    s.push_back(static_cast<char>(h.code));
    s.push_back(static_cast<char>(h.os));
    put64(s, h.size);
    put64(s, static_cast<std::uint64_t>(h.mtime));
    put32(s, crc);
    const std::size_t most = h.part ? kMaxPartNameBytes : kMaxNameBytes;
    const std::size_t n = h.name.size() > most ? most : h.name.size();
    s.push_back(static_cast<char>(n));
    s.append(h.name, 0, n);
    return s;
}

// The fields of a part, without their check.
std::string partFields(const PartFields &p)
{
    std::string s;
    put64(s, p.fileSize);
    put32(s, p.crcBefore);
    put16(s, p.index);
    put16(s, p.dataParts);
    s.push_back(static_cast<char>(p.recoveryParts));
    put64(s, p.partLength);
    return s;
}

std::uint32_t crcOf(const std::string &s)
{
    return crc32c(0, reinterpret_cast<const unsigned char *>(s.data()), s.size());
}

// Whether the fields describe a part the writer can have made: the parts cover the file, and this one is
// as long as its place says.
bool partFits(const PartFields &p, std::uint64_t partSize)
{
    if (p.dataParts == 0 || p.partLength == 0 || p.fileSize == 0 || p.index >= p.parts() ||
        p.recoveryParts > kMaxRecoveryParts || (p.recoveryParts > 0 && p.parts() > kMaxPartsWithRecovery))
        return false;
    // The data parts before the last hold less than the file, and the last one no more than the others.
    const std::uint64_t before = std::uint64_t{p.dataParts} - 1;
    if (before > 0 && p.partLength > (p.fileSize - 1) / before)
        return false;
    if (p.fileSize - before * p.partLength > p.partLength)
        return false;
    return partSize == p.lengthOf(p.index);
}

} // namespace

std::uint32_t Header::tag() const
{
    // A part's fields go into its tag, so the rows of one part never pass as another's; all but crcBefore,
    // which the parts before it give only once they are encoded, while this part's rows are encoded beside
    // theirs.
    if (!part)
        return crcOf(recordFields(*this, 0));
    PartFields fields = *part;
    fields.crcBefore = 0;
    return crcOf(recordFields(*this, 0) + partFields(fields));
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
    put32(s, crcOf(s));
    if (h.part) {
        s += partFields(*h.part);
        put32(s, crcOf(s));
    }
    return s;
}

int headerRowCount(const Header &h)
{
    // The record's fields, the name and its check (5.2), and a part's fields with theirs, counted without
    // making it.
    const std::size_t n = h.part ? 25 + std::min(h.name.size(), kMaxPartNameBytes) + 4 + kPartFieldsBytes
                                 : 25 + std::min(h.name.size(), kMaxNameBytes) + 4;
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
    if (p[2] >= kCodeSystems.size() || p[3] >= kTargetSystems.size())
        return HeaderParse::Broken;
    out.version = p[1];
    out.code = static_cast<CodeSystem>(p[2]);
    out.os = static_cast<TargetOs>(p[3]);
    out.size = get64(p + 4);
    out.mtime = static_cast<std::int64_t>(get64(p + 12));
    out.crc = get32(p + 20);
    out.name.assign(reinterpret_cast<const char *>(p + 25), n);
    out.part.reset();
    if (p[1] < kPartsVersion)
        return HeaderParse::Ok;
    const unsigned char *f = p + 29 + n;
    if (size < 29 + n + kPartFieldsBytes)
        return HeaderParse::Broken;
    if (crc32c(0, p, 29 + n + kPartFieldsBytes - 4) != get32(f + kPartFieldsBytes - 4))
        return HeaderParse::BadCrc;
    PartFields part;
    part.fileSize = get64(f);
    part.crcBefore = get32(f + 8);
    part.index = static_cast<std::uint16_t>(f[12] | (f[13] << 8));
    part.dataParts = static_cast<std::uint16_t>(f[14] | (f[15] << 8));
    part.recoveryParts = f[16];
    part.partLength = get64(f + 17);
    if (!partFits(part, out.size))
        return HeaderParse::Broken;
    out.part = part;
    return HeaderParse::Ok;
}

} // namespace ish::detail
