#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reading/lines.h"

namespace ish::detail {

// Header text as a mail writes it: ASCII lowered (names and values compare in any case), blanks (spaces
// and tabs) trimmed at both ends, and the name of a field "Name: value" (printable ASCII up to the colon),
// empty for a line that is none.
std::string lowered(std::string_view s);
std::string_view trimmed(std::string_view s);
std::string_view fieldName(std::string_view line);

// Reads a text that is a mail as stored (step 3 of 4.2 in docs/ish-format.md): a message with its
// header (a saved .eml, a Maildir file) or a mailbox of them (mbox, each message after a "From " line).
// Mail clients send 8-bit text as quoted-printable or base64, and the stored message keeps that form;
// each text part is handed on with its transfer encoding undone, split into lines again. Parts of
// multipart messages are read in order, messages inside messages too; parts that are not text (but
// for a file named *.ish) are skipped, and so are a multipart's preamble and epilogue.
//
// A text is taken for a mail only when it begins as one: a "From " line or a header field, and a header
// of fields up to an empty line. Otherwise every line is text as it stands, and the header lines held
// while that was not known yet are handed on first.
//
// Written for this reader rather than taken from a mail library: it has to work line by line inside
// the one reading of the text (a file in pieces on the pool, a stream read once, the text read again,
// the headers-only list), and needs only the header fields that say how a part is written.
class MailReader
{
public:
    // Where the lines of the mail's text go.
    class Sink
    {
    public:
        virtual void text(const unsigned char *p, std::size_t n) = 0;
        // The encoding the next part's text declares (Recoder::Encoding), or -1.
        virtual void partEncoding(int encoding) = 0;

    protected:
        ~Sink() = default;
    };

    explicit MailReader(Sink &sink);
    ~MailReader();
    MailReader(const MailReader &) = delete;
    MailReader &operator=(const MailReader &) = delete;

    // Takes one line of the text; false when it is text as it stands (no mail, or a part's text without
    // a transfer encoding), for the caller to read.
    bool line(const unsigned char *p, std::size_t n) { return m_state != State::Off && mailLine(p, n); }
    // Whether lines are text as they stand now, so that rows may be taken straight from the text.
    bool plain() const { return m_state == State::Off || (m_state == State::Body && m_body == Body::Plain); }
    // The end of the text: the last part's last line.
    void finish();

private:
    enum class State : std::uint8_t
    {
        Start,   // the first line decides
        Probing, // the first header, not yet ended
        Off,     // no mail: every line is text
        Headers, // the header of a part or of a message inside the mail
        Body
    };
    enum class Body : std::uint8_t
    {
        Plain,
        QuotedPrintable,
        Base64,
        Skip
    };
    struct Multipart
    {
        std::string boundary;
        bool digest = false; // its parts are messages unless they say otherwise
    };

    bool mailLine(const unsigned char *p, std::size_t n);
    void startHeader(bool inDigest);
    void headerLine(std::string_view line);
    void beginBody();
    void endPart();
    void giveUp();
    // A line of a multipart's boundaries: the next part begins, or the multipart ends.
    bool boundaryLine(std::string_view line);
    void decodeQuotedPrintable(std::string_view line);
    // false, and nothing taken, when the line holds what no base64 does.
    bool decodeBase64(std::string_view line);
    void emit(const unsigned char *p, std::size_t n);

    Sink &m_sink;
    State m_state = State::Start;
    Body m_body = Body::Skip;
    bool m_mbox = false;      // the text began with a "From " line
    bool m_afterEmpty = true; // the line before was empty (a "From " line then starts a message)
    bool m_inDigest = false;  // the header being read is of a part of a digest
    // The header being read: the fields that say how the part is written, unfolded.
    std::string m_field; // the field being read, with its continuation lines
    std::string m_type;
    std::string m_encoding;
    std::string m_disposition;
    // Lines held while the first header is not known to be one.
    std::vector<std::string> m_held;
    std::size_t m_heldBytes = 0;
    std::vector<Multipart> m_parts;
    // A part whose transfer encoding is undone: its text split into lines again.
    std::unique_ptr<LineSplitter> m_lines;
    std::string m_decoded;
    std::uint32_t m_bits = 0; // base64 bits not yet whole bytes
    int m_bitCount = 0;
};

} // namespace ish::detail
