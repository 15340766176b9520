// The work of quillset once its command line is read: the 2SF set read, one SDAT rebuilt from it,
// and the TRAX set written beside the 2SF directory.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "Options.h"
#include "psf/TraxSet.h"

// What a run did.
struct SetRunResult {
    int exitStatus = 0;
    // The 2SF directory's name with "_quillset"; empty when the run ended before naming it.
    std::string outputDirectory;
    // The set written; each member's sdatName is the path of the 2SF file it was made from. None
    // when the run ended before writing.
    std::optional<TraxSetResult> set;
};

// Progress goes to out, the files skipped and the set-level errors to err (status 1). Throws for
// a TRAXLIB name that cannot be used and for a set that cannot be written, the old set left as it
// was.
SetRunResult runQuillset(const Settings& settings, std::ostream& out, std::ostream& err);
