// quilltags' matching of sequences, exactly or apart from their program changes.
#include "TagMatch.h"

#include <exception>
#include <utility>

// Sequences are filed under a hash that leaves out their program changes, so equal ones and those
// differing only in such changes fall into the same bucket. Add fills the buckets, and Match
// computes the shape of its data in the same way, so that one lookup serves both the exact and the
// looser comparison. Minis must therefore be added before a match can find them, and their order
// of adding decides which one wins.
SequenceShape shapeOf(const std::vector<uint8_t>& data) {
    SequenceShape shape;
    try {
        shape.changes = ScanProgramChanges(data);
        shape.scanned = true;
    } catch (const std::exception&) {
        // Nothing is set apart: only the very same bytes match.
        shape.changes.clear();
    }
    // After a failed scan the list is empty, so the hash covers all the bytes.
    shape.hash = HashApartFromProgramChanges(data, shape.changes);
    return shape;
}

size_t TwoSFMatcher::Add(const std::string& path, const std::vector<uint8_t>& data,
                         TagList tagsToCopy) {
    // Taken before the push, the size is the new mini's index: 0 for the first.
    const size_t number = minis_.size();
    minis_.push_back({path, &data, shapeOf(data), std::move(tagsToCopy)});
    byShape_[minis_.back().shape.hash].push_back(number);
    return number;
}

bool TwoSFMatcher::Match(const std::vector<uint8_t>& data, TwoSFMatch& match) const {
    const SequenceShape shape = shapeOf(data);
    auto bucket = byShape_.find(shape.hash);
    if (bucket == byShape_.end())
        return false;
    // A shared hash proves nothing yet, so the bytes are compared. An exact match wins even over
    // an earlier mini that is merely alike, and leaves the alike list empty.
    for (size_t candidate : bucket->second)
        if (*minis_[candidate].data == data) {
            match = {candidate, TagMatchKind::SameBytes, {}};
            return true;
        }
    // Without a scan only equal bytes could match, and the loop above found none.
    if (!shape.scanned)
        return false;
    std::vector<size_t> alike;
    for (size_t candidate : bucket->second) {
        const Mini& mini = minis_[candidate];
        if (mini.shape.scanned &&
            SameApartFromProgramChanges(*mini.data, mini.shape.changes, data, shape.changes))
            alike.push_back(candidate);
    }
    if (alike.empty())
        return false;
    // The front is read before the list is moved: alike {2, 5} gives mini 2 and keeps both
    // numbers.
    match = {alike.front(), TagMatchKind::ApartFromProgramChanges, std::move(alike)};
    return true;
}

bool TwoSFMatcher::SameTagsToCopy(const std::vector<size_t>& minis) const {
    if (minis.empty())
        return true;
    // Comparing each list with the first is enough to show that all are equal; the order of the
    // lines counts too.
    const std::vector<std::string> first = minis_[minis.front()].tagsToCopy.ToLines();
    for (size_t mini : minis)
        if (minis_[mini].tagsToCopy.ToLines() != first)
            return false;
    return true;
}
