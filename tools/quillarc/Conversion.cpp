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
    set.Write(sdat, inputBytes, std::cout);
}
