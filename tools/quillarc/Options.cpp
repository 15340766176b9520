// quillarc's option table and settings.
#include "Options.h"

#include "report/ReportOptions.h"
#include "util/Files.h"

namespace {
// A plain C string, so the usage head starts with a std::string to let + join the two.
const char* const kVersion = "1.3";
}

// Rows with index 0 and no option names carry only usage text; converterOptionTable receives the
// head and this tool's own rows separately.
const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = converterOptionTable(
        {0, "", "", ArgCheck::None,
         std::string("Quill Arc v") + kVersion +
             "\n\nQuill Arc will take the incoming SDAT and create a series of TRAX files. If "
             "there is only a single SSEQ within the SDAT, then there will be a single TRAX "
             "file. Otherwise, there will be an TRAXLIB and multiple MINITRAXs.\n\nUsage:\n  "
             "quillarc [options] <Input SDAT filename> [...]\n"
             "  (More than one input file can be given, each is converted on its own.)\n\n"
             "Options:"},
        {
            reportOptionRow(kReportOption),
            {0, "", "", ArgCheck::None, "\nVerbose output will output the TRAXs created."},
        });
    return table;
}

// Needs at least one input, which kInputRule asks for; main returns on an exit status before
// calling this.
Settings readSettings(const CommandLine& commandLine) {
    Settings settings;
    // Assigning through the base reference fills just the timing part and leaves the other fields
    // of Settings alone.
    TimingSettings& timing = settings;
    timing = readTimingSettings(commandLine);
    settings.verbose = commandLine.Given(kVerboseOption);
    for (const std::string& input : commandLine.Inputs())
        settings.inputPaths.push_back(toForwardSlashes(input));
    settings.inputPath = settings.inputPaths.front();
    settings.report = readReportRequest(commandLine, kReportOption);
    return settings;
}
