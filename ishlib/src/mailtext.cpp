#include "mailtext.h"

#include <array>
#include <string>
#include <utility>

#include "input.h"
#include "reading/mail.h"

namespace ish::detail {
namespace {

// A mail's headers and the part headers of its first body parts stand well within this.
constexpr std::size_t kLookedAt = 64 * 1024;

// The name of a header field "Name: value" as a mail's first lines have it, or empty.
std::string_view mailFieldName(std::string_view line)
{
    const std::string_view name = fieldName(line);
    return name.size() <= 76 ? name : std::string_view{};
}

bool isMailField(std::string_view name)
{
    static constexpr std::array<std::string_view, 18> kFields = {"from",
                                                                 "to",
                                                                 "cc",
                                                                 "subject",
                                                                 "date",
                                                                 "message-id",
                                                                 "received",
                                                                 "return-path",
                                                                 "reply-to",
                                                                 "references",
                                                                 "in-reply-to",
                                                                 "delivered-to",
                                                                 "x-mailer",
                                                                 "user-agent",
                                                                 "mime-version",
                                                                 "content-type",
                                                                 "content-transfer-encoding",
                                                                 "newsgroups"};
    const std::string l = lowered(name);
    for (std::string_view f : kFields)
        if (l == f)
            return true;
    return false;
}

// "Content-Transfer-Encoding: base64" or "quoted-printable", at the start of a line.
bool encodedBody(std::string_view line)
{
    if (lowered(mailFieldName(line)) != "content-transfer-encoding")
        return false;
    const std::string value = lowered(trimmed(line.substr(line.find(':') + 1)));
    return value == "base64" || value == "quoted-printable";
}

} // namespace

bool looksLikeMail(std::string_view text)
{
    text = text.substr(0, kLookedAt);
    // The header: field lines and their folded continuations from the start, closed by an empty line
    // (or by the end of what is looked at).
    int fields = 0;
    int mailFields = 0;
    bool inHeader = true;
    bool closed = true;
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (encodedBody(line))
            return true;
        if (!inHeader)
            continue;
        // A mailbox file begins each message with a "From " line.
        if (std::exchange(first, false) && line.starts_with("From "))
            continue;
        if (line.empty()) {
            inHeader = false;
        } else if (line[0] == ' ' || line[0] == '\t') {
            closed = inHeader = fields > 0;
        } else if (const std::string_view name = mailFieldName(line); !name.empty()) {
            ++fields;
            mailFields += isMailField(name) ? 1 : 0;
        } else {
            closed = inHeader = false;
        }
    }
    return closed && fields >= 2 && mailFields > 0;
}

bool fileLooksLikeMail(const std::filesystem::path &path)
{
    Input in;
    if (in.open(path) != Input::Opened::Ok)
        return false;
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), kLookedAt)), '\0');
    int error = 0;
    head.resize(in.readAt(head.data(), head.size(), 0, error));
    return looksLikeMail(head);
}

} // namespace ish::detail
