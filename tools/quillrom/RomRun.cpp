// The steps of a quillrom run, in order.
#include "RomRun.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "PreviousRun.h"
#include "RomImage.h"
#include "Selection.h"
#include "SmapFile.h"
#include "edit/PruneInstruments.h"
#include "edit/Strip.h"
#include "psf/TraxSet.h"
#include "util/Console.h"
#include "util/Files.h"
#include "util/ReplaceFile.h"

namespace {

const char* const kTitle = "Quill Rom";

bool hasSequenceRecords(const SDAT& sdat) {
    return !sdat.infoSection.SEQrecord.entries.empty();
}

// The merged archive and what the ROM's header says; the ROM is read in pieces as searched, so that
// only the archives' copies stay in memory.
struct SearchedRom {
    RomHeader header;
    SDAT combined;
    uint16_t sdatCount = 0;
};

SearchedRom searchRom(const Settings& settings, RomSource& rom, std::ostream& out) {
    SearchedRom searched;
    searched.header = readRomHeader(rom);
    if (settings.verboseLevel >= 1)
        out << "Searching for SDATs...\n";
    searched.sdatCount = findSdats(rom, searched.combined, settings.verboseLevel >= 1, out);
    settleSequenceLabels(searched.combined);
    return searched;
}

// The sets this run has written, one process.
RunSets& setsOfThisRun() {
    static RunSets sets;
    return sets;
}

void writeSmap(const std::string& path, const SDAT& combined, bool severalSdats,
               std::ostream& out) {
    writeSmapFile(path, smapText(combined, severalSdats));
    out << "Created SMAP: " << path << "\n";
}

FilterList readSmap(const std::string& path, const SDAT& combined, bool severalSdats) {
    std::istringstream in(readSmapFile(path));
    FilterList filters;
    try {
        filters = readSmapFilters(in, severalSdats);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("Cannot read SMAP file " + path + ": " + error.what());
    }
    excludeUnnamedSequences(combined, severalSdats, filters);
    return filters;
}

// The key whose previous file name and tags each sequence takes: its own, or, where stripping
// removed a member of the previous set as its duplicate, that member's, so that the set keeps the
// user's edits whichever of equal sequences stays.
class CarriedEdits {
  public:
    CarriedEdits(const PreviousRun& previous, bool severalSdats, bool active)
        : previous_(previous),
          severalSdats_(severalSdats),
          active_(active && !(previous.tags.empty() && previous.fileNames.empty())) {}

    // Called before each stripping pass, with its filters.
    void BeforeStrip(const SDAT& sdat, const FilterList& filters) {
        if (!active_)
            return;
        const std::vector<uint32_t> keepers = SequenceKeepers(sdat, filters);
        const auto& entries = sdat.infoSection.SEQrecord.entries;
        for (uint32_t i = 0; i < keepers.size(); ++i) {
            if (keepers[i] == i || entries[i].sseq == nullptr)
                continue;
            std::optional<std::string> member = carried(sequenceKey(entries[i], severalSdats_));
            std::string survivor = sequenceKey(entries[keepers[i]], severalSdats_);
            if (member && !carried(survivor))
                inherited_[survivor] = *member;
        }
    }

    std::string SourceOf(const std::string& key) const { return carried(key).value_or(key); }

  private:
    std::optional<std::string> carried(const std::string& key) const {
        if (previous_.tags.count(key) != 0 || previous_.fileNames.count(key) != 0)
            return key;
        auto found = inherited_.find(key);
        if (found != inherited_.end())
            return found->second;
        return std::nullopt;
    }

    const PreviousRun& previous_;
    const bool severalSdats_;
    const bool active_;
    std::map<std::string, std::string> inherited_;
};

void stripCarrying(SDAT& combined, const FilterList& filters, const StripSettings& stripping,
                   CarriedEdits& carried, std::ostream& out) {
    carried.BeforeStrip(combined, filters);
    Strip(combined, filters, stripping, out);
}

// The mini's base name: the previous run's file name for the key, without its extension, so a
// carried-over name stays the name of a mini.
std::string carriedBaseName(const std::string& fileName) {
    std::string extension = extensionOf(fileName);
    if (extension == ".minitrax" || extension == ".trax")
        return fileName.substr(0, fileName.size() - extension.size());
    return fileName;
}

void writeRomSet(const Settings& settings, const std::string& outputDirectory,
                 const SearchedRom& rom, const SDAT& sdat, const std::vector<uint8_t>& sdatBytes,
                 const PreviousRun& previous, const CarriedEdits& carried, std::ostream& out) {
    const bool severalSdats = rom.sdatCount > 1;
    const bool carryOver = !settings.nocopy;
    const bool single = sdat.infoSection.SEQrecord.entries.size() == 1;
    auto entryOf = [&sdat](const SSEQ& sequence) -> const INFOEntrySEQ& {
        return sdat.infoSection.SEQrecord.entries.at(static_cast<size_t>(sequence.entryNumber));
    };

    TraxSet set;
    set.outputDirectory = outputDirectory;
    set.libraryName = libraryBaseName(rom.header, settings.inputPath) + ".traxlib";
    set.title = kTitle;
    set.verbose = settings.verboseLevel >= 1;
    set.replaceOldTraxFiles = true;
    set.runSets = &setsOfThisRun();
    set.input = settings.inputPath;
    if (carryOver) {
        // A single file is looked up by its key like a mini, and failing that by its label alone,
        // as earlier sets keyed it. It holds its own SDAT: a "_lib" carried over from a mini would
        // send players to a library that is no part of the set.
        set.startingTags = [&, single](const SSEQ& sequence) {
            auto found =
                previous.tags.find(carried.SourceOf(sequenceKey(entryOf(sequence), severalSdats)));
            if (single && found == previous.tags.end())
                found = previous.tags.find(sequence.origFilename);
            TagList tags = found != previous.tags.end() ? found->second : TagList();
            if (single)
                tags.Remove("_lib");
            return tags;
        };
        if (!single)
            set.memberBaseName = [&](const SSEQ& sequence) {
                auto found = previous.fileNames.find(
                    carried.SourceOf(sequenceKey(entryOf(sequence), severalSdats)));
                return found != previous.fileNames.end() ? carriedBaseName(found->second)
                                                         : sequence.filename;
            };
    }
    // A single file carries the key too, so that the next run finds the user's edits in it.
    set.addTags = [&, severalSdats](TagList& tags, const SSEQ& sequence, bool) {
        tags["origFilename"] = sequence.origFilename;
        if (severalSdats)
            tags["origSDAT"] = entryOf(sequence).sdatName;
    };
    timeSetMembers(set, sdat, settings, settings.verboseLevel >= 1);
    set.Write(sdat, sdatBytes, out);
}

}  // namespace

int runQuillrom(const Settings& settings, std::istream& in, std::ostream& out) {
    const std::string& inputPath = settings.inputPath;
    if (!fileExists(inputPath))
        throw std::runtime_error("File " + inputPath + " does not exist.");
    RomFile rom(inputPath);

    // The previous run is read before anything is written; its files are replaced only once the
    // new set is written, so a run that fails on the way leaves them as they were.
    const std::string outputDirectory = pathWithoutExtension(inputPath) + "_quillrom";
    // The directory is created by the set writer, once there is a set to write.
    PreviousRun previous;
    if (directoryExists(outputDirectory) && !settings.nocopy)
        previous = readPreviousRun(listFiles(outputDirectory, {".trax", ".minitrax", ".traxlib"}));
    if (settings.verboseLevel >= 1)
        out << "Output will go to " << outputDirectory << "\n";

    SearchedRom searched = searchRom(settings, rom, out);
    SDAT& combined = searched.combined;
    if (!hasSequenceRecords(combined)) {
        throw std::logic_error(
            "Either there were no SSEQs within the SDATs of given NDS ROM, no SDATs in\n  the "
            "ROM, or the file was not an NDS ROM.");
    }
    const bool severalSdats = searched.sdatCount > 1;
    // Refused before any question is asked.
    setsOfThisRun().Check(outputDirectory,
                          libraryFileName(libraryBaseName(searched.header, inputPath) + ".traxlib"),
                          true);

    if (settings.createSmap) {
        // The file named inside the output directory is the one thing this run writes there.
        if (!settings.createSmap->starts_with('/')) {
            std::error_code ignored;
            std::filesystem::create_directory(outputDirectory, ignored);
        }
        writeSmap(smapPath(outputDirectory, *settings.createSmap), combined, severalSdats, out);
        return 0;
    }

    FilterList filters;
    for (const FilterArgument& filter : settings.filters)
        filters.push_back({filter.pattern, filter.include});
    // With several ROMs a warning names its ROM, as an error line does.
    const std::string romPrefix = settings.inputPaths.size() >= 2 ? inputPath + ": " : "";
    for (size_t unmatched : unmatchedFilters(filters, combined))
        std::cerr << "Warning: " << romPrefix << filterOptionText(filters[unmatched])
                  << " matched no sequence\n";
    if (settings.useSmap)
        filters = readSmap(smapPath(outputDirectory, *settings.useSmap), combined, severalSdats);

    SelectionContext context;
    context.severalSdats = severalSdats;
    context.nocopy = settings.nocopy;
    context.automatic = settings.automatic;
    context.previousRun = &previous;
    if (standardInputIsTerminal() && !standardOutputIsTerminal())
        context.questionEcho = &std::cerr;
    const bool listStripping = settings.verboseLevel >= 2;
    std::set<std::string> presentInPreviousRun;
    CarriedEdits carried(previous, severalSdats, !settings.nocopy);
    stripCarrying(combined, firstPassFilters(combined, filters, context, presentInPreviousRun),
                  {.reportStripping = listStripping, .applyExclusions = false}, carried, out);
    if (!settings.useSmap)
        decideSequences(combined, filters, context, presentInPreviousRun, in, out);
    stripCarrying(combined, filters, {.reportStripping = listStripping}, carried, out);
    PruneInstruments(combined);
    stripCarrying(combined, {}, {.reportStripping = listStripping}, carried, out);

    std::vector<uint8_t> sdatBytes;
    PseudoWrite writer(&sdatBytes);
    combined.Write(writer);
    writeRomSet(settings, outputDirectory, searched, combined, sdatBytes, previous, carried, out);
    return 0;
}
