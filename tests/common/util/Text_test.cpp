// Number formatting and parsing, the wildcard matcher's visible behaviour, time texts and the
// byte search.
#include "util/Text.h"

#include <gtest/gtest.h>

#include <array>

#include "support/ByteBuilder.h"
#include "util/PseudoReadFile.h"

namespace {

// The expected texts follow the stream defaults: six significant digits, trailing zeros dropped,
// and an exponent once the value reaches a million or falls below 0.0001. So 3.1234567 rounds to
// 3.12346 and 1234567.0 becomes 1.23457e+06, while 123456.0 still fits in plain digits.
TEST(Stringify, StreamDefaultFormatting) {
    EXPECT_EQ(stringify(int32_t{-3}), "-3");
    // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    EXPECT_EQ(stringify(int32_t{-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(stringify(uint32_t{10}), "10");
    EXPECT_EQ(stringify(uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(stringify(0.5), "0.5");
    EXPECT_EQ(stringify(5.0), "5");
    EXPECT_EQ(stringify(5.25), "5.25");
    EXPECT_EQ(stringify(3.1234567), "3.12346");
    EXPECT_EQ(stringify(123456.0), "123456");
    EXPECT_EQ(stringify(1234567.0), "1.23457e+06");
    EXPECT_EQ(stringify(0.00001), "1e-05");
}

TEST(ParseNumber, AcceptsDigitsAfterLeadingSpaceOnly) {
    EXPECT_EQ(parseNumber("10"), 10u);
    EXPECT_EQ(parseNumber(" 10"), 10u);
    EXPECT_EQ(parseNumber("007"), 7u);
    EXPECT_EQ(parseNumber("0"), 0u);
    // The greatest 32-bit value must pass; the next one, 4294967296, is among the failures below.
    EXPECT_EQ(parseNumber("4294967295"), 4294967295u);
}

TEST(ParseNumber, FailuresCarryTheWholeText) {
    // The texts cover trailing characters, signs, blank input and two sizes of overflow: one just
    // past 32 bits and one past 64 bits, which a check made after a 64-bit parse would not catch.
    for (const char* text : {"10 ", "1.5", "4294967296", "99999999999999999999", "", " ", "abc",
                             "-5", "+5", "5x", "1..2"}) {
        try {
            parseNumber(text);
            // Reached when parseNumber returns instead of throwing; ADD_FAILURE does not end the
            // test, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const BadConversion& error) {
            // The message has to be the input unchanged, so "10 " keeps its trailing space.
            EXPECT_STREQ(error.what(), text);
        }
    }
}

TEST(ParseNumber, BadConversionIsARuntimeError) {
    EXPECT_THROW(parseNumber("x"), std::runtime_error);
}

struct WildcardCase {
    const char* name;
    const char* pattern;
    bool matches;
};

// A * before another character needs at least one character to skip and then settles on the first
// occurrence of that character, without trying later ones. For "abab" against "*b" it stops at the
// first b, and the "ab" left over makes the match fail.
TEST(WildcardMatch, SinglePassConsequences) {
    const WildcardCase cases[] = {
        {"", "*", true},
        {"anything", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "?", false},
        {"a", "?", true},
        {"a", "a*", true},
        {"abc", "a*", true},
        {"abc", "*abc", false},
        {"xabc", "*abc", true},
        {"ab", "*b", true},
        {"b", "*b", false},
        {"abab", "*b", false},
        {"ab", "*?", false},
        {"SEQ_BGM_01", "seq_*", true},
        {"seq_a", "SEQ_?", true},
        {"seq_ab", "SEQ_?", false},
        {"BGM_TITLE", "bgm_*", true},
        {"SE_JUMP", "bgm_*", false},
        // The * stops at the first '_' and the rest must then match exactly.
        {"A_B_C", "*_C", false},
        {"X_C", "*_C", true},
        // The character after a * is compared literally, even a ? or a *.
        {"a?", "*?", true},
        {"ab", "a**", false},
        {"2/SEQ_A", "*/SEQ_A", true},
        {"1/SEQ_A", "2/*", false},
        // Only ASCII letters are folded.
        {"\xC4", "\xE4", false},
        {"[", "{", false},
    };
    // All rows fail on the same source line, so the message has to name the row.
    for (const WildcardCase& c : cases)
        EXPECT_EQ(wildcardMatch(c.name, c.pattern), c.matches)
            << "name '" << c.name << "' pattern '" << c.pattern << "'";
}

TEST(SecondsToTimeText, MinutesAndSeconds) {
    EXPECT_EQ(secondsToTimeText(0), "00:00");
    EXPECT_EQ(secondsToTimeText(7), "00:07");
    EXPECT_EQ(secondsToTimeText(65), "01:05");
    EXPECT_EQ(secondsToTimeText(125), "02:05");
    EXPECT_EQ(secondsToTimeText(600), "10:00");
    // Minutes are not carried into hours: 7500 seconds give 125 minutes.
    EXPECT_EQ(secondsToTimeText(3600), "60:00");
    EXPECT_EQ(secondsToTimeText(7500), "125:00");
    // A fraction stays behind the padded seconds: 65.5 leaves 5.5 after one minute, shown as 05.5.
    EXPECT_EQ(secondsToTimeText(65.5), "01:05.5");
}

class FindBytes : public ::testing::Test {
  protected:
    const std::array<uint8_t, 3> needle{0xAB, 0xAB, 0xAB};
    // AB AB AB AB at 2..5, so matches at 2 and 3 overlap.
    PseudoReadFile file{
        ByteBuilder().Bytes({0x00, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0x01, 0xAB, 0xAB}).Take()};
};

// The start offset is inclusive. The run of AB covers offsets 1 to 5, so the last full match
// begins at 3; from 4 on, the 01 at offset 6 and the end of the data leave no three in a row.
TEST_F(FindBytes, FindsFromTheStartAndOverlapping) {
    EXPECT_EQ(findBytes(needle, file, 0), 1);
    EXPECT_EQ(findBytes(needle, file, 1), 1);
    EXPECT_EQ(findBytes(needle, file, 2), 2);
    EXPECT_EQ(findBytes(needle, file, 3), 3);
    EXPECT_EQ(findBytes(needle, file, 4), -1);
}

TEST_F(FindBytes, MatchMustEndInsideTheData) {
    // The final AB AB would need a third byte past the end.
    const std::array<uint8_t, 3> tail{0x01, 0xAB, 0xAB};
    // This match fills offsets 6 to 8 and ends exactly on the last byte.
    EXPECT_EQ(findBytes(tail, file, 0), 6);
    const std::array<uint8_t, 4> longer{0x01, 0xAB, 0xAB, 0xAB};
    EXPECT_EQ(findBytes(longer, file, 0), -1);
    // A start at or beyond the end gives -1.
    EXPECT_EQ(findBytes(needle, file, file.data.size()), -1);
    EXPECT_EQ(findBytes(needle, file, 1000), -1);
}

TEST_F(FindBytes, IgnoresAndKeepsTheReaderPosition) {
    // Both values differ from the start offset passed in; a search beginning at position 5 would
    // miss the match at 1.
    file.pos = 5;
    file.startOffset = 4;
    EXPECT_EQ(findBytes(needle, file, 0), 1);
    EXPECT_EQ(file.pos, 5u);
    EXPECT_EQ(file.startOffset, 4u);
}

TEST(FindBytesSignature, RejectsNearMissesAcrossABigBuffer) {
    const std::array<uint8_t, 8> signature{'S', 'D', 'A', 'T', 0xFF, 0xFE, 0x00, 0x01};
    // Filling the buffer with the signature's first byte makes every offset a candidate, so a
    // search cannot rely on that byte being rare.
    std::vector<uint8_t> data(1 << 20, 'S');
    // Near misses that differ only in the last byte, then the real signature.
    for (size_t at : {size_t{100}, size_t{5000}}) {
        std::copy(signature.begin(), signature.end(), data.begin() + at);
        data[at + 7] = 0x02;
    }
    std::copy(signature.begin(), signature.end(), data.begin() + 700001);
    PseudoReadFile file(std::move(data));
    EXPECT_EQ(findBytes(signature, file, 0), 700001);
    // Starting one byte after the only full signature must find nothing.
    EXPECT_EQ(findBytes(signature, file, 700002), -1);
}

}  // namespace
