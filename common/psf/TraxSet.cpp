// Writing an SDAT as a TRAX set: the single file, or the library and its minis.
#include "psf/TraxSet.h"

#include <cstdio>
#include <set>
#include <stdexcept>

#include "psf/PSFFile.h"
#include "sdat/SDAT.h"
#include "util/Files.h"

namespace {

// The 4-byte reserved area of a single file or mini: the sequence record number.
std::vector<uint8_t> recordNumberBytes(uint32_t number) {
    return {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
}

}  // namespace

std::string safeFileName(const std::string& name) {
    if (name == "." || name == "..")
        return std::string(name.size(), '_');
    std::string safe = name;
    for (char& character : safe) {
        unsigned char byte = static_cast<unsigned char>(character);
        if (character == '/' || character == '\\' || byte < 0x20 || byte == 0x7F)
            character = '_';
    }
    return safe;
}

void TraxSet::Write(const SDAT& sdat, const std::vector<uint8_t>& sdatBytes,
                    std::ostream& progress) const {
    const std::vector<INFOEntrySEQ>& records = sdat.infoSection.SEQrecord.entries;
    const bool single = records.size() == 1;
    if (single && records.front().sseq == nullptr)
        throw std::runtime_error(
            "The only SSEQ record of the SDAT is empty, so there is no sequence to convert.");

    auto fileNameOf = [this](const SSEQ& sequence, const char* extension) {
        return safeFileName(memberBaseName ? memberBaseName(sequence) : sequence.filename) +
               extension;
    };
    std::set<std::string> written;
    auto writeMember = [&](const std::string& name, uint32_t recordNumber,
                           const std::vector<uint8_t>& program, const TagList& tags) {
        written.insert(name);
        PSFFile::Write(outputDirectory + "/" + name, recordNumberBytes(recordNumber), program,
                       tags.ToLines());
        if (verbose)
            progress << "Created " << name << "\n";
    };
    // Tags in file order: the starting tags, "_lib" for minis, "traxby", the driver's, timing.
    auto memberTags = [&](const SSEQ& sequence, const std::string& name,
                          const std::string* library) {
        TagList tags = startingTags ? startingTags(sequence) : TagList();
        if (library)
            tags["_lib"] = *library;
        tags["traxby"] = title;
        if (addTags)
            addTags(tags, sequence, single);
        if (timeSequence)
            timeSequence(tags, name, sequence, progress);
        return tags;
    };

    if (single) {
        const SSEQ& sequence = *records.front().sseq;
        std::string name = fileNameOf(sequence, ".trax");
        writeMember(name, 0, sdatBytes, memberTags(sequence, name, nullptr));
        removeOldTraxFiles(written);
        return;
    }

    const std::string library = safeFileName(libraryName);
    PSFFile::Write(outputDirectory + "/" + library, {}, sdatBytes, {});
    written.insert(library);
    if (verbose)
        progress << "Created " << library << "\n";
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].sseq == nullptr)
            continue;
        const SSEQ& sequence = *records[i].sseq;
        std::string name = fileNameOf(sequence, ".minitrax");
        writeMember(name, static_cast<uint32_t>(i), {}, memberTags(sequence, name, &library));
    }
    removeOldTraxFiles(written);
}

void TraxSet::removeOldTraxFiles(const std::set<std::string>& members) const {
    if (!replaceOldTraxFiles)
        return;
    for (const std::string& path : listFiles(outputDirectory, {".trax", ".minitrax", ".traxlib"}))
        if (members.count(fileNameOfPath(path)) == 0)
            std::remove(path.c_str());
}
