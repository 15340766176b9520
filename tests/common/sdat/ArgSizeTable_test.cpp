// The argument sizes of sequence commands: the code of every command byte and the stepping over
// whole commands with the archive reader.
#include "sdat/ArgSizeTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "util/PseudoReadFile.h"

namespace {

// Checks the argument size codes twice: directly, by comparing the table entry of each of the 256
// command bytes with a list of ranges, and in use, by stepping over encoded commands. The test
// reads the command byte itself and skipCommandArguments takes the arguments from the same reader,
// so the next byte read shows a step that was too short or too long.
TEST(ArgSizeTable, CodesOfEveryCommandGroup) {
    struct Row {
        int first, last, code;
    };
    // The ranges follow each other without a gap from 0x00 to 0xFF; a changed row has to keep
    // that, or some command bytes go untested.
    const Row rows[] = {{0x00, 0x7F, 0x81}, {0x80, 0x81, 0x80}, {0x82, 0x92, 0},
                        {0x93, 0x93, 4},    {0x94, 0x95, 3},    {0x96, 0x9F, 0},
                        {0xA0, 0xA0, 0x44}, {0xA1, 0xA1, 0x41}, {0xA2, 0xAF, 0},
                        {0xB0, 0xB6, 3},    {0xB7, 0xB7, 0},    {0xB8, 0xBD, 3},
                        {0xBE, 0xBF, 0},    {0xC0, 0xD7, 1},    {0xD8, 0xDF, 0},
                        {0xE0, 0xE1, 2},    {0xE2, 0xE2, 0},    {0xE3, 0xE3, 2},
                        {0xE4, 0xFD, 0},    {0xFE, 0xFE, 2},    {0xFF, 0xFF, 0}};
    for (const Row& row : rows)
        for (int command = row.first; command <= row.last; ++command)
            EXPECT_EQ(ArgSizeTable[command], row.code) << std::hex << command;
    EXPECT_TRUE(takesExtraArgument(0x00));
    EXPECT_TRUE(takesExtraArgument(0x7F));
    EXPECT_TRUE(takesExtraArgument(0xB0));
    EXPECT_TRUE(takesExtraArgument(0xBD));
    EXPECT_FALSE(takesExtraArgument(0x80));
    EXPECT_FALSE(takesExtraArgument(0xC0));
    EXPECT_FALSE(takesExtraArgument(0xBE));
}

TEST(ArgSizeTable, SkipsWholeCommands) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // command byte, its arguments, then a marker byte
    };
    // After 0xA0 the wrapped command loses its last argument to two 16-bit values: note 0x3C keeps
    // its 0x64 and is followed by five bytes in all, 0xC0 by four.
    const std::vector<Case> cases = {
        {"note with two-byte length", {0x3C, 0x64, 0x81, 0x00, 0xEE}},
        {"rest", {0x80, 0x7F, 0xEE}},
        {"open track", {0x93, 0x01, 0x10, 0x00, 0x00, 0xEE}},
        {"jump", {0x94, 0x10, 0x00, 0x00, 0xEE}},
        {"random note", {0xA0, 0x3C, 0x64, 0x01, 0x00, 0x05, 0x00, 0xEE}},
        {"random pan", {0xA0, 0xC0, 0x01, 0x00, 0x05, 0x00, 0xEE}},
        {"variable set by variable", {0xA1, 0xB0, 0x02, 0x03, 0xEE}},
        {"variable volume", {0xA1, 0xC1, 0x03, 0xEE}},
        {"variable operation", {0xB1, 0x02, 0x34, 0x12, 0xEE}},
        {"tempo", {0xE1, 0x78, 0x00, 0xEE}},
        {"end of track", {0xFF, 0xEE}},
        {"ignored byte", {0xE5, 0xEE}},
    };
    for (const Case& test : cases) {
        PseudoReadFile file(test.bytes);
        skipCommandArguments(file, file.Read8());
        EXPECT_EQ(file.Read8(), 0xEE) << test.name;
    }
}

TEST(ArgSizeTable, SkippingPastTheEndThrows) {
    // The rest 0x80 is followed by 0x81, whose top bit announces another length byte that is not
    // there.
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{0x94, 0x10}, {0x80, 0x81}, {0xA0, 0x3C}, {0xA1}}) {
        PseudoReadFile file(bytes);
        EXPECT_THROW(skipCommandArguments(file, file.Read8()), std::range_error);
    }
}

}  // namespace
