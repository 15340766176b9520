// quillset's option table and settings.
#include "Options.h"

#include "util/Files.h"

namespace {
// Defines what quillset accepts on its command line and turns the parsed result into the settings
// of one run. The parser works from optionTable, and readSettings then looks the options up by the
// same ids. readSettings must come after the check of ExitStatus in main.
const char* const kVersion = "1.1";
}

// Rows with id 0 stand for no option and carry text only: the usage heading and the closing notes.
const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = converterOptionTable(
        {0, "", "", ArgCheck::None,
         std::string("Quill Set v") + kVersion +
             "\n\nQuill Set will create an TRAX set from a corresponding 2SF set.\n\n"
             "Usage:\n  quillset [options] <Input 2SF directory> [<Output TRAXLIB filename>]\n\n"
             "Options:"},
        {
            {kExcludeOption, "x", "exclude", ArgCheck::NonEmpty,
             "  --exclude=<tag> \v         -x <tag> \tExclude the given tag from the tags to "
             "copy."},
            reportOptionRow(kReportOption),
            {0, "", "", ArgCheck::None,
             "\nThis tool only works with 2SF sets made with the Legacy of Ys driver; older sets, "
             "such as those using the Yoshi's Island DS driver, cannot be converted.\n\nIf the "
             "output TRAXLIB filename is not given, attempts to infer the filename will be "
             "made.\n\nVerbose output will output the tags that were copied.\n\nRegardless of "
             "which tags are excluded on the command line, the _lib, 2sfby, length and fade tags "
             "will always be excluded from the conversion process.\n\nThis tool simply converts an "
             "existing 2SF set to an TRAX set. If you want more control over the process, it is "
             "recommended that you use quillrom on an NDS ROM."},
        });
    return table;
}

Settings readSettings(const CommandLine& commandLine) {
    Settings settings;
    // Through this reference to the base part the timing values are assigned as a whole, while the
    // fields of Settings itself keep their defaults.
    TimingSettings& timing = settings;
    timing = readTimingSettings(commandLine);
    settings.excludedTags = commandLine.Arguments(kExcludeOption);
    settings.verbose = commandLine.Count(kVerboseOption) >= 1;
    // One --verbose sets verbose alone; two set both flags.
    settings.strippingReport = commandLine.Count(kVerboseOption) >= 2;
    const std::vector<std::string>& inputs = commandLine.Inputs();
    // inputs[0] exists because kInputRule asks for at least one input.
    settings.directory = toForwardSlashes(inputs[0]);
    if (inputs.size() > 1)
        settings.traxlibName = toForwardSlashes(inputs[1]);
    // The directory and the library's name make one set.
    settings.report = readReportRequest(commandLine, kReportOption, ReportInputs::AllOneSet);
    return settings;
}
