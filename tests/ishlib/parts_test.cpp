// A file split into parts: every part fits its size, and the file comes back from its parts in any order,
// from separate files, one text or a mailbox, through a channel that wraps, and rebuilt when parts are lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <random>
#include <unistd.h>

#include "IshTestUtil.h"
#include "crc32c.h"
#include "create.h"
#include "encoder.h"
#include "filelist.h"
#include "header.h"
#include "parity.h"
#include "parts.h"
#include "recovery.h"

using namespace ishtest;
using namespace ish::detail;

namespace {

// What a run told: the parts it found missing and the codes of its problems.
class Heard : public ish::DefaultAnswers
{
public:
    std::string missingFile;
    std::vector<std::uint32_t> missing;
    std::uint32_t parts = 0;
    std::uint32_t needed = 0;
    std::vector<ish::Result> problems;

    void partsMissing(const std::string &path, const std::vector<std::uint32_t> &lacking, std::uint32_t all,
                      std::uint32_t any) override
    {
        missingFile = path;
        missing = lacking;
        parts = all;
        needed = any;
    }
    void problem(ish::Result code, const std::string &, int) override { problems.push_back(code); }
};

// Splits `data`, stored as d.bin, with the create `switches` into `folder`; the parts, in the order of their
// names.
std::vector<fs::path> split(const fs::path &folder, const std::string &data, const std::string &switches)
{
    fs::create_directories(folder);
    const fs::path file = folder.parent_path() / "d.bin";
    writeFile(file, data);
    EXPECT_EQ(encodeFileInto(file, folder, switches), 0) << switches;
    std::vector<fs::path> parts;
    for (const std::string &name : listFolder(folder))
        parts.push_back(folder / name);
    return parts;
}

std::vector<std::string> texts(const std::vector<fs::path> &parts)
{
    std::vector<std::string> t;
    for (const fs::path &p : parts)
        t.push_back(readFile(p));
    return t;
}

std::string joined(const std::vector<std::string> &pieces)
{
    return std::accumulate(pieces.begin(), pieces.end(), std::string());
}

// Restores the texts given as targets into a fresh folder `out`.
ish::Result restoreFrom(const std::vector<fs::path> &targets, const fs::path &out, ish::Interaction &ui)
{
    fs::create_directories(out);
    std::vector<std::string> names;
    for (const fs::path &t : targets)
        names.push_back(t.string());
    std::string bad;
    return ish::run(names, "/a /f=" + quote(out), ish::CreateOptions{}, ui, bad);
}

// Garbles three rows of the first block of a part, more than its parity rebuilds.
std::string damaged(const std::string &text)
{
    std::vector<std::string> lines = splitLines(text);
    int rows = 0;
    for (std::string &l : lines)
        if (!l.empty() && l[0] != '#' && rows++ < 3)
            l[10] = l[10] == '0' ? '1' : '0';
    std::string s;
    for (const std::string &l : lines)
        s += l + "\n";
    return s;
}

// Lines cut at `width` columns, as a mail client's hard wrap leaves them.
std::string folded(const std::string &text, std::size_t width)
{
    std::string out;
    for (const std::string &line : splitLines(text)) {
        for (std::size_t at = 0; at < line.size(); at += width)
            out += line.substr(at, width) + "\n";
        if (line.empty())
            out += "\n";
    }
    return out;
}

// One stored mail for each text, plain text without a transfer encoding, as an mbox holds them.
std::string mailbox(const std::vector<std::string> &parts, bool eightBit)
{
    std::string box;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        box += "From sender@example.org Sat Jan  2 10:00:0" + std::to_string(i % 10) + " 2027\n";
        box += "From: sender@example.org\nTo: friend@example.org\nSubject: d.bin, a part\n";
        box += "Message-ID: <part" + std::to_string(i) + "@example.org>\nMIME-Version: 1.0\n";
        box += eightBit ? "Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: 8bit\n\n"
                        : "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n\n";
        box += "Here is a part.\n\n" + parts[i] + "\n-- \nsender\n\n";
    }
    return box;
}

// The texts between the separator lines that mail_forms.py's "mbox-parts" mails one a message, with
// transfer encodings, as Python's email package sends them and a mailbox stores them.
std::string encodedMailboxInput(const std::vector<std::string> &parts)
{
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += (i > 0 ? "# ---- cut here ----\n" : "") + parts[i];
    return s;
}

// --- The layout ---------------------------------------------------------------------------------------------

// Encodes into memory, to see how long the text really is.
class StringWriter : public Writer
{
public:
    std::string text;
    int write(const void *data, std::size_t size) override
    {
        text.append(static_cast<const char *>(data), size);
        m_written += size;
        return 0;
    }
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override
    {
        text.replace(offset, size, static_cast<const char *>(data), size);
        return 0;
    }
};

struct LayoutCase
{
    const char *switches;
    std::uint64_t size;
};

class Layout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(Layout, TextSizeIsWhatTheEncoderWrites)
{
    const LayoutCase c = GetParam();
    TempDir dir;
    writeFile(dir / "f.bin", randomBytes(c.size, 5));
    Input in;
    ASSERT_EQ(in.open(dir / "f.bin"), Input::Opened::Ok);
    const ish::CreateOptions opt = createOptions(c.switches);
    const Header whole = headerFor(in, "日本語の名前.bin", opt);
    PartPlan plan;
    plan.dataParts = 12;
    plan.recoveryParts = 3;
    plan.partLength = std::max<std::uint64_t>(c.size, 1);
    // The file in one text, and a part of it, the last recovery part having the longest title.
    for (const bool part : {false, true}) {
        Header h = part ? partHeader(whole, plan, 14, 0x12345678) : whole;
        h.size = c.size;
        StringWriter text;
        OutBuffer out(text);
        ish::DefaultAnswers ui;
        Work work(ui, 0);
        ASSERT_EQ(encodeSection(in, h, opt, text, out, work), 0);
        // With short lines a row may take one line more, where ' would begin one: the size counts that line for
        // every row, so the text is no longer, and shorter at most by a line end a row.
        const std::uint64_t size = sectionTextSize(h, opt);
        if (opt.lineWidth == 0) {
            EXPECT_EQ(size, text.text.size()) << c.switches << " part " << part;
        } else {
            EXPECT_GE(size, text.text.size()) << c.switches << " part " << part;
            EXPECT_LE(size, text.text.size() + (h.dataRows() + 2 * h.blocks()) * lineEnd(h.os).size())
                << c.switches << " part " << part;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, Layout,
                         testing::Values(LayoutCase{"/n /u /s7", 0}, LayoutCase{"/n /u /s7", 1},
                                         LayoutCase{"/n /m /s8", 74 * 38}, LayoutCase{"/e /m /ss /t7", 74 * 38 + 1},
                                         LayoutCase{"/n /9 /sn /t1", 5000}, LayoutCase{"/n /u /s7 /t0", 100000},
                                         LayoutCase{"/n /m /s8 /w33", 12345}, LayoutCase{"/e /c /s7 /w60 /t20", 9999}));

// Each part's text fits the limit, the parts sort by name, and they are no smaller than they must be.
struct FitCase
{
    const char *name;
    std::size_t size;
    const char *switches;
    std::size_t parts; // data and recovery parts
};

class Fit : public testing::TestWithParam<FitCase>
{
};

TEST_P(Fit, EveryPartFitsAndTheirNamesSort)
{
    const FitCase c = GetParam();
    TempDir dir;
    const std::vector<fs::path> parts = split(dir / "parts", randomBytes(c.size, 7), c.switches);
    ASSERT_EQ(parts.size(), c.parts);
    CommandLine cmd;
    std::string bad;
    ASSERT_TRUE(parseCommandLine(std::string("x ") + c.switches, cmd, bad));
    const std::uint64_t limit = *cmd.partKiB * 1024;
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::uint64_t size = fs::file_size(parts[i]);
        EXPECT_LE(size, limit) << parts[i];
        largest = std::max(largest, size);
        EXPECT_EQ(parts[i].filename().string(),
                  partFileName("d", static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(parts.size())));
    }
    // One block more, its rows and a title line each, would have passed the limit.
    EXPECT_GT(largest + 3 * 210, limit);
}

INSTANTIATE_TEST_SUITE_P(Parts, Fit,
                         testing::Values(FitCase{"tiny", 700, "/n /u /sn /p1", 2},
                                         FitCase{"tinyRecovery", 700, "/n /u /sn /p1+1", 3},
                                         FitCase{"oneBlock", 74 * 38 * 3, "/n /u /s7 /t0 /p4", 4},
                                         FitCase{"odd", 99991, "/n /m /s8 /t13 /p7+3", 24},
                                         FitCase{"wrapped", 30000, "/e /m /ss /w40 /p5+2", 12},
                                         FitCase{"many", 1 << 20, "/n /u /s7 /p2", 945},
                                         FitCase{"mostWithRecovery", 248000, "/n /u /sn /p2+32", 256}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Parts, FileThatFitsOnePartIsOneTextAsWithoutTheSwitch)
{
    TempDir dir;
    const std::string data = randomBytes(3000, 8);
    const std::vector<fs::path> parts = split(dir / "parts", data, "/n /u /s7 /p64+2");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].filename(), "d.ish");
    fs::create_directories(dir / "plain");
    ASSERT_EQ(encodeFileInto(dir / "d.bin", dir / "plain", "/n /u /s7"), 0);
    EXPECT_EQ(readFile(parts[0]), readFile(dir / "plain" / "d.ish"));
}

TEST(Parts, RefusedWhereTheyCannotBeMade)
{
    TempDir dir;
    ish::DefaultAnswers ui;
    std::string bad;
    // More parts than recovery parts can cover: 225 data parts beside 32 recovery parts.
    writeFile(dir / "d.bin", randomBytes(249000, 9));
    EXPECT_EQ(ish::run({(dir / "d.bin").string()}, "/n /u /sn /p2+32 /f=" + quote(dir.path()), {}, ui, bad), 0x8023);
    // A part too small for the header a long name takes, with a title line after every row.
    const std::string longName(200, 'n');
    writeFile(dir / longName, randomBytes(5000, 9));
    EXPECT_EQ(ish::run({(dir / longName).string()}, "/u /t1 /p1 /f=" + quote(dir.path()), {}, ui, bad), 0x8030);
    // One ish file for parts cannot be.
    EXPECT_EQ(ish::run({(dir / "d.bin").string()}, "/u /p64 /YA " + quote(dir / "all.ish"), {}, ui, bad), 0x801C);
    EXPECT_NE(bad.find("/YA"), std::string::npos) << bad;
    const std::vector<std::string> left = listFolder(dir.path());
    EXPECT_EQ(left, (std::vector<std::string>{"d.bin", longName}));
}

TEST(Parts, ExistingPartsAreReplacedOnlyAtTheCallersWordAskedOnce)
{
    TempDir dir;
    fs::create_directories(dir / "parts");
    writeFile(dir / "d.bin", randomBytes(20000, 10));
    writeFile(dir / "parts" / "d.02.ish", "an old part");
    writeFile(dir / "parts" / "d.03.ish", "another");
    ish::CreateOptions options = createOptions("/n /u /s7 /p4");
    options.folder = (dir / "parts").string();
    ScriptedAnswers no;
    EXPECT_EQ(ish::encodeFile((dir / "d.bin").string(), options, no), 0x8030);
    EXPECT_EQ(no.asked, std::vector<std::string>{(dir / "parts" / "d.02.ish").string()});
    EXPECT_EQ(listFolder(dir / "parts"), (std::vector<std::string>{"d.02.ish", "d.03.ish"}));
    ScriptedAnswers yes;
    yes.overwriteAnswer = true;
    EXPECT_EQ(ish::encodeFile((dir / "d.bin").string(), options, yes), 0);
    EXPECT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(listFolder(dir / "parts").size(), 8u);
    EXPECT_NE(readFile(dir / "parts" / "d.02.ish"), "an old part");
}

TEST(Parts, RunThatFailsPartWayLeavesNoParts)
{
    TempDir dir;
    fs::create_directories(dir / "parts");
    writeFile(dir / "d.bin", randomBytes(20000, 11));
    // A folder where the fourth part would go: the first three are made, then taken away again.
    fs::create_directory(dir / "parts" / "d.04.ish");
    ish::CreateOptions options = createOptions("/n /u /s7 /p4");
    options.folder = (dir / "parts").string();
    ish::DefaultAnswers ui;
    EXPECT_EQ(ish::encodeFile((dir / "d.bin").string(), options, ui), 0x8030);
    EXPECT_EQ(listFolder(dir / "parts"), std::vector<std::string>{"d.04.ish"});
}

// --- The header ---------------------------------------------------------------------------------------------

TEST(PartHeader, FieldsComeBackAndOlderReadersSeeALaterVersion)
{
    Header whole;
    whole.size = 1000000;
    whole.mtime = 1000000000;
    whole.name = "写真.lzh";
    whole.os = ish::TargetOs::Unix;
    PartPlan plan;
    plan.dataParts = 7;
    plan.recoveryParts = 2;
    plan.partLength = 150000;
    for (std::uint32_t index : {0u, 6u, 8u}) {
        Header h = partHeader(whole, plan, index, 0xCAFEF00D);
        h.crc = 0x01020304;
        const std::string record = headerRecord(h);
        const auto *p = reinterpret_cast<const unsigned char *>(record.data());
        Header back;
        ASSERT_EQ(parseHeaderRecord(p, record.size(), back), HeaderParse::Ok);
        ASSERT_TRUE(back.part);
        EXPECT_EQ(*back.part, *h.part);
        EXPECT_EQ(back.size, index == 6 ? 100000u : 150000u);
        EXPECT_EQ(back.crc, 0x01020304u);
        EXPECT_EQ(back.tag(), h.tag());
        // The first check covers the fields of format 1, so an older reader gets as far as the version.
        const std::size_t n = p[24];
        EXPECT_EQ(crc32c(0, p, 25 + n), std::uint32_t(p[25 + n] | p[26 + n] << 8 | p[27 + n] << 16 | p[28 + n] << 24));
        // A part's record is of the version after that of a file in one text.
        EXPECT_EQ(p[1], kPartsVersion);
        EXPECT_GT(p[1], kTextVersion);
    }
    // A file in one text keeps the record it had, without the part fields.
    const std::string plain = headerRecord(whole);
    EXPECT_EQ(plain[1], static_cast<char>(kTextVersion));
    EXPECT_EQ(plain.size(), 25 + whole.name.size() + 4);
    // Parts of one file never share a tag, so the rows of one never pass as another's.
    EXPECT_NE(partHeader(whole, plan, 0, 0).tag(), partHeader(whole, plan, 1, 0).tag());
}

TEST(PartHeader, FieldsThatCannotBeAreABrokenHeader)
{
    Header whole;
    whole.size = 1000;
    whole.name = "a";
    PartPlan plan;
    plan.dataParts = 4;
    plan.recoveryParts = 1;
    plan.partLength = 300;
    const auto parse = [](const Header &h) {
        const std::string record = headerRecord(h);
        Header back;
        return parseHeaderRecord(reinterpret_cast<const unsigned char *>(record.data()), record.size(), back);
    };
    EXPECT_EQ(parse(partHeader(whole, plan, 3, 0)), HeaderParse::Ok);
    const std::vector<std::function<void(Header &)>> wrong = {
        [](Header &h) { h.size = 299; },               // a data part shorter than its place
        [](Header &h) { h.part->index = 5; },          // past the last part
        [](Header &h) { h.part->dataParts = 2; },      // parts that do not cover the file
        [](Header &h) { h.part->partLength = 0; },     // parts of nothing
        [](Header &h) { h.part->recoveryParts = 33; }, // more recovery parts than the code takes
        [](Header &h) { h.part->fileSize = 0; },       // an empty file in parts
        [](Header &h) {
            h.part->dataParts = 250;
            h.part->recoveryParts = 7;
        }, // past 256 parts
    };
    for (std::size_t k = 0; k < wrong.size(); ++k) {
        Header h = partHeader(whole, plan, 0, 0);
        wrong[k](h);
        EXPECT_EQ(parse(h), HeaderParse::Broken) << k;
    }
    Header h = partHeader(whole, plan, 0, 0);
    std::string record = headerRecord(h);
    record[record.size() - 6] ^= 1; // inside the part fields
    Header back;
    EXPECT_EQ(parseHeaderRecord(reinterpret_cast<const unsigned char *>(record.data()), record.size(), back),
              HeaderParse::BadCrc);
}

// --- The code across the parts ------------------------------------------------------------------------------

// Any as many lost data parts as there are recovery parts come back, whichever parts are lost.
TEST(RecoveryCode, AnyLostPartsAsManyAsRecoveryPartsComeBack)
{
    std::mt19937 gen(27);
    for (const auto &[data, recovery] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {5, 3}, {30, 4}, {224, 32}}) {
        const std::size_t length = 64;
        std::vector<std::string> parts(static_cast<std::size_t>(data + recovery), std::string(length, '\0'));
        for (int i = 0; i < data; ++i)
            for (char &c : parts[static_cast<std::size_t>(i)])
                c = static_cast<char>(gen());
        std::vector<unsigned char *> out;
        for (int r = 0; r < recovery; ++r)
            out.push_back(reinterpret_cast<unsigned char *>(parts[static_cast<std::size_t>(data + r)].data()));
        for (int i = 0; i < data; ++i)
            addToRecovery(out.data(), recovery, i,
                          reinterpret_cast<const unsigned char *>(parts[static_cast<std::size_t>(i)].data()), length);
        for (int round = 0; round < 200; ++round) {
            // A random set of `recovery` parts lost, data and recovery alike.
            std::vector<int> order(parts.size());
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), gen);
            std::vector<bool> have(parts.size(), true);
            for (int k = 0; k < recovery; ++k)
                have[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = false;
            const std::optional<Rebuild> plan = Rebuild::plan(data, have);
            ASSERT_TRUE(plan);
            for (std::size_t j = 0; j < plan->lost().size(); ++j) {
                std::string made(length, '\0');
                for (std::size_t u = 0; u < plan->used().size(); ++u)
                    gfMulAdd(reinterpret_cast<unsigned char *>(made.data()),
                             reinterpret_cast<const unsigned char *>(
                                 parts[static_cast<std::size_t>(plan->used()[u])].data()),
                             plan->coefficient(j, u), length);
                ASSERT_EQ(made, parts[static_cast<std::size_t>(plan->lost()[j])])
                    << data << "+" << recovery << " part " << plan->lost()[j];
            }
        }
        std::vector<bool> tooFew(parts.size(), true);
        for (int k = 0; k <= recovery && k < data; ++k)
            tooFew[static_cast<std::size_t>(k)] = false;
        if (recovery < data) {
            EXPECT_FALSE(Rebuild::plan(data, tooFew));
        }
    }
}

TEST(RecoveryCode, FirstRecoveryPartIsTheXorOfTheData)
{
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(recoveryCoefficient(0, i), 1) << i;
    // The coefficients as the format document gives them.
    EXPECT_EQ(recoveryCoefficient(1, 0), gfDiv(255, 254));
    EXPECT_EQ(recoveryCoefficient(3, 7), gfDiv(255 ^ 7, 252 ^ 7));
}

// --- Restoring ----------------------------------------------------------------------------------------------

enum class Order
{
    InOrder,
    Reversed,
    Shuffled,
    Duplicated,
    TwiceOneDamaged
};
enum class Carrier
{
    SeparateFiles,
    OneText,
    Wildcard,
    StandardInput,
    Mailbox,
    MailboxEncoded,
    Wrapped
};

struct OrderCase
{
    const char *name;
    const char *switches;
    std::size_t size;
    Order order;
    Carrier carrier;
};

std::vector<std::string> arranged(std::vector<std::string> parts, Order order)
{
    switch (order) {
    case Order::InOrder:
        break;
    case Order::Reversed:
        std::reverse(parts.begin(), parts.end());
        break;
    case Order::Shuffled: {
        std::mt19937 gen(static_cast<unsigned>(parts.size()));
        std::shuffle(parts.begin(), parts.end(), gen);
        break;
    }
    case Order::Duplicated: {
        const std::vector<std::string> once = parts;
        parts.insert(parts.end(), once.rbegin(), once.rend());
        break;
    }
    case Order::TwiceOneDamaged:
        // Each part's first copy beyond what its rows' parity rebuilds, a whole copy later on.
        const std::vector<std::string> once = parts;
        for (std::string &p : parts)
            p = damaged(p);
        parts.insert(parts.end(), once.begin(), once.end());
        break;
    }
    return parts;
}

// Hands the texts to a run as the carrier brings them.
ish::Result deliver(const TempDir &dir, const std::vector<std::string> &parts, Carrier carrier, bool eightBit,
                    const fs::path &out, ish::Interaction &ui)
{
    const fs::path in = dir / "in";
    fs::create_directories(in);
    std::vector<fs::path> files;
    switch (carrier) {
    case Carrier::SeparateFiles:
    case Carrier::Wildcard:
        for (std::size_t i = 0; i < parts.size(); ++i) {
            files.push_back(in / ("mail" + std::to_string(1000 + i) + ".txt"));
            writeFile(files.back(), parts[i]);
        }
        if (carrier == Carrier::Wildcard)
            files = {in / "mail*.txt"};
        break;
    case Carrier::OneText:
    case Carrier::StandardInput:
        files.push_back(in / "all.txt");
        writeFile(files.back(), joined(parts));
        break;
    case Carrier::Mailbox:
        files.push_back(in / "mbox");
        writeFile(files.back(), mailbox(parts, eightBit));
        break;
    case Carrier::MailboxEncoded:
        files.push_back(in / "mbox");
        writeFile(in / "parts.txt", encodedMailboxInput(parts));
        EXPECT_EQ(runShell("python3 '" + (fs::path(ISH_TEST_SOURCE_DIR) / "mail_forms.py").string() + "' mbox-parts '" +
                           (in / "parts.txt").string() + "' '" + files.back().string() + "'")
                      .status,
                  0);
        break;
    case Carrier::Wrapped: {
        std::string text;
        for (const std::string &p : parts)
            text += folded(p, 76);
        files.push_back(in / "wrapped.txt");
        writeFile(files.back(), text);
        break;
    }
    }
    if (carrier != Carrier::StandardInput)
        return restoreFrom(files, out, ui);
    fs::create_directories(out);
    const int fd = ::open(files[0].c_str(), O_RDONLY | O_CLOEXEC);
    ish::RestoreOptions options;
    options.folder = out.string();
    options.sameFile = ish::SamePolicy::All;
    const ish::Result r = ish::restoreFile(fd, "standard input", options, ui);
    ::close(fd);
    return r;
}

class Orders : public testing::TestWithParam<OrderCase>
{
};

TEST_P(Orders, FileComesBackWhole)
{
    const OrderCase c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(c.size, static_cast<std::uint32_t>(c.size));
    const std::vector<fs::path> parts = split(dir / "parts", data, c.switches);
    ASSERT_GT(parts.size(), 2u);
    const bool eight = std::string(c.switches).find("/s8") != std::string::npos ||
                       std::string(c.switches).find("/ss") != std::string::npos;
    Heard ui;
    EXPECT_EQ(deliver(dir, arranged(texts(parts), c.order), c.carrier, eight, dir / "out", ui), 0);
    // MS-DOS stores the name as D.BIN.
    const std::vector<std::string> out = listFolder(dir / "out");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(fs::path(out[0]).extension().string().size(), 4u);
    EXPECT_TRUE(readFile(dir / "out" / out[0]) == data);
    EXPECT_TRUE(ui.problems.empty());
}

std::vector<OrderCase> orderCases()
{
    std::vector<OrderCase> cases;
    const std::pair<const char *, const char *> systems[] = {{"jis7", "/n /u /s7 /p8+1"},
                                                             {"nonkana", "/e /m /sn /t7 /p6+2"},
                                                             {"jis8", "/n /u /s8 /p9"},
                                                             {"sjis", "/n /m /ss /p7+3"}};
    const std::pair<const char *, Order> orders[] = {{"inOrder", Order::InOrder},
                                                     {"reversed", Order::Reversed},
                                                     {"shuffled", Order::Shuffled},
                                                     {"duplicated", Order::Duplicated},
                                                     {"twiceOneDamaged", Order::TwiceOneDamaged}};
    const std::pair<const char *, Carrier> carriers[] = {
        {"separate", Carrier::SeparateFiles}, {"oneText", Carrier::OneText},
        {"wildcard", Carrier::Wildcard},      {"stdin", Carrier::StandardInput},
        {"mailbox", Carrier::Mailbox},        {"mailboxEncoded", Carrier::MailboxEncoded},
        {"wrapped", Carrier::Wrapped}};
    static std::vector<std::string> names;
    names.reserve(200);
    for (const auto &[system, switches] : systems)
        for (const auto &[order, o] : orders)
            for (const auto &[carrier, k] : carriers) {
                names.push_back(std::string(system) + "_" + order + "_" + carrier);
                cases.push_back({names.back().c_str(), switches, 40000, o, k});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Parts, Orders, testing::ValuesIn(orderCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The parts left after a loss, in shuffled order, as separate files and as one text.
ish::Result restoreWithout(const TempDir &dir, const std::vector<fs::path> &parts, const std::vector<std::size_t> &lost,
                           Carrier carrier, const fs::path &out, Heard &ui)
{
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (std::find(lost.begin(), lost.end(), i) == lost.end())
            kept.push_back(readFile(parts[i]));
    fs::remove_all(dir / "in");
    return deliver(dir, arranged(kept, Order::Shuffled), carrier, false, out, ui);
}

struct LossCase
{
    const char *name;
    const char *switches;
    std::size_t size;
    std::size_t lost; // parts lost at once: every choice of them is tried
};

class Losses : public testing::TestWithParam<LossCase>
{
};

TEST_P(Losses, EveryChoiceOfLostPartsIsRebuilt)
{
    const LossCase c = GetParam();
    TempDir dir;
    const std::string data = randomBytes(c.size, 31);
    const std::vector<fs::path> parts = split(dir / "parts", data, c.switches);
    std::vector<std::vector<std::size_t>> choices;
    for (std::size_t a = 0; a < parts.size(); ++a) {
        if (c.lost == 1)
            choices.push_back({a});
        else
            for (std::size_t b = a + 1; b < parts.size(); ++b)
                choices.push_back({a, b});
    }
    int round = 0;
    for (const std::vector<std::size_t> &lost : choices) {
        const fs::path out = dir / ("out" + std::to_string(round));
        Heard ui;
        const Carrier carrier = round++ % 2 ? Carrier::OneText : Carrier::SeparateFiles;
        ASSERT_EQ(restoreWithout(dir, parts, lost, carrier, out, ui), 0) << lost[0];
        ASSERT_TRUE(readFile(out / "d.bin") == data) << lost[0];
        fs::remove_all(out);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, Losses,
                         testing::Values(LossCase{"eachOfSixWithOneRecovery", "/n /u /s7 /p6+1", 25000, 1},
                                         LossCase{"eachPairOfNineWithTwo", "/n /u /s8 /p5+2", 26000, 2},
                                         LossCase{"eachPairOfElevenWithThree", "/n /u /sn /p4+3", 22000, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase
{
    const char *name;
    const char *switches;
    std::vector<std::size_t> lost;
    std::vector<std::uint32_t> told;
};

class TooManyLost : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(TooManyLost, NothingIsWrittenAndTheMissingPartsAreNamed)
{
    const RefusalCase c = GetParam();
    TempDir dir;
    const std::vector<fs::path> parts = split(dir / "parts", randomBytes(25000, 41), c.switches);
    for (const Carrier carrier : {Carrier::SeparateFiles, Carrier::OneText}) {
        const fs::path out = dir / "out";
        Heard ui;
        EXPECT_EQ(restoreWithout(dir, parts, c.lost, carrier, out, ui), 0x800C);
        EXPECT_TRUE(listFolder(out).empty()); // not even a temporary file
        EXPECT_EQ(ui.missingFile, (out / "d.bin").string());
        EXPECT_EQ(ui.missing, c.told);
        EXPECT_EQ(ui.parts, parts.size());
        EXPECT_EQ(ui.problems, std::vector<ish::Result>{ish::Result::Uncorrectable});
        fs::remove_all(out);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, TooManyLost,
                         testing::Values(RefusalCase{"noRecovery", "/n /u /s7 /p6", {2}, {3}},
                                         RefusalCase{"oneMoreThanRecovery", "/n /u /s7 /p6+2", {0, 3, 6}, {1, 4, 7}},
                                         RefusalCase{"recoveryPartsLostToo", "/n /u /s7 /p6+1", {5, 1}, {2, 6}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The recovery parts after the data parts, as a sender sends them: the lost parts are made as the last
// recovery part needed comes; whatever comes of them later changes nothing.
TEST(Parts, LostPartsAreMadeAsTheRecoveryPartsComeInOrder)
{
    TempDir dir;
    const std::string data = randomBytes(30000, 43);
    const std::vector<fs::path> parts = split(dir / "parts", data, "/n /u /s7 /p6+2");
    ASSERT_EQ(parts.size(), 10u); // 8 data parts, 2 recovery parts
    const std::vector<std::string> t = texts(parts);
    const std::string lostOne = damaged(t[1]);
    const std::vector<std::pair<const char *, std::vector<std::string>>> orders = {
        {"one lost", {t[0], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]}},
        {"two lost", {t[0], t[2], t[3], t[5], t[6], t[7], t[8], t[9]}},
        {"the lost part damaged after", {t[0], t[2], t[3], t[4], t[5], t[6], t[7], t[8], lostOne, t[9]}},
        {"the lost part whole after", {t[0], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[1], t[9]}},
        {"the recovery part damaged, then whole", {t[0], t[2], t[3], t[4], t[5], t[6], t[7], damaged(t[8]), t[8]}},
        {"the second recovery part first", {t[0], t[2], t[3], t[4], t[5], t[6], t[7], t[9], t[8]}},
    };
    for (const auto &[name, order] : orders)
        for (const Carrier carrier : {Carrier::SeparateFiles, Carrier::OneText}) {
            fs::remove_all(dir / "in");
            fs::remove_all(dir / "out");
            Heard ui;
            EXPECT_EQ(deliver(dir, order, carrier, false, dir / "out", ui), 0) << name;
            EXPECT_TRUE(readFile(dir / "out" / "d.bin") == data) << name;
        }
}

// 50 MiB in parts of at most 2 MiB with two recovery parts: restored bit for bit without any two of its parts,
// shuffled, from separate files and from one mailbox, in every code system. Every pair is tried when
// ISH_PARTS_EVERY_PAIR is set (a run of several minutes); otherwise a few that stand for the rest: two data
// parts side by side, the first and the last, a data part and a recovery part, both recovery parts.
class FiftyMiB : public testing::TestWithParam<const char *>
{
};

TEST_P(FiftyMiB, RestoresWithoutAnyTwoParts)
{
    const std::string code = GetParam();
    TempDir dir;
    static const std::string data = randomBytes(50u << 20, 50);
    const std::vector<fs::path> parts = split(dir / "parts", data, "/n /u " + code + " /p2048+2");
    const std::size_t n = parts.size();
    ASSERT_GT(n, 30u);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    if (std::getenv("ISH_PARTS_EVERY_PAIR")) {
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                pairs.emplace_back(a, b);
    } else {
        pairs = {{0, 1}, {0, n - 3}, {n / 2, n / 2 + 1}, {7, n - 1}, {n - 2, n - 1}};
    }
    const std::vector<std::string> t = texts(parts);
    const bool eight = code == "/s8" || code == "/ss";
    std::mt19937 gen(7);
    int round = 0;
    for (const auto &[a, b] : pairs) {
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < n; ++i)
            if (i != a && i != b)
                kept.push_back(i);
        std::shuffle(kept.begin(), kept.end(), gen);
        std::vector<fs::path> files;
        std::vector<std::string> mails;
        for (const std::size_t i : kept) {
            files.push_back(parts[i]);
            mails.push_back(t[i]);
        }
        const fs::path out = dir / ("out" + std::to_string(round++));
        Heard fromFiles;
        ASSERT_EQ(restoreFrom(files, out, fromFiles), 0) << code << " without " << a + 1 << " and " << b + 1;
        ASSERT_TRUE(readFile(out / "d.bin") == data) << code << " without " << a + 1 << " and " << b + 1;
        fs::remove_all(out);
        writeFile(dir / "mbox", mailbox(mails, eight));
        Heard fromMailbox;
        ASSERT_EQ(restoreFrom({dir / "mbox"}, out, fromMailbox), 0)
            << code << " mailbox without " << a + 1 << ", " << b + 1;
        ASSERT_TRUE(readFile(out / "d.bin") == data) << code << " mailbox without " << a + 1 << " and " << b + 1;
        fs::remove_all(out);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, FiftyMiB, testing::Values("/s7", "/sn", "/s8", "/ss"), [](const auto &info) {
    const std::string code = info.param;
    return code == "/s7" ? std::string("jis7") : code == "/sn" ? "nonkana" : code == "/s8" ? "jis8" : "sjis";
});

TEST(Parts, DamagedBeyondRepairCountsAsMissing)
{
    TempDir dir;
    const std::vector<fs::path> parts = split(dir / "parts", randomBytes(25000, 42), "/n /u /s7 /p6+1");
    std::vector<std::string> t = texts(parts);
    t[1] = damaged(t[1]);
    t[4] = damaged(t[4]);
    Heard ui;
    EXPECT_EQ(deliver(dir, t, Carrier::OneText, false, dir / "out", ui), 0x800C);
    EXPECT_EQ(ui.missing, (std::vector<std::uint32_t>{2, 5}));
    EXPECT_TRUE(listFolder(dir / "out").empty());
    // One damaged part alone is rebuilt.
    t[4] = readFile(parts[4]);
    Heard again;
    EXPECT_EQ(deliver(dir, t, Carrier::SeparateFiles, false, dir / "out2", again), 0);
    EXPECT_TRUE(readFile(dir / "out2" / "d.bin") == randomBytes(25000, 42));
}

TEST(Parts, MixedWithOtherSectionsAndAnotherSplitFile)
{
    TempDir dir;
    const std::string one = randomBytes(30000, 51), two = randomBytes(20000, 52), single = randomBytes(3000, 53);
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    writeFile(dir / "one.bin", one);
    writeFile(dir / "two.bin", two);
    writeFile(dir / "single.bin", single);
    ASSERT_EQ(encodeFileInto(dir / "one.bin", dir / "a", "/n /u /s7 /p5+1"), 0);
    ASSERT_EQ(encodeFileInto(dir / "two.bin", dir / "b", "/n /u /s8 /p4+2"), 0);
    ASSERT_EQ(encodeFileInto(dir / "single.bin", dir.path(), "/n /u /sn"), 0);
    std::vector<std::string> pieces;
    for (const std::string &name : listFolder(dir / "a"))
        pieces.push_back(readFile(dir / "a" / name));
    for (const std::string &name : listFolder(dir / "b"))
        pieces.push_back(readFile(dir / "b" / name));
    pieces.push_back(readFile(dir / "single.ish"));
    pieces.push_back("Some words between the texts, # and a mark.\n");
    std::mt19937 gen(5);
    std::shuffle(pieces.begin(), pieces.end(), gen);
    // Each split file loses a part.
    pieces.erase(std::find(pieces.begin(), pieces.end(), readFile(dir / "a" / "one.03.ish")));
    pieces.erase(std::find(pieces.begin(), pieces.end(), readFile(dir / "b" / "two.01.ish")));
    writeFile(dir / "mixed.txt", joined(pieces));
    Heard ui;
    EXPECT_EQ(restoreFrom({dir / "mixed.txt"}, dir / "out", ui), 0);
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"one.bin", "single.bin", "two.bin"}));
    EXPECT_TRUE(readFile(dir / "out" / "one.bin") == one);
    EXPECT_TRUE(readFile(dir / "out" / "two.bin") == two);
    EXPECT_TRUE(readFile(dir / "out" / "single.bin") == single);
}

TEST(Parts, PatternsChooseASplitFile)
{
    TempDir dir;
    const std::string data = randomBytes(20000, 61);
    const std::vector<fs::path> parts = split(dir / "parts", data, "/n /u /s7 /p4");
    Heard ui;
    std::vector<std::string> names;
    for (const fs::path &p : parts)
        names.push_back(p.string());
    std::string bad;
    fs::create_directories(dir / "out");
    EXPECT_EQ(ish::run(names, "/a /Y other.bin /f=" + quote(dir / "out"), {}, ui, bad), 0x800F);
    EXPECT_TRUE(listFolder(dir / "out").empty());
    EXPECT_EQ(ish::run(names, "/a /Y D.BIN /f=" + quote(dir / "out"), {}, ui, bad), 0);
    EXPECT_TRUE(readFile(dir / "out" / "d.bin") == data);
}

TEST(Parts, SameFileQuestionIsAskedOnceForTheFile)
{
    TempDir dir;
    const std::string data = randomBytes(20000, 62);
    const std::vector<fs::path> parts = split(dir / "parts", data, "/n /u /s7 /p4+1");
    fs::create_directories(dir / "out");
    writeFile(dir / "out" / "d.bin", "old");
    std::vector<std::string> names;
    for (const fs::path &p : parts)
        names.push_back(p.string());
    std::string bad;
    ScriptedAnswers no;
    EXPECT_EQ(ish::run(names, "/q /f=" + quote(dir / "out"), {}, no, bad), 0x8007);
    EXPECT_EQ(no.asked, std::vector<std::string>{(dir / "out" / "d.bin").string()});
    EXPECT_EQ(readFile(dir / "out" / "d.bin"), "old");
    ScriptedAnswers yes;
    yes.sameAnswers = {ish::SameFileAnswer::Yes};
    EXPECT_EQ(ish::run(names, "/q /f=" + quote(dir / "out"), {}, yes, bad), 0);
    EXPECT_EQ(yes.asked.size(), 1u);
    EXPECT_TRUE(readFile(dir / "out" / "d.bin") == data);
}

TEST(Parts, RestoredToStandardOutput)
{
    TempDir dir;
    const std::string data = randomBytes(30000, 63);
    const std::vector<fs::path> parts = split(dir / "parts", data, "/n /u /s7 /p5+2");
    std::vector<std::string> t = texts(parts);
    t.erase(t.begin() + 2);
    std::reverse(t.begin(), t.end());
    writeFile(dir / "all.txt", joined(t));
    const int out = ::open((dir / "restored").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ish::StreamOptions streams;
    streams.output = out;
    streams.outputName = "standard output";
    streams.scratchFolder = dir.path().string();
    Heard ui;
    EXPECT_EQ(ish::restoreTo((dir / "all.txt").string(), {}, streams, ui), 0);
    ::close(out);
    EXPECT_TRUE(readFile(dir / "restored") == data);
    // Too few parts: nothing goes out.
    t.erase(t.begin(), t.begin() + 2);
    writeFile(dir / "few.txt", joined(t));
    const int none = ::open((dir / "none").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    streams.output = none;
    Heard few;
    EXPECT_EQ(ish::restoreTo((dir / "few.txt").string(), {}, streams, few), 0x800C);
    ::close(none);
    EXPECT_EQ(readFile(dir / "none"), "");
    EXPECT_EQ(few.missing.size(), 3u);
}

TEST(Parts, ToStandardOutputOneAfterAnotherWithASeparator)
{
    TempDir dir;
    const std::string data = randomBytes(30000, 64);
    writeFile(dir / "d.bin", data);
    const std::vector<fs::path> files = split(dir / "parts", data, "/n /m /s7 /p5+2");
    const int out = ::open((dir / "text").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ish::StreamOptions streams;
    streams.output = out;
    streams.scratchFolder = dir.path().string();
    ish::DefaultAnswers ui;
    ASSERT_EQ(ish::encodeTo({(dir / "d.bin").string()}, createOptions("/n /m /s7 /p5+2"), streams, ui), 0);
    ::close(out);
    // The same parts as the files, with the separator line between them.
    std::string expected;
    for (std::size_t i = 0; i < files.size(); ++i)
        expected += (i > 0 ? std::string(kPartSeparator) + "\r\n" : std::string()) + readFile(files[i]);
    EXPECT_TRUE(readFile(dir / "text") == expected);
}

TEST(Parts, ListShowsASplitFileOnceWithItsParts)
{
    TempDir dir;
    const std::vector<fs::path> parts = split(dir / "parts", randomBytes(30000, 71), "/n /u /s7 /p6+2");
    ASSERT_EQ(parts.size(), 10u);
    const auto listed = [&](const std::vector<std::size_t> &lost, ListChecks &checks) {
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (std::find(lost.begin(), lost.end(), i) == lost.end())
                kept.push_back(readFile(parts[i]));
        std::reverse(kept.begin(), kept.end());
        writeFile(dir / "list.txt", joined(kept));
        std::string text;
        EXPECT_EQ(
            listText((dir / "list.txt").string(), text, kListChecksUpTo, std::string::npos, true, nullptr, &checks), 0);
        return splitLines(text);
    };
    ListChecks all;
    std::vector<std::string> lines = listed({}, all);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "Files: 1, 30000 bytes");
    EXPECT_EQ(lines[8], "d.bin");
    EXPECT_TRUE(lines[9].starts_with("     30000 ")) << lines[9];
    EXPECT_TRUE(lines[9].ends_with(" 10 parts")) << lines[9];
    EXPECT_TRUE(all.damaged.empty());
    ListChecks two;
    lines = listed({3, 8}, two);
    EXPECT_TRUE(lines[9].ends_with(" 8/10 parts, missing 4 9")) << lines[9];
    EXPECT_TRUE(two.damaged.empty());
    ListChecks three;
    lines = listed({0, 1, 2}, three);
    EXPECT_TRUE(lines[9].ends_with(" 7/10 parts, missing 1 2 3, damaged")) << lines[9];
    EXPECT_EQ(three.damaged, std::vector<std::string>{"d.bin"});
    // The headers alone, every line read for them.
    std::string text;
    ASSERT_EQ(listText((dir / "list.txt").string(), text, 0, std::string::npos, false), 0);
    EXPECT_TRUE(splitLines(text)[9].ends_with(" 7/10 parts, missing 1 2 3, damaged, header ok")) << text;
}

// Parts long enough that the list jumps over their rows count as found by their headers; a streamed list
// keeps its order, the sections after a split file waiting for its parts.
TEST(Parts, StreamedListJumpsOverLongPartsInOrder)
{
    TempDir dir;
    const std::vector<fs::path> parts = split(dir / "parts", randomBytes(1500000, 73), "/n /u /s7 /p256+1");
    ASSERT_EQ(parts.size(), 10u);
    writeFile(dir / "small.bin", randomBytes(3000, 74));
    ASSERT_EQ(encodeFileInto(dir / "small.bin", dir.path(), "/n /u /s7"), 0);
    const std::string small = readFile(dir / "small.ish");
    const auto listed = [&](const std::vector<std::size_t> &lost, ListChecks &checks) {
        std::string text = small;
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (std::find(lost.begin(), lost.end(), i) == lost.end())
                text += readFile(parts[i]);
        writeFile(dir / "list.txt", text + small);
        std::string out;
        const ListOutput collect = [&](std::string_view lines) {
            out += lines;
            return true;
        };
        EXPECT_EQ(streamList((dir / "list.txt").string(), collect, kListChecksUpTo, &checks), 0);
        return splitLines(out);
    };
    ListChecks all;
    std::vector<std::string> lines = listed({}, all);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[6], "small.bin");
    EXPECT_TRUE(lines[7].ends_with(" ok")) << lines[7];
    EXPECT_EQ(lines[8], "d.bin");
    EXPECT_TRUE(lines[9].ends_with(" 10 parts, header ok")) << lines[9];
    EXPECT_EQ(lines[10], "------------------------------------------------");
    EXPECT_EQ(all.sections, 2u);
    EXPECT_EQ(all.unchecked, 1u);
    ASSERT_EQ(all.splits.size(), 1u);
    EXPECT_TRUE(all.splits[0].missing.empty());
    ListChecks two;
    lines = listed({1, 2}, two);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_TRUE(lines[9].ends_with(" 8/10 parts, missing 2 3, damaged, header ok")) << lines[9];
    ASSERT_EQ(two.splits.size(), 1u);
    EXPECT_EQ(two.splits[0].missing, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(two.damaged, std::vector<std::string>{"d.bin"});
}

TEST(Parts, ListCutKeepsRoomForASplitFile)
{
    TempDir dir;
    const std::vector<fs::path> parts = split(dir / "parts", randomBytes(30000, 72), "/n /u /s7 /p5");
    writeFile(dir / "other.bin", randomBytes(100, 73));
    ASSERT_EQ(encodeFileInto(dir / "other.bin", dir.path(), "/n /u /s7"), 0);
    writeFile(dir / "list.txt", joined(texts(parts)) + readFile(dir / "other.ish"));
    std::string whole;
    ASSERT_EQ(listText((dir / "list.txt").string(), whole, kListChecksUpTo), 0);
    // Any room at all: the list is cut at a line end, and never holds more than it has room for.
    for (std::size_t room = 150; room < whole.size() + 10; room += 7) {
        std::string text;
        ASSERT_EQ(listText((dir / "list.txt").string(), text, kListChecksUpTo, room), 0);
        ASSERT_LE(text.size(), room);
        if (room >= whole.size()) {
            EXPECT_EQ(text, whole);
        }
    }
}

} // namespace
