// Reading a previous run's TRAX files and matching sequences against it.
#include "PreviousRun.h"

#include <optional>
#include <stdexcept>

#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "util/Files.h"

namespace {

bool matches(const PreviousSequence& previous, const PreviousSequence& current) {
    if (previous.unscannable || current.unscannable)
        return previous.data == current.data;
    return SameApartFromProgramChanges(previous.data, previous.changes, current.data,
                                       current.changes);
}

void readSequences(PSFFile& file, const std::string& path, PreviousRun& run) {
    std::vector<uint8_t> program = file.ReadProgram(ProgramLayout::TRAX);
    if (program.empty())
        throw std::runtime_error("Program section for " + path + " was empty.");
    PseudoReadFile reader(std::move(program), path);
    SDAT sdat;
    sdat.Read(path, reader, true);
    if (sdat.symbOffset == 0)
        return;
    const INFORecord<INFOEntrySEQ>& record = sdat.infoSection.SEQrecord;
    const std::vector<std::string>& names = sdat.symbSection.SEQrecord.entries;
    for (size_t i = 0; i < names.size() && i < record.entries.size(); ++i)
        if (i < record.entryOffsets.size() && record.entryOffsets[i] != 0 &&
            record.entries[i].sseq != nullptr)
            run.sequences.emplace(names[i], previousSequence(record.entries[i].sseq->data));
}

void readTags(PSFFile& file, const std::string& path, PreviousRun& run) {
    TagList tags = file.ReadTags(PSFFile::TRAXVersion);
    // Sets converted from 2SF sets carry the rip's tags, not edits made to a quillrom set.
    if (!tags.Exists("traxby") || tags.Get("traxby") == "Quill Set")
        return;
    std::optional<std::string> key = previousKey(tags);
    if (!key)
        return;
    run.tags[*key] = tags;
    run.fileNames[*key] = fileNameOfPath(path);
}

}  // namespace

PreviousSequence previousSequence(const std::vector<uint8_t>& data) {
    PreviousSequence sequence;
    sequence.data = data;
    try {
        sequence.changes = ScanProgramChanges(data);
    } catch (const std::exception&) {
        sequence.unscannable = true;
    }
    return sequence;
}

std::optional<std::string> previousKey(const TagList& tags) {
    if (!tags.Exists("origFilename"))
        return std::nullopt;
    if (tags.Exists("origSDAT"))
        return tags.Get("origSDAT") + "/" + tags.Get("origFilename");
    return tags.Get("origFilename");
}

bool PreviousRun::HoldsSequence(const std::string& label, const std::vector<uint8_t>& data) const {
    if (sequences.empty())
        return false;
    PreviousSequence current = previousSequence(data);
    auto [first, last] = sequences.equal_range(label);
    for (auto it = first; it != last; ++it)
        if (matches(it->second, current))
            return true;
    for (const auto& [name, previous] : sequences)
        if (matches(previous, current))
            return true;
    return false;
}

PreviousRun readPreviousRun(const std::vector<std::string>& paths) {
    PreviousRun run;
    for (const std::string& path : paths) {
        try {
            std::string extension = extensionOf(fileNameOfPath(path));
            PSFFile file(path);
            if (extension == ".trax" || extension == ".traxlib")
                readSequences(file, path, run);
            if (extension == ".trax" || extension == ".minitrax")
                readTags(file, path, run);
        } catch (const std::exception&) {
            // A file that does not read contributes what it gave before the failure.
        }
    }
    return run;
}
