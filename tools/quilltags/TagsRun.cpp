// quilltags' run: reads the 2SF set, then the TRAX set, then rewrites each TRAX file that plays a
// sequence of a 2SF mini.
#include "TagsRun.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "psf/PSFFile.h"
#include "psf/TraxSet.h"
#include "psf/TwoSFSet.h"
#include "report/LineCapture.h"
#include "report/ReportMembers.h"
#include "report/ReportPage.h"
#include "util/Files.h"
#include "util/ReplaceFile.h"

namespace {

struct TwoSFMini {
    uint16_t sequenceNumber = 0;
    TagList tags;
};

struct TraxEntry {
    uint32_t sequenceNumber = 0;
    TagList tags;
    // File name of the TRAX file whose SDAT the number refers to: a mini's "_lib", a single
    // file's own name.
    std::string library;
    // A single file, which keeps its reserved area and packed SDAT; none for a mini.
    std::optional<PSFFile> single;
};

// The present sequence record's SSEQ, or none.
const SSEQ* sequenceOf(const SDAT& sdat, uint32_t number) {
    const auto& entries = sdat.infoSection.SEQrecord.entries;
    return number < entries.size() ? entries[number].sseq : nullptr;
}

// Whether name is one that the rename gives after base: the plain name or a numbered duplicate.
bool isNameOf(const std::string& base, const std::string& name, const std::string& extension) {
    if (name == fittedFileName(base, extension))
        return true;
    const std::string marker = "_Duplicate";
    const size_t at = name.rfind(marker);
    if (at == std::string::npos || !name.ends_with(extension) ||
        at + marker.size() + extension.size() > name.size())
        return false;
    const char* first = name.data() + at + marker.size();
    const char* last = name.data() + name.size() - extension.size();
    uint32_t n = 0;
    const auto [end, error] = std::from_chars(first, last, n);
    return error == std::errc() && end == last && n >= 1 &&
           name == duplicateFileName(base, n, extension);
}

class TagCopy {
  public:
    TagCopy(const Settings& settings, std::ostream& out, std::ostream& err)
        : settings_(settings), out_(out), err_(err) {}

    void ReadTwoSFSet() {
        for (const std::string& path :
             listFiles(settings_.twoSfDirectory, {".2sf", ".mini2sf", ".2sflib"})) {
            try {
                AddTwoSFFile(path);
            } catch (const std::exception& error) {
                err_ << "ERROR: " << path << ": " << errorMessage(error) << "\n";
            }
        }
    }

    bool HaveTwoSFLibraries() const { return !twoSfLibraries_.empty(); }

    // Each mini whose library holds its sequence takes part in matching, in path order.
    void ResolveTwoSFMinis() {
        for (const auto& [path, mini] : twoSfMinis_) {
            auto library = twoSfLibraries_.find(mini.tags.Get("_lib"));
            if (library == twoSfLibraries_.end())
                continue;
            if (const SSEQ* sequence = sequenceOf(library->second, mini.sequenceNumber))
                matcher_.Add(path, sequence->data,
                             twoSfTagsToCopy(mini.tags, settings_.excludedTags));
        }
    }

    void ReadTraxSet() {
        for (const std::string& path :
             listFiles(settings_.traxDirectory, {".trax", ".minitrax", ".traxlib"})) {
            try {
                ReadTraxFile(path);
            } catch (const std::exception& error) {
                // It is no part of the set, so it gets no tags: the user hears of it.
                err_ << "Warning: skipping " << path << ": " << errorMessage(error) << "\n";
            }
        }
    }

    void CopyTags(TagsRunResult& result) {
        for (auto& [path, entry] : traxEntries_) {
            auto library = traxSdats_.find(entry.library);
            if (library == traxSdats_.end())
                continue;
            const SSEQ* sequence = sequenceOf(library->second, entry.sequenceNumber);
            if (sequence == nullptr)
                continue;
            TwoSFMatch match;
            if (!matcher_.Match(sequence->data, match)) {
                result.unmatched.push_back(path);
                continue;
            }
            if (settings_.verbose && !matcher_.SameTagsToCopy(match.alike)) {
                out_ << "The sequence of " << path
                     << " matches several 2SF minis with different tags apart from its program "
                        "changes; the first is taken:\n";
                for (size_t candidate : match.alike)
                    out_ << "  " << matcher_.MiniAt(candidate).path << "\n";
            }
            result.rewritten.push_back(Rewrite(path, entry, match));
        }
    }

    void ListUnmatchedTwoSFMinis(TagsRunResult& result) const {
        std::set<std::string> matched;
        for (const TagsRunFile& file : result.rewritten) {
            matched.insert(file.twoSfPath);
            matched.insert(file.alike.begin(), file.alike.end());
        }
        for (const auto& [path, mini] : twoSfMinis_)
            if (!matched.contains(path))
                result.unmatchedTwoSfMinis.push_back(path);
    }

  private:
    void AddTwoSFFile(const std::string& path) {
        TwoSFFile file = loadTwoSFFile(path);
        if (file.IsMini()) {
            uint16_t sequenceNumber = miniSequenceNumber(file.program);
            TwoSFMini& mini = twoSfMinis_[path];
            mini.sequenceNumber = sequenceNumber;
            mini.tags = std::move(file.tags);
            return;
        }
        PseudoReadFile image(std::move(file.program), path);
        twoSfLibraries_.insert_or_assign(fileNameOfPath(path),
                                         readSDATInRomImage(image, path, false));
    }

    void ReadTraxFile(const std::string& path) {
        PSFFile file(path);
        std::vector<uint8_t> program = file.ReadProgram(ProgramLayout::TRAX);
        TagList tags = file.ReadTags(PSFFile::TRAXVersion);
        if (program.empty()) {
            TraxEntry entry;
            entry.sequenceNumber = recordNumberIn(file.ReadReserved(PSFFile::TRAXVersion));
            entry.library = tags.Get("_lib");
            entry.tags = std::move(tags);
            traxEntries_[path] = std::move(entry);
            return;
        }
        PseudoReadFile reader(std::move(program), path);
        SDAT sdat;
        sdat.Read(path, reader, true);
        traxSdats_.insert_or_assign(fileNameOfPath(path), std::move(sdat));
        if (tags.Empty())
            return;
        // A single file: its own SDAT, its only record.
        TraxEntry entry;
        entry.library = fileNameOfPath(path);
        entry.tags = std::move(tags);
        entry.single = std::move(file);
        traxEntries_[path] = std::move(entry);
    }

    // The name the TRAX file at path takes after its 2SF mini, with "_Duplicate" + n when taken,
    // each fitted to a directory entry as every writer of the suite fits its names. A file that
    // already bears one of these names keeps it, so that a repeated run renames nothing.
    std::string RenamedPath(const std::string& path, const std::string& twoSfPath,
                            const std::string& extension) const {
        std::string directory = settings_.traxDirectory;
        if (directory.empty() || directory.back() != '/')
            directory += "/";
        const std::string base = fileNameOfPath(pathWithoutExtension(twoSfPath));
        if (path.starts_with(directory) && isNameOf(base, path.substr(directory.size()), extension))
            return path;
        std::string renamed = directory + fittedFileName(base, extension);
        // Whatever stands at the name takes it: a FIFO or a dangling link as much as a file. A name
        // whose status cannot be read is left for the write to report.
        for (uint32_t n = 1; somethingAt(renamed); ++n)
            renamed = directory + duplicateFileName(base, n, extension);
        return renamed;
    }

    TagsRunFile Rewrite(const std::string& path, TraxEntry& entry, const TwoSFMatch& match) {
        const TwoSFMatcher::Mini& mini = matcher_.MiniAt(match.mini);
        TagsRunFile done{path, path, mini.path, match.how, {}};
        for (size_t candidate : match.alike)
            done.alike.push_back(matcher_.MiniAt(candidate).path);
        if (settings_.rename)
            done.writtenPath = RenamedPath(path, mini.path, entry.single ? ".trax" : ".minitrax");
        const std::string& newPath = done.writtenPath;
        if (settings_.verbose)
            out_ << "Copying tags from " << mini.path << "\n  to " << newPath << "\n";

        TagList tags = entry.tags;
        tags.AddTags(mini.tagsToCopy);
        if (entry.single)
            // The reserved area and the packed SDAT stay exactly as they were.
            replaceFile(newPath, entry.single->BuildWithTags(PSFFile::TRAXVersion, tags.ToLines()));
        else
            PSFFile::Write(newPath, recordNumberBytes(entry.sequenceNumber), {}, tags.ToLines());
        // Only once the new file stands is the old one given up. When it stays, the tune stands
        // twice in the set.
        std::error_code error;
        if (newPath != path && !std::filesystem::remove(nativePath(path), error) && error)
            throw std::runtime_error("Cannot remove " + path + " after writing its tags to " +
                                     newPath + ": " + error.message());
        return done;
    }

    const Settings& settings_;
    std::ostream& out_;
    std::ostream& err_;
    std::map<std::string, SDAT> twoSfLibraries_;
    std::map<std::string, TwoSFMini> twoSfMinis_;
    TwoSFMatcher matcher_;
    std::map<std::string, SDAT> traxSdats_;
    std::map<std::string, TraxEntry> traxEntries_;
};

TagsRunResult runOn(const Settings& settings, std::ostream& out, std::ostream& err) {
    TagsRunResult result;
    for (const std::string& directory : {settings.twoSfDirectory, settings.traxDirectory})
        if (const std::string problem = directoryProblem(directory); !problem.empty()) {
            err << "Error: " << directory << ": " << problem << "\n";
            result.exitStatus = 1;
            return result;
        }
    TagCopy copy(settings, out, err);
    copy.ReadTwoSFSet();
    if (!copy.HaveTwoSFLibraries()) {
        err << "ERROR: No SDAT found in the 2SFs, for some reason...\n";
        result.exitStatus = 1;
        return result;
    }
    copy.ResolveTwoSFMinis();
    copy.ReadTraxSet();
    copy.CopyTags(result);
    if (!settings.report.path.empty())
        copy.ListUnmatchedTwoSFMinis(result);
    return result;
}

// The page of a run whose files are all written.
ReportData tagsReport(const Settings& settings, const TagsRunResult& result,
                      std::vector<std::string> warnings) {
    ReportData data;
    data.program = "quilltags";
    data.inputs = {settings.twoSfDirectory, settings.traxDirectory};
    data.outputDirectory = settings.traxDirectory;
    data.options = settings.report.options;
    data.suiteVersion = quillSuiteVersion();
    data.writtenAt = sourceDateEpoch();
    data.warnings = reportWarnings(settings.report, std::move(warnings));
    for (const TagsRunFile& file : result.rewritten) {
        ReportTagMatch match;
        match.traxFile = file.writtenPath;
        match.twoSfFile = file.twoSfPath;
        match.how = file.how == TagMatchKind::SameBytes
                        ? ReportMatchKind::SameBytes
                        : ReportMatchKind::EqualApartFromProgramChanges;
        for (const std::string& candidate : file.alike)
            if (candidate != file.twoSfPath)
                match.otherCandidates.push_back(candidate);
        if (settings.rename) {
            match.oldName = fileNameOfPath(file.traxPath);
            match.newName = fileNameOfPath(file.writtenPath);
        }
        data.tagMatches.push_back(std::move(match));
    }
    data.unmatchedTwoSfMinis = result.unmatchedTwoSfMinis;
    data.untaggedTraxFiles = result.unmatched;
    return data;
}

}  // namespace

TagsRunResult runQuilltags(const Settings& settings, std::ostream& out, std::ostream& err) {
    if (!settings.report.Wanted())
        return runOn(settings, out, err);
    // The page lists the ERROR and Warning lines the run prints, which still go to err as they
    // come.
    LineCapture errors(err, "ERROR: ");
    std::ostream errorStream(&errors);
    LineCapture warnings(errorStream, "Warning: ");
    std::ostream capturing(&warnings);
    TagsRunResult result = runOn(settings, out, capturing);
    capturing.flush();
    if (result.exitStatus != 0)
        return result;
    // The files skipped, then the warnings.
    std::vector<std::string> printed = errors.Lines();
    printed.insert(printed.end(), warnings.Lines().begin(), warnings.Lines().end());
    // Once every file is written; a page that cannot be written is the run's error.
    writeReportPage(settings.report.path, tagsReport(settings, result, std::move(printed)));
    return result;
}
