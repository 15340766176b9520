// The --report option and the options a report page lists (see ReportOptions.h).
#include "report/ReportOptions.h"

#include <stdexcept>

#include "util/Files.h"

OptionSpec reportOptionRow(unsigned index) {
    // ReportRequest::Wanted() takes an empty path to mean that no page was asked for, hence the
    // check for a non-empty argument.
    return {index, kReportShortName, kReportLongName, ArgCheck::NonEmpty,
            "  --report=<file> \v         -R <file> \tWrite a page describing the set, readable "
            "in any browser, to the file given."};
}

// Without the option the request comes back empty before the inputs are counted, so several inputs
// are refused only when a page was asked for. The refusal also comes before the path and the
// option list are read.
ReportRequest readReportRequest(const CommandLine& commandLine, unsigned index,
                                ReportInputs inputs) {
    ReportRequest request;
    if (!commandLine.Given(index))
        return request;
    if (inputs == ReportInputs::EachOneSet && commandLine.Inputs().size() > 1)
        throw std::runtime_error(std::string("--") + kReportLongName +
                                 " describes one set; give one input file");
    request.path = toForwardSlashes(commandLine.FirstArgument(index));
    request.options = reportOptions(commandLine);
    request.commandLineWarnings = commandLine.Warnings();
    return request;
}

std::vector<ReportOption> reportOptions(const CommandLine& commandLine) {
    std::vector<ReportOption> options;
    for (const OptionHit& hit : commandLine.Occurrences()) {
        if (!hit.Given() || hit.Unrecognised())
            continue;
        const char* longName = hit.row->longName;
        // A row's long name may be null or empty. Null is tested first, because the second test
        // reads through the pointer.
        std::string name = longName != nullptr && *longName != '\0' ? std::string("--") + longName
                                                                    : hit.TypedName();
        options.push_back({name, hit.ArgumentText()});
    }
    return options;
}
