// quillset's run: turns a 2SF set into a TRAX set, rebuilding one SDAT from the pieces it carries.
#include "SetRun.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "edit/FilterList.h"
#include "edit/Strip.h"
#include "psf/TwoSFSet.h"
#include "report/LineCapture.h"
#include "report/ReportMembers.h"
#include "util/Files.h"
#include "util/PseudoWrite.h"

namespace {

std::string outputDirectoryOf(std::string directory) {
    if (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    return directory + "_quillset";
}

std::string memberBaseNameOf(const MiniEntry& mini) {
    return pathWithoutExtension(fileNameOfPath(mini.path));
}

// The library is written into the output directory under the name given, so that name must be
// one file's name there.
void checkTraxlibArgument(const std::string& name) {
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        throw std::runtime_error("The TRAXLIB name " + name +
                                 " is not a plain file name: the library is written into the "
                                 "output directory, so give its file name only.");
}

// A library that shares its file name with a mini would be overwritten by it.
void checkLibraryStandsApart(const SDAT& sdat, const TwoSFSetState& state) {
    const std::string library = libraryFileName(state.traxlibName);
    for (const INFOEntrySEQ& record : sdat.infoSection.SEQrecord.entries) {
        const MiniEntry& mini = state.minis.at(record.sdatName);
        if (fittedFileName(memberBaseNameOf(mini), ".minitrax") == library)
            throw std::runtime_error("The TRAXLIB name " + state.traxlibName +
                                     " is also the file name of the mini made from " + mini.path +
                                     ".");
    }
}

// Reads every 2SF file of the directory in path order; one that cannot be used is reported to err
// and skipped.
void readTwoSFSet(const Settings& settings, TwoSFSetState& state, std::ostream& out,
                  std::ostream& err) {
    std::vector<std::string> paths = listFiles(settings.directory, {".2sf", ".mini2sf", ".2sflib"});
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        try {
            ReadTwoSFFile(path, state, settings.verbose, out);
        } catch (const std::exception& error) {
            err << "ERROR: " << path << ": " << errorMessage(error) << "\n";
        }
    }
}

// The set-level error that ends the run before anything is merged, or none.
const char* setLevelError(const TwoSFSetState& state) {
    if (state.libraries.empty())
        return "ERROR: No SDAT found in the 2SFs, for some reason...\n";
    if (state.minis.empty())
        return "ERROR: No SSEQs were found to convert.\n";
    if (state.minis.size() >= 2 && state.traxlibName.empty())
        return "ERROR: Unable to infer filename to use for TRAXLIB. Specify it on the command "
               "line.\n";
    return nullptr;
}

// The set's hooks: each member named and tagged after the 2SF file its sequence came from.
TraxSet setOf(const Settings& settings, const SDAT& sdat, const TwoSFSetState& state,
              const std::string& outputDirectory) {
    // After stripping every record is present and names its mini through its sdatName.
    auto miniOf = [&sdat, &state](const SSEQ& sequence) -> const MiniEntry& {
        const std::string& path =
            sdat.infoSection.SEQrecord.entries.at(static_cast<size_t>(sequence.entryNumber))
                .sdatName;
        return state.minis.at(path);
    };
    TraxSet set;
    set.outputDirectory = outputDirectory;
    set.libraryName = state.traxlibName;
    set.title = "Quill Set";
    set.verbose = settings.verbose;
    set.replaceOldTraxFiles = true;
    set.memberBaseName = [miniOf](const SSEQ& sequence) {
        return memberBaseNameOf(miniOf(sequence));
    };
    set.startingTags = [miniOf, &settings](const SSEQ& sequence) {
        return twoSfTagsToCopy(miniOf(sequence).tags, settings.excludedTags);
    };
    set.addTags = [](TagList& tags, const SSEQ& sequence, bool) {
        tags["origFilename"] = sequence.origFilename;
    };
    // "_lib" comes last, after the sequence's label.
    set.lastTags = {"_lib"};
    timeSetMembers(set, sdat, settings, settings.verbose);
    return set;
}

// The run itself; with rows, a row per member written is added to them once the set is in place.
SetRunResult runOn(const Settings& settings, std::ostream& out, std::ostream& err,
                   std::vector<ReportMember>* rows) {
    SetRunResult result;
    // A slip in the directory would otherwise pass as a set without a library.
    if (const std::string problem = directoryProblem(settings.directory); !problem.empty()) {
        err << "Error: " << settings.directory << ": " << problem << "\n";
        result.exitStatus = 1;
        return result;
    }
    if (!settings.traxlibName.empty())
        checkTraxlibArgument(settings.traxlibName);

    TwoSFSetState state;
    state.traxlibName = settings.traxlibName;
    readTwoSFSet(settings, state, out, err);
    if (const char* error = setLevelError(state)) {
        err << error;
        result.exitStatus = 1;
        return result;
    }

    if (settings.verbose)
        out << "Building merged SDAT...\n";
    BuildMergedSDAT(state, err);
    // Every mini may have been left out for naming what its library cannot give.
    if (state.merged.infoSection.SEQrecord.entries.empty()) {
        err << "ERROR: No SSEQs were found to convert.\n";
        result.exitStatus = 1;
        return result;
    }
    SDAT& sdat = state.merged;
    Strip(sdat, FilterList(), {.reportStripping = settings.strippingReport}, out);
    if (sdat.infoSection.SEQrecord.entries.size() != 1)
        checkLibraryStandsApart(sdat, state);

    // Created by the set writer, once there is a set to write.
    result.outputDirectory = outputDirectoryOf(settings.directory);
    if (settings.verbose)
        out << "Output will go to " << result.outputDirectory << "\n";

    std::vector<uint8_t> sdatBytes;
    PseudoWrite bytes(&sdatBytes);
    sdat.Write(bytes);
    const TraxSet set = setOf(settings, sdat, state, result.outputDirectory);
    result.set = set.Write(sdat, sdatBytes, out);
    if (rows != nullptr)
        for (size_t i = 0; i < result.set->members.size(); ++i) {
            const TraxSetMember& member = result.set->members[i];
            if (!member.Written(i))
                continue;
            ReportMember row = reportMemberOf(sdat, member);
            row.sourceTwoSf = member.sdatName;
            rows->push_back(std::move(row));
        }
    return result;
}

}  // namespace

SetRunResult runQuillset(const Settings& settings, std::ostream& out, std::ostream& err) {
    if (!settings.report.Wanted())
        return runOn(settings, out, err, nullptr);
    // The page lists the ERROR and Warning lines the run prints, which still go to err as they
    // come.
    LineCapture errors(err, "ERROR: ");
    std::ostream errorStream(&errors);
    LineCapture warnings(errorStream, "Warning: ");
    std::ostream capturing(&warnings);
    std::vector<ReportMember> rows;
    SetRunResult result = runOn(settings, out, capturing, &rows);
    capturing.flush();
    if (result.exitStatus != 0 || !result.set)
        return result;
    // The files skipped, then the warnings.
    std::vector<std::string> printed = errors.Lines();
    printed.insert(printed.end(), warnings.Lines().begin(), warnings.Lines().end());
    ReportData data = setReportHeader("quillset", settings.directory, result.outputDirectory,
                                      settings.report, *result.set, std::move(printed));
    if (!settings.traxlibName.empty())
        data.inputs.push_back(settings.traxlibName);
    data.members = std::move(rows);
    // Once the set is in place; a page that cannot be written is the run's error.
    writeReportPage(settings.report.path, data);
    return result;
}
