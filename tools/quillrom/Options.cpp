// quillrom's option table and settings.
#include "Options.h"

#include "util/Files.h"

namespace {
// Shown in the first line of the usage text, and used nowhere else in this file.
const char* const kVersion = "1.7";
}

// The index of a row is what readSettings and smapConflict later ask for, so each option row must
// carry its own QuillromOption value. Rows with index 0 have no names to match and serve only as
// text: the usage head, and the long notes that follow the report option.
const std::vector<OptionSpec>& optionTable() {
    // Static, so the strings are joined once and the rows stay at fixed addresses; readSettings
    // reaches a row through hit.row.
    static const std::vector<OptionSpec> table = converterOptionTable(
        {0, "", "", ArgCheck::None,
         std::string("Quill Rom v") + kVersion +
             "\n\nQuill Rom will take the incoming NDS ROM and create a series of TRAX files. If "
             "there is only a single SSEQ within the entire ROM, then there will be a single "
             "TRAX file. Otherwise, there will be an TRAXLIB and multiple MINITRAXs.\n\n"
             "Usage:\n  quillrom [options] <Input ROM filename> [...]\n"
             "  (More than one input file can be given, each is converted on its own.)\n\n"
             "Options:"},
        {
            {kExcludeOption, "x", "exclude", ArgCheck::NonEmpty,
             "  --exclude=<filename> \v         -x <filename> \tExclude the given filename from "
             "the "
             "final SDAT. May use * and ? wildcards."},
            {kIncludeOption, "i", "include", ArgCheck::NonEmpty,
             "  --include=<filename> \v         -i <filename> \tInclude the given filename in the "
             "final SDAT. May use * and ? wildcards."},
            {kAutoOption, "a", "auto", ArgCheck::None,
             "  --auto,-a \tFully automatic mode (disables interactive mode)."},
            {kCreateSmapOption, "s", "create-smap", ArgCheck::NonEmpty,
             "  --create-smap=<filename> \v             -s <filename> \tCreates an SMAP-like file "
             "that can later be used with the --use-smap/-S option."},
            {kUseSmapOption, "S", "use-smap", ArgCheck::NonEmpty,
             "  --use-smap=<filename> \v          -S <filename> \tUses the given SMAP-like file to "
             "determine what files to include/exclude."},
            {kNocopyOption, "n", "nocopy", ArgCheck::None,
             "  --nocopy,-n \tDo not check for previous files in the destination directory."},
            reportOptionRow(kReportOption),
            {0, "", "", ArgCheck::None,
             "\nVerbose output will output the TRAXs created. If given more than once, verbose "
             "output will also output duplicates found during the SDAT stripping step.\n\nExcluded "
             "and included files will be processed in the order they are given on the command "
             "line, later arguments overriding earlier arguments. If there is more than 1 SDAT "
             "contained within the NDS ROM, you can exclude or include based on the SDAT by "
             "prefixing the filename with the SDAT number (1-based) and a forward slash. For "
             "example, if the NDS ROM has 2 SDATs and both contain a file called XYZ, but you only "
             "want XYZ from the 2nd SDAT, use 1/XYZ as an exclude. Wildcards before the forward "
             "slash are also accepted.\n\nIf --auto or -a are not given, the program will run in "
             "interactive mode, asking to confirm which sequences to keep. (NOTE: Even in "
             "interactive mode, files which were excluded or included on the command line will "
             "still be automatically set as such.)\n\nThe --create-smap or -s and --use-smap or -S "
             "options are meant to be used in tandum. Using --create-smap or -s will generate a "
             "specialized SMAP file. Lines in this file starting with a '#' symbol are considered "
             "comments. Files can be excluded by commenting the line out. Once that has been done, "
             "the SMAP file can be used with --use-smap or -S. The SMAP file is created relative "
             "to "
             "the output directory. NOTE: The short forms of the options are case-sensitive, so -s "
             "is not the same as -S. Command line exclusions and inclusions, as well as automatic "
             "mode, are not allowed when these commands are used.\n\nIf --nocopy or -n are not "
             "given, the program will use information from a previous run of Quill Rom, if any "
             "exists. This will set files that were not in the previous run's SDAT as being "
             "excluded by default and it will also attempt to copy tags from the previous files. "
             "(NOTE: This may not work if the original SDAT did not contain a symbol record, "
             "mainly "
             "because filename matching cannot be done.)"},
        });
    return table;
}

// Returns the message instead of throwing, so the caller decides where to print it; the text
// already ends in a newline. It looks only at which options were given, never at their values.
std::optional<std::string> smapConflict(const CommandLine& commandLine) {
    // Without an SMAP option, filters and automatic mode can be combined freely, so nothing
    // further is checked.
    if (!commandLine.Given(kCreateSmapOption) && !commandLine.Given(kUseSmapOption))
        return std::nullopt;
    // Tested before automatic mode, and only one message is returned: -s map.txt -x 'SE_*' -a
    // reports the filters and does not mention -a.
    if (commandLine.Given(kExcludeOption) || commandLine.Given(kIncludeOption))
        return "Error: Command line exclusions and inclusions are not allowed when working with "
               "SMAP files.\n";
    if (commandLine.Given(kAutoOption))
        return "Error: Fully automatic mode is not allowed when working with SMAP files.\n";
    return std::nullopt;
}

// Turns the parsed command line into plain values. It does not call smapConflict, so that check
// has to be made separately. At least one input must be present, as kInputRule demands, because
// the first one is read without a test.
Settings readSettings(const CommandLine& commandLine) {
    Settings settings;
    // The timing fields belong to the base class; assigning through this reference sets them and
    // leaves the members added by Settings untouched.
    TimingSettings& timing = settings;
    timing = readTimingSettings(commandLine);
    // A count and not a flag, since -v -v gives 2 and asks for more output than a single -v.
    settings.verboseLevel = commandLine.Count(kVerboseOption);
    // Walks the occurrences instead of asking for each option in turn, because the order between
    // the two kinds of filter matters.
    for (const OptionHit& hit : commandLine.Occurrences()) {
        unsigned index = hit.row->index;
        // Both kinds go into one list, so a later pattern can override an earlier one. For -x
        // 'SE_*' -i SE_DOOR the list is {"SE_*", false}, {"SE_DOOR", true}, and the include comes
        // last. Two separate lists would lose that order.
        if (index == kExcludeOption || index == kIncludeOption)
            settings.filters.push_back({hit.ArgumentText(), index == kIncludeOption});
    }
    settings.automatic = commandLine.Given(kAutoOption);
    // The optional stays empty when the option is absent, so having a value is itself the sign
    // that an SMAP file is to be written.
    if (commandLine.Given(kCreateSmapOption))
        settings.createSmap = toForwardSlashes(commandLine.FirstArgument(kCreateSmapOption));
    if (commandLine.Given(kUseSmapOption))
        settings.useSmap = toForwardSlashes(commandLine.FirstArgument(kUseSmapOption));
    settings.nocopy = commandLine.Given(kNocopyOption);
    for (const std::string& input : commandLine.Inputs())
        settings.inputPaths.push_back(toForwardSlashes(input));
    // front() on an empty list would be undefined behaviour; the one-input minimum of kInputRule
    // is what this relies on.
    settings.inputPath = settings.inputPaths.front();
    settings.report = readReportRequest(commandLine, kReportOption);
    return settings;
}
