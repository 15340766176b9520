// quillarc's option table and the run settings read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

enum QuillarcOption : unsigned {
    kHelpOption = 1,
    kVerboseOption,
    kTimeOption,
    kFadeLoopOption,
    kFadeOneShotOption,
};

// Non-option arguments the program needs: the input SDAT.
constexpr size_t kRequiredInputs = 1;

// Built once, with the version text joined into the head of the usage text.
const std::vector<OptionSpec>& optionTable();

struct Settings {
    uint32_t loops = 2;  // 0 switches timing off
    uint32_t fadeLoop = 10;
    // One second, although the help text says 0.
    uint32_t fadeOneShot = 1;
    bool verbose = false;
    std::string inputPath;
};

// Reads the settings from the first occurrence of each option; throws BadConversion for a
// number parseNumber rejects.
Settings readSettings(const CommandLine& commandLine);
