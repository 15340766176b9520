// quillarc's input: the SDAT file loaded whole, the output directory beside it, the parsed archive.
#pragma once

#include <string>

#include "Options.h"
#include "sdat/PseudoReadFile.h"
#include "sdat/SDAT.h"

struct LoadedInput {
    // The input's bytes; the TRAX files carry them as their program data.
    PseudoReadFile file;
    // The input path without its extension, plus "_quillarc".
    std::string outputDirectory;
    SDAT sdat;
};

// Checks and loads the input file, names the output directory (announcing it when verbose) and
// reads the archive, failing on any contained file with a bad header. Throws
// std::runtime_error "File " + path + " does not exist." for a missing input, and whatever
// reading the archive throws.
LoadedInput loadInput(const Settings& settings, std::ostream& out);
