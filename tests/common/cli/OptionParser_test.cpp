// The parsing routine through option::Stats and option::Parser: clusters, attached and detached
// arguments, long options, the end of option parsing, unknown options and repeated options.
#include "cli/OptionParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds command lines to the two-pass option parser and checks what it stores, what it leaves over
// and what it reports. The Parse fixture holds the whole path: a Stats pass measures the words,
// its numbers size the slots and the buffer, and a Parser pass fills them. The tests then read the
// public fields. The values below are both row indexes in testTable and positions in slots, so
// enum and table must change together. Index 0 belongs to rows that name no option, and its slot
// collects unknown options.
enum : unsigned { kHelp = 1, kVerbose, kTime, kExclude, kInclude };

// The table is a function static, so its rows outlive each parse and hit.row can still be followed
// when a test inspects the hits.
const std::vector<OptionSpec>& testTable() {
    static const std::vector<OptionSpec> table = {
        {0, "", "", ArgCheck::None, "head"},
        {kHelp, "h", "help", ArgCheck::None, "help"},
        {kVerbose, "v", "verbose", ArgCheck::None, "verbose"},
        {kTime, "t", "time", ArgCheck::Numeric, "time"},
        {kExclude, "x", "exclude", ArgCheck::NonEmpty, "exclude"},
        {kInclude, "iI", "include", ArgCheck::NonEmpty, "include"},
        {0, "", "", ArgCheck::None, "notes"},
    };
    return table;
}

// Runs both passes over the words, as the drivers do, and keeps the results.
class Parse {
  public:
    // The passes must run in this order, because the storage handed to the Parser has to be sized
    // from the Stats first.
    explicit Parse(std::vector<std::string> words,
                   const std::vector<OptionSpec>& table = testTable())
        : words_(std::move(words)) {
        // The pointers are taken from the member strings, not from the parameter, so they stay
        // valid as long as the fixture and the arguments can be read after the constructor
        // returns.
        for (const std::string& word : words_)
            pointers_.push_back(word.c_str());
        int count = static_cast<int>(pointers_.size());
        // Capturing around both passes shows whether anything bypasses the message stream; such
        // text ends up in straysOnStderr.
        testing::internal::CaptureStderr();
        option::Stats stats(table, count, pointers_.data());
        slotCount = stats.slotCount;
        bufferMax = stats.bufferMax;
        slots.resize(stats.slotCount);
        buffer.resize(stats.bufferMax);
        std::ostringstream messageStream;
        option::Parser parser(table, count, pointers_.data(), slots, buffer, messageStream);
        messages = messageStream.str();
        straysOnStderr = testing::internal::GetCapturedStderr();
        error = parser.Error();
        endedAtSeparator = parser.EndedAtSeparator();
        // Cuts the buffer from its upper bound to the hits really stored. Shrinking a vector does
        // not move the remaining elements, so pointers to them stay valid.
        buffer.resize(parser.OptionsCount());
        for (int i = 0; i < parser.NonOptionsCount(); ++i)
            nonOptions.push_back(parser.NonOption(i));
    }

    std::string ArgumentOf(unsigned index) const { return slots[index].ArgumentText(); }

    // These keep the numbers as Stats gave them; buffer.size() is smaller after the cut.
    size_t slotCount = 0, bufferMax = 0;
    // The slots are looked up by row index and give the first occurrence of an option, while the
    // buffer lists the hits in command-line order.
    std::vector<OptionHit> slots, buffer;
    std::vector<std::string> nonOptions;
    std::string messages, straysOnStderr;
    bool error = false;
    bool endedAtSeparator = false;

  private:
    std::vector<std::string> words_;
    std::vector<const char*> pointers_;
};

// In "-vt5" the v takes no argument, so parsing goes on to t, which takes the remaining "5". A
// short name is reported without its dash.
TEST(OptionParser, ClusterArgumentTakesTheRestOfTheWord) {
    Parse p({"-vt5", "in.sdat"});
    EXPECT_FALSE(p.error);
    EXPECT_TRUE(p.slots[kVerbose].Given());
    EXPECT_EQ(p.slots[kVerbose].argument, nullptr);
    EXPECT_EQ(p.ArgumentOf(kTime), "5");
    EXPECT_EQ(p.slots[kTime].NameText(), "t");
    EXPECT_EQ(p.nonOptions, std::vector<std::string>{"in.sdat"});

    // The x ends its cluster, so the next word is its argument even though it begins with a dash.
    Parse detached({"-vx", "-pattern", "in.sdat"});
    EXPECT_EQ(detached.ArgumentOf(kExclude), "-pattern");
    EXPECT_EQ(detached.nonOptions, std::vector<std::string>{"in.sdat"});

    // The row's short names are "iI", and either letter alone selects it.
    Parse anyShortName({"-I", "B"});
    EXPECT_EQ(anyShortName.ArgumentOf(kInclude), "B");
}

TEST(OptionParser, LongOptionArgumentsAttachedOrDetached) {
    // The first list spells out its type so that the loop can deduce it; the second is converted
    // to the same type.
    for (auto words :
         {std::vector<std::string>{"--time=5", "in.sdat"}, {"--time", "5", "in.sdat"}}) {
        Parse p(words);
        EXPECT_FALSE(p.error);
        EXPECT_EQ(p.ArgumentOf(kTime), "5");
        EXPECT_EQ(p.slots[kTime].NameText(), "--time");
        EXPECT_EQ(p.nonOptions, std::vector<std::string>{"in.sdat"});
    }
    // Only the first '=' separates; a NonEmpty argument may start with a dash.
    Parse equals({"--exclude=a=b", "--include", "--x"});
    EXPECT_EQ(equals.ArgumentOf(kExclude), "a=b");
    EXPECT_EQ(equals.ArgumentOf(kInclude), "--x");
    EXPECT_TRUE(equals.nonOptions.empty());
}

// The check looks at characters and not at the value, so "1..2" and a lone "." pass, and the text
// is kept as typed, with the leading zeros of "007".
TEST(OptionParser, NumericCheckAcceptsDigitsAndFullStopsOnly) {
    for (const char* value : {"1.5", "1..2", "007", "."}) {
        Parse p({std::string("--time=") + value});
        EXPECT_FALSE(p.error) << value;
        EXPECT_EQ(p.ArgumentOf(kTime), value);
        EXPECT_EQ(p.messages, "");
    }
}

TEST(OptionParser, RejectedArgumentsReportOnceAndStop) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    // In "-time" the t takes "ime" as its argument. In "-t -v" the "-v" is tried as the argument
    // and refused, not parsed as an option. The last row holds two bad arguments, yet only the
    // empty one of -x is reported, because parsing stops there.
    const Case cases[] = {
        {{"-t5v"}, "Option 't' requires a non-empty numeric argument.\n"},
        {{"--time="}, "Option '--time' requires a non-empty numeric argument.\n"},
        {{"-v", "-t"}, "Option 't' requires a non-empty numeric argument.\n"},
        {{"-t", "-v"}, "Option 't' requires a non-empty numeric argument.\n"},
        {{"-time"}, "Option 't' requires a non-empty numeric argument.\n"},
        {{"--time=-1"}, "Option '--time' requires a non-empty numeric argument.\n"},
        {{"-x"}, "Option 'x' requires a non-empty argument.\n"},
        {{"--exclude="}, "Option '--exclude' requires a non-empty argument.\n"},
        {{"--exclude", ""}, "Option '--exclude' requires a non-empty argument.\n"},
        {{"-vx", "A", "-x", "", "-t", "x"}, "Option 'x' requires a non-empty argument.\n"},
    };
    for (const Case& c : cases) {
        Parse p(c.words);
        EXPECT_TRUE(p.error) << c.words[0];
        EXPECT_EQ(p.messages, c.message);
        EXPECT_EQ(p.straysOnStderr, "");
    }
    // Occurrences before the bad one are still stored.
    Parse partial({"-vx", "A", "-t"});
    EXPECT_EQ(partial.ArgumentOf(kExclude), "A");
    EXPECT_TRUE(partial.nonOptions.empty());
}

TEST(OptionParser, FirstNonOptionEndsOptionParsing) {
    Parse trailing({"in.sdat", "-v", "-t", "0"});
    EXPECT_FALSE(trailing.slots[kVerbose].Given());
    EXPECT_EQ(trailing.nonOptions, (std::vector<std::string>{"in.sdat", "-v", "-t", "0"}));

    // The separator itself is dropped, and the words after it are kept as they are, even when they
    // look like options.
    Parse dashes({"-v", "--", "-in.sdat", "--time=5"});
    EXPECT_TRUE(dashes.slots[kVerbose].Given());
    EXPECT_FALSE(dashes.slots[kTime].Given());
    EXPECT_EQ(dashes.nonOptions, (std::vector<std::string>{"-in.sdat", "--time=5"}));

    // A lone dash counts as a non-option, so it ends the options as a file name would.
    Parse dash({"-", "-v"});
    EXPECT_EQ(dash.nonOptions, (std::vector<std::string>{"-", "-v"}));
}

TEST(OptionParser, TellsWhetherASeparatorEndedTheOptions) {
    EXPECT_TRUE(Parse({"-v", "--", "-in.sdat"}).endedAtSeparator);
    EXPECT_TRUE(Parse({"--"}).endedAtSeparator);
    // Here in.sdat has already ended the options, so the later "--" is an ordinary word.
    EXPECT_FALSE(Parse({"-v", "in.sdat", "--", "-x"}).endedAtSeparator);
    // A "--" taken as an argument is no separator.
    Parse argument({"-x", "--", "in.sdat"});
    EXPECT_EQ(argument.ArgumentOf(kExclude), "--");
    EXPECT_FALSE(argument.endedAtSeparator);
}

// The first letter of a cluster decides, so "-vq" passes and "-qv" does not. Arguments are not
// checked: "--exclude=" passes although the parser would reject it.
TEST(OptionParser, WordsThatSpellAnOptionOfTheTable) {
    OptionTable table = testTable();
    for (const char* word : {"-v", "-vq", "-t5", "-I", "--verbose", "--time=5", "--exclude="})
        EXPECT_TRUE(option::spellsOption(table, word)) << word;
    for (const char* word :
         {"-", "--", "-q", "-qv", "--verb", "--Verbose", "--colour=red", "in.sdat", "", "-="})
        EXPECT_FALSE(option::spellsOption(table, word)) << word;
}

TEST(OptionParser, UnrecognisedHitsAndTheirNamesAsTyped) {
    Parse p({"-vq", "--colour=red", "--time", "5", "in.sdat"});
    std::vector<std::string> names;
    for (const OptionHit& hit : p.buffer)
        names.push_back(hit.TypedName() + (hit.Unrecognised() ? " unknown" : ""));
    // TypedName puts the dash back before a short name and leaves out an attached value, so
    // "--colour=red" gives "--colour".
    EXPECT_EQ(names, (std::vector<std::string>{"-v", "-q unknown", "--colour unknown", "--time"}));
    EXPECT_FALSE(OptionHit().Unrecognised());
}

TEST(OptionParser, UnknownOptionsLandInSlotZeroAndTakeNoArgument) {
    Parse p({"--colour", "x.sdat"});
    EXPECT_FALSE(p.error);
    EXPECT_TRUE(p.slots[0].Given());
    EXPECT_EQ(p.slots[0].NameText(), "--colour");
    EXPECT_EQ(p.slots[0].argument, nullptr);
    EXPECT_EQ(p.nonOptions, std::vector<std::string>{"x.sdat"});

    // Case and whole names matter; a prefix is no match.
    Parse other({"-q", "--Time", "--verb", "-qv", "x.sdat"});
    // The four are q, --Time, --verb and the q of "-qv"; the v after that q is still recognised.
    EXPECT_EQ(other.slots[0].Count(), 4u);
    EXPECT_EQ(other.slots[0].NameText(), "q");
    EXPECT_TRUE(other.slots[kVerbose].Given());
    EXPECT_FALSE(other.slots[kTime].Given());
    EXPECT_EQ(other.nonOptions, std::vector<std::string>{"x.sdat"});
}

TEST(OptionParser, OptionWithoutArgumentDropsAnAttachedValue) {
    Parse p({"--verbose=3", "in.sdat"});
    EXPECT_TRUE(p.slots[kVerbose].Given());
    EXPECT_EQ(p.slots[kVerbose].argument, nullptr);
    EXPECT_EQ(p.slots[kVerbose].NameText(), "--verbose");
    EXPECT_EQ(p.nonOptions, std::vector<std::string>{"in.sdat"});
}

TEST(OptionParser, RepeatedOptionsKeepCommandLineOrder) {
    Parse p({"-x", "A", "--include=B", "-vxC", "--exclude", "D", "in.sdat"});
    const OptionHit& exclude = p.slots[kExclude];
    EXPECT_EQ(exclude.ArgumentText(), "A");
    EXPECT_EQ(exclude.Count(), 3u);
    std::vector<std::string> chain;
    for (const OptionHit* hit = &exclude; hit != nullptr; hit = hit->nextHit)
        chain.push_back(hit->ArgumentText());
    EXPECT_EQ(chain, (std::vector<std::string>{"A", "C", "D"}));
    // The chain links both ways, and Count gives the full 3 from the last hit as well as from the
    // first.
    EXPECT_EQ(exclude.nextHit->nextHit->previousHit->ArgumentText(), "C");
    EXPECT_EQ(exclude.nextHit->nextHit->Count(), 3u);

    std::vector<std::string> all;
    for (const OptionHit& hit : p.buffer)
        all.push_back(std::to_string(hit.row->index) + hit.ArgumentText());
    // Each entry is the row index followed by the argument; the bare "2" is the -v, whose argument
    // text is empty.
    EXPECT_EQ(all, (std::vector<std::string>{"4A", "5B", "2", "4C", "4D"}));
    EXPECT_EQ(p.slots[kInclude].Count(), 1u);
    EXPECT_EQ(p.slots[kTime].Count(), 0u);
}

TEST(OptionParser, StatsSizeTheSlotsAndTheBuffer) {
    Parse p({"-vvv", "--time", "2", "-q", "in.sdat", "-v"});
    // The highest index is 5, which gives 7 slots. The buffer bound is 6 for five hits: three v,
    // --time and q. The -v after in.sdat is not counted.
    EXPECT_EQ(p.slotCount, size_t{kInclude} + 2);
    EXPECT_EQ(p.bufferMax, 6u);
    EXPECT_EQ(p.buffer.size(), 5u);
    EXPECT_EQ(p.slots[kVerbose].Count(), 3u);
}

// With no row of index 0 the q is neither stored nor reported, but the v in the same cluster still
// is stored.
TEST(OptionParser, WithoutCatchAllRowUnknownOptionsAreDropped) {
    static const std::vector<OptionSpec> table = {
        {1, "v", "verbose", ArgCheck::None, "  -v \tVerbose."},
    };
    Parse p({"-qv", "--colour", "in.sdat"}, table);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.buffer.size(), 1u);
    EXPECT_TRUE(p.slots[1].Given());
    EXPECT_EQ(p.nonOptions, std::vector<std::string>{"in.sdat"});
}

}  // namespace
