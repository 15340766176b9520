// quilltags' option table and settings.
#include "Options.h"

#include "util/Files.h"

namespace {
// One static table describes each option to the command-line parser and also holds the usage text,
// with the rows of index 0 adding only prose before and after the options. The enum values in the
// rows are the link to readSettings, which asks the parsed command line for the same values and
// fills a Settings. It must run only once the command line has been accepted, as main does by
// returning on an exit status first.
const char* const kVersion = "1.3";
}

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {0, "", "", ArgCheck::None,
         std::string("Quill Tags v") + kVersion +
             "\n\nQuill Tags will copy tags from a 2SF set and place them into the tags of an "
             "TRAX set.\n\n"
             "Usage:\n  quilltags [options] <Input 2SF directory> <Output TRAX directory>\n\n"
             "Options:"},
        {kHelpOption, "h", "help", ArgCheck::None, "  --help,-h \tPrint usage and exit."},
        {kVerboseOption, "v", "verbose", ArgCheck::None, "  --verbose,-v \tVerbose output."},
        {kExcludeOption, "x", "exclude", ArgCheck::NonEmpty,
         "  --exclude=<tag> \v         -x <tag> \tExclude the given tag from the tags to copy."},
        {kRenameOption, "r", "rename", ArgCheck::None,
         "  --rename,-r \tRenames the TRAXs to match the 2SFs."},
        reportOptionRow(kReportOption),
        {0, "", "", ArgCheck::None,
         "\nVerbose output will output the tags that were copied.\n\nRegardless of which tags "
         "are excluded on the command line, the _lib, 2sfby, length and fade tags will always "
         "be excluded from the conversion process."},
    };
    // The table is static, so the reference stays good after the call.
    return table;
}

Settings readSettings(const CommandLine& commandLine) {
    Settings settings;
    settings.excludedTags = commandLine.Arguments(kExcludeOption);
    settings.verbose = commandLine.Given(kVerboseOption);
    settings.rename = commandLine.Given(kRenameOption);
    // Indexing without a size check relies on kInputRule, which demands two arguments: for "in
    // out", in becomes the 2SF directory and out the TRAX directory.
    settings.twoSfDirectory = toForwardSlashes(commandLine.Inputs()[0]);
    settings.traxDirectory = toForwardSlashes(commandLine.Inputs()[1]);
    // Both directories make one run.
    settings.report = readReportRequest(commandLine, kReportOption, ReportInputs::AllOneSet);
    return settings;
}
