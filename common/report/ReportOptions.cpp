// The options a report page lists (see ReportOptions.h).
#include "report/ReportOptions.h"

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
