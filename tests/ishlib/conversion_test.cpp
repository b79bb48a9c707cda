// An ish text that passes through nkf, iconv, other line ends, stripped spaces or mail still restores.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <tuple>

#include <iconv.h>

#include "IshTestUtil.h"

using namespace ishtest;

namespace {

using Transform = bool (*)(const fs::path &in, const fs::path &out);

struct Conversion
{
    std::string name;
    std::string command;  // a shell filter from stdin to stdout, or empty
    Transform transform;  // or an in-process step
    std::string tools;    // programs it needs, separated by spaces
    bool eightBit = true; // whether the eight-bit systems pass too
    // Rows the parity has to put back; -1: not looked at, since nkf, still guessing the encoding at the
    // start of a JIS8 text, can lose a letter or two there.
    int rebuilt = 0;
    const char *switches = "/e"; // of the create, beside the code system: titles, their interval, short lines
};

// The helper scripts beside this test.
const std::string kHere = ISH_TEST_SOURCE_DIR;

// A filter for a tool that edits a file in place: the text goes into a file of its own, `edit` runs on
// it ($f), and the file comes out.
std::string inPlace(const std::string &suffix, const std::string &edit)
{
    return "f=$(mktemp --suffix=" + suffix + ") && cat > \"$f\" && " + edit +
           " && cat \"$f\"; s=$?; rm -f \"$f\"; exit $s";
}

// The text (in Shift_JIS, as written) as a mail client's message or mailbox (mail_forms.py, Python's
// email package) or as mutt makes it (mutt_forms.sh).
std::string mailForm(const std::string &form)
{
    return "d=$(mktemp -d) && cat > \"$d/in\" && python3 '" + kHere + "/mail_forms.py' " + form +
           " \"$d/in\" \"$d/out\" && cat \"$d/out\"; s=$?; rm -rf \"$d\"; exit $s";
}
std::string mutt(const std::string &what, const std::string &before = "")
{
    return "d=$(mktemp -d) && cat > \"$d/in\" && " + before + "sh '" + kHere + "/mutt_forms.sh' " + what +
           " \"$d/in\" \"$d/out\" && cat \"$d/out\"; s=$?; rm -rf \"$d\"; exit $s";
}

// A web page that writes ' as &#x27; (Python's html.escape, as several web frameworks do), as
// html2text shows it: it reads decimal references but leaves hexadecimal ones.
const std::string kEscapedPage = "python3 -c 'import html, sys; t = sys.stdin.buffer.read().decode(\"cp932\"); "
                                 "print(\"<html><head><meta charset=\\\"utf-8\\\"></head><body><pre>\" + "
                                 "html.escape(t) + \"</pre></body></html>\")'";

// A manual page with the text in a no-fill block, shown by man: groff drops the lines that begin with
// ' or '.', which are its control lines.
const std::string kManPage =
    inPlace(".1", "{ printf '.TH DATA 1\\n.SH DATA\\n.nf\\n'; iconv -f CP932 -t UTF-8 \"$f\"; "
                  "printf '.fi\\n'; } > \"$f.1\" && MANWIDTH=80 man -P cat -l \"$f.1\" > \"$f\"; "
                  "rm -f \"$f.1\"; test -s \"$f\"");

// An ish text shown in a web page: as UTF-8 with the markup characters escaped, in a <pre> block or as
// lines of a paragraph joined by <br>.
const std::string kToHtml = "iconv -f CP932 -t UTF-8 | sed -e 's/&/\\&amp;/g; s/</\\&lt;/g; s/>/\\&gt;/g'";
const std::string kPrePage = "{ printf '<html><head><meta charset=\"utf-8\"></head><body><pre>\\n'; " + kToHtml +
                             "; printf '</pre></body></html>\\n'; }";
const std::string kBrPage = "{ printf '<html><head><meta charset=\"utf-8\"></head><body><p>\\n'; " + kToHtml +
                            " | sed -e 's/$/<br>/'; printf '</p></body></html>\\n'; }";

// A format=flowed body as a program that does not undo it shows it: long lines broken after 71
// characters, each broken piece ending in the space that marks a soft break.
const std::string kFlowed =
    "LC_ALL=C awk '{ while (length($0) > 72) { print substr($0, 1, 71) \" \"; $0 = substr($0, 72) } print }'";

bool toPdf(const fs::path &in, const fs::path &out);
bool wrapAndDamageTwoRows(const fs::path &in, const fs::path &out);

std::vector<Conversion> conversions()
{
    std::vector<Conversion> v = {
        {"nkf_utf8", "nkf -w", nullptr, "nkf", true, -1},
        {"nkf_eucjp", "nkf -e", nullptr, "nkf", true, -1},
        {"nkf_jis", "nkf -j", nullptr, "nkf", true, -1},
        {"nkf_sjis", "nkf -s", nullptr, "nkf", true, -1},
        {"nkf_x_utf8", "nkf -x -w", nullptr, "nkf", true, -1},
        {"nkf_x_eucjp", "nkf -x -e", nullptr, "nkf", true, -1},
        {"nkf_x_jis", "nkf -x -j", nullptr, "nkf", true, -1},
        {"nkf_crlf", "nkf -Lw", nullptr, "nkf", true, -1},
        {"nkf_lf", "nkf -Lu", nullptr, "nkf", true, -1},
        {"nkf_cr", "nkf -Lm", nullptr, "nkf", true, -1},
        {"iconv_utf8", "iconv -f CP932 -t UTF-8", nullptr, ""},
        {"iconv_eucjp", "iconv -f CP932 -t EUC-JP-MS", nullptr, ""},
        {"iconv_jis3", "iconv -f CP932 -t ISO-2022-JP-3", nullptr, ""},
        {"utf8_then_eucjp", "iconv -f CP932 -t UTF-8 | nkf -e", nullptr, "nkf", true, -1},
        {"strip_trailing", "sed -e 's/[[:space:]]*$//'", nullptr, ""},
        {"add_trailing", "sed -e 's/$/  /'", nullptr, ""},
        {"mail_quote", "sed -e 's/^/> /'", nullptr, ""},
        {"mail_quote_twice", "sed -e 's/^/> /' | sed -e 's/^/>/'", nullptr, ""},
        {"unix2dos", "sed -e 's/$/\\r/'", nullptr, ""},
        {"to_cr", "tr '\\n' '\\r'", nullptr, ""},
        // Wrapping: fold and a mail client's hard wrap break a long line at a column, whatever letter
        // stands there.
        {"wrap_20", "fold -w 20", nullptr, ""},
        {"wrap_60", "fold -w 60", nullptr, ""},
        {"wrap_72", "fold -w 72", nullptr, ""},
        {"wrap_76", "fold -w 76", nullptr, ""},
        {"wrap_80", "fold -w 80", nullptr, ""},
        {"wrap_crlf_76", "fold -w 76 | sed -e 's/$/\\r/'", nullptr, ""},
        {"flowed", kFlowed, nullptr, ""},
        {"flowed_then_quoted", kFlowed + " | sed -e 's/^/> /'", nullptr, ""},
        // A reply to a wrapped mail quotes every piece; a wrap after the quoting leaves the pieces bare.
        {"wrap_then_quote", "fold -w 76 | sed -e 's/^/> /'", nullptr, ""},
        {"wrap_then_quote_twice", "fold -w 72 | sed -e 's/^/> /' | sed -e 's/^/> /'", nullptr, ""},
        {"quote_then_wrap", "sed -e 's/^/> /' | fold -w 72", nullptr, ""},
        // Web pages rendered to text: lynx wraps a <pre> block at 80 columns, html2text at 79 where a
        // line may break, w3m the lines of a paragraph.
        {"lynx_pre", kPrePage + " | lynx -dump -stdin -nolist -assume_charset=utf-8 -display_charset=utf-8", nullptr,
         "lynx"},
        {"html2text_pre", kPrePage + " | html2text -utf8", nullptr, "html2text"},
        {"w3m_br", kBrPage + " | w3m -dump -T text/html -I UTF-8 -O UTF-8", nullptr, "w3m"},
        // Text taken from a PDF: form feeds at page breaks, a line that ends in '-' run into the next.
        {"pdftotext", "", toPdf, "ps2pdf pdftotext fc-match"},
        {"pdftotext_enscript", "enscript -q -B -f Courier8 -p - | ps2pdf - - | pdftotext - -", nullptr,
         "enscript ps2pdf pdftotext", false},
        {"utf16le_bom", "{ printf '\\377\\376'; iconv -f CP932 -t UTF-16LE; }", nullptr, ""},
        {"utf16be_bom", "{ printf '\\376\\377'; iconv -f CP932 -t UTF-16BE; }", nullptr, ""},
        {"utf16_iconv", "iconv -f CP932 -t UTF-16", nullptr, ""},
        // Normalisation of the half-width letters, and of the full-width ones nkf makes of them.
        {"nfkc", "iconv -f CP932 -t UTF-8 | uconv -x Any-NFKC", nullptr, "uconv"},
        {"nfkd", "iconv -f CP932 -t UTF-8 | uconv -x Any-NFKD", nullptr, "uconv"},
        {"nkf_then_nfkc", "nkf -S -w | uconv -x Any-NFKC", nullptr, "nkf uconv"},
        {"nkf_then_nfkd", "nkf -S -w | uconv -x Any-NFKD", nullptr, "nkf uconv"},
        // Rows run together: two lines joined with nothing between them, three with spaces.
        {"run_together", "paste -d '\\0' - -", nullptr, ""},
        {"run_together_spaced", "paste -d ' ' - - -", nullptr, ""},
        {"wrapped_two_damaged_in_a_block", "", wrapAndDamageTwoRows, "", true, 2},
        // Reflowing: nkf folds Japanese-style, joining lines where a kana meets the next one without a
        // space; vim's formatter (vi-compatible and with its defaults) joins lines that begin with ')'
        // without one, and title lines onto rows.
        {"nkf_fold_72", "nkf -w -f72", nullptr, "nkf", true, -1},
        {"nkf_fold_72_plain_titles", "nkf -w -f72", nullptr, "nkf", true, -1, "/n"},
        // Short lines that fit twice into the width are run together, and title lines onto them.
        {"vim_format_72_vi", inPlace(".txt", "vim -es -u NONE -i NONE -c 'set tw=72' -c 'normal gggqG' -c wq \"$f\""),
         nullptr, "vim", true, 0, "/n /t7 /w36"},
        {"vim_format_72_defaults",
         inPlace(".txt", "vim -es -u DEFAULTS -i NONE -c 'set tw=72' -c 'normal gggqG' -c wq \"$f\""), nullptr, "vim",
         true, 0, "/e /t10 /w40"},
        // An editor's fill takes the '#' of the header rows for the paragraph's prefix.
        {"emacs_fill_region",
         inPlace(".txt", "iconv -f CP932 -t UTF-8 \"$f\" > \"$f.u\" && mv \"$f.u\" \"$f\" && emacs --batch -Q \"$f\" "
                         "--eval '(progn (fill-region (point-min) (point-max)) (save-buffer))' 2>/dev/null"),
         nullptr, "emacs iconv", true, 0, "/n"},
        // Wraps that count bytes cut the multibyte letters of UTF-8 and EUC-JP text in two.
        {"par_72_utf8", "iconv -f CP932 -t UTF-8 | par 72", nullptr, "par"},
        {"fold_bytes_72_utf8", "iconv -f CP932 -t UTF-8 | fold -b -w 72", nullptr, ""},
        {"fold_bytes_71_eucjp", "iconv -f CP932 -t EUC-JP-MS | fold -b -w 71", nullptr, ""},
        {"nkf_eucjp_fold_bytes_71", "nkf -e | fold -b -w 71", nullptr, "nkf", true, -1},
        // A mail as stored: the body quoted-printable or base64 in its charset, a part of a multipart
        // message beside others, an attachment, a forwarded message, a mailbox of three messages that
        // each carry a third of the text.
        {"mail_quoted_printable", mailForm("qp"), nullptr, "python3"},
        {"mail_base64", mailForm("base64"), nullptr, "python3"},
        {"mail_base64_shift_jis", mailForm("sjis-base64"), nullptr, "python3"},
        {"mail_base64_iso2022jp", mailForm("jis-base64"), nullptr, "python3", false},
        {"mail_multipart", mailForm("multipart"), nullptr, "python3"},
        {"mail_attached", mailForm("attached"), nullptr, "python3"},
        {"mail_forwarded", mailForm("forwarded"), nullptr, "python3"},
        {"mbox_three_messages", mailForm("mbox"), nullptr, "python3"},
        {"maildir_file", mailForm("maildir"), nullptr, "python3"},
        {"mutt_sent", mutt("send", "iconv -f CP932 -t UTF-8 \"$d/in\" > \"$d/u\" && mv \"$d/u\" \"$d/in\" && "),
         nullptr, "mutt iconv"},
        {"mutt_attached", mutt("attach"), nullptr, "mutt"},
        // mutt's pager marks each line it wrapped with a '+'; the text as copied off an 80-column screen.
        {"mutt_pager_screen",
         mutt("pager",
              "python3 '" + kHere + "/mail_forms.py' mbox-one \"$d/in\" \"$d/box\" && mv \"$d/box\" \"$d/in\" && "),
         nullptr, "mutt tmux python3"},
        // A page whose references html2text leaves as they stand.
        {"html2text_escaped_page", kEscapedPage + " | html2text -utf8", nullptr, "python3 html2text"},
        {"w3m_escaped_page", kEscapedPage + " | w3m -dump -T text/html -I UTF-8 -O UTF-8", nullptr, "python3 w3m"},
        // groff drops lines that begin with ', as rows of seven-bit text did three in every fourth block.
        {"man_page_no_fill", kManPage, nullptr, "man groff iconv"},
    };
    return v;
}

bool haveTools(const std::string &tools)
{
    std::istringstream in(tools);
    std::string t;
    while (in >> t)
        if (std::system(("command -v " + t + " > /dev/null 2>&1").c_str()) != 0)
            return false;
    return true;
}

struct Case
{
    const char *code;
    Conversion conv;
};

std::vector<Case> cases()
{
    std::vector<Case> v;
    for (const char *code : {"/s8", "/s7", "/ss", "/sn"})
        for (const auto &c : conversions())
            if (c.eightBit || code == std::string("/s7") || code == std::string("/sn"))
                v.push_back({code, c});
    return v;
}

int filter(const std::string &command, const fs::path &in, const fs::path &out)
{
    const std::string shell = "(" + command + ") < '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
    return std::system(shell.c_str());
}

bool convert(const Conversion &c, const fs::path &in, const fs::path &out)
{
    return c.transform ? c.transform(in, out) : filter(c.command, in, out) == 0;
}

// The lines of a file, with their line ends.
std::vector<std::string> linesOf(const fs::path &p)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(p));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line + "\n");
    return lines;
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

std::string utf16be(const std::string &cp932)
{
    iconv_t cd = iconv_open("UTF-16BE", "CP932");
    std::string out(cp932.size() * 2 + 8, '\0');
    char *in = const_cast<char *>(cp932.data());
    std::size_t inLeft = cp932.size();
    char *dst = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok ? out : std::string();
}

std::string run(const std::string &command)
{
    std::string out;
    if (FILE *f = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f))
            out += buf;
        ::pclose(f);
    }
    return out;
}

// Prints the text with a Japanese font (IPAGothic, through Ghostscript's CID font map) into a PDF of
// several pages and takes the text back with pdftotext, as a reader copying from a PDF would.
bool toPdf(const fs::path &in, const fs::path &out)
{
    const std::string font = run("fc-match -f '%{file}' 'IPAGothic:style=Regular'");
    if (font.empty() || !fs::exists(font))
        return false;
    const fs::path dir = out.parent_path() / "pdf";
    fs::create_directories(dir);
    writeFile(dir / "cidfmap",
              "/Ryumin-Light << /FileType /TrueType /Path (" + font + ") /SubfontID 0 /CSI [(Japan1) 6] >> ;\n");
    std::string ps = "%!PS-Adobe-3.0\n/F /Kana /UniJIS-UTF16-H [ /Ryumin-Light /CIDFont findresource ] composefont "
                     "7 scalefont def\n";
    int y = 760;
    for (std::string line : linesOf(in)) {
        line.pop_back();
        if (y == 760)
            ps += "F setfont\n";
        ps += "20 " + std::to_string(y) + " moveto <" + hex(utf16be(line)) + "> show\n";
        y -= 9;
        if (y < 40) {
            ps += "showpage\n";
            y = 760;
        }
    }
    ps += "showpage\n";
    writeFile(dir / "text.ps", ps);
    const std::string d = "'" + dir.string() + "'";
    const std::string to = "'" + out.string() + "'";
    return std::system(
               ("cd " + d + " && ps2pdf -I. text.ps text.pdf 2>/dev/null && pdftotext text.pdf " + to).c_str()) == 0;
}

// Wraps at 60 columns, then garbles a letter of one row and drops a piece of another, both in the
// second block: the parity still has to rebuild them on top of the joining.
bool wrapAndDamageTwoRows(const fs::path &in, const fs::path &out)
{
    std::string text;
    int row = 0;
    for (std::string line : linesOf(in)) {
        line.pop_back();
        const bool isRow = !line.empty() && line[0] != '#' && line[0] != '\x1b';
        if (isRow && row == 40 + 5)
            line[10] = line[10] == 'A' ? 'B' : 'A';
        for (std::size_t at = 0, piece = 0; at < line.size() || at == 0; at += 60, ++piece) {
            if (!(isRow && row == 40 + 30 && piece == 1))
                text += line.substr(at, 60) + "\n";
            if (line.empty())
                break;
        }
        row += isRow ? 1 : 0;
    }
    writeFile(out, text);
    return row > 80;
}

class Conversions : public testing::TestWithParam<Case>
{
};

TEST_P(Conversions, RestoreBitForBit)
{
    const Case c = GetParam();
    ASSERT_TRUE(haveTools(c.conv.tools)) << "needs " << c.conv.tools << " (scripts/setup.sh installs them)";
    TempDir dir;
    const std::string data = randomBytes(20000, 5);
    writeFile(dir / "data.bin", data);
    // A Japanese name, so the title lines hold text of each encoding too.
    const fs::path source = dir / "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin";
    fs::rename(dir / "data.bin", source);
    ASSERT_EQ(runIsh(quote(source) + " /f=" + quote(dir.path()) + " /u " + c.conv.switches + " " + c.code), 0);
    const fs::path ish = dir / "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.ish";
    ASSERT_TRUE(convert(c.conv, ish, dir / "conv.txt"));
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "conv.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
    const auto names = listFolder(dir / "out");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(readFile(dir / "out" / names[0]), data);
    // Every row was read, not rebuilt by the parity (but for the damage made on purpose).
    if (c.conv.rebuilt < 0)
        return;
    std::string list;
    ASSERT_EQ(ish::fileListText((dir / "conv.txt").string(), list), 0);
    EXPECT_NE(list.find(c.conv.rebuilt ? " rebuilt " + std::to_string(c.conv.rebuilt) + "\n" : std::string(" ok\n")),
              std::string::npos)
        << list;
}

INSTANTIATE_TEST_SUITE_P(Table, Conversions, testing::ValuesIn(cases()), [](const auto &info) {
    return std::string(info.param.code + 1) + "_" + info.param.conv.name;
});

// Text that is not what was sent must be refused, leaving no file: the joins never pass the row check.
using Pieces = std::vector<std::array<std::string, 2>>; // each data and parity row wrapped at 50 columns

struct Refusal
{
    const char *name;
    void (*harm)(Pieces &rows);
};

// A wrap that also loses a letter at every break.
void loseALetter(Pieces &rows)
{
    for (auto &r : rows)
        r[1].erase(0, 1);
}

// Every join is of the pieces of two different rows.
void swapSecondPieces(Pieces &rows)
{
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2)
        std::swap(rows[i][1], rows[i + 1][1]);
}

class Refusals : public testing::TestWithParam<std::tuple<const char *, Refusal>>
{
};

TEST_P(Refusals, LeaveNoFile)
{
    const auto [code, refusal] = GetParam();
    TempDir dir;
    std::string data;
    ASSERT_EQ(encodeRandom(dir, 20000, 21, std::string("/n /u ") + code, data), 0);
    const std::vector<std::string> lines = linesOf(dir / "d.ish");
    Pieces rows;
    for (const std::string &line : lines)
        if (line[0] != '#')
            rows.push_back({line.substr(0, 50), line.substr(50, line.size() - 51)});
    const auto save = [&](const fs::path &to) {
        std::string text;
        std::size_t k = 0;
        for (const std::string &line : lines) {
            if (line[0] == '#') {
                text += line;
            } else {
                text += rows[k][0] + "\n" + rows[k][1] + "\n";
                ++k;
            }
        }
        writeFile(to, text);
    };
    // Wrapped alone, the text restores; the harm is what makes it fail.
    save(dir / "wrapped.txt");
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "wrapped.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
    fs::remove_all(dir / "out");
    refusal.harm(rows);
    save(dir / "harmed.txt");
    fs::create_directory(dir / "out");
    EXPECT_EQ(runIsh(quote(dir / "harmed.txt") + " /f=" + quote(dir / "out") + " /a"), 0x800C);
    EXPECT_TRUE(listFolder(dir / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Refusals,
                         testing::Combine(testing::Values("/s8", "/s7", "/ss", "/sn"),
                                          testing::Values(Refusal{"wrap_losing_letters", loseALetter},
                                                          Refusal{"pieces_of_two_rows", swapSecondPieces})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) + 1) + "_" + std::get<1>(info.param).name;
                         });

// enscript prints Latin-1: eight-bit rows come out of the PDF as Latin-1 letters, some of them changed
// (0xAD as '-', 0xB7 as a bullet), so the text cannot be read back, and no file is written.
TEST(Conversions, EnscriptPdfOfEightBitTextIsRefused)
{
    ASSERT_TRUE(haveTools("enscript ps2pdf pdftotext")) << "needs enscript, ps2pdf and pdftotext (scripts/setup.sh)";
    for (const char *code : {"/s8", "/ss"}) {
        TempDir dir;
        std::string data;
        ASSERT_EQ(encodeRandom(dir, 20000, 23, std::string("/n /u ") + code, data), 0);
        ASSERT_EQ(filter("enscript -q -B -f Courier8 -p - | ps2pdf - - | pdftotext - -", dir / "d.ish", dir / "c.txt"),
                  0);
        fs::create_directory(dir / "out");
        EXPECT_EQ(runIsh(quote(dir / "c.txt") + " /f=" + quote(dir / "out") + " /a"), 0x800C) << code;
        EXPECT_TRUE(listFolder(dir / "out").empty()) << code;
    }
}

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
    ASSERT_EQ(encodeFileInto(dir / "x.lzh", dir.path(), "/n /m /s7"), 0);
    const std::string mail = "From someone@example.com Sat Dec 19 10:00:00 2026\nSubject: data\nX-Mailer: t\n\n"
                             "Here it comes.\n\n" +
                             readFile(dir / "x.ish") + "\n-- \nA signature line\nwith a second line\n";
    writeFile(dir / "mail.txt", mail);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "mail.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / "X.LZH"), data);
}

} // namespace
