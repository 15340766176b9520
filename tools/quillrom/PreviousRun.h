// What quillrom takes from the TRAX set an earlier run left in its output directory: the sequences
// of its SDATs, to tell which of today's sequences that set held, and the tags and file names of
// its members, to carry the user's edits over to the new set.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "edit/ProgramChanges.h"
#include "psf/TagList.h"

// A sequence of a previous SDAT: its command bytes and their program changes.
struct PreviousSequence {
    std::vector<uint8_t> data;
    std::vector<ProgramChange> changes;
    // The program-change scan failed on the data: it matches byte-equal data only.
    bool unscannable = false;
};

// A sequence as the previous run holds it: the data with its program changes scanned.
PreviousSequence previousSequence(const std::vector<uint8_t>& data);

struct PreviousRun {
    // By SYMB label; every sequence found is kept, also under a repeated label.
    std::multimap<std::string, PreviousSequence> sequences;
    // By key: "origFilename", or "origSDAT" + "/" + "origFilename". A later file replaces an
    // earlier one of the same key.
    std::map<std::string, TagList> tags;
    std::map<std::string, std::string> fileNames;

    // True when a previous sequence equals this one apart from the program-change arguments,
    // looking first among those with the same label, then among all.
    bool HoldsSequence(const std::string& label, const std::vector<uint8_t>& data) const;
};

// Reads the files in the given order. Libraries and single files give sequences when their SDAT
// has a SYMB block; single files and minis give tags when their "traxby" tag is there and is not
// "Quill Set", and when they have an "origFilename" tag. A file that fails anywhere is skipped
// from there on, silently.
PreviousRun readPreviousRun(const std::vector<std::string>& paths);

// The key a previous file's tags are stored under, if they name one.
std::optional<std::string> previousKey(const TagList& tags);
