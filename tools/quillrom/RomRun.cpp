// The steps of a quillrom run, in order.
#include "RomRun.h"

#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "PreviousRun.h"
#include "RomImage.h"
#include "RomReport.h"
#include "Selection.h"
#include "SmapFile.h"
#include "edit/PruneInstruments.h"
#include "edit/Strip.h"
#include "psf/TraxSet.h"
#include "report/LineCapture.h"
#include "report/ReportMembers.h"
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

SearchedRom searchRom(const Settings& settings, RomSource& rom, std::ostream& out,
                      std::vector<FoundSdat>* found) {
    SearchedRom searched;
    searched.header = readRomHeader(rom);
    if (settings.verboseLevel >= 1)
        out << "Searching for SDATs...\n";
    searched.sdatCount =
        findSdats(rom, searched.combined, settings.verboseLevel >= 1, out, {}, found);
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
            std::optional<std::string> member = Carried(sequenceKey(entries[i], severalSdats_));
            std::string survivor = sequenceKey(entries[keepers[i]], severalSdats_);
            if (member && !Carried(survivor))
                inherited_[survivor] = *member;
        }
    }

    std::string SourceOf(const std::string& key) const { return Carried(key).value_or(key); }

  private:
    std::optional<std::string> Carried(const std::string& key) const {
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
                   CarriedEdits& carried, RomReport* report, std::ostream& out) {
    carried.BeforeStrip(combined, filters);
    if (report != nullptr)
        report->BeforeStrip(combined, filters, stripping.applyExclusions);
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

// Where a member finds the tags and the file name the previous run gave it, if anywhere.
class CarriedLookup {
  public:
    CarriedLookup(const PreviousRun& previous, const CarriedEdits& carried, bool severalSdats,
                  bool single)
        : previous_(previous), carried_(carried), severalSdats_(severalSdats), single_(single) {}

    // A single file is looked up by its key like a mini, and failing that by its label alone, as
    // earlier sets keyed it.
    const TagList* Tags(const INFOEntrySEQ& entry) const {
        auto found = previous_.tags.find(carried_.SourceOf(sequenceKey(entry, severalSdats_)));
        if (single_ && found == previous_.tags.end())
            found = previous_.tags.find(entry.origFilename);
        return found != previous_.tags.end() ? &found->second : nullptr;
    }

    // A single file keeps its own name.
    const std::string* FileName(const INFOEntrySEQ& entry) const {
        if (single_)
            return nullptr;
        auto found = previous_.fileNames.find(carried_.SourceOf(sequenceKey(entry, severalSdats_)));
        return found != previous_.fileNames.end() ? &found->second : nullptr;
    }

  private:
    const PreviousRun& previous_;
    const CarriedEdits& carried_;
    const bool severalSdats_;
    const bool single_;
};

TraxSetResult writeRomSet(const Settings& settings, const std::string& outputDirectory,
                          const SearchedRom& rom, const SDAT& sdat,
                          const std::vector<uint8_t>& sdatBytes, const CarriedLookup& lookup,
                          std::function<void(const TraxSetResult&)> beforeCommit,
                          std::ostream& out) {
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
        // A single file holds its own SDAT: a "_lib" carried over from a mini would send players
        // to a library that is no part of the set.
        set.startingTags = [&, single](const SSEQ& sequence) {
            const TagList* found = lookup.Tags(entryOf(sequence));
            TagList tags = found != nullptr ? *found : TagList();
            if (single)
                tags.Remove("_lib");
            return tags;
        };
        if (!single)
            set.memberBaseName = [&](const SSEQ& sequence) {
                const std::string* found = lookup.FileName(entryOf(sequence));
                return found != nullptr ? carriedBaseName(*found) : sequence.filename;
            };
    }
    // A single file carries the key too, so that the next run finds the user's edits in it.
    set.addTags = [&, severalSdats](TagList& tags, const SSEQ& sequence, bool) {
        tags["origFilename"] = sequence.origFilename;
        if (severalSdats)
            tags["origSDAT"] = entryOf(sequence).sdatName;
    };
    timeSetMembers(set, sdat, settings, settings.verboseLevel >= 1);
    set.beforeCommit = std::move(beforeCommit);
    return set.Write(sdat, sdatBytes, out);
}

// The page of a written set: a row per member file, and every record without one with its
// reason.
ReportData quillromReport(const Settings& settings, const std::string& outputDirectory,
                          const SDAT& sdat, bool severalSdats, const TraxSetResult& result,
                          const RomReport& report, const CarriedLookup& lookup,
                          const std::vector<std::string>& warnings) {
    ReportData data = setReportHeader("quillrom", settings.inputPath, outputDirectory,
                                      settings.report, result, warnings);
    const auto& entries = sdat.infoSection.SEQrecord.entries;
    for (size_t i = 0; i < result.members.size(); ++i) {
        const TraxSetMember& member = result.members[i];
        const std::optional<uint32_t> sdatNumber = reportSdatNumber(member.sdatName, severalSdats);
        if (!member.Written(i)) {
            ReportDropped dropped;
            dropped.sdatNumber = sdatNumber;
            dropped.record =
                report.RecordInRom(sequenceKey(entries.at(member.record), severalSdats))
                    .value_or(member.record);
            dropped.label = member.label;
            dropped.reason = DropReason::Duplicate;
            dropped.duplicateOf = result.members[member.fileOf].fileName;
            data.dropped.push_back(dropped);
            continue;
        }
        ReportMember row = reportMemberOf(sdat, member);
        row.sdatNumber = sdatNumber;
        if (!settings.nocopy) {
            row.previousTags = lookup.Tags(entries.at(member.record)) != nullptr;
            row.previousName = lookup.FileName(entries.at(member.record)) != nullptr;
        }
        data.members.push_back(row);
    }
    report.FillIn(data, sdat);
    return data;
}

}  // namespace

int runQuillrom(const Settings& settings, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string& inputPath = settings.inputPath;
    if (!fileExists(inputPath))
        throw std::runtime_error("File " + inputPath + " does not exist.");
    RomFile rom(inputPath);

    // The previous run is read before anything is written; its files are replaced only once the
    // new set is written, so a run that fails on the way leaves them as they were.
    const std::string outputDirectory = pathWithoutExtension(inputPath) + "_quillrom";
    // The directory is created by the set writer, once there is a set to write.
    PreviousRun previous;
    const bool reporting = settings.report.Wanted();
    if (directoryExists(outputDirectory) && !settings.nocopy)
        previous = readPreviousRun(listFiles(outputDirectory, {".trax", ".minitrax", ".traxlib"}));
    if (settings.verboseLevel >= 1)
        out << "Output will go to " << outputDirectory << "\n";

    std::vector<FoundSdat> found;
    SearchedRom searched = searchRom(settings, rom, out, reporting ? &found : nullptr);
    SDAT& combined = searched.combined;
    if (!hasSequenceRecords(combined)) {
        throw NoSequencesError(
            "Either there were no SSEQs within the SDATs of given NDS ROM, no SDATs in\n  the "
            "ROM, or the file was not an NDS ROM.");
    }
    const bool severalSdats = searched.sdatCount > 1;
    std::optional<RomReport> report;
    if (reporting)
        report.emplace(combined, found, severalSdats);
    RomReport* reportOrNone = report ? &*report : nullptr;
    // The warnings go to err; a page keeps them too.
    std::optional<LineCapture> capture;
    std::optional<std::ostream> capturingStream;
    std::ostream* warnings = &err;
    if (reporting) {
        capture.emplace(err, "Warning: ");
        capturingStream.emplace(&*capture);
        warnings = &*capturingStream;
    }
    // Refused before any question is asked.
    setsOfThisRun().Check(outputDirectory,
                          libraryFileName(libraryBaseName(searched.header, inputPath) + ".traxlib"),
                          true);

    if (settings.createSmap) {
        // The file named inside the output directory is the one thing this run writes there.
        if (!settings.createSmap->starts_with('/')) {
            std::error_code ignored;
            std::filesystem::create_directory(nativePath(outputDirectory), ignored);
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
        *warnings << "Warning: " << romPrefix << filterOptionText(filters[unmatched])
                  << " matched no sequence\n";
    if (settings.useSmap)
        filters = readSmap(smapPath(outputDirectory, *settings.useSmap), combined, severalSdats);

    SelectionContext context;
    context.severalSdats = severalSdats;
    context.nocopy = settings.nocopy;
    context.automatic = settings.automatic;
    context.previousRun = &previous;
    if (standardInputIsTerminal() && !standardOutputIsTerminal())
        context.questionEcho = &err;
    const bool listStripping = settings.verboseLevel >= 2;
    std::set<std::string> presentInPreviousRun;
    CarriedEdits carried(previous, severalSdats, !settings.nocopy);
    stripCarrying(combined, firstPassFilters(combined, filters, context, presentInPreviousRun),
                  {.reportStripping = listStripping, .applyExclusions = false}, carried,
                  reportOrNone, out);
    const size_t decidedFrom = filters.size();
    if (!settings.useSmap)
        decideSequences(combined, filters, context, presentInPreviousRun, in, out);
    if (report)
        report->SetFilters(
            filters, decidedFrom,
            settings.useSmap ? smapPath(outputDirectory, *settings.useSmap) : "",
            settings.automatic ? DecidedDrop::NotInPreviousSet : DecidedDrop::AnsweredNo);
    stripCarrying(combined, filters, {.reportStripping = listStripping}, carried, reportOrNone,
                  out);
    std::vector<PrunedBank> pruned;
    PruneInstruments(combined, report ? &pruned : nullptr);
    if (report)
        report->Pruned(combined, pruned);
    stripCarrying(combined, {}, {.reportStripping = listStripping}, carried, reportOrNone, out);

    std::vector<uint8_t> sdatBytes;
    PseudoWrite writer(&sdatBytes);
    combined.Write(writer);
    const CarriedLookup lookup(previous, carried, severalSdats,
                               combined.infoSection.SEQrecord.entries.size() == 1);
    // The page is drawn from what the set will be while the set is committed, with the warnings
    // printed by then (the last of them), and goes in once the set is in place; a page that
    // cannot be written is the run's error, with the set already written.
    std::future<std::string> page;
    std::function<void(const TraxSetResult&)> drawPage;
    if (report)
        drawPage = [&](const TraxSetResult& built) {
            capturingStream->flush();
            page = drawReportPage([&, built, printed = capture->Lines()] {
                return quillromReport(settings, outputDirectory, combined, severalSdats, built,
                                      *report, lookup, printed);
            });
        };
    writeRomSet(settings, outputDirectory, searched, combined, sdatBytes, lookup, drawPage, out);
    if (report)
        writeReportPage(settings.report.path, page.get());
    return 0;
}
