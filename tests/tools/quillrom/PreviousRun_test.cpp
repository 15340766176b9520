// Matching today's sequences against a previous run's: by label first, then among all, equal
// apart from program-change arguments; data the scan cannot walk matches only byte for byte.
#include "quillrom/PreviousRun.h"

#include <gtest/gtest.h>

#include "sdat/PseudoReadFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

PreviousRun runHolding(std::initializer_list<std::pair<std::string, Bytes>> sequences) {
    PreviousRun run;
    for (const auto& [label, data] : sequences)
        run.sequences.emplace(label, previousSequence(data));
    return run;
}

TEST(PreviousRun, HoldsSequencesEqualApartFromProgramArguments) {
    const Bytes renumbered{0x81, 0x80, 0x01, 60, 100, 10, 0xFF};
    const Bytes truncated{0x81, 0x81};
    PreviousRun run = runHolding({{"SEQ_A", renumbered}, {"SEQ_CUT", truncated}});
    EXPECT_TRUE(run.HoldsSequence("SEQ_A", {0x81, 0x81, 0x02, 60, 100, 10, 0xFF}));
    // Found under another label as well.
    EXPECT_TRUE(run.HoldsSequence("SEQ_RENAMED", {0x81, 5, 60, 100, 10, 0xFF}));
    EXPECT_FALSE(run.HoldsSequence("SEQ_A", {0x81, 5, 61, 100, 10, 0xFF}));
    EXPECT_TRUE(run.HoldsSequence("SEQ_CUT", truncated));
    EXPECT_FALSE(run.HoldsSequence("SEQ_CUT", {0x81, 0x82}));
    EXPECT_FALSE(PreviousRun().HoldsSequence("SEQ_A", renumbered));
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
