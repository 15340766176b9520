// quillarc's input: loading the SDAT and preparing its output directory.
#include "Input.h"

#include <iostream>
#include <stdexcept>

#include "util/Files.h"

LoadedInput loadInput(const Settings& settings, std::ostream& out) {
    const std::string& path = settings.inputPath;
    if (!fileExists(path))
        throw std::runtime_error("File " + path + " does not exist.");
    LoadedInput input;
    readWholeFile(path, input.file);
    // Created by the set writer, once there is a set to write.
    input.outputDirectory = pathWithoutExtension(path) + "_quillarc";
    if (settings.verbose)
        out << "Output will go to " << input.outputDirectory << "\n";
    input.sdat.Read(path, input.file, true);
    return input;
}
