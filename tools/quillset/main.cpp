// quillset: turns a 2SF set into a TRAX set, rebuilding one SDAT from the pieces it carries.
#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "Options.h"
#include "edit/FilterList.h"
#include "edit/Strip.h"
#include "psf/TraxSet.h"
#include "psf/TwoSFSet.h"
#include "util/Files.h"

namespace {

// Tags a 2SF file may carry that never pass into the TRAX set.
const char* const kNeverCopiedTags[] = {"_lib", "2sfby", "length", "fade"};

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

int convert(const Settings& settings) {
    // A slip in the directory would otherwise pass as a set without a library.
    if (const std::string problem = directoryProblem(settings.directory); !problem.empty()) {
        std::cerr << "Error: " << settings.directory << ": " << problem << "\n";
        return 1;
    }
    if (!settings.traxlibName.empty())
        checkTraxlibArgument(settings.traxlibName);
    std::vector<std::string> paths = listFiles(settings.directory, {".2sf", ".mini2sf", ".2sflib"});
    std::sort(paths.begin(), paths.end());

    TwoSFSetState state;
    state.traxlibName = settings.traxlibName;
    for (const std::string& path : paths) {
        try {
            ReadTwoSFFile(path, state, settings.verbose, std::cout);
        } catch (const std::exception& error) {
            std::cerr << "ERROR: " << path << ": " << errorMessage(error) << "\n";
        }
    }
    if (state.libraries.empty()) {
        std::cerr << "ERROR: No SDAT found in the 2SFs, for some reason...\n";
        return 1;
    }
    if (state.minis.empty()) {
        std::cerr << "ERROR: No SSEQs were found to convert.\n";
        return 1;
    }
    if (state.minis.size() >= 2 && state.traxlibName.empty()) {
        std::cerr << "ERROR: Unable to infer filename to use for TRAXLIB. Specify it on the "
                     "command line.\n";
        return 1;
    }

    if (settings.verbose)
        std::cout << "Building merged SDAT...\n";
    BuildMergedSDAT(state, std::cerr);
    // Every mini may have been left out for naming what its library cannot give.
    if (state.merged.infoSection.SEQrecord.entries.empty()) {
        std::cerr << "ERROR: No SSEQs were found to convert.\n";
        return 1;
    }
    SDAT& sdat = state.merged;
    Strip(sdat, FilterList(), settings.strippingReport, true, std::cout);
    const bool single = sdat.infoSection.SEQrecord.entries.size() == 1;
    if (!single)
        checkLibraryStandsApart(sdat, state);

    // Created by the set writer, once there is a set to write.
    const std::string outputDirectory = outputDirectoryOf(settings.directory);
    if (settings.verbose)
        std::cout << "Output will go to " << outputDirectory << "\n";

    std::vector<uint8_t> sdatBytes;
    PseudoWrite out(&sdatBytes);
    sdat.Write(out);

    // After stripping every record is present and names its mini through its sdatName.
    auto miniOf = [&](const SSEQ& sequence) -> const MiniEntry& {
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
    set.memberBaseName = [&](const SSEQ& sequence) { return memberBaseNameOf(miniOf(sequence)); };
    set.startingTags = [&](const SSEQ& sequence) {
        TagList tags = miniOf(sequence).tags;
        for (const char* name : kNeverCopiedTags)
            tags.Remove(name);
        for (const std::string& name : settings.excludedTags)
            tags.Remove(name);
        return tags;
    };
    set.addTags = [](TagList& tags, const SSEQ& sequence, bool) {
        tags["origFilename"] = sequence.origFilename;
    };
    // "_lib" comes last, after the sequence's label.
    set.lastTags = {"_lib"};
    timeSetMembers(set, sdat, settings, settings.verbose);
    set.Write(sdat, sdatBytes, std::cout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule);
    if (auto status = commandLine.exitStatus())
        return *status;
    // A bad number ends the run before the input is named; the input's failure names it.
    return runReportingErrors([&] {
        const Settings settings = readSettings(commandLine);
        return runEachReportingErrors({settings.directory},
                                      [&](const std::string&) { return convert(settings); });
    });
}
