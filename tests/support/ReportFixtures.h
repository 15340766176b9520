// Report data sets for the page writer's tests and the browser test's pages: the demo set as
// quillarc reports it, large sets of any size with every timing outcome, and hostile texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/ReportData.h"

// The four sequences of the demo archive, as quillarc writes them, with one dropped record and
// one warning so that every section of a converter's page shows.
ReportData demoReport();

// A quillrom-like set of `members` members from two SDATs, the same for the same count: mostly
// looping tunes and one-shots of varied lengths, with each other outcome (no time within the
// bound, a track that never waits, a failure, timing off) and suspect times sprinkled among
// them, plus dropped records of every reason, pruned banks and previous-run members.
ReportData largeReport(size_t members);

// A quilltags page: matches of both kinds, an ambiguous one, renames, unmatched minis and TRAX
// files without tags.
ReportData tagsReport();

// Labels, names and tags that try to break out of their markup, the JSON block or UTF-8.
ReportData hostileReport();

// A ROM image for quillrom's page: SDAT 1 with a bank of four instruments (the sequences play
// three of them, so pruning drops one), looping BGM_TITLE and BGM_FIELD, an empty record, the
// one-shot SE_JINGLE, BGM_COPY (a duplicate of BGM_TITLE) and SEQ_DROP; SDAT 2 with its own
// BGM_TITLE. With newSequence, SDAT 2 also holds BGM_NEW, which an earlier set lacks.
std::vector<uint8_t> reportRom(bool newSequence = false);
