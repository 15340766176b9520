// quillrom's run after its command line: the ROM in, the merged archive searched, selected,
// stripped and pruned, and the TRAX set (or the SMAP-like file) out.
#pragma once

#include <iosfwd>

#include "Options.h"
#include "sdat/SDAT.h"

// Progress, reports and questions go to out, warnings (and, with standard input a terminal but
// standard output not, the questions again) to err; answers are read from in. Returns the exit
// status; failures are thrown as standard exceptions for the run frame to report, NoSequencesError
// for a ROM without a sequence. A run that fails
// leaves every TRAX file of an earlier run in the output directory as it was.
int runQuillrom(const Settings& settings, std::istream& in, std::ostream& out, std::ostream& err);
