// quillset's option table and settings.
#include "Options.h"

#include "util/Files.h"
#include "util/Text.h"

namespace {
const char* const kVersion = "1.1";
}

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {0, 0, "", "", ArgCheck::None,
         std::string("Quill Set v") + kVersion +
             "\n\nQuill Set will create an TRAX set from a corresponding 2SF set.\n\n"
             "Usage:\n  quillset [options] <Input 2SF directory> [<Output TRAXLIB filename>]\n\n"
             "Options:"},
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
        {kExcludeOption, 0, "x", "exclude", ArgCheck::NonEmpty,
         "  --exclude=<tag> \v         -x <tag> \tExclude the given tag from the tags to copy."},
        {0, 0, "", "", ArgCheck::None,
         "\nThis tool only works with 2SF sets made with the Legacy of Ys driver; older sets, "
         "such as those using the Yoshi's Island DS driver, cannot be converted.\n\nIf the "
         "output TRAXLIB filename is not given, attempts to infer the filename will be "
         "made.\n\nVerbose output will output the tags that were copied.\n\nRegardless of "
         "which tags are excluded on the command line, the _lib, 2sfby, length and fade tags "
         "will always be excluded from the conversion process.\n\nThis tool simply converts an "
         "existing 2SF set to an TRAX set. If you want more control over the process, it is "
         "recommended that you use quillrom on an NDS ROM."},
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
    settings.excludedTags = commandLine.arguments(kExcludeOption);
    settings.verbose = commandLine.count(kVerboseOption) >= 1;
    settings.strippingReport = commandLine.count(kVerboseOption) >= 2;
    const std::vector<std::string>& inputs = commandLine.inputs();
    settings.directory = toForwardSlashes(inputs[0]);
    if (inputs.size() > 1)
        settings.traxlibName = inputs[1];
    return settings;
}
