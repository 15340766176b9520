// The matching of quilltags: the 2SF minis a TRAX file's sequence can take its tags from, found by
// the sequence's bytes, or by its bytes apart from its program changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "edit/ProgramChanges.h"
#include "psf/TagList.h"

// A sequence's program changes and the hash of everything else. Pruning instruments renumbers
// program changes, so a set made that way plays sequences that are only equal apart from them.
// Data that end inside a command are scanned up to it; a scan that fails sets nothing apart, so
// that data match byte for byte.
struct SequenceShape {
    std::vector<ProgramChange> changes;
    bool scanned = false;
    uint64_t hash = 0;
};

SequenceShape shapeOf(const std::vector<uint8_t>& data);

enum class TagMatchKind {
    SameBytes,
    ApartFromProgramChanges,
};

// The minis a sequence matched.
struct TwoSFMatch {
    // The mini taken, by the number Add gave it.
    size_t mini = 0;
    TagMatchKind how = TagMatchKind::SameBytes;
    // Apart from program changes: every mini that matched so, in the order added (mini first).
    std::vector<size_t> alike;
};

class TwoSFMatcher {
  public:
    struct Mini {
        std::string path;
        // The sequence it plays; it must outlive the matcher.
        const std::vector<uint8_t>* data = nullptr;
        SequenceShape shape;
        TagList tagsToCopy;
    };

    // Adds a mini, in path order; returns its number.
    size_t Add(const std::string& path, const std::vector<uint8_t>& data, TagList tagsToCopy);
    const Mini& MiniAt(size_t number) const { return minis_[number]; }

    // The first mini, in the order added, that plays the very same bytes; failing that, the first
    // that plays them apart from the values of their program changes; failing that, none (false).
    bool Match(const std::vector<uint8_t>& data, TwoSFMatch& match) const;

    // Whether the minis of a match give the same tags.
    bool SameTagsToCopy(const std::vector<size_t>& minis) const;

  private:
    std::vector<Mini> minis_;
    // Mini numbers by the hash of their shape, each list in the order added.
    std::unordered_map<uint64_t, std::vector<size_t>> byShape_;
};
