// The seven-bit row coders: every path writes and reads plain base 85; letters outside the alphabet and
// groups past 2^32 do not decode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "CpuPaths.h"
#include "RowReference.h"
#include "rows.h"

using namespace ish::detail;
using namespace ishtest;

namespace {

std::string encode7(const unsigned char *row)
{
    std::string text(kChars7, '\0');
    encodeRow7(row, text.data());
    return text;
}

// The encoder picks a vector path where the processor has one; each path must match the reference.
TEST(Encode7, EveryPathWritesTheReferenceLetters)
{
    std::mt19937 gen(85);
    const std::uint32_t edges[] = {0u,      1u,        84u,       85u,         7224u,       7225u,       614124u,
                                   614125u, 52200624u, 52200625u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int n = 0; n < 2000; ++n) {
        unsigned char row[kRowBuffer] = {};
        for (std::size_t g = 0; g < (kPayload7 + kRowExtra) / 4; ++g) {
            const std::uint32_t v = n % 2 ? edges[(n / 2 + g) % std::size(edges)] : std::uint32_t(gen());
            for (int b = 0; b < 4; ++b)
                row[4 * g + b] = static_cast<unsigned char>(v >> (24 - 8 * b));
        }
        const std::string expected = reference7(row);
        ASSERT_EQ(encode7(row), expected) << "row " << n;
        std::string portable(kChars7, '\0');
        encodeRow7Portable(row, portable.data());
        ASSERT_EQ(portable, expected) << "row " << n;
    }
}

// Base 85 back by plain arithmetic: nothing when a letter is not in the alphabet or a group reaches 2^32.
std::optional<std::string> referenceBytes7(const std::string &text)
{
    std::string bytes;
    for (std::size_t g = 0; g < kChars7 / 5; ++g) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const char *at = std::strchr(kAlphabet85, text[5 * g + i]);
            if (text[5 * g + i] == '\0' || !at)
                return std::nullopt;
            v = v * 85 + static_cast<std::uint64_t>(at - kAlphabet85);
        }
        if (v >> 32)
            return std::nullopt;
        for (int b = 3; b >= 0; --b)
            bytes.push_back(static_cast<char>(v >> (8 * b)));
    }
    return bytes;
}

// Both decoders against the reference, on a copy of the text that ends where the row ends, so a read past
// it would show under a memory checker.
void expectBothDecodersAgree(const std::string &text, const std::string &what)
{
    const std::optional<std::string> expected = referenceBytes7(text);
    const std::vector<unsigned char> exact(text.begin(), text.end());
    for (const bool portable : {false, true}) {
        unsigned char row[kRowBuffer] = {};
        const bool ok = portable ? decodeRow7Portable(exact.data(), row) : decodeRow7(exact.data(), row);
        ASSERT_EQ(ok, expected.has_value()) << (portable ? "portable, " : "dispatched, ") << what << ": " << text;
        if (ok) {
            ASSERT_EQ(std::string(reinterpret_cast<const char *>(row), kPayload7 + kRowExtra), *expected)
                << (portable ? "portable, " : "dispatched, ") << what;
        }
    }
}

TEST(Decode7, EveryByteAtEveryPlaceDecodesAsTheReference)
{
    if (!cpuFeatures().avx2)
        std::fprintf(stderr, "no AVX2 on this processor: the dispatched decoder is the portable one\n");
    std::mt19937 gen(1985);
    for (std::size_t at = 0; at < kChars7; ++at) {
        unsigned char row[kRowBuffer] = {};
        for (std::size_t i = 0; i < kPayload7 + kRowExtra; ++i)
            row[i] = static_cast<unsigned char>(gen());
        std::string text = reference7(row);
        for (int b = 0; b < 256; ++b) {
            std::string changed = text;
            changed[at] = static_cast<char>(b);
            expectBothDecodersAgree(changed, "byte " + std::to_string(b) + " at " + std::to_string(at));
        }
    }
}

TEST(Decode7, GroupsPastTwoToTheThirtyTwoFailAtEveryPlace)
{
    std::mt19937_64 gen(232);
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
    constexpr std::uint64_t kTop = 85ull * 85 * 85 * 85 * 85;
    for (int n = 0; n < 4000; ++n) {
        unsigned char row[kRowBuffer] = {};
        for (std::size_t i = 0; i < kPayload7 + kRowExtra; ++i)
            row[i] = static_cast<unsigned char>(gen());
        std::string text = reference7(row);
        const std::size_t g = static_cast<std::size_t>(n) % (kChars7 / 5);
        // Values at and just around the limit, then anywhere up to 85^5 - 1.
        const std::uint64_t near[] = {kLimit - 2, kLimit - 1, kLimit, kLimit + 1, kLimit + 1020, kTop - 1};
        const std::uint64_t v = n < 120 ? near[n / 20] : kLimit - 64 + gen() % (kTop - kLimit + 64);
        text.replace(5 * g, 5, letters85(v));
        expectBothDecodersAgree(text, "group " + std::to_string(g) + " = " + std::to_string(v));
    }
}

TEST(Decode7, RowsOfRandomLettersDecodeAsTheReference)
{
    // Uniform letters overflow some group in about half the rows; every third row gets a stray byte too.
    std::mt19937 gen(100);
    int decoded = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text(kChars7, '\0');
        for (char &c : text)
            c = kAlphabet85[gen() % 85];
        if (n % 3 == 0)
            text[gen() % kChars7] = static_cast<char>(gen());
        expectBothDecodersAgree(text, "random row " + std::to_string(n));
        decoded += referenceBytes7(text).has_value();
    }
    // Both outcomes must have been seen for the comparison to mean anything.
    EXPECT_GT(decoded, 1000);
    EXPECT_LT(decoded, 19000);
}

struct Mutation
{
    const char *name;
    void (*apply)(std::string &text, std::size_t at);
    bool decodes;
};

class Decode7 : public OnCpuPathWith<Mutation>
{
};

TEST_P(Decode7, RefusesWhatNoEncoderWrites)
{
    std::mt19937 gen(7);
    for (int n = 0; n < 300; ++n) {
        unsigned char row[kRowBuffer] = {};
        for (std::size_t i = 0; i < kPayload7 + kRowExtra; ++i)
            row[i] = static_cast<unsigned char>(gen());
        if (n % 3 == 0)
            std::memset(row, 0xFF, kPayload7 + kRowExtra); // the largest groups
        std::string text = encode7(row);
        theCase().apply(text, static_cast<std::size_t>(n) % kChars7);
        unsigned char back[kRowBuffer] = {};
        const bool ok = decodeRow7(reinterpret_cast<const unsigned char *>(text.data()), back);
        ASSERT_EQ(ok, theCase().decodes) << text;
        if (std::string(theCase().name) == "none") {
            ASSERT_EQ(std::memcmp(back, row, kPayload7 + kRowExtra), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Decode7,
    testing::Combine(
        testing::Values(Mutation{"none", [](std::string &, std::size_t) {}, true},
                        Mutation{"letter_not_in_alphabet", [](std::string &t, std::size_t at) { t[at] = '~'; }, false},
                        Mutation{"high_byte", [](std::string &t, std::size_t at) { t[at] = '\xB1'; }, false},
                        Mutation{"nul", [](std::string &t, std::size_t at) { t[at] = '\0'; }, false},
                        // "|||||" is 85^5 - 1, far past 2^32; "{NsC1" is 2^32 itself.
                        Mutation{"group_overflow",
                                 [](std::string &t, std::size_t at) { t.replace(at / 5 * 5, 5, "|||||"); }, false},
                        Mutation{"group_just_over",
                                 [](std::string &t, std::size_t at) { t.replace(at / 5 * 5, 5, "{NsC1"); }, false},
                        Mutation{"largest_group",
                                 [](std::string &t, std::size_t at) { t.replace(at / 5 * 5, 5, "{NsC0"); }, true}),
        kBothCpuPaths),
    casePathName<Mutation>);

TEST(Decode7, LimitGroupsDecodeAsExpected)
{
    // Digits of 4294967295 in base 85 and of 4294967296.
    std::string text(kChars7, '0');
    const auto value = [](const char *five) {
        std::uint64_t v = 0;
        for (int i = 0; i < 5; ++i)
            v = v * 85 + digit85(static_cast<unsigned char>(five[i]));
        return v;
    };
    ASSERT_EQ(value("{NsC0"), 4294967295u);
    ASSERT_EQ(value("{NsC1"), 4294967296u);
    unsigned char row[kRowBuffer];
    text.replace(95, 5, "{NsC0");
    EXPECT_TRUE(decodeRow7(reinterpret_cast<const unsigned char *>(text.data()), row));
    text.replace(95, 5, "{NsC1");
    EXPECT_FALSE(decodeRow7(reinterpret_cast<const unsigned char *>(text.data()), row));
}

// Rows sealed as the encoder seals them, with their texts.
struct SealedRows
{
    std::vector<unsigned char> bytes; // count * kRowBuffer
    std::vector<std::string> texts;
};

SealedRows sealedRows(bool eightBit, std::size_t count, std::uint32_t seed, std::uint32_t tag)
{
    std::mt19937 gen(seed);
    SealedRows r;
    r.bytes.assign(count * kRowBuffer, 0);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char *row = r.bytes.data() + i * kRowBuffer;
        for (std::size_t k = 0; k < payloadSize(eightBit) + 2; ++k)
            row[k] = static_cast<unsigned char>(gen());
        sealRow(row, payloadSize(eightBit) + kRowExtra, tag);
        std::string text(rowChars(eightBit), '\0');
        if (eightBit)
            encodeRow8(row, text.data());
        else
            encodeRow7(row, text.data());
        r.texts.push_back(text);
    }
    return r;
}

class SealRows : public OnCpuPath
{
};

TEST_P(SealRows, EqualsSealingOneRowAtATime)
{
    for (const bool eightBit : {false, true})
        for (std::size_t count : {0u, 1u, 4u, 15u, 16u, 17u, 40u}) {
            const SealedRows expected = sealedRows(eightBit, count, 5, 0x1234567);
            std::vector<unsigned char> rows = expected.bytes;
            for (std::size_t i = 0; i < count; ++i)
                std::memset(rows.data() + i * kRowBuffer + payloadSize(eightBit) + 2, 0, 4);
            sealRows(rows.data(), count, payloadSize(eightBit) + kRowExtra, 0x1234567);
            EXPECT_EQ(rows, expected.bytes) << (eightBit ? "eight-bit, " : "seven-bit, ") << count << " rows";
        }
}

struct RowFault
{
    const char *name;
    // Spoils the text of one row.
    void (*apply)(std::string &text);
};

class CheckRows : public OnCpuPathWith<RowFault>
{
};

TEST_P(CheckRows, TakesTheRowsBeforeTheFirstBadOne)
{
    constexpr std::uint32_t kTag = 0xC0FFEE;
    constexpr std::size_t kCount = 40; // more than one batch of the row checker
    for (const bool eightBit : {false, true}) {
        const SealedRows good = sealedRows(eightBit, kCount, 9, kTag);
        for (std::size_t bad = 0; bad <= kCount; ++bad) {
            std::vector<std::string> texts = good.texts;
            if (bad < kCount)
                theCase().apply(texts[bad]);
            std::vector<const unsigned char *> at;
            for (const std::string &t : texts)
                at.push_back(reinterpret_cast<const unsigned char *>(t.data()));
            std::vector<unsigned char> rows(kCount * kRowBuffer);
            const std::size_t taken = checkRows(at.data(), kCount, eightBit, kTag, rows.data());
            ASSERT_EQ(taken, bad) << (eightBit ? "eight-bit" : "seven-bit");
            for (std::size_t i = 0; i < taken; ++i)
                ASSERT_EQ(std::memcmp(rows.data() + i * kRowBuffer, good.bytes.data() + i * kRowBuffer,
                                      payloadSize(eightBit) + kRowExtra),
                          0)
                    << "row " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckRows,
    testing::Combine(testing::Values(
                         // Another letter of the alphabet: the letters decode, only the check fails.
                         RowFault{"changed_letter", [](std::string &t) { t[17] = t[17] == 'A' ? 'B' : 'A'; }},
                         RowFault{"letter_outside_the_alphabet", [](std::string &t) { t[60] = '~'; }},
                         // The check of the row itself, in the last group.
                         RowFault{"changed_check", [](std::string &t) { t.back() = t.back() == '0' ? '1' : '0'; }}),
                     kBothCpuPaths),
    casePathName<RowFault>);

class OtherSection : public OnCpuPath
{
};

TEST_P(OtherSection, RowsOfAnotherSectionFail)
{
    for (const bool eightBit : {false, true}) {
        const SealedRows rows = sealedRows(eightBit, 5, 3, 111);
        std::vector<const unsigned char *> at;
        for (const std::string &t : rows.texts)
            at.push_back(reinterpret_cast<const unsigned char *>(t.data()));
        std::vector<unsigned char> out(5 * kRowBuffer);
        EXPECT_EQ(checkRows(at.data(), 5, eightBit, 111, out.data()), 5u);
        EXPECT_EQ(checkRows(at.data(), 5, eightBit, 112, out.data()), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SealRows, kBothCpuPaths, cpuPathName);
INSTANTIATE_TEST_SUITE_P(Paths, OtherSection, kBothCpuPaths, cpuPathName);

struct Letter8
{
    const char *name;
    unsigned char letter; // put into the row at every place in turn; 0 for none
    bool decodes;
};

class Decode8 : public OnCpuPathWith<Letter8>
{
};

TEST_P(Decode8, TakesOnlyItsAlphabet)
{
    std::mt19937 gen(8);
    for (std::size_t at = 0; at < kChars8; ++at) {
        unsigned char row[kRowBuffer] = {};
        for (std::size_t i = 0; i < kPayload8 + kRowExtra; ++i)
            row[i] = static_cast<unsigned char>(gen());
        std::string text(kChars8, '\0');
        encodeRow8(row, text.data());
        if (theCase().letter)
            text[at] = static_cast<char>(theCase().letter);
        unsigned char back[kRowBuffer] = {};
        ASSERT_EQ(decodeRow8(reinterpret_cast<const unsigned char *>(text.data()), back), theCase().decodes) << at;
        if (!theCase().letter) {
            ASSERT_EQ(std::memcmp(back, row, kPayload8 + kRowExtra), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Letters, Decode8,
    testing::Combine(testing::Values(Letter8{"none", 0, true}, Letter8{"tilde", '~', false}, Letter8{"dot", '.', false},
                                     Letter8{"byte_0xA0", 0xA0, false}, Letter8{"byte_0xE0", 0xE0, false},
                                     Letter8{"last_kana", 0xDF, true}, Letter8{"underscore", '_', true}),
                     kBothCpuPaths),
    casePathName<Letter8>);

// Every byte at every place of a row: the vector decoder takes exactly the alphabet's letters and gives
// the bytes the portable one gives, digit for digit.
TEST(Decode8Paths, EveryByteAtEveryPlaceAsThePortableCode)
{
    std::mt19937 gen(9);
    const CpuFeatures has = cpuHas();
    std::string text(kChars8, '\0');
    for (std::size_t at = 0; at < kChars8; ++at) {
        for (int b = 0; b < 256; ++b) {
            for (char &c : text)
                c = static_cast<char>(kAlphabet85[gen() % 62]); // digits and ASCII letters, both alphabets'
            text[at] = static_cast<char>(b);
            const auto *p = reinterpret_cast<const unsigned char *>(text.data());
            unsigned char portable[kRowBuffer] = {}, vector[kRowBuffer] = {};
            bool okPortable = false, okVector = false;
            {
                const ScopedCpuFeatures none(CpuFeatures{});
                okPortable = decodeRow8(p, portable);
            }
            {
                const ScopedCpuFeatures all(has);
                okVector = decodeRow8(p, vector);
            }
            ASSERT_EQ(okPortable, digit128(static_cast<unsigned char>(b)) != 0xFF) << "byte " << b << " at " << at;
            ASSERT_EQ(okVector, okPortable) << "byte " << b << " at " << at;
            if (okPortable) {
                ASSERT_EQ(std::memcmp(vector, portable, kPayload8 + kRowExtra), 0) << "byte " << b << " at " << at;
            }
        }
    }
}

// The first two bytes of a row from its first group alone are those the whole row decodes to, and letters
// that are none of the alphabet, or a seven-bit group past 2^32, give none.
TEST(RowStart, GivesTheSequenceTheRowDecodesTo)
{
    std::mt19937 gen(23);
    for (const bool eight : {false, true}) {
        for (int n = 0; n < 3000; ++n) {
            unsigned char row[kRowBuffer] = {};
            for (std::size_t i = 0; i < payloadSize(eight) + kRowExtra; ++i)
                row[i] = static_cast<unsigned char>(gen());
            char text[kChars7 + 16] = {};
            if (eight)
                encodeRow8(row, text);
            else
                encodeRow7(row, text);
            unsigned char first[2] = {};
            const auto *letters = reinterpret_cast<const unsigned char *>(text);
            ASSERT_TRUE(rowStart(letters, eight, first)) << n;
            ASSERT_EQ(first[0], row[0]) << n;
            ASSERT_EQ(first[1], row[1]) << n;
        }
        const unsigned char bad[] = "00\"000000";
        unsigned char first[2];
        EXPECT_FALSE(rowStart(bad, eight, first));
    }
    unsigned char first[2];
    EXPECT_FALSE(rowStart(reinterpret_cast<const unsigned char *>("}}}}}"), false, first)); // 85^5 - 1
    EXPECT_FALSE(rowStart(reinterpret_cast<const unsigned char *>("{NsC1"), false, first)); // 2^32
    EXPECT_TRUE(rowStart(reinterpret_cast<const unsigned char *>("{NsC0"), false, first));  // 2^32 - 1
    EXPECT_EQ(first[0], 0xFF);
    EXPECT_EQ(first[1], 0xFF);
}

} // namespace
