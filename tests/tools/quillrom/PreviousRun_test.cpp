// Matching today's sequences against a previous run's: by key (or label, where no member names
// the sequence), equal apart from program-change arguments; by equal data alone only a previous
// sequence whose key no longer stands in the ROM, and for one sequence only. Data the scan cannot
// walk match only byte for byte.
#include "quillrom/PreviousRun.h"

#include <gtest/gtest.h>

#include "util/PseudoReadFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Held {
    std::string label;
    std::optional<std::string> key;
    Bytes data;
};

PreviousRun runHolding(const std::vector<Held>& sequences) {
    PreviousRun run;
    for (const Held& held : sequences)
        run.AddSequence({held.label, held.key, held.data, sequenceShape(held.data)});
    return run;
}

const Bytes kRenumbered{0x81, 0x80, 0x01, 60, 100, 10, 0xFF};
const Bytes kTruncated{0x81, 0x81};

TEST(PreviousRun, MatchesByLabelApartFromProgramArguments) {
    PreviousRun run =
        runHolding({{"SEQ_A", std::nullopt, kRenumbered}, {"SEQ_CUT", std::nullopt, kTruncated}});
    PreviousMatch match(run, {"SEQ_A", "SEQ_CUT"}, {"SEQ_A", "SEQ_CUT"});
    EXPECT_TRUE(match.Holds("SEQ_A", "SEQ_A", {0x81, 0x81, 0x02, 60, 100, 10, 0xFF}));
    EXPECT_TRUE(match.Holds("SEQ_A", "SEQ_A", {0x81, 5, 60, 100, 10, 0xFF}));
    EXPECT_FALSE(match.Holds("SEQ_A", "SEQ_A", {0x81, 5, 61, 100, 10, 0xFF}));
    EXPECT_TRUE(match.Holds("SEQ_CUT", "SEQ_CUT", kTruncated));
    EXPECT_FALSE(match.Holds("SEQ_CUT", "SEQ_CUT", {0x81, 0x82}));
    // The same bytes under another label of the ROM: SEQ_A stands in the ROM, so it is not
    // claimed for another sequence.
    EXPECT_FALSE(match.Holds("SEQ_B", "SEQ_B", kRenumbered));
    PreviousRun empty;
    EXPECT_FALSE(PreviousMatch(empty, {"SEQ_A"}, {"SEQ_A"}).Holds("SEQ_A", "SEQ_A", kRenumbered));
}

TEST(PreviousRun, MemberKeyDecidesOverTheLabel) {
    // SDAT 2's SEQ_A was the member; SDAT 1's SEQ_A has the same label and bytes.
    PreviousRun run = runHolding({{"SEQ_A", "2/SEQ_A", kRenumbered}});
    PreviousMatch match(run, {"1/SEQ_A", "2/SEQ_A"}, {"SEQ_A"});
    EXPECT_FALSE(match.Holds("1/SEQ_A", "SEQ_A", kRenumbered));
    EXPECT_TRUE(match.Holds("2/SEQ_A", "SEQ_A", kRenumbered));
}

TEST(PreviousRun, SequenceWhoseKeyIsGoneIsMatchedByDataOnce) {
    PreviousRun run = runHolding({{"SEQ_OLD", "SEQ_OLD", kRenumbered},
                                  {"SEQ_GONE", std::nullopt, {0x81, 3, 62, 100, 10, 0xFF}}});
    PreviousMatch match(run, {"SEQ_NEW", "SEQ_COPY", "SEQ_OTHER"},
                        {"SEQ_NEW", "SEQ_COPY", "SEQ_OTHER"});
    EXPECT_TRUE(match.Holds("SEQ_NEW", "SEQ_NEW", {0x81, 7, 60, 100, 10, 0xFF}));
    // Claimed already.
    EXPECT_FALSE(match.Holds("SEQ_COPY", "SEQ_COPY", kRenumbered));
    EXPECT_TRUE(match.Holds("SEQ_OTHER", "SEQ_OTHER", {0x81, 3, 62, 100, 10, 0xFF}));
}

TagList tagsOf(const std::string& text) {
    PseudoReadFile block(Bytes(text.begin(), text.end()));
    return TagList::ParseTagBlock(block);
}

TEST(PreviousRun, KeyOfPreviousTags) {
    EXPECT_EQ(previousKey(tagsOf("origFilename=SEQ_A\n")), "SEQ_A");
    EXPECT_EQ(previousKey(tagsOf("origSDAT=2\norigFilename=SEQ_A\n")), "2/SEQ_A");
    EXPECT_EQ(previousKey(tagsOf("origSDAT=2\n")), std::nullopt);
}

}  // namespace
