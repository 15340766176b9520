// quillrom's option table and the run settings read from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConverterOptions.h"
#include "report/ReportOptions.h"

enum QuillromOption : unsigned {
    kExcludeOption = kFirstOwnConverterOption,
    kIncludeOption,
    kAutoOption,
    kCreateSmapOption,
    kUseSmapOption,
    kNocopyOption,
    kReportOption,
};

// Non-option arguments: one or more ROM images, each converted on its own.
constexpr InputRule kInputRule{1};

const std::vector<OptionSpec>& optionTable();

// One --exclude or --include pattern.
struct FilterArgument {
    std::string pattern;
    bool include = false;
};

struct Settings : TimingSettings {
    // Occurrences of --verbose: 1 for progress, 2 also for the stripping listings.
    size_t verboseLevel = 0;
    // Every --exclude and --include, in command-line order.
    std::vector<FilterArgument> filters;
    bool automatic = false;
    std::optional<std::string> createSmap;
    std::optional<std::string> useSmap;
    bool nocopy = false;
    // Every input, in command-line order.
    std::vector<std::string> inputPaths;
    // The input being converted; the first one as read.
    std::string inputPath;
    // --report: the page to write once the set is in place.
    ReportRequest report;
};

// The message that forbids filters or automatic mode together with an SMAP option, if any.
std::optional<std::string> smapConflict(const CommandLine& commandLine);

// Throws BadConversion for a number parseNumber rejects, and std::runtime_error for --report with
// more than one input.
Settings readSettings(const CommandLine& commandLine);
