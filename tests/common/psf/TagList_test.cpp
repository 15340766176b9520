// Tests of TagList and of the parser of the text block after "[TAG]".
#include "psf/TagList.h"

#include <gtest/gtest.h>

#include "support/TestNames.h"
#include "util/PseudoReadFile.h"

namespace {

using Lines = std::vector<std::string>;

// Copies the text through iterators rather than as a C string, so a NUL inside a block reaches the
// parser like any other byte.
TagList parse(const std::string& block) {
    PseudoReadFile file(std::vector<uint8_t>(block.begin(), block.end()));
    return TagList::ParseTagBlock(file);
}

struct ParseCase {
    const char* what;
    // A std::string rather than a char pointer, because one case holds a NUL and gives its length
    // explicitly: 8 bytes with the line feed, 7 without it in the expected line.
    std::string block;
    Lines lines;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failure
// shows the description instead of a dump of the fields.
void PrintTo(const ParseCase& parseCase, std::ostream* out) {
    *out << parseCase.what;
}

class TagBlockParse : public testing::TestWithParam<ParseCase> {};

TEST_P(TagBlockParse, GivesTheseLines) {
    SCOPED_TRACE(GetParam().what);
    EXPECT_EQ(parse(GetParam().block).ToLines(), GetParam().lines);
}

// The folding case pairs characters whose codes differ by 0x20, such as '[' 0x5B with '{' 0x7B and
// '@' 0x40 with '`' 0x60: folding by that bit alone would merge them. In the CRLF case the
// carriage return goes with the trimmed whitespace, and the later title joins the first one's
// place ahead of the artist.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagBlockParse,
    testing::Values(
        ParseCase{"repeated names join, first spelling kept",
                  "title=one\nTITLE=two\nTitle=three\n",
                  {"title=one", "title=two", "title=three"}},
        ParseCase{"name and value trimmed", "  artist  =  Some One  \n", {"artist=Some One"}},
        ParseCase{"control bytes are whitespace", "\x01\tname\x1f=\x02value\x20\n", {"name=value"}},
        ParseCase{"NUL, 0x7F and high bytes are not whitespace",
                  std::string("\x7fn\0=\xa0v\xff\n", 8),
                  {std::string("\x7fn\0=\xa0v\xff", 7)}},
        ParseCase{"equals sign inside the value", "comment=a=b\n", {"comment=a=b"}},
        ParseCase{"line without equals sign or without name ignored",
                  "noequals\n=value\nok=1\n",
                  {"ok=1"}},
        ParseCase{"empty value before trimming ignored", "empty=\nok=1\n", {"ok=1"}},
        ParseCase{"spaces-only value stored as empty", "blank=   \n", {"blank="}},
        ParseCase{"last line without line feed dropped", "a=1\nyear=2014", {"a=1"}},
        ParseCase{"CRLF reads like LF",
                  "title=one\r\nartist=two\r\ntitle=more\r\n",
                  {"title=one", "title=more", "artist=two"}},
        ParseCase{"only a-z fold",
                  "[x]=1\n{x}=2\n@=3\n`=4\n\xe9=5\n\xc9=6\nab=7\nAB=8\n",
                  {"[x]=1", "{x}=2", "@=3", "`=4", "\xe9=5", "\xc9=6", "ab=7", "ab=8"}},
        ParseCase{"empty block", "", {}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return testNameOf(info.param.what); });

// ToLines would give the same three lines for three separate tags, so the stored value itself is
// checked here.
TEST(TagBlockParse, RepeatedNameJoinsValuesWithLineFeed) {
    TagList tags = parse("title=one\nTITLE=two\nTitle=three\n");
    EXPECT_EQ(tags.Get("TITLE"), "one\ntwo\nthree");
}

TEST(TagBlockParse, ReadsFromTheCursorPosition) {
    std::string bytes = "skip=me\nkeep=this\n";
    PseudoReadFile file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // "skip=me" and its line feed fill offsets 0 to 7, so offset 8 is the 'k' of "keep".
    file.pos = 8;
    EXPECT_EQ(TagList::ParseTagBlock(file).ToLines(), Lines{"keep=this"});
}

TEST(TagList, AccessInOtherCaseFindsTheTagAndKeepsItsName) {
    TagList tags;
    tags["length"] = "1:00";
    EXPECT_EQ(tags["LENGTH"], "1:00");
    // Assigning under another spelling changes the value but not the stored name, which is why
    // "length" comes out below.
    tags["Length"] = "2:00";
    EXPECT_TRUE(tags.Exists("lEnGtH"));
    EXPECT_EQ(tags.ToLines(), Lines{"length=2:00"});
}

TEST(TagList, GetAndRemoveOfMissingNameCreateNothing) {
    TagList tags;
    tags["a"] = "1";
    EXPECT_EQ(tags.Get("missing"), "");
    tags.Remove("missing");
    EXPECT_FALSE(tags.Exists("missing"));
    EXPECT_EQ(tags.ToLines(), Lines{"a=1"});
}

TEST(TagList, RemovedThenSetTagMovesToTheEnd) {
    TagList tags;
    tags["fade"] = "10";
    tags["length"] = "1:00";
    // Removal drops both the place and the old spelling, so the next assignment starts a new tag
    // named "Fade" after "length".
    tags.Remove("FADE");
    EXPECT_FALSE(tags.Exists("fade"));
    tags["Fade"] = "5";
    EXPECT_EQ(tags.ToLines(), (Lines{"length=1:00", "Fade=5"}));
}

TEST(TagList, ToLinesSplitsMultiLineAndKeepsEmptyValues) {
    TagList tags;
    tags["comment"] = "first\nsecond";
    // Mere access creates the tag with an empty value, unlike Get and Exists.
    tags["empty"];
    // The value splits at its line feed into "x" and an empty rest, and the rest still gets a line
    // of its own.
    tags["trailing"] = "x\n";
    EXPECT_EQ(tags.ToLines(),
              (Lines{"comment=first", "comment=second", "empty=", "trailing=x", "trailing="}));
    EXPECT_TRUE(TagList().ToLines().empty());
}

TEST(TagList, AddTagsKeepsExistingPlacesAndAppendsNewInOtherOrder) {
    TagList mine, other;
    mine["Alpha"] = "old";
    mine["gamma"] = "g";
    other["beta"] = "b";
    other["ALPHA"] = "new";
    mine.AddTags(other);
    // "Alpha" takes the new value but keeps its place and spelling, while "beta", unknown to the
    // receiving list, goes to the end.
    EXPECT_EQ(mine.ToLines(), (Lines{"Alpha=new", "gamma=g", "beta=b"}));
    EXPECT_EQ(other.ToLines(), (Lines{"beta=b", "ALPHA=new"}));
}

}  // namespace
