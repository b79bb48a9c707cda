// Reading text that channels changed: UTF-16, normalised letters, rows broken across lines or run together.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <iconv.h>
#include <set>
#include <sys/stat.h>

#include "IshTestUtil.h"
#include "decoder.h"
#include "header.h"
#include "reading/clean.h"
#include "reading/join.h"
#include "reading/lines.h"
#include "rows.h"

using namespace ishtest;
using namespace ish::detail;

namespace {

std::vector<std::string> splitAll(const std::string &text, std::size_t cut)
{
    std::vector<std::string> lines;
    LineSplitter s;
    const auto f = [&](const unsigned char *p, std::size_t n) {
        lines.emplace_back(reinterpret_cast<const char *>(p), n);
    };
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    s.feed(p, std::min(cut, text.size()), f);
    if (cut < text.size())
        s.feed(p + cut, text.size() - cut, f);
    s.finish(f);
    return lines;
}

std::string utf16(const std::string &utf8, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    std::u32string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = len == 1 ? c : c & (0x3F >> (len - 1));
        for (int k = 1; k < len; ++k)
            v = (v << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        wide.push_back(v);
        i += static_cast<std::size_t>(len);
    }
    const auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    };
    for (char32_t c : wide) {
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

const std::string kText = "# ish \xe3\x83\x87.bin\r\nab\xef\xbd\xb6\xef\xbe\x9e\xf0\x9f\x98\x80\ncd\rlast";

TEST(LineSplitter, ReadsUtf16WithAMarkAsUtf8WhereverThePiecesAreCut)
{
    const std::vector<std::string> want = splitAll(kText, kText.size());
    ASSERT_EQ(want.size(), 4u);
    for (bool big : {false, true}) {
        const std::string text = utf16(kText, big);
        for (std::size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(splitAll(text, cut), want) << (big ? "BE" : "LE") << " cut at " << cut;
    }
}

TEST(LineSplitter, DropsAUtf8MarkAndKeepsTextsShorterThanAMark)
{
    for (std::size_t cut = 0; cut <= 5; ++cut) {
        EXPECT_EQ(splitAll("\xEF\xBB\xBF"
                           "ab\ncd",
                           cut),
                  (std::vector<std::string>{"ab", "cd"}))
            << cut;
        EXPECT_EQ(splitAll("\xEF\xBB", cut), std::vector<std::string>{"\xEF\xBB"}) << cut;
    }
    EXPECT_EQ(splitAll("\xFF", 1), std::vector<std::string>{"\xFF"});
    EXPECT_EQ(splitAll("a", 1), std::vector<std::string>{"a"});
}

TEST(LineSplitter, MarksWhatIsNoUtf16AndGoesOn)
{
    // A lone low surrogate, then an odd byte at the end.
    const std::string text = std::string("\xFF\xFE"
                                         "a\0\x00\xDC"
                                         "b\0\n\0c\0",
                                         12) +
                             "\x01";
    EXPECT_EQ(splitAll(text, 5), (std::vector<std::string>{"a\xEF\xBF\xBD"
                                                           "b",
                                                           "c"}));
}

struct Recoded
{
    const char *what;
    const char *utf8;
    const char *canonical; // nullptr: not a text any row could come from
};

class Recoding : public testing::TestWithParam<Recoded>
{
};

TEST_P(Recoding, GivesTheHalfWidthLetters)
{
    const Recoded r = GetParam();
    Recoder recoder;
    std::string out;
    const bool ok = recoder.canonical(Recoder::Utf8, r.utf8, out);
    ASSERT_EQ(ok, r.canonical != nullptr) << out;
    if (ok) {
        EXPECT_EQ(out, r.canonical);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Recoding,
    testing::Values(Recoded{"half_width", "a\xef\xbd\xb6\xef\xbe\x9e", "a\xb6\xde"},
                    Recoded{"nkf_full_width", "\xe3\x82\xac\xe3\x83\x91\xe3\x83\xb4", "\xb6\xde\xca\xdf\xb3\xde"},
                    // NFKD: the letter, then the combining mark.
                    Recoded{"nfkd", "\xe3\x82\xab\xe3\x82\x99\xe3\x83\x8f\xe3\x82\x9a", "\xb6\xde\xca\xdf"},
                    // NFKC: a mark after an ASCII letter stays combining; one after a letter it cannot join too.
                    Recoded{"nfkc_after_ascii",
                            "z\xe3\x82\x99"
                            "9\xe3\x82\x9a",
                            "z\xde"
                            "9\xdf"},
                    Recoded{"nfkc_after_i", "\xe3\x82\xa4\xe3\x82\x99", "\xb2\xde"},
                    // NFKC of the full-width marks nkf writes: a space, then the combining mark.
                    Recoded{"nfkc_spaced_mark",
                            "Q \xe3\x82\x99"
                            "R \xe3\x82\x9a",
                            "Q\xde"
                            "R\xdf"},
                    Recoded{"mark_opens_the_line", "\xe3\x82\x99x", "\xdex"},
                    Recoded{"pdf_quote_and_low_line",
                            "a\xe2\x80\x99"
                            "b\xcc\xb2",
                            "a'b_"},
                    Recoded{"tab_and_form_feed_separate", "a\tb\fc", "a b c"},
                    Recoded{"byte_order_mark_inside",
                            "\xef\xbb\xbf"
                            "ab",
                            "ab"},
                    Recoded{"kanji", "\xe6\xbc\xa2", nullptr}, Recoded{"control", "a\x01", nullptr}),
    [](const auto &info) { return std::string(info.param.what); });

struct Cut
{
    const char *what;
    std::string line;
    std::size_t missing;
    bool utf8;
};

class CutCharacters : public testing::TestWithParam<Cut>
{
};

// A wrap that counts bytes leaves the end of a line inside a character: how many bytes of it are to come.
TEST_P(CutCharacters, AreSeenAtTheEndOfALine)
{
    const Cut c = GetParam();
    bool utf8 = !c.utf8;
    const auto *p = reinterpret_cast<const unsigned char *>(c.line.data());
    EXPECT_EQ(missingBytes(p, c.line.size(), utf8), c.missing);
    if (c.missing > 0) {
        EXPECT_EQ(utf8, c.utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutCharacters,
    testing::Values(Cut{"ascii", "abc", 0, true}, Cut{"whole_kana", "ab\xEF\xBD\xB6", 0, true},
                    Cut{"kana_less_one", "ab\xEF\xBD", 1, true}, Cut{"kana_less_two", "ab\xEF", 2, true},
                    Cut{"four_bytes_less_three", "a\xF0", 3, true},
                    // Not UTF-8 before the cut: read as EUC-JP, a letter of two bytes, or SS2 and a kana.
                    Cut{"euc_whole", "a\xA5\xAB", 0, false}, Cut{"euc_less_one", "a\xA5\xAB\xA5", 1, false},
                    Cut{"euc_kana_less_one", "a\x8E\xB6\x8E", 1, false}, Cut{"jis8_bytes", "a\xB6\xDE", 0, false},
                    Cut{"neither", "a\x80\xFF", 0, false}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(CutCharacters, GoOnOnlyWithTheirOwnBytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>("\xBD\xB6rest");
    EXPECT_TRUE(continuesCharacter(p, 6, 2, true));
    EXPECT_FALSE(continuesCharacter(p, 6, 3, true));
    EXPECT_FALSE(continuesCharacter(p, 1, 2, true));
    const auto *e = reinterpret_cast<const unsigned char *>("\xABx");
    EXPECT_TRUE(continuesCharacter(e, 2, 1, false));
    EXPECT_FALSE(continuesCharacter(reinterpret_cast<const unsigned char *>("x"), 1, 1, false));
}

struct Reference
{
    const char *what;
    std::string line;
    const char *read; // nullptr: none to read
    bool asLetters;   // a named one among them, which a row's letters may spell
};

class References : public testing::TestWithParam<Reference>
{
};

TEST_P(References, AreReadAsTheirCharacters)
{
    const Reference r = GetParam();
    std::string out = "untouched";
    bool asLetters = !r.asLetters;
    const bool any =
        readReferences(reinterpret_cast<const unsigned char *>(r.line.data()), r.line.size(), out, asLetters);
    ASSERT_EQ(any, r.read != nullptr) << out;
    if (any) {
        EXPECT_EQ(out, r.read);
        EXPECT_EQ(asLetters, r.asLetters);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, References,
                         testing::Values(Reference{"hexadecimal", "a&#x27;b&#X3C;c", "a'b<c", false},
                                         Reference{"decimal", "&#39;&#38;", "'&", false},
                                         Reference{"named", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'", true},
                                         Reference{"named_beside_a_number", "&#39;x&gt;", "'x>", false},
                                         Reference{"kana_as_utf8", "x&#65398;", "x\xEF\xBD\xB6", false},
                                         Reference{"row_letters_only", "A&B;&am&#;&#x;&#12a;", nullptr, false},
                                         Reference{"no_surrogates_or_past_unicode", "&#xD800;&#1114112;", nullptr,
                                                   false},
                                         Reference{"amp_before_a_reference", "&&lt;", "&<", true}),
                         [](const auto &info) { return std::string(info.param.what); });

// Offers rows of four letters to a list of rows it knows, and records what it was offered.
class FourLetterRows : public RejoinTarget
{
public:
    std::set<std::string> rows;
    std::set<std::string> headers;
    std::vector<std::string> offered;
    std::vector<std::string> taken;
    std::size_t joinLength() const override { return 4; }
    bool joinedRow(const unsigned char *letters) override
    {
        return take(std::string(reinterpret_cast<const char *>(letters), 4), rows);
    }
    bool joinedHeader(const unsigned char *letters) override
    {
        return take(std::string(reinterpret_cast<const char *>(letters), kChars7), headers);
    }

private:
    bool take(const std::string &s, const std::set<std::string> &known)
    {
        offered.push_back(s);
        if (!known.count(s))
            return false;
        taken.push_back(s);
        return true;
    }
};

void feed(Rejoiner &r, const std::string &line, bool tried = false)
{
    r.feed(reinterpret_cast<const unsigned char *>(line.data()), line.size(), tried);
}

// Offers rows of any one length and takes none.
class Counting : public RejoinTarget
{
public:
    explicit Counting(std::size_t length) : m_length(length) {}
    std::vector<std::string> offered;
    std::size_t joinLength() const override { return m_length; }
    bool joinedRow(const unsigned char *letters) override
    {
        offered.emplace_back(reinterpret_cast<const char *>(letters), m_length);
        return false;
    }
    bool joinedHeader(const unsigned char *) override { return false; }

private:
    std::size_t m_length;
};

// Every byte value, inside a piece and near its end, splits pieces exactly when it is no row letter.
TEST(Rejoiner, SplitsPiecesAtWhatIsNoRowLetter)
{
    for (int c = 0; c < 256; ++c) {
        const bool letter = digit85(static_cast<unsigned char>(c)) != 0xFF || (c >= 0xA1 && c <= 0xDF);
        EXPECT_EQ(isRowLetter(static_cast<unsigned char>(c)), letter) << c;
        for (std::size_t before : {3u, 20u, 33u}) {
            Counting t(before + 1 + 21);
            Rejoiner r(t);
            const std::string line = std::string(before, 'A') + static_cast<char>(c) + std::string(21, 'B');
            feed(r, line);
            EXPECT_EQ(!t.offered.empty() && t.offered.front() == line, letter) << "byte " << c << " after " << before;
            EXPECT_EQ(t.offered.empty(), !letter) << "byte " << c << " after " << before;
        }
    }
}

TEST(Rejoiner, JoinsPiecesWhateverStandsBetweenThem)
{
    FourLetterRows t;
    t.rows = {"ABCD", "EFGH", "IJKL"};
    Rejoiner r(t);
    feed(r, "> AB ");
    feed(r, "> C");
    feed(r, "\fD\tEFGHIJ");
    EXPECT_EQ(t.taken, (std::vector<std::string>{"ABCD", "EFGH"}));
    feed(r, "KL");
    EXPECT_EQ(t.taken.back(), "IJKL");
    EXPECT_EQ(r.held(), 0u);
}

// A join that fails tries the next letter as a row start: a piece whose rest was lost, or a stray
// letter before rows run together, costs only its own letters.
TEST(Rejoiner, AFailedJoinTriesTheNextLetter)
{
    FourLetterRows t;
    t.rows = {"ABCD", "EFGH", "IJKL"};
    Rejoiner r(t);
    feed(r, "xy"); // a piece of a row whose rest was lost
    feed(r, "AB"); // then a row in two pieces
    feed(r, "CD");
    EXPECT_EQ(t.offered, (std::vector<std::string>{"xyAB", "yABC", "ABCD"}));
    feed(r, "zEFG"); // a stray letter, then rows run together and wrapped
    feed(r, "HIJKL");
    EXPECT_EQ(t.taken, (std::vector<std::string>{"ABCD", "EFGH", "IJKL"}));
    EXPECT_EQ(r.held(), 0u);
}

// A pager marks every line it wrapped with a '+', which is a row letter: the row is offered as it
// stands first (a '+' that begins a piece may be the row's own), then without the marks.
TEST(Rejoiner, ReadsRowsWithoutThePagersMarks)
{
    FourLetterRows t;
    t.rows = {"ABCD", "E+FG", "HIJK"};
    Rejoiner r(t);
    feed(r, "AB");
    feed(r, "+C");
    feed(r, "+D");
    feed(r, "E");
    feed(r, "+FG"); // the row's own '+', where the wrap fell
    feed(r, "HI");
    feed(r, "+JK");
    EXPECT_EQ(t.taken, (std::vector<std::string>{"ABCD", "E+FG", "HIJK"}));
    EXPECT_EQ(r.held(), 0u);
}

// An editor's fill prefix puts a '#' before every line: a piece after a '#' is tried as a header row
// first, then as a data row from the same letter, across the '#'s that follow.
TEST(Rejoiner, ReadsDataRowsBehindAFillPrefix)
{
    FourLetterRows t;
    t.rows = {"ABCD", "EFGH", "IJKL"};
    Rejoiner r(t);
    for (const char *line : {"#AB", "#CD", "#EF", "#G", "#HI", "#JKL"})
        feed(r, line);
    // Each row waits for the letters a header row would take before it is tried as a data row; what is
    // held when a title line ends the joining is still offered as far as it goes.
    r.end();
    EXPECT_EQ(t.taken, (std::vector<std::string>{"ABCD", "EFGH", "IJKL"}));
    EXPECT_EQ(r.held(), 0u);
}

TEST(Rejoiner, ALineTriedWholeIsNotOfferedAgain)
{
    FourLetterRows t;
    Rejoiner r(t);
    feed(r, "WXYZ", true);
    EXPECT_TRUE(t.offered.empty());
    feed(r, "WXYZ", false);
    EXPECT_EQ(t.offered, (std::vector<std::string>{"WXYZ", "WXY-"}));
}

TEST(Rejoiner, FindsRowsRunTogetherAfterOtherLettersOrALostHyphen)
{
    FourLetterRows t;
    t.rows = {"ABC-", "DEFG", "HIJK", "LMNO"};
    Rejoiner r(t);
    // pdftotext drops the '-' that ended a line when it runs the next one into it.
    feed(r, "ABCDEFG");
    // The end of a title line before rows run together.
    feed(r, "IS7HIJKLMNO");
    EXPECT_EQ(t.taken, (std::vector<std::string>{"ABC-", "DEFG", "HIJK", "LMNO"}));
    EXPECT_EQ(r.held(), 0u);
}

TEST(Rejoiner, ARowNeverGoesOnPastAHeaderRow)
{
    FourLetterRows t;
    const std::string header(kChars7, 'h');
    t.headers = {header};
    t.rows = {"ABCD"};
    Rejoiner r(t);
    feed(r, "AB");
    feed(r, "#" + header.substr(0, 30));
    feed(r, header.substr(30) + "CD");
    EXPECT_EQ(t.taken, std::vector<std::string>{header});
    EXPECT_EQ(t.offered, std::vector<std::string>{header});
}

// Pieces that cannot make a row before a header piece are dropped, and only they, even when the
// letters held are moved to the front of the buffer meanwhile; no row is offered past the header piece,
// and no letter starts more than one offer.
TEST(Rejoiner, DropsOnlyThePiecesBeforeAHeaderRow)
{
    Counting t(5000);
    Rejoiner r(t);
    feed(r, std::string(4000, 'a'));
    feed(r, std::string(4000, 'b')); // joins fail from each a on
    feed(r, "c");
    feed(r, std::string(4000, 'd'));
    feed(r, "x y #hhhhhhhhhh"); // what is left of the b's, c, the d's, x and y make no row before it
    EXPECT_EQ(r.held(), 10u);
    EXPECT_LE(t.offered.size(), 4000u + 4000u + 1u + 4000u + 2u);
    for (const std::string &row : t.offered)
        ASSERT_EQ(row.find('h'), std::string::npos);
}

TEST(Rejoiner, HoldsAtMostARowAndALine)
{
    FourLetterRows t;
    Rejoiner r(t);
    std::size_t most = 0;
    for (int i = 0; i < 3000; ++i) {
        feed(r,
             (i % 3 ? "" : "#") + std::string(static_cast<std::size_t>(i * 7 % 4096), static_cast<char>('a' + i % 26)));
        most = std::max(most, r.held());
    }
    EXPECT_LT(most, kChars7 + 1);
}

// A line that reads two ways goes on both ways until one reading takes a row the other does not; that
// one goes on alone, and a row both take is taken once.
TEST(Joining, GoesOnInTheReadingThatTakesTheRows)
{
    FourLetterRows t;
    t.rows = {"WXYZ", "AB&g", "t;CD", "EFGH", "KL'M", "NOPQ"};
    Joining j(t);
    const auto line = [&](Joining::Reading reading, const std::string &l) {
        j.feed(reading, reinterpret_cast<const unsigned char *>(l.data()), l.size(), false);
    };
    const auto twoWays = [&](const std::string &asItStands, const std::string &read) {
        if (j.fork()) {
            line(Joining::kAsItStands, asItStands);
            line(Joining::kReferencesRead, read);
        } else {
            line(Joining::kEither, read);
        }
        j.settle();
    };
    const auto oneWay = [&](const std::string &l) {
        line(Joining::kEither, l);
        j.settle();
    };
    // Neither reading takes a row here; both take the next one.
    twoWays("&lt;", "<");
    oneWay("WXYZ");
    // Row letters that spell a reference by chance make rows only as they stand.
    twoWays("AB&gt;CD", "AB>CD");
    oneWay("EF");
    oneWay("GH");
    // A reference a page wrote makes a row only once read.
    twoWays("KL&apos;M", "KL'M");
    oneWay("NO");
    oneWay("PQ");
    EXPECT_EQ(t.taken, (std::vector<std::string>{"WXYZ", "AB&g", "t;CD", "EFGH", "KL'M", "NOPQ"}));
    EXPECT_EQ(j.held(), 0u);
    // From then on the text is a page's, read with its references read only.
    twoWays("AB&gt;CD", "AB>CD");
    EXPECT_EQ(t.taken.size(), 6u);
}

// Keeps what a section writes.
class Capture : public SectionSink
{
public:
    std::string data;
    SectionEnd how = SectionEnd::Aborted;
    std::uint64_t rebuilt = 0;
    int sections = 0;
    Action begin(const Header &) override
    {
        ++sections;
        return Action::Write;
    }
    bool write(const unsigned char *p, std::size_t n) override
    {
        data.append(reinterpret_cast<const char *>(p), n);
        return true;
    }
    void end(const Header &, SectionEnd h, std::uint64_t r) override
    {
        how = h;
        rebuilt = r;
    }
};

struct Decoded
{
    std::string data;
    SectionEnd how;
    std::uint64_t rebuilt;
    std::uint16_t noSection;
};

Decoded decode(const std::string &text)
{
    Capture sink;
    Decoder d(sink);
    LineSplitter s;
    const auto line = [&](const unsigned char *p, std::size_t n) { d.line(p, n); };
    s.feed(reinterpret_cast<const unsigned char *>(text.data()), text.size(), line, d.rowLength(),
           [&](const unsigned char *from, const unsigned char *to) { return d.rows(from, to); });
    s.finish(line);
    d.finish();
    return {sink.data, sink.how, sink.rebuilt,
            static_cast<std::uint16_t>(d.sections() ? ish::Result::Ok : d.noSectionResult())};
}

struct Encoded
{
    std::string data;
    std::vector<std::string> lines;
};

Encoded encode(const char *code, std::size_t size, std::uint32_t seed)
{
    TempDir dir;
    Encoded e;
    EXPECT_EQ(encodeRandom(dir, size, seed, std::string("/n /u ") + code, e.data), 0);
    e.lines = splitLines(readFile(dir / "d.ish"));
    return e;
}

bool isHeader(const std::string &l)
{
    return l.size() == kHeaderChars && l[0] == '#';
}
bool isRow(const std::string &l)
{
    return !l.empty() && l[0] != '#';
}

class EveryBreak : public testing::TestWithParam<const char *>
{
};

// Each row and header row broken in two at the same letter, for every letter a break can follow.
TEST_P(EveryBreak, RestoresWithEveryRowRead)
{
    const Encoded e = encode(GetParam(), 6000, 41);
    const std::size_t chars = std::string(GetParam()) == "/s8" ? 96 : 100;
    for (std::size_t at = 1; at < chars; ++at) {
        std::string text;
        for (const std::string &l : e.lines) {
            if (isRow(l))
                text += l.substr(0, at) + "\n" + l.substr(at) + "\n";
            else if (isHeader(l))
                text += l.substr(0, at + 1) + "\n" + l.substr(at + 1) + "\n";
            else
                text += l + "\n";
        }
        const Decoded d = decode(text);
        ASSERT_EQ(d.how, SectionEnd::Ok) << "break after " << at;
        EXPECT_EQ(d.rebuilt, 0u) << "break after " << at;
        EXPECT_EQ(d.data, e.data) << "break after " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, EveryBreak, testing::Values("/s7", "/s8"),
                         [](const auto &info) { return std::string(info.param + 1); });

// A line of the text as a channel made it, from the line as written (in Shift_JIS).
using Channel = std::string (*)(const std::string &line, std::size_t at);

std::string fromCp932(const std::string &s, const char *to)
{
    iconv_t cd = iconv_open(to, "CP932");
    std::string out(s.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(s.data());
    std::size_t inLeft = s.size();
    char *dst = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Broken after byte `at` of the UTF-8 text, wherever that falls in a letter.
std::string utf8CutAt(const std::string &line, std::size_t at)
{
    const std::string u = fromCp932(line, "UTF-8");
    return at < u.size() ? u.substr(0, at) + "\n" + u.substr(at) + "\n" : u + "\n";
}
std::string eucCutAt(const std::string &line, std::size_t at)
{
    const std::string e = fromCp932(line, "EUC-JP-MS");
    return at < e.size() ? e.substr(0, at) + "\n" + e.substr(at) + "\n" : e + "\n";
}
// An editor's fill prefix: '#' before every line, the rows broken where the fill fell.
std::string filledAt(const std::string &line, std::size_t at)
{
    if (line.starts_with("#"))
        return line + "\n";
    return "#" + line.substr(0, at) + "\n#" + line.substr(at) + "\n";
}
// A pager's '+' before each line it wrapped.
std::string pagedAt(const std::string &line, std::size_t at)
{
    return line.size() <= at ? line + "\n" : line.substr(0, at) + "\n+" + line.substr(at) + "\n";
}
// Character references for ', & and < (a web framework's escaping), then wrapped at the width as
// html2text wraps them: after a reference rather than inside one.
std::string escapedAt(const std::string &line, std::size_t at)
{
    std::string out;
    std::size_t column = 0;
    for (const char c : line) {
        const std::string e = c == '\'' ? "&#x27;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
        if (column > 0 && column + e.size() > at) {
            out += "\n";
            column = 0;
        }
        out += e;
        column += e.size();
    }
    return out + "\n";
}

struct Form
{
    const char *name;
    Channel channel;
    std::vector<std::size_t> at;
};

class ChannelForms : public testing::TestWithParam<std::tuple<const char *, Form>>
{
};

TEST_P(ChannelForms, RestoreWithEveryRowRead)
{
    const auto [code, form] = GetParam();
    const Encoded e = encode(code, 6000, 59);
    for (const std::size_t at : form.at) {
        std::string text;
        for (const std::string &l : e.lines)
            text += isRow(l) || isHeader(l) ? form.channel(l, at) : l + "\n";
        const Decoded d = decode(text);
        ASSERT_EQ(d.how, SectionEnd::Ok) << "at " << at;
        EXPECT_EQ(d.rebuilt, 0u) << "at " << at;
        EXPECT_EQ(d.data, e.data) << "at " << at;
    }
}

std::vector<std::size_t> range(std::size_t from, std::size_t to)
{
    std::vector<std::size_t> v;
    for (std::size_t i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelForms,
                         testing::Combine(testing::Values("/s7", "/s8", "/ss", "/sn"),
                                          testing::Values(Form{"utf8_cut_at_every_byte", utf8CutAt, range(2, 290)},
                                                          Form{"eucjp_cut_at_every_byte", eucCutAt, range(2, 195)},
                                                          Form{"fill_prefix", filledAt, {1, 30, 69, 95}},
                                                          Form{"pager_marks", pagedAt, {20, 79, 80}},
                                                          Form{"references_wrapped", escapedAt, {60, 79, 100}})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) + 1) + "_" + std::get<1>(info.param).name;
                         });

// Sets the bytes of data row `row` of seven-bit text so that its letters spell `letters` from letter `at`
// on, as a row's letters may by chance.
void spellInRow(std::string &data, std::size_t row, std::size_t at, const std::string &letters)
{
    std::string text(kChars7, '0');
    text.replace(at, letters.size(), letters);
    unsigned char bytes[kRowBuffer];
    ASSERT_TRUE(decodeRow7(reinterpret_cast<const unsigned char *>(text.data()), bytes)) << letters;
    // Groups 1 to 18 hold payload alone: bytes 4g to 4g + 3 of the row, from 4g - 2 on in its payload.
    const std::size_t from = at / 5;
    const std::size_t to = (at + letters.size() - 1) / 5;
    ASSERT_TRUE(from >= 1 && to <= 18) << at;
    for (std::size_t g = from; g <= to; ++g)
        data.replace(row * kPayload7 + 4 * g - 2, 4, reinterpret_cast<const char *>(bytes + 4 * g), 4);
}

// Rows j = 5 and j = 17 of every block hurt, one letter changed and one line emptied, as many as the
// parity rebuilds, and every line folded at 76 behind a mail quote: one more row lost to the reading
// leaves its block beyond repair.
std::string hurtAndFolded(std::vector<std::string> lines, std::uint64_t &hurt)
{
    std::string text;
    std::size_t k = 0;
    hurt = 0;
    for (std::string &l : lines) {
        if (!l.empty() && l[0] != '#' && l[0] != '\x1b') {
            if (k % 40 == 5) {
                l = garbled(l);
                ++hurt;
            } else if (k % 40 == 17) {
                l.clear();
                ++hurt;
            }
            ++k;
        }
        text += l + "\n";
    }
    return folded(text, 76, "> ");
}

std::size_t rowsSpelling(const std::vector<std::string> &lines, std::size_t at, const std::string &letters)
{
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string &l) {
        return l.size() == kChars7 && l.compare(at, letters.size(), letters) == 0;
    }));
}

// Rows that hold a named reference anywhere among their letters.
std::size_t rowsWithAReference(const std::vector<std::string> &lines)
{
    static constexpr std::string_view kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.size() == kChars7 && l[0] != '#' && std::any_of(std::begin(kNamed), std::end(kNamed), [&](auto r) {
                   return l.find(r) != std::string::npos;
               });
    }));
}

void expectRestoredWithOnlyTheHurtRowsRebuilt(const std::vector<std::string> &lines, const std::string &data,
                                              const std::string &what)
{
    std::uint64_t hurt = 0;
    const Decoded d = decode(hurtAndFolded(lines, hurt));
    ASSERT_EQ(d.how, SectionEnd::Ok) << what;
    EXPECT_EQ(d.rebuilt, hurt) << what;
    EXPECT_TRUE(d.data == data) << what;
}

struct Spelled
{
    const char *name;
    std::string letters;
    std::size_t at;
};

void PrintTo(const Spelled &s, std::ostream *os)
{
    *os << s.name;
}

class SpelledReferences : public testing::TestWithParam<std::tuple<const char *, Spelled>>
{
};

// A row whose letters spell a named character reference by chance is read as it stands, wherever the
// fold leaves the reference.
TEST_P(SpelledReferences, AreReadAsTheRowsLetters)
{
    const auto [code, s] = GetParam();
    std::string data = randomBytes(3 * kBlockData * kPayload7, 61);
    for (const std::size_t row : {2u, 40u, 78u})
        spellInRow(data, row, s.at, s.letters);
    TempDir dir;
    ASSERT_EQ(encodeBytes(dir, data, std::string("/u ") + code), 0);
    const std::vector<std::string> lines = splitLines(readFile(dir / "d.ish"));
    ASSERT_EQ(rowsSpelling(lines, s.at, s.letters), 3u);
    expectRestoredWithOnlyTheHurtRowsRebuilt(lines, data, s.name);
}

INSTANTIATE_TEST_SUITE_P(Table, SpelledReferences,
                         testing::Combine(testing::Values("/s7", "/sn"),
                                          testing::Values(Spelled{"gt_before_the_fold", "&gt;", 20},
                                                          Spelled{"lt_before_the_fold", "&lt;", 40},
                                                          Spelled{"apos_before_the_fold", "&apos;", 56},
                                                          Spelled{"quot_at_the_start", "&quot;", 10},
                                                          Spelled{"amp_after_the_fold", "&amp;", 80},
                                                          Spelled{"gt_after_the_fold", "&gt;", 85},
                                                          Spelled{"two_in_one_row", "&lt;&gt;", 30})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) + 1) + "_" + std::get<1>(info.param).name;
                         });

// The check's first letter completes a reference that a row's last letters begin ("&gt" and ";") at
// about one file time in 82; over 200 file times every text restores.
TEST(SpelledReferences, CompletedByTheCheckAtAnyFileTime)
{
    std::string data = randomBytes(3 * kBlockData * kPayload7, 67);
    spellInRow(data, 2, 92, "&gt");
    spellInRow(data, 40, 92, "&lt");
    spellInRow(data, 78, 91, "&amp");
    std::size_t completed = 0;
    for (std::int64_t time = 1000000000; time < 1000000200; ++time) {
        TempDir dir;
        ASSERT_EQ(encodeBytes(dir, data, "/u /s7", time), 0);
        const std::vector<std::string> lines = splitLines(readFile(dir / "d.ish"));
        completed += rowsWithAReference(lines);
        expectRestoredWithOnlyTheHurtRowsRebuilt(lines, data, "file time " + std::to_string(time));
    }
    // The sweep holds the texts it is for.
    EXPECT_GT(completed, 0u);
}

class DamagedAndFolded : public testing::TestWithParam<std::int64_t>
{
};

// Six million random bytes at the file times where the check of one of its rows completes "&gt;".
TEST_P(DamagedAndFolded, RestoresWhereARowEndsInAReference)
{
    static const std::string data = randomBytes(6000000, 51);
    TempDir dir;
    ASSERT_EQ(encodeBytes(dir, data, "/u /s7", GetParam()), 0);
    const std::vector<std::string> lines = splitLines(readFile(dir / "d.ish"));
    ASSERT_EQ(rowsWithAReference(lines), 1u);
    expectRestoredWithOnlyTheHurtRowsRebuilt(lines, data, "");
}

INSTANTIATE_TEST_SUITE_P(FileTimes, DamagedAndFolded,
                         testing::Values(1000000010, 1000000018, 1000000078, 1000000079, 1000000160));

TEST(Rejoin, MixesWholeRowsWithRowsBrokenInManyWays)
{
    const Encoded e = encode("/s8", 20000, 43);
    std::string text;
    std::size_t k = 0;
    for (const std::string &l : e.lines) {
        ++k;
        if (!isRow(l) || k % 4 == 0) {
            text += l + "\r\n";
        } else if (k % 4 == 1) {
            text += "> " + l.substr(0, 20) + " \r\n> " + l.substr(20, 33) + " \r\n> " + l.substr(53) + "\r\n";
        } else if (k % 4 == 2) {
            text += l.substr(0, k % 90 + 1) + "\n\f" + l.substr(k % 90 + 1) + "\n";
        } else {
            text += l.substr(0, 95) + "\r" + l.substr(95) + "\r";
        }
    }
    const Decoded d = decode(text);
    EXPECT_EQ(d.how, SectionEnd::Ok);
    EXPECT_EQ(d.rebuilt, 0u);
    EXPECT_EQ(d.data, e.data);
}

TEST(Rejoin, SplitsAWholeBlockRunTogetherOnOneLine)
{
    for (const char *sep : {"", " ", "\t"}) {
        const Encoded e = encode("/s7", 9000, 45);
        std::string text;
        std::size_t inLine = 0;
        for (const std::string &l : e.lines) {
            if (isRow(l)) {
                text += (inLine++ ? sep : "") + l;
                if (inLine == 40) {
                    text += "\n";
                    inLine = 0;
                }
            } else {
                text += (inLine ? "\n" : "") + l + "\n";
                inLine = 0;
            }
        }
        const Decoded d = decode(text);
        EXPECT_EQ(d.how, SectionEnd::Ok) << "'" << sep << "'";
        EXPECT_EQ(d.rebuilt, 0u) << "'" << sep << "'";
        EXPECT_EQ(d.data, e.data) << "'" << sep << "'";
    }
}

struct Glued
{
    const char *name;
    // What stands before row k when the rows are run together; the first row is 0.
    std::string (*before)(std::size_t k);
};

class RunTogether : public testing::TestWithParam<std::tuple<const char *, Glued>>
{
};

// 115 rows run together and folded at 72, with letters glued in among them: a stray letter before the
// first row, one between rows now and then, the words of a title line. A join that fails slides on a
// letter at a time, so such letters cost no row at all.
TEST_P(RunTogether, EveryRowIsReadWhateverIsGluedBetween)
{
    const auto [code, glued] = GetParam();
    const bool eight = std::string(code) == "/s8" || std::string(code) == "/ss";
    const std::size_t dataRows = 2 * 38 + 33; // with their parity rows, 115
    const Encoded e = encode(code, dataRows * (eight ? 78 : 74), 57);
    std::string rows;
    std::string text;
    std::size_t k = 0;
    for (const std::string &l : e.lines) {
        if (isRow(l))
            rows += glued.before(k++) + l;
        else if (!l.starts_with("# end"))
            text += l + "\n";
    }
    ASSERT_EQ(k, 115u);
    for (std::size_t at = 0; at < rows.size(); at += 72)
        text += rows.substr(at, 72) + "\n";
    text += e.lines.back() + "\n";
    const Decoded d = decode(text);
    EXPECT_EQ(d.how, SectionEnd::Ok);
    EXPECT_EQ(d.rebuilt, 0u);
    EXPECT_EQ(d.data, e.data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunTogether,
    testing::Combine(testing::Values("/s7", "/s8", "/ss", "/sn"),
                     testing::Values(Glued{"nothing", [](std::size_t) { return std::string(); }},
                                     Glued{"one_stray_letter_first",
                                           [](std::size_t k) { return std::string(k == 0 ? "x" : ""); }},
                                     Glued{"a_letter_now_and_then",
                                           [](std::size_t k) { return std::string(k % 7 == 3 ? "Q" : ""); }},
                                     Glued{"title_words",
                                           [](std::size_t k) {
                                               return std::string(k % 50 == 20 ? "ish d.bin 8066 bytes UNIX JIS7" : "");
                                           }})),
    [](const auto &info) { return std::string(std::get<0>(info.param) + 1) + "_" + std::get<1>(info.param).name; });

// pdftotext takes a line that ends in '-' for a hyphenated word: it drops the '-' and runs the next
// line into it.
TEST(Rejoin, ReadsRowsWhoseEndingHyphenWasDropped)
{
    const Encoded e = encode("/s7", 40000, 47);
    std::string text;
    int joined = 0;
    for (std::size_t i = 0; i < e.lines.size(); ++i) {
        const std::string &l = e.lines[i];
        if (l.ends_with("-") && i + 1 < e.lines.size()) {
            text += l.substr(0, l.size() - 1);
            ++joined;
        } else {
            text += l + "\n";
        }
    }
    ASSERT_GE(joined, 2) << "the text should hold rows that end in '-'";
    const Decoded d = decode(text);
    EXPECT_EQ(d.how, SectionEnd::Ok);
    EXPECT_EQ(d.rebuilt, 0u);
    EXPECT_EQ(d.data, e.data);
}

// The letter that ends a row takes the place of a '-' that pdftotext dropped when the next row begins
// with '-' (sequence numbers often do): the first row then reads whole, and the next lacks its '-'.
TEST(Rejoin, ReadsARowAfterADroppedHyphenWhenItBeginsWithOne)
{
    int cases = 0;
    // The modification time goes into every row's check, so each time gives other row endings.
    for (std::int64_t t = 1000000000; t < 1000000300 && cases < 5; ++t) {
        TempDir dir;
        const std::string data = randomBytes(40000, 47);
        writeFile(dir / "d.bin", data);
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "d.bin").c_str(), times, 0), 0);
        ASSERT_EQ(encodeFileInto(dir / "d.bin", dir.path(), "/n /u /s7"), 0);
        const std::vector<std::string> lines = splitLines(readFile(dir / "d.ish"));
        std::string text;
        bool shared = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string &l = lines[i];
            if (isRow(l) && l.ends_with("-") && i + 1 < lines.size() && isRow(lines[i + 1])) {
                shared = shared || lines[i + 1].starts_with("-");
                text += l.substr(0, l.size() - 1);
            } else {
                text += l + "\n";
            }
        }
        if (!shared)
            continue;
        ++cases;
        const Decoded d = decode(text);
        EXPECT_EQ(d.how, SectionEnd::Ok) << "time " << t;
        EXPECT_EQ(d.rebuilt, 0u) << "time " << t;
        EXPECT_EQ(d.data, data) << "time " << t;
    }
    EXPECT_EQ(cases, 5) << "too few texts with a row ending in '-' before one beginning with it";
}

// A wrapped header row that begins the next section ends the one before; when that one lacks rows,
// the text is read once more for them while the header row is still being joined.
TEST(Rejoin, AJoinedHeaderEndingADamagedSectionReadsTheTextAgainApart)
{
    TempDir dir;
    const std::string first = randomBytes(9000, 53), second = randomBytes(7000, 54);
    writeFile(dir / "a.bin", first);
    writeFile(dir / "b.bin", second);
    const fs::path all = dir / "all.ish";
    ASSERT_EQ(appendFileTo(dir / "a.bin", all, "/n /u /s7"), 0);
    ASSERT_EQ(appendFileTo(dir / "b.bin", all, "/n /u /s7"), 0);
    std::string text;
    int rows = 0;
    bool inFirst = true;
    for (const std::string &l : splitLines(readFile(all))) {
        if (l.starts_with("# end"))
            inFirst = false;
        // Three rows of the first block lost: beyond what parity rebuilds.
        if (inFirst && isRow(l) && ++rows <= 3)
            continue;
        text += l.substr(0, 60) + "\n" + (l.size() > 60 ? l.substr(60) + "\n" : "");
    }
    // A signature: letters that the joiner still holds when the text read again ends.
    text += "-- \nTaro\n";
    Capture sink;
    Decoder d(sink);
    const auto feed = [&] {
        LineSplitter s;
        const auto line = [&](const unsigned char *p, std::size_t n) { d.line(p, n); };
        s.feed(reinterpret_cast<const unsigned char *>(text.data()), text.size(), line, d.rowLength(),
               [&](const unsigned char *from, const unsigned char *to) { return d.rows(from, to); });
        s.finish(line);
    };
    int rereads = 0;
    d.setReread([&] {
        ++rereads;
        feed();
        return true;
    });
    feed();
    d.finish();
    EXPECT_GE(rereads, 1);
    EXPECT_EQ(sink.sections, 2);
    // The second section, the last the sink saw, comes whole from its own rows.
    EXPECT_EQ(sink.how, SectionEnd::Ok);
    EXPECT_EQ(sink.rebuilt, 0u);
    EXPECT_EQ(sink.data.substr(sink.data.size() - std::min(sink.data.size(), second.size())), second);
}

// LineSplitter may hand over a line of a row's length without looking inside it.
TEST(Rejoin, ReadsPiecesInsideOneLineHandedOver)
{
    const Encoded e = encode("/s7", 3000, 49);
    Capture sink;
    Decoder d(sink);
    for (const std::string &l : e.lines) {
        const std::string piece = isRow(l) ? l.substr(0, 30) + "\n" + l.substr(30, 69) + "\r\n" + l.substr(99) : l;
        d.line(reinterpret_cast<const unsigned char *>(piece.data()), piece.size());
    }
    d.finish();
    EXPECT_EQ(sink.how, SectionEnd::Ok);
    EXPECT_EQ(sink.rebuilt, 0u);
    EXPECT_EQ(sink.data, e.data);
}

// Other text with '#' lines and letters, such as a C source, is still no ish text at all: joins of its
// letters are tried as header rows, but do not count as a broken header.
TEST(Rejoin, OtherTextStaysNoIshText)
{
    std::string text;
    for (int i = 0; i < 500; ++i) {
        const std::string n = std::to_string(i);
        text += "#include <module" + n + "/header.h>\n";
        text += "static const char *names" + n + "[] = {\"alpha\", \"beta\", \"gamma\", \"delta\", \"epsilon\"};\n";
        text += "int function" + n + "(int argument, int *result) { return argument * " + n + " + *result; }\n";
    }
    EXPECT_EQ(decode(text).noSection, 0x8019);
}

// A header whose both copies were damaged and then wrapped still reads as a broken header.
TEST(Rejoin, AWrappedDamagedHeaderIsABrokenHeader)
{
    const Encoded e = encode("/s7", 3000, 51);
    std::string text;
    for (std::string l : e.lines) {
        if (isHeader(l))
            l[40] = l[40] == 'A' ? 'B' : 'A';
        text += l.substr(0, 60) + "\n" + (l.size() > 60 ? l.substr(60) + "\n" : "");
    }
    EXPECT_EQ(decode(text).noSection, 0x8017);
}

} // namespace
