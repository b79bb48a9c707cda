#pragma once

#include <cstddef>
#include <string>

#include "reading/join.h"
#include "reading/lines.h"
#include "reading/mail.h"

namespace ish::detail {

// What a LineReader reads for: the rows and header rows of the sections (the Decoder).
class RowTarget : public RejoinTarget
{
public:
    // Whether the rows of a section are being taken now, of which kind and length: asked once a line.
    struct Now
    {
        bool taking;
        bool eightBit;
        std::size_t chars; // 0 while no rows are taken
    };
    virtual Now now() const = 0;
    // true when no header has been read yet: rows now have none.
    virtual bool beforeAnyHeader() const = 0;
    virtual void rowWithoutHeader() = 0;
    // The 100 letters of a header row that stood whole on its line, without its '#'.
    virtual bool wholeHeader(const unsigned char *letters) = 0;
    // Whether the line is a title or end line of the section taken, exactly as it was written.
    virtual bool titleAsWritten(const unsigned char *p, std::size_t n) const = 0;

protected:
    ~RowTarget() = default;
};

// Reads the lines of a text for the rows they hold, in the steps of "Reading a line" (4.2 in
// docs/ish-format.md): a mail's parts undone (mail.h), each line cleaned (clean.h), read as a whole row
// or header row as it stands, with its character references read, or in another encoding (lines.h),
// and otherwise its letters joined with those of the lines around it (join.h). The rules of each step
// live in the file of its stage; this class holds only their order.
class LineReader final : private MailReader::Sink
{
public:
    explicit LineReader(RowTarget &target);

    // One line of the text, as the LineSplitter gave it (step 2).
    void line(const unsigned char *p, std::size_t n);
    // Whether the lines that come next may be taken as rows straight from the text: no mail part is
    // being decoded and no line waits for the rest of a character.
    bool asTheyStand() const { return m_cut.empty() && m_mail.plain(); }
    // The text goes on elsewhere (a reading for headers jumped over rows): nothing joins across.
    void jumped();
    // The end of the text.
    void finish();
    // Letters held for joining, for tests of the bound.
    std::size_t held() const { return m_join.held(); }

private:
    void text(const unsigned char *p, std::size_t n) override;
    void partEncoding(int encoding) override;
    void splitLine(const unsigned char *p, std::size_t n);
    void read(const unsigned char *p, std::size_t n);
    struct Standing
    {
        bool taking;       // rows of a section are being taken
        std::size_t chars; // their length
        bool kana;         // bytes A1..DF are their letters as they stand
    };
    Standing standing() const;
    bool wholeRow(const unsigned char *p, std::size_t n, const Standing &now);
    static bool triedWhole(const unsigned char *p, std::size_t n, const Standing &now);
    void join(const unsigned char *p, std::size_t n, const Standing &now, Joining::Reading reading);
    bool recoded(const unsigned char *p, std::size_t n, const Standing &now, Joining::Reading reading);

    RowTarget &m_t;
    MailReader m_mail{*this};
    Joining m_join;
    Recoder m_recoder;
    int m_lastEncoding = 0;
    std::string m_canon;
    std::string m_pieceText;
    std::string m_references;
    std::string m_cut;         // a line that ended inside a character, until the next line shows
    std::size_t m_missing = 0; // the bytes of that character still to come
    bool m_cutUtf8 = false;
    std::string m_whole; // such a line with the rest of its character and its next line
};

} // namespace ish::detail
