// quillarc's conversion: what it feeds into the shared TRAX set writer.
#include "Conversion.h"

#include <iostream>

#include "psf/TraxSet.h"
#include "sdat/SDAT.h"
#include "util/Files.h"

void writeQuillarcSet(const Settings& settings, std::span<const uint8_t> inputBytes,
                      const std::string& outputDirectory, const SDAT& sdat) {
    TraxSet set;
    set.outputDirectory = outputDirectory;
    set.libraryName = pathWithoutExtension(fileNameOfPath(settings.inputPath)) + ".traxlib";
    set.title = "Quill Arc";
    set.verbose = settings.verbose;
    // The single file carries no label: its SDAT holds just that sequence.
    set.addTags = [](TagList& tags, const SSEQ& sequence, bool single) {
        if (!single)
            tags["origFilename"] = sequence.origFilename;
    };
    timeSetMembers(set, sdat, settings, settings.verbose);
    // The sets of this run, one process.
    static RunSets runSets;
    set.runSets = &runSets;
    set.input = settings.inputPath;
    const TraxSetResult result = set.Write(sdat, inputBytes, std::cout);
    if (size_t others = result.otherMinisOfLibrary; others != 0)
        std::cerr << "Warning: " << others << (others == 1 ? " mini" : " minis") << " in "
                  << outputDirectory << " that " << (others == 1 ? "is" : "are")
                  << " not part of this set " << (others == 1 ? "names " : "name ")
                  << result.libraryName << "; " << (others == 1 ? "it" : "they")
                  << " will now load the new library\n";
}
