// What the automatic mode takes for a stored mail, whose ish text a mailer may have encoded.
#include <gtest/gtest.h>

#include "mailtext.h"

namespace {

struct Text
{
    const char *name;
    const char *text;
    bool mail;
};

class MailText : public ::testing::TestWithParam<Text>
{
};

TEST_P(MailText, IsToldFromOtherText)
{
    EXPECT_EQ(ish::detail::looksLikeMail(GetParam().text), GetParam().mail) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Mail, MailText,
    ::testing::Values(
        Text{"Headers", "From: a@example.org\nTo: b@example.org\nSubject: photos\n\nsee the ish text below\n", true},
        Text{"CrLfHeaders", "Subject: photos\r\nDate: Mon, 1 Jan 2024 00:00:00 +0000\r\n\r\nbody\r\n", true},
        Text{"Mailbox", "From a@example.org Mon Jan  1 00:00:00 2024\nFrom: a@example.org\nSubject: x\n\nbody\n", true},
        Text{"FoldedField", "Received: from a\n  by b\nMessage-ID: <1@a>\n\nbody\n", true},
        Text{"UnknownFieldsAlongsideOne", "X-Loop: a\nX-Spam: no\nSubject: x\n\n", true},
        // A part saved on its own, or a base64 body further in, is a mailer's encoding all the same.
        Text{"PartHeaderAlone", "Content-Transfer-Encoding: base64\n\nIyBpc2ggYS5iaW4K\n", true},
        Text{"QuotedPrintableFurtherIn",
             "Notes first.\n\n--b\nContent-Type: text/plain\nContent-Transfer-Encoding: Quoted-Printable\n\nx=3D\n",
             true},
        Text{"HeadersToTheEndOfWhatIsRead", "From: a@example.org\nSubject: x", true},
        Text{"OneField", "Subject: notes for today\n\nbuy milk\n", false},
        Text{"NoMailFieldAmongThem", "Name: value\nOther: value\n\n", false},
        Text{"HeaderNotClosed", "From: a@example.org\nSubject: x\nand then prose without an empty line\n", false},
        Text{"ProseWithAColon", "Dear friend: here is the archive.\nRegards\n", false},
        Text{"ContinuationFirst", " From: a@example.org\nSubject: x\n\n", false},
        Text{"EightBitEncodingIsNoWrap", "Content-Transfer-Encoding: 8bit\n\ntext\n", false}, Text{"Empty", "", false},
        Text{"Binary", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", false}),
    [](const ::testing::TestParamInfo<Text> &info) { return std::string(info.param.name); });

} // namespace
