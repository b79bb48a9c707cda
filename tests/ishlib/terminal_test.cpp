// What the `ish` command shows on a terminal: names in its questions, its progress and its messages cannot
// steer the terminal, whatever characters a stored name or a local file name holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IshTestUtil.h"
#include "OnTerminal.h"

using namespace ishtest;

namespace {

// No byte that starts a control sequence: ESC, BEL, CSI and the other C1 controls, in UTF-8 or alone.
bool steersNothing(const std::string &shown)
{
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        if (c == 0x1b || c == 0x07 ||
            (c >= 0x80 && c <= 0x9f && (i == 0 || static_cast<unsigned char>(shown[i - 1]) == 0xc2)))
            return false;
    }
    return true;
}

TEST(Terminal, TheProgressBarShowsALocalNameEscaped)
{
    TempDir dir;
    const std::string name = "t\x1b]0;owned\x07\x1b[2J.lzh";
    writeFile(dir / name, randomBytes(8 << 20, 17));
    const Shown s = onTerminal(dir.path(), {name, "/u"});
    EXPECT_EQ(s.status, 0);
    EXPECT_NE(s.text.find("100%"), std::string::npos) << s.text;
    EXPECT_NE(s.text.find("t\\x1b]0;owned\\x07\\x1b[2J.lzh"), std::string::npos) << s.text;
    EXPECT_TRUE(steersNothing(s.text)) << s.text;
}

TEST(Terminal, TheQuestionShowsTheStoredNameAndTheFolderEscaped)
{
    TempDir dir;
    // A C1 control sequence introducer in the stored name; the output folder's own name holds ESC.
    const std::string stored = "q\xc2\x9b"
                               "2J.txt";
    const std::string out = "out\x1b[2J";
    writeFile(dir / stored, "new");
    ASSERT_EQ(encodeFileInto(dir / stored, dir.path(), "/n /u /s7"), 0);
    fs::create_directory(dir / out);
    writeFile(dir / out / stored, "old");
    const Shown s = onTerminal(dir.path(),
                               {"q\xc2\x9b"
                                "2J.ish",
                                "/f=" + out, "/q"},
                               {}, "n\n");
    EXPECT_EQ(s.status, 1) << s.text; // answered No: Skipped
    EXPECT_NE(s.text.find("out\\x1b[2J/q\\u009b2J.txt exists. Replace it?"), std::string::npos) << s.text;
    EXPECT_TRUE(steersNothing(s.text)) << s.text;
    EXPECT_EQ(readFile(dir / out / stored), "old");
}

TEST(Terminal, MessagesShowTheNamesTheyConcernEscaped)
{
    TempDir dir;
    const Shown missing = onTerminal(dir.path(), {"gone\x1b[2J\x9b.lzh", "/u"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.text.find("ish: gone\\x1b[2J\\x9b.lzh: "), std::string::npos) << missing.text;
    EXPECT_TRUE(steersNothing(missing.text)) << missing.text;
    const Shown option = onTerminal(dir.path(), {"--\x1b[2J"});
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.text.find("unknown option '--\\x1b[2J'"), std::string::npos) << option.text;
    EXPECT_TRUE(steersNothing(option.text)) << option.text;
}

// The messages of a test and of a kept ish file name the file as it is, its controls shown escaped.
TEST(Terminal, TheCommandsOtherMessagesShowTheNamesEscaped)
{
    TempDir dir;
    const std::string name = "d\x1b]0;owned\x07";
    writeFile(dir / (name + ".bin"), randomBytes(20000, 4));
    ASSERT_EQ(encodeFileInto(dir / (name + ".bin"), dir.path(), "/n /u /s7"), 0);
    const Shown kept = onTerminal(dir.path(), {"-q", name + ".bin", "/u"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.text.find("ish: d\\x1b]0;owned\\x07.ish: exists and was not replaced"), std::string::npos)
        << kept.text;
    EXPECT_TRUE(steersNothing(kept.text)) << kept.text;

    damageFirstRows(dir / (name + ".ish"), 3);
    const Shown tested = onTerminal(dir.path(), {"-t", name + ".ish"});
    EXPECT_EQ(tested.status, 1);
    EXPECT_NE(tested.text.find("ish: d\\x1b]0;owned\\x07.ish: "), std::string::npos) << tested.text;
    EXPECT_TRUE(steersNothing(tested.text)) << tested.text;
}

// The line a terminal shows at the end of what it received: carriage returns go back to its start.
std::string lastBarLine(const std::string &shown)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : shown) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string &line = lines.back();
            if (column < line.size())
                line[column] = c;
            else
                line.push_back(c);
            ++column;
        }
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find("100%") != std::string::npos)
            return *it;
    return {};
}

// A shorter progress line after a longer one leaves nothing of that one, and needs no control sequence.
TEST(Terminal, TheProgressLineKeepsNothingOfALongerOneBefore)
{
    TempDir dir;
    const std::string longer = "a-rather-long-name-of-a-file.bin";
    writeFile(dir / longer, randomBytes(4 << 20, 1));
    writeFile(dir / "s.bin", randomBytes(4 << 20, 2));
    const Shown s = onTerminal(dir.path(), {longer, "s.bin", "/u"});
    EXPECT_EQ(s.status, 0) << s.text;
    ASSERT_NE(s.text.find(longer), std::string::npos) << s.text;
    const std::string line = lastBarLine(s.text);
    const std::size_t at = line.find("100% s.bin");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.find_first_not_of(' ', at + 10), std::string::npos) << line;
    EXPECT_TRUE(steersNothing(s.text)) << s.text;
}

} // namespace
