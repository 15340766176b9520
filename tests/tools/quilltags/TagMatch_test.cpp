// quilltags' matching on its own: which 2SF mini a TRAX sequence takes its tags from, and how.
#include "quilltags/TagMatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/SequenceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Paths = std::vector<std::string>;

// Command data selecting the given program (none: no program change) before one note.
Bytes commands(std::optional<uint32_t> program, uint8_t note = 60) {
    // Commands built for the same note but different programs differ only in the program argument.
    // With no program the change is absent altogether, so the data has one command fewer.
    SequenceBuilder sequence;
    if (program)
        sequence.Program(*program);
    return sequence.Note(note, 100, 48).End().Bytes();
}

struct MatchCase {
    const char* name;
    // The 2SF minis, in path order.
    std::vector<std::pair<std::string, Bytes>> minis;
    Bytes sequence;
    // The mini taken; none: no match.
    std::optional<std::string> taken;
    // Compared only when a match is expected, so rows without one leave it at SameBytes and alike
    // empty.
    TagMatchKind how = TagMatchKind::SameBytes;
    Paths alike;
};

TEST(TwoSFMatcher, TakesTheFirstExactMatchElseTheFirstApartFromProgramChanges) {
    using enum TagMatchKind;
    // Each row gives minis, sequence, taken, how and alike, in that order. In the second row "c"
    // is missing from alike because its note is 64, not 60. An exact match leaves alike empty,
    // even though "c" equals "b" in the first row.
    const std::vector<MatchCase> cases = {
        {"an exact match beats earlier ones apart from programs",
         {{"a", commands(5)}, {"b", commands(0)}, {"c", commands(0)}},
         commands(0),
         "b",
         SameBytes,
         {}},
        {"apart from programs: the first, with every one alike",
         {{"a", commands(5)}, {"b", commands(6)}, {"c", commands(7, 64)}, {"d", commands(200)}},
         commands(1),
         "a",
         ApartFromProgramChanges,
         {"a", "b", "d"}},
        {"a program argument of another encoded length still matches",
         {{"a", commands(300)}},
         commands(2),
         "a",
         ApartFromProgramChanges,
         {"a"}},
        {"another note matches nothing",
         {{"a", commands(0, 62)}},
         commands(0),
         std::nullopt,
         SameBytes,
         {}},
        {"a program change more matches nothing",
         {{"a", commands(std::nullopt)}},
         commands(0),
         std::nullopt,
         SameBytes,
         {}},
        {"no minis, no match", {}, commands(0), std::nullopt, SameBytes, {}},
    };
    for (const MatchCase& c : cases) {
        // A new matcher for each row, so minis added for one row cannot match in the next.
        TwoSFMatcher matcher;
        for (const auto& [path, data] : c.minis)
            matcher.Add(path, data, TagList());
        TwoSFMatch match;
        const bool found = matcher.Match(c.sequence, match);
        ASSERT_EQ(found, c.taken.has_value()) << c.name;
        // The match is read only after a successful call, because nothing here relies on its
        // contents otherwise.
        if (!found)
            continue;
        EXPECT_EQ(matcher.MiniAt(match.mini).path, *c.taken) << c.name;
        EXPECT_EQ(match.how, c.how) << c.name;
        Paths alike;
        // The matcher reports minis by index; turning them into paths lets a row name them and
        // also checks their order.
        for (size_t mini : match.alike)
            alike.push_back(matcher.MiniAt(mini).path);
        EXPECT_EQ(alike, c.alike) << c.name;
    }
}

}  // namespace
