// quilltrim's option table and the run settings read from its command line.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"

enum QuilltrimOption : unsigned {
    kHelpOption = 1,
    kVerboseOption,
    kForceOption,
    kExcludeOption,
    kIncludeOption,
};

// Non-option arguments the program needs: at least one input and the output.
constexpr size_t kRequiredInputs = 2;

const std::vector<OptionSpec>& optionTable();

// One --exclude or --include pattern.
struct FilterArgument {
    std::string pattern;
    bool include = false;
};

struct Settings {
    bool verbose = false;
    bool force = false;
    // Every --exclude and --include, in command-line order.
    std::vector<FilterArgument> filters;
    // All non-option arguments but the last.
    std::vector<std::string> inputPaths;
    std::string outputPath;
};

Settings readSettings(const CommandLine& commandLine);
