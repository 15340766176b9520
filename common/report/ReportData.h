// ReportData: the facts of one run for its report page (ReportPage.h draws the page from them).
// Plain values that the programs fill only when a page was asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timing/SequenceTiming.h"

// One option in effect, as the user would type it: name "--time", value "2" (empty for a flag).
struct ReportOption {
    std::string name;
    std::string value;
};

// One member of the written set: a mini, or the single file.
struct ReportMember {
    // The sequence record the member plays (its reserved area).
    uint32_t record = 0;
    std::string fileName;
    std::string label;
    // The SDAT the sequence came from, for quillrom with several.
    std::optional<uint32_t> sdatNumber;
    uint32_t bank = 0;
    std::string bankName;
    uint32_t player = 0;
    std::string playerName;
    // Bytes of the sequence's SSEQ file.
    uint64_t sequenceSize = 0;
    SequenceTiming timing;
    // quillset: the 2SF mini the member was made from.
    std::string sourceTwoSf;
    // quillrom: the member took its tags, or its file name, from the previous run's file.
    bool previousTags = false;
    bool previousName = false;
};

enum class DropReason {
    Duplicate,         // the same data as `duplicateOf`
    Excluded,          // by a pattern or an SMAP line, named in `excludedBy`
    AnsweredNo,        // the user answered no
    NotInPreviousSet,  // dropped because the previous run's set did not have it
    Empty,             // a record without data
};

// A sequence record that the run did not write.
struct ReportDropped {
    std::optional<uint32_t> sdatNumber;
    uint32_t record = 0;
    std::string label;
    DropReason reason = DropReason::Empty;
    std::string duplicateOf;
    std::string excludedBy;
};

// quillrom: an SDAT found in the ROM image.
struct ReportSdat {
    uint32_t number = 0;
    uint64_t offset = 0;
    uint32_t sequenceCount = 0;
};

// quillrom: the instruments pruning removed from one bank.
struct ReportPrunedBank {
    uint32_t bank = 0;
    std::string bankName;
    std::vector<uint32_t> instruments;
};

enum class ReportMatchKind {
    SameBytes,                    // identical sequence data
    EqualApartFromProgramChanges  // equal once program numbers are set aside
};

// quilltags: the 2SF mini one TRAX file took its tags from.
struct ReportTagMatch {
    std::string traxFile;
    std::string twoSfFile;
    ReportMatchKind how = ReportMatchKind::SameBytes;
    // The other 2SF minis that matched as well, when the match was ambiguous.
    std::vector<std::string> otherCandidates;
    // Under --rename: the file's old and new names; both empty otherwise.
    std::string oldName;
    std::string newName;
};

struct ReportData {
    // "quillarc", "quillrom", "quillset" or "quilltags".
    std::string program;
    std::vector<std::string> inputs;
    std::string outputDirectory;
    std::vector<ReportOption> options;
    // The library written ("" for a single file or for quilltags) and its size in bytes.
    std::string libraryFileName;
    uint64_t librarySize = 0;
    std::string suiteVersion;
    // Seconds since 1970 to show as the page's date: SOURCE_DATE_EPOCH, never the clock.
    std::optional<int64_t> writtenAt;

    std::vector<ReportMember> members;
    std::vector<ReportDropped> dropped;
    std::vector<ReportSdat> sdats;
    std::vector<ReportPrunedBank> prunedBanks;
    std::vector<ReportTagMatch> tagMatches;
    std::vector<std::string> unmatchedTwoSfMinis;
    std::vector<std::string> untaggedTraxFiles;
    // The warnings the run printed, each without its line end.
    std::vector<std::string> warnings;
};
