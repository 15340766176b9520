// The --report option and the options a report page lists (see ReportOptions.h).
#include "report/ReportOptions.h"

#include <stdexcept>

#include "util/Files.h"

OptionSpec reportOptionRow(unsigned index) {
    return {index, kReportShortName, kReportLongName, ArgCheck::NonEmpty,
            "  --report=<file> \v         -R <file> \tWrite a page describing the set, readable "
            "in any browser, to the file given."};
}

ReportRequest readReportRequest(const CommandLine& commandLine, unsigned index,
                                ReportInputs inputs) {
    ReportRequest request;
    if (!commandLine.given(index))
        return request;
    if (inputs == ReportInputs::EachOneSet && commandLine.inputs().size() > 1)
        throw std::runtime_error(std::string("--") + kReportLongName +
                                 " describes one set; give one input file");
    request.path = toForwardSlashes(commandLine.firstArgument(index));
    request.options = reportOptions(commandLine);
    return request;
}

std::vector<ReportOption> reportOptions(const CommandLine& commandLine) {
    std::vector<ReportOption> options;
    for (const OptionHit& hit : commandLine.occurrences()) {
        if (!hit.given() || hit.unrecognised())
            continue;
        const char* longName = hit.row->longName;
        std::string name = longName != nullptr && *longName != '\0' ? std::string("--") + longName
                                                                    : hit.typedName();
        options.push_back({name, hit.argumentText()});
    }
    return options;
}
