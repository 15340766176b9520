// quillset's option table and the run settings read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConverterOptions.h"
#include "report/ReportOptions.h"

enum QuillsetOption : unsigned {
    kExcludeOption = kFirstOwnConverterOption,
    kReportOption,
};

// Non-option arguments: the 2SF directory is needed, the TRAXLIB name is optional and later
// ones are ignored.
constexpr InputRule kInputRule{1, 2};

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
    // --report: the page to write once the set is in place.
    ReportRequest report;
};

// Throws BadConversion for a number parseNumber rejects.
Settings readSettings(const CommandLine& commandLine);
