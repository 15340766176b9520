// quilltrim's option table and settings.
#include "Options.h"

#include "util/Files.h"

namespace {
// The option table supplies both the parsing rules and the usage text, and readSettings turns the
// accepted command line into Settings. Plain switches are looked up by their enum value, while
// excludes and includes are gathered in a single pass, because their order relative to each other
// decides the outcome. The file names are split by position: the last is the output and those
// before it are inputs.
const char* const kVersion = "1.2";
}

const std::vector<OptionSpec>& optionTable() {
    // Rows of index 0 have no option name and carry only help text. The first starts with a
    // std::string because two plain character pointers cannot be joined with +.
    static const std::vector<OptionSpec> table = {
        {0, "", "", ArgCheck::None,
         std::string("Quill Trim v") + kVersion +
             "\n\nQuill Trim will remove all duplicated SSEQs, SBNKs, and SWARs from the input "
             "SDAT. It will also keep only SBNKs used by the remaining SSEQs and keep only SWARs "
             "used by the remaining SBNKs. SSARs and STRMs are not kept. Any gaps in the "
             "SYMB/INFO sections of the SDAT will also be removed.\n\n"
             "Usage:\n  quilltrim [options] <Input SDAT filename> [...] <Output SDAT filename>\n"
             "  (More than one input file can be given, they will be merged into the output.)\n\n"
             "Options:"},
        {kHelpOption, "h", "help", ArgCheck::None, "  --help,-h \tPrint usage and exit."},
        {kVerboseOption, "v", "verbose", ArgCheck::None, "  --verbose,-v \tVerbose output."},
        {kForceOption, kForceShortName, kForceLongName, ArgCheck::None,
         "  --force,-f \tForce overwrite of output file if it is the same as the input file, "
         "if it is an SDAT that quilltrim did not write, or if it exists and an input failed to "
         "load."},
        {kExcludeOption, "x", "exclude", ArgCheck::NonEmpty,
         "  --exclude=<filename> \v         -x <filename> \tExclude the given filename from the "
         "final SDAT. May use * and ? wildcards."},
        {kIncludeOption, "i", "include", ArgCheck::NonEmpty,
         "  --include=<filename> \v         -i <filename> \tInclude the given filename in the "
         "final SDAT. May use * and ? wildcards."},
        {0, "", "", ArgCheck::None,
         "\nVerbose output will tell you which SSEQs, SBNKS, and SWARs will be kept and which "
         "will be removed due to duplicates.\n\nExcluded and included files will be processed "
         "in the order they are given on the command line, later arguments overriding earlier "
         "arguments. If there is more than 1 SDAT given, you can exclude or include based on "
         "the SDAT by prefixing the filename with the SDAT number (1-based) and a forward "
         "slash. For example, if there are 2 SDATs and both contain a file called XYZ, but you "
         "only want XYZ from the 2nd SDAT, use 1/XYZ as an exclude. Wildcards before the "
         "forward slash are also accepted."},
    };
    return table;
}

Settings readSettings(const CommandLine& commandLine) {
    Settings settings;
    settings.verbose = commandLine.Given(kVerboseOption);
    settings.force = commandLine.Given(kForceOption);
    // Asking for the excludes and then the includes would lose how they were interleaved, and
    // later arguments override earlier ones. So -x 'SE_*' -i SE_01 yields {"SE_*", false} and then
    // {"SE_01", true}, which brings SE_01 back.
    for (const OptionHit& hit : commandLine.Occurrences()) {
        unsigned index = hit.row->index;
        // The other options were read above. Patterns are stored as typed, without the slash
        // conversion that paths get.
        if (index == kExcludeOption || index == kIncludeOption)
            settings.filters.push_back({hit.ArgumentText(), index == kIncludeOption});
    }
    const std::vector<std::string>& inputs = commandLine.Inputs();
    // Writing i + 1 < size instead of i < size - 1 avoids unsigned wrap-around on an empty list.
    // With a, b and out, the loop takes a and b.
    for (size_t i = 0; i + 1 < inputs.size(); ++i)
        settings.inputPaths.push_back(toForwardSlashes(inputs[i]));
    // There must be at least one name for back() to be valid; kInputRule sets the minimum at two.
    settings.outputPath = toForwardSlashes(inputs.back());
    return settings;
}
