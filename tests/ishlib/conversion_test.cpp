// An ish text that passes through nkf, iconv, other line ends, stripped spaces or mail still restores.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "IshTestUtil.h"

using namespace ishtest;

namespace {

struct Conversion
{
    const char *name;
    const char *command; // a shell filter, or "" for the in-process ones below
};

const Conversion kConversions[] = {
    {"nkf_utf8", "nkf -w"},
    {"nkf_eucjp", "nkf -e"},
    {"nkf_jis", "nkf -j"},
    {"nkf_sjis", "nkf -s"},
    {"nkf_x_utf8", "nkf -x -w"},
    {"nkf_x_eucjp", "nkf -x -e"},
    {"nkf_x_jis", "nkf -x -j"},
    {"nkf_crlf", "nkf -Lw"},
    {"nkf_lf", "nkf -Lu"},
    {"nkf_cr", "nkf -Lm"},
    {"iconv_utf8", "iconv -f CP932 -t UTF-8"},
    {"iconv_eucjp", "iconv -f CP932 -t EUC-JP-MS"},
    {"iconv_jis3", "iconv -f CP932 -t ISO-2022-JP-3"},
    {"utf8_then_eucjp", "iconv -f CP932 -t UTF-8 | nkf -e"},
    {"strip_trailing", "sed -e 's/[[:space:]]*$//'"},
    {"add_trailing", "sed -e 's/$/  /'"},
    {"mail_quote", "sed -e 's/^/> /'"},
    {"mail_quote_twice", "sed -e 's/^/> /' | sed -e 's/^/>/'"},
    {"unix2dos", "sed -e 's/$/\\r/'"},
    {"to_cr", "tr '\\n' '\\r'"},
};

struct Case
{
    const char *code;
    Conversion conv;
};

std::vector<Case> cases()
{
    std::vector<Case> v;
    for (const char *code : {"/s8", "/s7", "/ss", "/sn"})
        for (const auto &c : kConversions)
            v.push_back({code, c});
    return v;
}

int filter(const std::string &command, const fs::path &in, const fs::path &out)
{
    const std::string shell = "(" + command + ") < '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
    return std::system(shell.c_str());
}

class Conversions : public testing::TestWithParam<Case>
{
};

TEST_P(Conversions, RestoreBitForBit)
{
    const Case c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(20000, 5);
    writeFile(dir / "data.bin", data);
    // A Japanese name, so the title lines hold text of each encoding too.
    const fs::path source = dir / "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin";
    fs::rename(dir / "data.bin", source);
    ASSERT_EQ(runIsh(quote(source) + " /f=" + quote(dir.path()) + " /e /u " + c.code), 0);
    const fs::path ish = dir / "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.ish";
    ASSERT_EQ(filter(c.conv.command, ish, dir / "conv.txt"), 0);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "conv.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
    const auto names = listFolder(dir / "out");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(readFile(dir / "out" / names[0]), data);
}

INSTANTIATE_TEST_SUITE_P(Table, Conversions, testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.code + 1) + "_" + info.param.conv.name;
});

// Plain ISO-2022-JP has no half-width katakana, and iconv refuses them: the 8-bit systems cannot pass
// iconv's ISO-2022-JP at all (nkf -j turns them full-width, which restores, above). The 7-bit ones do.
TEST(Conversions, IconvPlainIso2022JpTakesOnlySevenBitText)
{
    for (const char *code : {"/s8", "/ss", "/s7", "/sn"}) {
        TempDir dir;
        writeFile(dir / "d.bin", randomBytes(5000, 9));
        ASSERT_EQ(runIsh(quote(dir / "d.bin") + " /f=" + quote(dir.path()) + " /n /u " + code), 0);
        const bool eightBit = std::string(code) == "/s8" || std::string(code) == "/ss";
        EXPECT_EQ(filter("iconv -f CP932 -t ISO-2022-JP", dir / "d.ish", dir / "c.txt") == 0, !eightBit) << code;
    }
}

TEST(Conversions, IgnoresMailHeadersSignaturesAndOtherText)
{
    TempDir dir;
    const std::string data = randomBytes(9000, 17);
    writeFile(dir / "x.lzh", data);
    ASSERT_EQ(runIsh(quote(dir / "x.lzh") + " /f=" + quote(dir.path()) + " /n /m /s7"), 0);
    const std::string mail = "From someone@example.com Sat Dec 19 10:00:00 2026\nSubject: data\nX-Mailer: t\n\n"
                             "Here it comes.\n\n" +
                             readFile(dir / "x.ish") + "\n-- \nA signature line\nwith a second line\n";
    writeFile(dir / "mail.txt", mail);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "mail.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / "X.LZH"), data);
}

} // namespace
