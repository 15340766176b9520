// quillset's option table and the run settings read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConverterOptions.h"

enum QuillsetOption : unsigned {
    kExcludeOption = kFirstOwnConverterOption,
};

// Non-option arguments the program needs: the 2SF directory (the TRAXLIB name is optional).
constexpr size_t kRequiredInputs = 1;

const std::vector<OptionSpec>& optionTable();

struct Settings : TimingSettings {
    // Tag names never copied, from every --exclude in command-line order.
    std::vector<std::string> excludedTags;
    bool verbose = false;
    // --verbose given twice or more.
    bool strippingReport = false;
    std::string directory;
    // Empty when not given; with forward slashes, as every path from the command line.
    std::string traxlibName;
};

// Throws BadConversion for a number parseNumber rejects.
Settings readSettings(const CommandLine& commandLine);
