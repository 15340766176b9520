// The options a report page lists, from the parsed command line.
#pragma once

#include <vector>

#include "cli/CommandLine.h"
#include "report/ReportData.h"

// Every recognised option occurrence in command-line order, by its long name ("--time", or "-"
// and the letter for a row without one) with its argument; unknown options are left out, since
// the run ignored them.
std::vector<ReportOption> reportOptions(const CommandLine& commandLine);
