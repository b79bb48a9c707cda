#include "reading/mail.h"

#include <algorithm>
#include <array>

namespace ish::detail {
namespace {

// Bounds on what a header may make the reader hold.
constexpr std::size_t kMostHeld = 64 * 1024; // bytes of the first header, before it is known to be one
constexpr std::size_t kMostHeldLines = 512;
constexpr std::size_t kMostField = 8 * 1024;
constexpr std::size_t kMostDepth = 16; // multiparts inside each other

bool isField(std::string_view line)
{
    return !fieldName(line).empty();
}

// The value of a parameter of a header field ("text/plain; charset=utf-8"), unquoted; also its
// RFC 2231 form (name*=utf-8''value), without the character set and language.
std::string parameter(std::string_view value, std::string_view name)
{
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        const std::size_t eq = value.find('=', i);
        if (eq == std::string_view::npos)
            return {};
        const std::string key = lowered(trimmed(value.substr(i, eq - i)));
        std::string v;
        std::size_t j = eq + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t'))
            ++j;
        if (j < value.size() && value[j] == '"') {
            for (++j; j < value.size() && value[j] != '"'; ++j) {
                if (value[j] == '\\' && j + 1 < value.size())
                    ++j;
                v.push_back(value[j]);
            }
            i = value.find(';', j);
        } else {
            const std::size_t end = value.find(';', j);
            v = std::string(trimmed(value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
            i = end;
        }
        if (key == name)
            return v;
        if (key.size() == name.size() + 1 && key.starts_with(name) && key.back() == '*') {
            const std::size_t q = v.find('\'');
            const std::size_t q2 = q == std::string::npos ? q : v.find('\'', q + 1);
            return q2 == std::string::npos ? v : v.substr(q2 + 1);
        }
    }
    return {};
}

// The encoding a part's charset names, as the line reader tries them (Recoder::Encoding), or -1.
int encodingOf(const std::string &charset)
{
    if (charset == "utf-8" || charset == "us-ascii")
        return Recoder::Utf8;
    if (charset == "shift_jis" || charset == "shift-jis" || charset == "sjis" || charset == "x-sjis" ||
        charset == "cp932" || charset == "windows-31j" || charset == "ms_kanji")
        return Recoder::Cp932;
    if (charset == "euc-jp" || charset == "x-euc-jp" || charset == "eucjp-ms")
        return Recoder::EucJp;
    if (charset.starts_with("iso-2022-jp"))
        return Recoder::Iso2022Jp;
    return -1;
}

constexpr std::array<std::int8_t, 256> kBase64 = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(letters[i])] = static_cast<std::int8_t>(i);
    return t;
}();

int hexValue(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

} // namespace

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string_view fieldName(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':')
        ++i;
    return i > 0 && i < line.size() && line[i] == ':' ? line.substr(0, i) : std::string_view{};
}

MailReader::MailReader(Sink &sink) : m_sink(sink) {}

MailReader::~MailReader() = default;

bool MailReader::mailLine(const unsigned char *p, std::size_t n)
{
    const std::string_view line(reinterpret_cast<const char *>(p), n);
    const bool afterEmpty = m_afterEmpty;
    m_afterEmpty = n == 0;
    switch (m_state) {
    case State::Off:
        return false;
    case State::Start:
        if (line.starts_with("From ")) {
            m_mbox = true;
        } else if (!isField(line)) {
            m_state = State::Off;
            return false;
        }
        startHeader(false);
        m_state = State::Probing;
        m_held.emplace_back(line);
        m_heldBytes = n;
        if (!m_mbox)
            headerLine(line);
        return true;
    case State::Probing:
        m_held.emplace_back(line);
        m_heldBytes += n;
        if (n == 0) {
            m_held.clear();
            m_heldBytes = 0;
            beginBody();
        } else if (m_held.size() > kMostHeldLines || m_heldBytes > kMostHeld ||
                   !(isField(line) || ((line[0] == ' ' || line[0] == '\t') && !m_field.empty()))) {
            giveUp();
        } else {
            headerLine(line);
        }
        return true;
    case State::Headers:
        if (boundaryLine(line))
            return true;
        if (m_mbox && afterEmpty && line.starts_with("From ")) {
            m_parts.clear();
            startHeader(false);
            return true;
        }
        if (n == 0) {
            beginBody();
            return true;
        }
        if (isField(line) || line[0] == ' ' || line[0] == '\t') {
            headerLine(line);
            return true;
        }
        // A header that ended without its empty line: this line begins the body.
        beginBody();
        break;
    case State::Body:
        break;
    }
    if (n >= 2 && line[0] == '-' && line[1] == '-' && boundaryLine(line))
        return true;
    if (m_mbox && afterEmpty && line.starts_with("From ")) {
        endPart();
        m_parts.clear();
        startHeader(false);
        return true;
    }
    switch (m_body) {
    case Body::Plain:
        return false;
    case Body::QuotedPrintable:
        decodeQuotedPrintable(line);
        return true;
    case Body::Base64:
        // A line that no base64 holds is text as it stands: a part sent as it was, whatever its header says.
        return decodeBase64(line);
    case Body::Skip:
        return true;
    }
    return true;
}

void MailReader::startHeader(bool inDigest)
{
    m_state = State::Headers;
    m_inDigest = inDigest;
    m_field.clear();
    m_type.clear();
    m_encoding.clear();
    m_disposition.clear();
}

// Gathers a field with its continuation lines; a field is read once the next one begins.
void MailReader::headerLine(std::string_view line)
{
    const bool continues = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!continues) {
        const std::string_view f = m_field;
        const std::size_t colon = f.find(':');
        if (colon != std::string_view::npos) {
            const std::string name = lowered(trimmed(f.substr(0, colon)));
            const std::string_view value = trimmed(f.substr(colon + 1));
            if (name == "content-type")
                m_type = value;
            else if (name == "content-transfer-encoding")
                m_encoding = value;
            else if (name == "content-disposition")
                m_disposition = value;
        }
        m_field.clear();
    }
    if (m_field.size() + line.size() <= kMostField)
        m_field.append(line);
}

void MailReader::beginBody()
{
    headerLine({}); // the last field
    m_state = State::Body;
    m_body = Body::Skip;
    std::string type = lowered(trimmed(m_type.substr(0, m_type.find(';'))));
    if (type.empty())
        type = m_inDigest ? "message/rfc822" : "text/plain";
    if (type.starts_with("multipart/")) {
        std::string boundary = parameter(m_type, "boundary");
        if (!boundary.empty() && m_parts.size() < kMostDepth) {
            m_parts.push_back({std::move(boundary), type == "multipart/digest"});
            return; // the preamble, skipped
        }
        type = "text/plain";
    }
    if (type == "message/rfc822" || type == "message/global") {
        startHeader(false);
        return;
    }
    std::string name = parameter(m_disposition, "filename");
    if (name.empty())
        name = parameter(m_type, "name");
    if (!type.starts_with("text/") && !lowered(name).ends_with(".ish"))
        return;
    const std::string charset = lowered(parameter(m_type, "charset"));
    m_sink.partEncoding(encodingOf(charset));
    const std::string encoding = lowered(trimmed(m_encoding));
    if (encoding == "quoted-printable")
        m_body = Body::QuotedPrintable;
    else if (encoding == "base64")
        m_body = Body::Base64;
    else
        m_body = Body::Plain;
    if (m_body != Body::Plain) {
        m_lines = std::make_unique<LineSplitter>();
        m_bits = 0;
        m_bitCount = 0;
        // UTF-16 of a named byte order has no mark; the line splitter reads it by one.
        if (charset == "utf-16le")
            emit(reinterpret_cast<const unsigned char *>("\xFF\xFE"), 2);
        else if (charset == "utf-16be")
            emit(reinterpret_cast<const unsigned char *>("\xFE\xFF"), 2);
    }
}

void MailReader::endPart()
{
    if (m_lines) {
        m_lines->finish([&](const unsigned char *p, std::size_t n) { m_sink.text(p, n); });
        m_lines.reset();
    }
    m_body = Body::Skip;
}

void MailReader::giveUp()
{
    m_state = State::Off;
    std::vector<std::string> held = std::move(m_held);
    m_held.clear();
    for (const std::string &l : held)
        m_sink.text(reinterpret_cast<const unsigned char *>(l.data()), l.size());
}

bool MailReader::boundaryLine(std::string_view line)
{
    if (line.size() < 3 || line[0] != '-' || line[1] != '-')
        return false;
    const std::string_view after = line.substr(2);
    for (std::size_t i = m_parts.size(); i-- > 0;) {
        const std::string &b = m_parts[i].boundary;
        if (!after.starts_with(b))
            continue;
        const std::string_view rest = after.substr(b.size());
        const bool last = rest.starts_with("--");
        if (!trimmed(last ? rest.substr(2) : rest).empty())
            continue;
        endPart();
        if (last) {
            m_parts.resize(i);
            m_state = State::Body;
            m_body = Body::Skip; // the epilogue
        } else {
            m_parts.resize(i + 1);
            startHeader(m_parts[i].digest);
        }
        return true;
    }
    return false;
}

void MailReader::decodeQuotedPrintable(std::string_view line)
{
    // Spaces and tabs at the end are padding of the transport; a '=' after the rest is a soft break.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    const bool soft = !line.empty() && line.back() == '=';
    if (soft)
        line.remove_suffix(1);
    m_decoded.resize(line.size() + 1);
    auto *out = m_decoded.data();
    for (std::size_t i = 0; i < line.size(); ++i) {
        int hi = 0;
        int lo = 0;
        if (line[i] == '=' && i + 2 < line.size() && (hi = hexValue(line[i + 1])) >= 0 &&
            (lo = hexValue(line[i + 2])) >= 0) {
            *out++ = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            *out++ = line[i];
        }
    }
    if (!soft)
        *out++ = '\n';
    emit(reinterpret_cast<const unsigned char *>(m_decoded.data()), static_cast<std::size_t>(out - m_decoded.data()));
}

bool MailReader::decodeBase64(std::string_view line)
{
    const std::uint32_t bits = m_bits;
    const int bitCount = m_bitCount;
    m_decoded.resize(line.size() / 4 * 3 + 3);
    auto *out = reinterpret_cast<unsigned char *>(m_decoded.data());
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    const unsigned char *const end = p + line.size();
    while (p < end) {
        // Whole groups of four letters at once, when no bits are left over from the line before.
        if (m_bitCount == 0) {
            while (end - p >= 4) {
                const int a = kBase64[p[0]], b = kBase64[p[1]], c = kBase64[p[2]], d = kBase64[p[3]];
                if ((a | b | c | d) < 0)
                    break;
                const auto v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
                out[0] = static_cast<unsigned char>(v >> 16);
                out[1] = static_cast<unsigned char>(v >> 8);
                out[2] = static_cast<unsigned char>(v);
                out += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        const unsigned char ch = *p++;
        if (ch == '=') {
            m_bits = 0; // the end of a group: what is left of it is padding
            m_bitCount = 0;
            continue;
        }
        const int v = kBase64[ch];
        if (v < 0) {
            if (ch == ' ' || ch == '\t')
                continue;
            m_bits = bits;
            m_bitCount = bitCount;
            return false;
        }
        m_bits = (m_bits << 6) | static_cast<std::uint32_t>(v);
        m_bitCount += 6;
        if (m_bitCount >= 8) {
            m_bitCount -= 8;
            *out++ = static_cast<unsigned char>(m_bits >> m_bitCount);
            m_bits &= (1u << m_bitCount) - 1;
        }
    }
    emit(reinterpret_cast<const unsigned char *>(m_decoded.data()),
         static_cast<std::size_t>(out - reinterpret_cast<unsigned char *>(m_decoded.data())));
    return true;
}

void MailReader::emit(const unsigned char *p, std::size_t n)
{
    if (m_lines && n > 0)
        m_lines->feed(p, n, [&](const unsigned char *l, std::size_t k) { m_sink.text(l, k); });
}

void MailReader::finish()
{
    if (m_state == State::Probing)
        giveUp();
    else
        endPart();
}

} // namespace ish::detail
