// Reading a previous run's TRAX files and matching sequences against it.
#include "PreviousRun.h"

#include <stdexcept>
#include <utility>

#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "util/Files.h"

namespace {

// A sequence of a previous library or single file, before the members that name it are known.
struct ReadSequence {
    std::string label;
    std::vector<uint8_t> data;
};

// The library (by file name) and record number a member plays.
using Place = std::pair<std::string, uint32_t>;

// Gathers what all files give before anything is joined, since a mini may be read before or after
// the library it names.
struct Reading {
    PreviousRun run;
    // In reading order.
    std::vector<std::pair<Place, ReadSequence>> sequences;
    // By key; a later file replaces an earlier one, as for the tags.
    std::map<std::string, Place> places;
};

void readSequences(PSFFile& file, const std::string& path, Reading& reading) {
    std::vector<uint8_t> program = file.ReadProgram(ProgramLayout::TRAX);
    if (program.empty())
        throw std::runtime_error("Program section for " + path + " was empty.");
    PseudoReadFile reader(std::move(program), path);
    SDAT sdat;
    sdat.Read(path, reader, true);
    // Without a symbol section there are no labels to record, so the file adds no sequences.
    if (sdat.symbOffset == 0)
        return;
    const std::string name = fileNameOfPath(path);
    const INFORecord<INFOEntrySEQ>& record = sdat.infoSection.SEQrecord;
    const std::vector<std::string>& names = sdat.symbSection.SEQrecord.entries;
    // Stops at the shorter of the two lists, which may differ in length. Skipped records still use
    // up their number, so i stays the record number that a member refers to.
    for (size_t i = 0; i < names.size() && i < record.entries.size(); ++i)
        if (record.IsPresent(i) && record.entries[i].sseq != nullptr)
            reading.sequences.push_back(
                {{name, static_cast<uint32_t>(i)}, {names[i], record.entries[i].sseq->data}});
}

void readTags(PSFFile& file, const std::string& path, bool single, Reading& reading) {
    TagList tags = file.ReadTags(PSFFile::TRAXVersion);
    // Sets converted from 2SF sets carry the rip's tags, not edits made to a quillrom set.
    if (!tags.Exists("traxby") || tags.Get("traxby") == "Quill Set")
        return;
    std::optional<std::string> key = previousKey(tags);
    if (!key)
        return;
    // Taken before tags is moved away below; a single file is its own library.
    std::string library = single ? fileNameOfPath(path) : tags.Get("_lib");
    const bool namesLibrary = single || tags.Exists("_lib");
    reading.run.tags[*key] = std::move(tags);
    reading.run.fileNames[*key] = fileNameOfPath(path);
    // The reserved area holds the record number the member plays, in its library or itself.
    std::vector<uint8_t> reserved = file.ReadReserved(PSFFile::TRAXVersion);
    // The tags just stored replaced those of an earlier file with this key, so its place must go
    // too, or the new tags would be tied to the old file's sequence.
    if (reserved.size() != 4 || !namesLibrary) {
        reading.places.erase(*key);
        return;
    }
    // Lowest byte first: 2C 01 00 00 gives 0x2C + 0x100 = 300.
    uint32_t number = uint32_t{reserved[0]} | uint32_t{reserved[1]} << 8 |
                      uint32_t{reserved[2]} << 16 | uint32_t{reserved[3]} << 24;
    reading.places[*key] = {library, number};
}

}  // namespace

SequenceShape sequenceShape(const std::vector<uint8_t>& data) {
    SequenceShape shape;
    try {
        shape.changes = ScanProgramChanges(data);
    } catch (const std::exception&) {
        // Data that cannot be scanned is treated as having no program changes, so none are set
        // aside when it is hashed and compared.
        shape.changes.clear();
    }
    shape.hash = HashApartFromProgramChanges(data, shape.changes);
    return shape;
}

// With origSDAT "1" and origFilename "BGM_TEST" the key is "1/BGM_TEST"; without origSDAT it is
// just "BGM_TEST".
std::optional<std::string> previousKey(const TagList& tags) {
    if (!tags.Exists("origFilename"))
        return std::nullopt;
    if (tags.Exists("origSDAT"))
        return tags.Get("origSDAT") + "/" + tags.Get("origFilename");
    return tags.Get("origFilename");
}

// The indexes store positions in the vector, so sequences may be appended but not removed or
// reordered. A sequence is filed under its key or its label, not both, and under its hash in
// either case.
void PreviousRun::AddSequence(PreviousSequence sequence) {
    const size_t position = sequences.size();
    if (sequence.key)
        byKey[*sequence.key].push_back(position);
    else
        byLabel[sequence.label].push_back(position);
    byHash[sequence.shape.hash].push_back(position);
    sequences.push_back(std::move(sequence));
}

// The claim flags are sized here, so the run must be complete before a match is made from it.
PreviousMatch::PreviousMatch(const PreviousRun& run, std::unordered_set<std::string> keys,
                             std::unordered_set<std::string> labels)
    : run_(run),
      keys_(std::move(keys)),
      labels_(std::move(labels)),
      claimed_(run.sequences.size(), false) {}

bool PreviousMatch::StandsInRom(const PreviousSequence& sequence) const {
    return sequence.key ? keys_.count(*sequence.key) != 0 : labels_.count(sequence.label) != 0;
}

// Looks first under the same key or label, then by content for a sequence that was renamed.
bool PreviousMatch::Holds(const std::string& key, const std::string& label,
                          const std::vector<uint8_t>& data) {
    if (run_.sequences.empty())
        return false;
    const SequenceShape shape = sequenceShape(data);
    auto equal = [&](size_t position) {
        const PreviousSequence& previous = run_.sequences[position];
        // The hash rules out most candidates cheaply; the full comparison settles equal hashes of
        // different data.
        return previous.shape.hash == shape.hash &&
               SameApartFromProgramChanges(previous.data, previous.shape.changes, data,
                                           shape.changes);
    };
    auto anyEqual = [&](const std::unordered_map<std::string, std::vector<size_t>>& index,
                        const std::string& name) {
        auto found = index.find(name);
        if (found != index.end())
            for (size_t position : found->second)
                if (equal(position))
                    return true;
        return false;
    };
    if (anyEqual(run_.byKey, key) || anyEqual(run_.byLabel, label))
        return true;
    auto bucket = run_.byHash.find(shape.hash);
    if (bucket == run_.byHash.end())
        return false;
    for (size_t position : bucket->second) {
        // A previous sequence whose name is still in the ROM is left to that name. One already
        // claimed cannot answer again: if two renamed copies match a single previous sequence, the
        // first gets true and the second false.
        if (claimed_[position] || StandsInRom(run_.sequences[position]) || !equal(position))
            continue;
        claimed_[position] = true;
        return true;
    }
    return false;
}

PreviousRun readPreviousRun(const std::vector<std::string>& paths) {
    Reading reading;
    for (const std::string& path : paths) {
        // Caught per file, so one damaged file does not cost the others.
        try {
            std::string extension = extensionOf(fileNameOfPath(path));
            PSFFile file(path);
            if (extension == ".trax" || extension == ".traxlib")
                readSequences(file, path, reading);
            if (extension == ".trax" || extension == ".minitrax")
                readTags(file, path, extension == ".trax", reading);
        } catch (const std::exception&) {
            // A file that does not read contributes what it gave before the failure.
        }
    }
    // A sequence takes the key of the member that plays it; of several, the first in key order.
    std::map<Place, std::string> keyAt;
    // emplace keeps the first entry for a place, and the map runs in key order: "BGM_A" and
    // "BGM_B" playing one record leave "BGM_A".
    for (const auto& [key, place] : reading.places)
        keyAt.emplace(place, key);
    for (auto& [place, sequence] : reading.sequences) {
        PreviousSequence previous;
        previous.label = std::move(sequence.label);
        auto key = keyAt.find(place);
        // A sequence no member plays keeps an empty key and is found by label instead.
        if (key != keyAt.end())
            previous.key = key->second;
        // Computed before the data is moved out on the next line.
        previous.shape = sequenceShape(sequence.data);
        previous.data = std::move(sequence.data);
        reading.run.AddSequence(std::move(previous));
    }
    // A member of a local is not moved on its own; without std::move the whole run would be
    // copied.
    return std::move(reading.run);
}
