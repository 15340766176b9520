// The option rows and timing settings shared by the converters.
#include "cli/ConverterOptions.h"

#include <memory>
#include <utility>

#include "cli/ProgressLine.h"
#include "psf/TraxSet.h"
#include "timing/CalculateTime.h"
#include "util/Text.h"

// The rows stand in the order of the ConverterOption values. In each help text the tab divides the
// option names from the description, and manPage splits the row there.
std::vector<OptionSpec> converterOptionRows() {
    return {
        {kHelpOption, "h", "help", ArgCheck::None, "  --help,-h \tPrint usage and exit."},
        {kVerboseOption, "v", "verbose", ArgCheck::None, "  --verbose,-v \tVerbose output."},
        {kTimeOption, "t", "time", ArgCheck::Numeric,
         "  --time,-t \tCalculate time on each track to the number of loops given. Defaults to 2 "
         "loops. 0 will disable timing."},
        {kFadeLoopOption, "l", "fade-loop", ArgCheck::Numeric,
         "  --fade-loop,-l \tSet the fade time for looping tracks, in seconds, defaults to 10."},
        {kFadeOneShotOption, "o", "fade-one-shot", ArgCheck::Numeric,
         "  --fade-one-shot,-o \tSet the fade time for one-shot tracks, in seconds, defaults to "
         "1."},
    };
}

TimingSettings readTimingSettings(const CommandLine& commandLine) {
    TimingSettings settings;
    // An option that was not given has the empty text as its argument, so the test keeps the
    // default from being replaced by a parse of nothing. With "-t 3 -t 5" loops becomes 3.
    if (commandLine.Given(kTimeOption))
        settings.loops = parseNumber(commandLine.FirstArgument(kTimeOption));
    if (commandLine.Given(kFadeLoopOption))
        settings.fadeLoop = parseNumber(commandLine.FirstArgument(kFadeLoopOption));
    if (commandLine.Given(kFadeOneShotOption))
        settings.fadeOneShot = parseNumber(commandLine.FirstArgument(kFadeOneShotOption));
    return settings;
}

// Nothing is timed here: the set receives a callback that does the work for a sequence when it is
// called. The callback holds sdat by reference but its own copy of the settings.
void timeSetMembers(TraxSet& set, const SDAT& sdat, const TimingSettings& settings, bool verbose) {
    if (settings.loops == 0) {
        set.timeSequence = nullptr;
        return;
    }
    // The shared pointer keeps the cache alive after this function returns, and copies of the
    // callback go on using the same one, so results can be reused from one sequence to the next.
    auto timings = std::make_shared<TimingCache>();
    set.timeSequence = [&sdat, settings, verbose, timings](
                           TagList& tags, const std::string& fileName, const SSEQ& sequence,
                           std::ostream& out) {
        const SequenceTiming timing = calculateTime({.sdat = sdat,
                                                     .sequence = sequence,
                                                     .loops = settings.loops,
                                                     .fadeLoop = settings.fadeLoop,
                                                     .fadeOneShot = settings.fadeOneShot,
                                                     .cache = timings.get()});
        writeTimingTags(tags, timing, verbose);
        writeTimingLines(out, fileName, timing, verbose);
        return timing;
    };
    // Reached only with timing on; with loops at 0 the early return leaves the observer as it was.
    set.observer = std::make_shared<ProgressLine>();
}

// With the head at position 0 and the five shared rows at 1 to 5, the first own row lands at 6,
// the value of kFirstOwnConverterOption. Another order would break this match between positions
// and indexes.
std::vector<OptionSpec> converterOptionTable(OptionSpec head, std::vector<OptionSpec> ownRows) {
    std::vector<OptionSpec> table{std::move(head)};
    for (OptionSpec& row : converterOptionRows())
        table.push_back(std::move(row));
    for (OptionSpec& row : ownRows)
        table.push_back(std::move(row));
    return table;
}
