// The work of quilltags once its command line is read: both sets read, every TRAX file matched,
// and the matched ones rewritten with the 2SF tags.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Options.h"
#include "TagMatch.h"

// One TRAX file that took the tags of a 2SF mini.
struct TagsRunFile {
    // As listed in the TRAX directory, and as written: the same path unless renamed.
    std::string traxPath;
    std::string writtenPath;
    std::string twoSfPath;
    TagMatchKind how = TagMatchKind::SameBytes;
    // Apart from program changes: the paths of every 2SF mini that matched so, the one taken first.
    std::vector<std::string> alike;
};

// What a run did.
struct TagsRunResult {
    int exitStatus = 0;
    // In TRAX path order.
    std::vector<TagsRunFile> rewritten;
    // TRAX files whose sequence no 2SF mini plays, in path order.
    std::vector<std::string> unmatched;
    // 2SF minis no TRAX file took tags from nor matched as another candidate, in path order.
    std::vector<std::string> unmatchedTwoSfMinis;
};

// Progress goes to out, the messages about files skipped and the run's own errors to err. Throws,
// once the files before it are done, when a TRAX file cannot be rewritten or its old name not
// removed.
TagsRunResult runQuilltags(const Settings& settings, std::ostream& out, std::ostream& err);
