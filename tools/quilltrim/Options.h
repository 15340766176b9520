// quilltrim's option table and the run settings read from its command line.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"

// The spellings of --force/-f, written in its row and in the messages that suggest it.
inline constexpr char kForceShortName[] = "f";
inline constexpr char kForceLongName[] = "force";

enum QuilltrimOption : unsigned {
    kHelpOption = 1,
    kVerboseOption,
    kForceOption,
    kExcludeOption,
    kIncludeOption,
};

// Non-option arguments: at least one input and the output. The last one is written, so a file
// name that spells an option ("quilltrim a.sdat out.sdat -v") is refused.
constexpr InputRule kInputRule{2, SIZE_MAX, true};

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
