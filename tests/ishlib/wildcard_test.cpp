// The one wildcard rule of the program and the codec: the program's file checks compare letters as
// they stand, the codec's choice of stored names ASCII letters in either case.

#include "ish/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase
{
    const char *pattern;
    const char *name;
    bool exact;      // LetterCase::Exact
    bool asciiBlind; // LetterCase::AsciiBlind
};

class Wildcard : public testing::TestWithParam<MatchCase>
{
};

TEST_P(Wildcard, MatchesAsTheRowSays)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(ish::wildcardMatch(c.pattern, c.name, ish::LetterCase::Exact), c.exact)
        << '"' << c.pattern << "\" against \"" << c.name << '"';
    EXPECT_EQ(ish::wildcardMatch(c.pattern, c.name, ish::LetterCase::AsciiBlind), c.asciiBlind)
        << '"' << c.pattern << "\" against \"" << c.name << '"';
}

INSTANTIATE_TEST_SUITE_P(Stars, Wildcard,
                         testing::Values(MatchCase{"*.txt", "plain.txt", true, true}, MatchCase{"*", "", true, true},
                                         MatchCase{"*", "anything", true, true}, MatchCase{"", "", true, true},
                                         MatchCase{"", "a", false, false},
                                         MatchCase{"p*n.t*t", "plain.txt", true, true},
                                         MatchCase{"*.d", "plain.txt", false, false},
                                         MatchCase{"a*", "ba", false, false}, MatchCase{"*a*b*c", "xaYbZc", true, true},
                                         MatchCase{"**.txt", "a.txt", true, true},
                                         // Backtracking past many false starts.
                                         MatchCase{"a*a*a*b", "aaaaaaaaaaaaaaaa", false, false},
                                         MatchCase{"a*a*a*b", "aaaaaaaaaaaaaaab", true, true},
                                         // A star in the name is an ordinary letter; the pattern's is a wildcard.
                                         MatchCase{"*x", "*ax", true, true}, MatchCase{"a*", "a*", true, true}));

INSTANTIATE_TEST_SUITE_P(Questions, Wildcard,
                         testing::Values(MatchCase{"plain.???", "plain.txt", true, true},
                                         MatchCase{"plain.??", "plain.txt", false, false},
                                         MatchCase{"?", "", false, false}, MatchCase{"*?", "", false, false},
                                         // One character, however many bytes its UTF-8 takes.
                                         MatchCase{"?", "写", true, true}, MatchCase{"??", "写", false, false},
                                         MatchCase{"?", "😀", true, true}, MatchCase{"?真.*", "写真.LZH", true, true},
                                         MatchCase{"*?", "写", true, true}, MatchCase{"*??", "写", false, false},
                                         // A lone byte counts as one character, as does a character cut short.
                                         MatchCase{"?.txt", "\xff.txt", true, true},
                                         MatchCase{"?", "\xe5\x86", true, true}));

INSTANTIATE_TEST_SUITE_P(Letters, Wildcard,
                         testing::Values(MatchCase{"*.TXT", "Mixed.TXT", true, true},
                                         MatchCase{"*.txt", "Mixed.TXT", false, true},
                                         MatchCase{"m*.txt", "Mixed.TXT", false, true},
                                         MatchCase{"PLAIN.TXT", "plain.txt", false, true},
                                         MatchCase{"*.lzh", "写真.LZH", false, true},
                                         // Only ASCII letters go together; other characters stand as they are.
                                         MatchCase{"É.txt", "é.txt", false, false}, MatchCase{"[", "{", false, false},
                                         MatchCase{"@", "`", false, false}));

INSTANTIATE_TEST_SUITE_P(NothingElseIsSpecial, Wildcard,
                         testing::Values(MatchCase{"a;b", "a;b", true, true}, MatchCase{"*;*", "a;b", true, true},
                                         MatchCase{"a;b", "a", false, false}, MatchCase{"a", "a;b", false, false},
                                         MatchCase{"[p]lain.txt", "plain.txt", false, false},
                                         MatchCase{"[p]lain.txt", "[p]lain.txt", true, true},
                                         MatchCase{"\\*", "\\abc", true, true}, MatchCase{"\\*", "*", false, false},
                                         MatchCase{"a b", "a b", true, true}));

TEST(Wildcard, TellsAPatternFromAName)
{
    EXPECT_TRUE(ish::hasWildcard("*.txt"));
    EXPECT_TRUE(ish::hasWildcard("plain.tx?"));
    EXPECT_FALSE(ish::hasWildcard("plain.txt"));
    EXPECT_FALSE(ish::hasWildcard("[a];b"));
    EXPECT_FALSE(ish::hasWildcard(""));
}

} // namespace
