// The --report option the converters share, and the options a report page lists.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/OptionParser.h"
#include "report/ReportData.h"

// The spellings of --report/-R, written in its row and in the message about it.
inline constexpr char kReportShortName[] = "R";
inline constexpr char kReportLongName[] = "report";

// The --report=<file> / -R row of a converter's table, under the converter's index for it.
OptionSpec reportOptionRow(unsigned index);

// What --report asked for: the page to write once the set is in place, and the options it lists;
// both empty without it.
struct ReportRequest {
    std::string path;
    std::vector<ReportOption> options;
    // What the command line's parse warned of, first among the run's warnings on the page.
    std::vector<std::string> commandLineWarnings;

    bool Wanted() const { return !path.empty(); }
};

// How a program's inputs make sets: each input one set of its own (quillarc, quillrom), or all of
// them together one set (quillset's directory and library name, quilltags' two directories).
enum class ReportInputs { EachOneSet, AllOneSet };

// The request of the option at index, read with the run's other settings. Throws
// std::runtime_error when it is given with more than one input that each make a set, since one
// page describes one set.
ReportRequest readReportRequest(const CommandLine& commandLine, unsigned index,
                                ReportInputs inputs = ReportInputs::EachOneSet);

// Every recognised option occurrence in command-line order, by its long name ("--time", or "-"
// and the letter for a row without one) with its argument; unknown options are left out, since
// the run ignored them.
std::vector<ReportOption> reportOptions(const CommandLine& commandLine);
