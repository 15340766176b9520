// quilltags' option table and the run settings read from its command line.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "report/ReportOptions.h"

enum QuilltagsOption : unsigned {
    kHelpOption = 1,
    kVerboseOption,
    kExcludeOption,
    kRenameOption,
    kReportOption,
};

// Non-option arguments: the 2SF directory and the TRAX directory are needed, later ones are
// ignored.
constexpr InputRule kInputRule{2, 2};

const std::vector<OptionSpec>& optionTable();

struct Settings {
    // Tag names never copied, from every --exclude in command-line order.
    std::vector<std::string> excludedTags;
    bool verbose = false;
    bool rename = false;
    std::string twoSfDirectory;
    std::string traxDirectory;
    // --report: the page to write once every file is written.
    ReportRequest report;
};

// Throws std::runtime_error for a --report option it cannot take.
Settings readSettings(const CommandLine& commandLine);
