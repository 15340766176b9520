// Usage layout rules on small tables: tab stops, interjections, wrapping, the last column under
// its row, over-wide columns, several tables and display widths.
#include "cli/Usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StringWriter : public PrintUsageImplementation::IStringWriter {
  public:
    void operator()(const char* characters, size_t length) override {
        text.append(characters, length);
    }
    std::string text;
};

// Lays out the help texts as the rows of one table.
std::string usageOf(const std::vector<std::string>& helps) {
    std::vector<OptionSpec> table;
    for (const std::string& help : helps)
        table.push_back({0, "", "", ArgCheck::None, help});
    StringWriter writer;
    writeUsage(writer, table);
    return writer.text;
}

std::string repeat(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(Usage, DescriptionsStartAfterTheWidestOptionCellAndWrap) {
    std::string usage = usageOf({
        "Heading that is much wider than any option cell of the table below\n\nOptions:",
        "  -a \tShort.",
        "  --longer,-l \tThe quick brown fox jumps over the lazy dog and keeps running far "
        "away.",
    });
    EXPECT_EQ(usage,
              "Heading that is much wider than any option cell of the table below\n"
              "\n"
              "Options:\n"
              "  -a          Short.\n"
              "  --longer,-l The quick brown fox jumps over the lazy dog and keeps running far\n"
              "              away.\n");
}

TEST(Usage, CellLinesShareTheRowWithTheWrappedDescription) {
    std::string description = "alpha beta gamma delta " + repeat("word ", 12) + "end";
    std::string usage = usageOf({"  --opt=<x> \v       -o <x> \v          or -O \t" + description,
                                 "  -q \tOne.\vTwo.\vThree."});
    // The widest cell line, "          or -O ", puts the tab stop at 16.
    std::string indent(16, ' ');
    EXPECT_EQ(usage,
              "  --opt=<x>     alpha beta gamma delta word word word word word word word word\n"
              "       -o <x>   word word word word end\n"
              "          or -O \n"
              "  -q            One.\n" +
                  indent + "Two.\n" + indent + "Three.\n");
}

TEST(Usage, ACellWithoutTheLineWritesNoSpaces) {
    // The description has one line, so the option's second line ends where its own text ends,
    // and the short first cell of the second row writes nothing on that row's second line.
    std::string usage =
        usageOf({"  --exclude=<tag> \v      -x <tag> \tExclude a tag.", "  -q \tOne.\vTwo."});
    std::string indent(18, ' ');
    EXPECT_EQ(usage,
              "  --exclude=<tag> Exclude a tag.\n"
              "      -x <tag> \n"
              "  -q " +
                  std::string(13, ' ') + "One.\n" + indent + "Two.\n");
}

TEST(Usage, LeftOverWrappedLinesFollowAtTheTabStop) {
    std::string usage = usageOf({"  -a \t" + repeat("abcdefghi ", 20)});
    std::string line = repeat("abcdefghi ", 7);
    line.pop_back();
    // A last piece that fits keeps its trailing space.
    EXPECT_EQ(usage,
              "  -a " + line + "\n     " + line + "\n     " + repeat("abcdefghi ", 6) + "\n");
}

TEST(Usage, NarrowLastColumnGoesUnderItsRow) {
    std::string wide = "  " + repeat("w", 48) + " ";
    std::string description = repeat("lorem ipsum ", 6) + "dolor";
    std::string usage = usageOf({wide + "\t" + description, "  -s \tFits in thirty."});
    std::string below(20, ' ');
    EXPECT_EQ(usage, wide + "\n" + below + repeat("lorem ipsum ", 4) + "lorem ipsum\n" + below +
                         "lorem ipsum dolor\n" + "  -s \n" + below + "Fits in thirty.\n");

    // A narrow last column stays beside the row when every line fits in it.
    std::string fits = usageOf({wide + "\tShort one.", "  -s \tFits in thirty."});
    EXPECT_EQ(fits, wide + "Short one.\n  -s" + std::string(47, ' ') + "Fits in thirty.\n");
}

TEST(Usage, OverWideLinesAreLeftOutOfTheColumnWidths) {
    std::string a = repeat("A", 50), b = repeat("B", 40);
    std::string usage = usageOf({a + "\t" + b + "\td", "x\ty\td2"});
    // Widths without the 50-wide line: 1 and 40, so tab stops 0, 1 and 41.
    EXPECT_EQ(usage, a + "\n " + b + "d\n" + "xy" + std::string(39, ' ') + "d2\n");
}

TEST(Usage, ThreeColumnsAndCellsPastTheEighth) {
    std::string usage = usageOf({"a\tbb\tccc", "dddd\te\tf"});
    EXPECT_EQ(usage, "a   bbccc\ndddde f\n");
    std::string nine = usageOf({"0\t1\t2\t3\t4\t5\t6\t7\t8"});
    EXPECT_EQ(nine, "01234567\n");
}

TEST(Usage, EmptyHelpTextStartsANewTable) {
    std::vector<OptionSpec> table = {
        {0, "", "", ArgCheck::None, "  --first-long-option \tone"},
        {1, "a", "", ArgCheck::None, ""},
        {2, "b", "", ArgCheck::None, "  -b \ttwo"},
    };
    StringWriter writer;
    writeUsage(writer, table);
    EXPECT_EQ(writer.text, "  --first-long-option one\n  -b two\n");
}

TEST(Usage, InterjectionsWrapAtSpacesOrInsideLongWords) {
    std::string word = repeat("x", 100);
    EXPECT_EQ(usageOf({word}), repeat("x", 80) + "\n" + repeat("x", 20) + "\n");
    // Exactly one space is dropped at a break.
    std::string twoSpaces = repeat("a", 79) + "  bbb";
    EXPECT_EQ(usageOf({twoSpaces}), repeat("a", 79) + " \nbbb\n");
    EXPECT_EQ(usageOf({repeat("a", 80) + " b"}), repeat("a", 80) + "\nb\n");
    EXPECT_EQ(usageOf({"\n"}), "\n\n");
}

TEST(Usage, DoubleWidthCharactersCountTwice) {
    const std::string kanji = "\xE6\xBC\xA2";  // U+6F22
    EXPECT_EQ(usageOf({repeat(kanji, 41)}), repeat(kanji, 40) + "\n" + kanji + "\n");
    // A wide character that would end past the width moves to the next line.
    EXPECT_EQ(usageOf({repeat("a", 79) + kanji}), repeat("a", 79) + "\n" + kanji + "\n");
    // Option cells are measured on screen, not in bytes.
    EXPECT_EQ(usageOf({kanji + kanji + "\tx", "ab\ty"}), kanji + kanji + "x\nab  y\n");
}

TEST(Usage, DisplayWidthDecodesUtf8) {
    using PrintUsageImplementation::displayWidth;
    struct Case {
        std::string text;
        size_t width;
    };
    const Case cases[] = {
        {"abc", 3},
        {"\xC3\xA9", 1},          // U+00E9
        {"\xE1\x84\x80", 2},      // U+1100
        {"\xE3\x80\xBF", 1},      // U+303F is narrow
        {"\xEA\xB0\x80", 2},      // U+AC00
        {"\xEF\xBC\x81", 2},      // U+FF01
        {"\xEF\xBD\xA1", 1},      // U+FF61
        {"\xF0\x9F\x98\x80", 2},  // U+1F600
        {"\xF0\x9B\x80\x80", 2},  // U+1B000
        {"a\x80\x80", 3},         // stray continuation bytes count one each
        {"\xC1\xBF", 2},          // 0xC1 starts no character
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayWidth(c.text.data(), c.text.size()), c.width) << c.text;
}

}  // namespace
