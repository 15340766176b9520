// quillarc's input: loading the SDAT and preparing its output directory.
#include "Input.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "util/Files.h"

LoadedInput loadInput(const Settings& settings) {
    const std::string& path = settings.inputPath;
    if (!fileExists(path))
        throw std::runtime_error("File " + path + " does not exist.");
    LoadedInput input;
    readWholeFile(path, input.file);
    input.outputDirectory = pathWithoutExtension(path) + "_quillarc";
    if (!directoryExists(input.outputDirectory)) {
        // A directory that cannot be made shows when the first file cannot be written into it.
        std::error_code ignored;
        std::filesystem::create_directory(nativePath(input.outputDirectory), ignored);
    }
    if (settings.verbose)
        std::cout << "Output will go to " << input.outputDirectory << "\n";
    input.sdat.Read(path, input.file, true);
    return input;
}
