// quillarc's option table and settings.
#include "Options.h"

#include "util/Files.h"
#include "util/Text.h"

namespace {
const char* const kVersion = "1.3";
}

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {0, 0, "", "", ArgCheck::None,
         std::string("Quill Arc v") + kVersion +
             "\n\nQuill Arc will take the incoming SDAT and create a series of TRAX files. If "
             "there is only a single SSEQ within the SDAT, then there will be a single TRAX "
             "file. Otherwise, there will be an TRAXLIB and multiple MINITRAXs.\n\nUsage:\n  "
             "quillarc [options] <Input SDAT filename>\n\nOptions:"},
        {kHelpOption, 0, "h", "help", ArgCheck::None, "  --help,-h \tPrint usage and exit."},
        {kVerboseOption, 0, "v", "verbose", ArgCheck::None, "  --verbose,-v \tVerbose output."},
        {kTimeOption, 0, "t", "time", ArgCheck::Numeric,
         "  --time,-t \tCalculate time on each track to the number of loops given. Defaults to 2 "
         "loops. 0 will disable timing."},
        {kFadeLoopOption, 0, "l", "fade-loop", ArgCheck::Numeric,
         "  --fade-loop,-l \tSet the fade time for looping tracks, in seconds, defaults to 10."},
        {kFadeOneShotOption, 0, "o", "fade-one-shot", ArgCheck::Numeric,
         "  --fade-one-shot,-o \tSet the fade time for one-shot tracks, in seconds, defaults to "
         "0."},
        {0, 0, "", "", ArgCheck::None, "\nVerbose output will output the TRAXs created."},
        {0, 0, nullptr, nullptr, nullptr, ""},
    };
    return table;
}

Settings readSettings(const CommandLine& commandLine) {
    Settings settings;
    if (commandLine.given(kTimeOption))
        settings.loops = parseNumber(commandLine.firstArgument(kTimeOption));
    if (commandLine.given(kFadeLoopOption))
        settings.fadeLoop = parseNumber(commandLine.firstArgument(kFadeLoopOption));
    if (commandLine.given(kFadeOneShotOption))
        settings.fadeOneShot = parseNumber(commandLine.firstArgument(kFadeOneShotOption));
    settings.verbose = commandLine.given(kVerboseOption);
    settings.inputPath = toForwardSlashes(commandLine.inputs().front());
    return settings;
}
