// Reading a stored mail: which lines a message or mailbox hands on as text, with the transfer encodings
// of its parts undone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading/lines.h"
#include "reading/mail.h"

using namespace ish::detail;

namespace {

// Keeps the lines the reader hands on, and those it leaves to the caller as they stand, in order.
class Lines : public MailReader::Sink
{
public:
    std::vector<std::string> lines;
    std::vector<int> encodings;
    void text(const unsigned char *p, std::size_t n) override
    {
        lines.emplace_back(reinterpret_cast<const char *>(p), n);
    }
    void partEncoding(int e) override { encodings.push_back(e); }
};

std::vector<std::string> read(const std::string &text, Lines *sink = nullptr)
{
    Lines own;
    Lines &s = sink ? *sink : own;
    MailReader mail(s);
    LineSplitter split;
    const auto line = [&](const unsigned char *p, std::size_t n) {
        if (!mail.line(p, n))
            s.text(p, n); // text as it stands, which the caller reads itself
    };
    split.feed(reinterpret_cast<const unsigned char *>(text.data()), text.size(), line);
    split.finish(line);
    mail.finish();
    return s.lines;
}

using Strings = std::vector<std::string>;

struct Case
{
    const char *name;
    std::string text;
    Strings lines;
};

class Mail : public testing::TestWithParam<Case>
{
};

TEST_P(Mail, HandsOnTheTextOfItsParts)
{
    EXPECT_EQ(read(GetParam().text), GetParam().lines);
}

const std::string kHeader = "From: a@example.org\nTo: b@example.org\nSubject: data\n";

INSTANTIATE_TEST_SUITE_P(
    Table, Mail,
    testing::Values(
        Case{"no_mail_at_all", "# ish a.bin\nrow\n", {"# ish a.bin", "row"}},
        // Lines that looked like a header until one that is none: all of them are text.
        Case{"a_header_that_was_none",
             "Note: the file\nfollows here\n\nrow\n",
             {"Note: the file", "follows here", "", "row"}},
        Case{"plain_body", kHeader + "\nrow one\nrow two\n", {"row one", "row two"}},
        Case{"quoted_printable",
             kHeader + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                       "ab=EF=BD=B6cd=\n  ef=3D  \nnext\n",
             {"ab\xEF\xBD\xB6"
              "cd  ef=",
              "next"}},
        Case{"base64_across_lines",
             kHeader + "Content-Transfer-Encoding: BASE64\n\nbGluZSBvbmUK\nbGluZSB0\nd28=\n",
             {"line one", "line two"}},
        // A body sent as it was, whatever the header says: lines no base64 holds are text as they stand.
        Case{"base64_that_is_none", kHeader + "Content-Transfer-Encoding: base64\n\nab!cd\n", {"ab!cd"}},
        Case{"folded_header_field",
             kHeader +
                 "Content-Type: text/plain;\n charset=\"us-ascii\"\nContent-Transfer-Encoding:\n\tbase64\n\nYWJj\n",
             {"abc"}},
        Case{"multipart_skips_what_is_no_text",
             kHeader + "Content-Type: multipart/mixed; boundary=\"b1\"\n\npreamble\n--b1\n"
                       "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nb25l\n--b1\n"
                       "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\nAAEC\n--b1\n"
                       "Content-Type: text/html\n\n<p>two</p>\n--b1--\nepilogue\n",
             {"one", "<p>two</p>"}},
        Case{"an_ish_file_attached_as_binary",
             kHeader + "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                       "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"d.ISH\"\n"
                       "Content-Transfer-Encoding: base64\n\nb25l\n--b--\n",
             {"one"}},
        Case{"nested_multiparts_and_a_forwarded_message",
             kHeader +
                 "Content-Type: multipart/mixed; boundary=outer\n\n--outer\n"
                 "Content-Type: multipart/alternative; boundary=inner\n\n--inner\n\nfirst\n--inner--\n--outer\n"
                 "Content-Type: message/rfc822\n\n" +
                 kHeader + "Content-Transfer-Encoding: quoted-printable\n\nse=\ncond\n--outer--\n",
             {"first", "second"}},
        Case{"a_digest_holds_messages",
             kHeader + "Content-Type: multipart/digest; boundary=d\n\n--d\n\n" + kHeader + "\none\n--d\n\n" + kHeader +
                 "\ntwo\n--d--\n",
             {"one", "two"}},
        // In a mailbox a "From " line begins a message only after an empty line.
        Case{"mailbox_of_three",
             "From a@example.org Sat Dec 19 10:00:00 2026\n" + kHeader +
                 "Content-Transfer-Encoding: base64\n\nb25l\n\nFrom a@example.org Sat Dec 19 10:01:00 2026\n" +
                 kHeader + "\ntwo\nFrom here on\n\nFrom a@example.org Sat Dec 19 10:02:00 2026\n" + kHeader +
                 "Content-Transfer-Encoding: quoted-printable\n\nthr=\nee\n",
             {"one", "two", "From here on", "", "three"}},
        Case{
            "a_mailbox_that_is_none", "From Taro: here it is\n# ish a.bin\n", {"From Taro: here it is", "# ish a.bin"}},
        // UTF-16 of a named byte order has no mark; the reader gives the lines one.
        Case{"utf16le_part",
             kHeader +
                 "Content-Type: text/plain; charset=UTF-16LE\nContent-Transfer-Encoding: base64\n\nYQBiAAoAYwA=\n",
             {"ab", "c"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Mail, SaysWhichEncodingEachTextPartDeclares)
{
    Lines sink;
    read(kHeader +
             "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; charset=Shift_JIS\n\nx\n"
             "--b\nContent-Type: text/plain; charset=euc-jp\n\ny\n--b\nContent-Type: text/plain; charset=koi8-r\n\nz\n"
             "--b--\n",
         &sink);
    EXPECT_EQ(sink.encodings, (std::vector<int>{Recoder::Cp932, Recoder::EucJp, -1}));
}

// What the first header may make the reader hold is bounded: past it, the lines are text.
TEST(Mail, HoldsABoundedHeader)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "X-Field-" + std::to_string(i) + ": value\n";
    text += "\nbody\n";
    const Strings lines = read(text);
    ASSERT_EQ(lines.size(), 2002u);
    EXPECT_EQ(lines.front(), "X-Field-0: value");
    EXPECT_EQ(lines.back(), "body");
}

// A part cut off at the end of the text still gives its last line.
TEST(Mail, AnUnendedPartGivesItsLastLine)
{
    EXPECT_EQ(read(kHeader + "Content-Transfer-Encoding: base64\n\nb25lCnR3bw"), (Strings{"one", "two"}));
}

} // namespace
