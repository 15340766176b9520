// What quillrom takes from the TRAX set an earlier run left in its output directory: the sequences
// of its SDATs, to tell which of today's sequences that set held, and the tags and file names of
// its members, to carry the user's edits over to the new set.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "edit/ProgramChanges.h"
#include "psf/TagList.h"

// A sequence's command bytes with their program changes and the hash of everything else, as
// sequences are compared with a previous run's: pruning renumbers program changes.
struct SequenceShape {
    std::vector<ProgramChange> changes;
    uint64_t hash = 0;
};

// A scan that fails sets nothing apart, so that such data match byte for byte only.
SequenceShape sequenceShape(const std::vector<uint8_t>& data);

// A sequence of a previous SDAT.
struct PreviousSequence {
    // Its SYMB label.
    std::string label;
    // The key of the previous member that plays it; none when no mini (or single file) names it.
    std::optional<std::string> key;
    std::vector<uint8_t> data;
    SequenceShape shape;
};

struct PreviousRun {
    std::vector<PreviousSequence> sequences;
    // By key: "origFilename", or "origSDAT" + "/" + "origFilename". A later file replaces an
    // earlier one of the same key.
    std::map<std::string, TagList> tags;
    std::map<std::string, std::string> fileNames;

    // Adds a sequence to the indexes as well.
    void AddSequence(PreviousSequence sequence);

    // Positions in sequences: by key for those a member names, by label for the others, and by
    // the hash of their shape.
    std::unordered_map<std::string, std::vector<size_t>> byKey;
    std::unordered_map<std::string, std::vector<size_t>> byLabel;
    std::unordered_map<uint64_t, std::vector<size_t>> byHash;
};

// Tells which of today's sequences the previous run held. A sequence matches the previous
// sequence of its key (or, where no member names one, of its label) when their data are equal
// apart from program-change arguments. Only a previous sequence whose key (or label) no longer
// stands in the ROM is matched by equal data alone, and by one of today's sequences at most, so
// that a sequence of the previous set is never claimed for another one of the same bytes.
class PreviousMatch {
  public:
    // keys and labels: those of every present sequence of the ROM.
    PreviousMatch(const PreviousRun& run, std::unordered_set<std::string> keys,
                  std::unordered_set<std::string> labels);

    // Called for today's sequences in index order.
    bool Holds(const std::string& key, const std::string& label, const std::vector<uint8_t>& data);

  private:
    bool StandsInRom(const PreviousSequence& sequence) const;

    const PreviousRun& run_;
    std::unordered_set<std::string> keys_;
    std::unordered_set<std::string> labels_;
    std::vector<bool> claimed_;
};

// Reads the files in the given order. Libraries and single files give sequences when their SDAT
// has a SYMB block; single files and minis give tags when their "traxby" tag is there and is not
// "Quill Set", and when they have an "origFilename" tag, and name the sequence they play by their
// "_lib" tag (a single file: itself) and their record number. A file that fails anywhere is
// skipped from there on, silently.
PreviousRun readPreviousRun(const std::vector<std::string>& paths);

// The key a previous file's tags are stored under, if they name one.
std::optional<std::string> previousKey(const TagList& tags);
