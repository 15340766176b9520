// quillarc's option table and the run settings read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConverterOptions.h"
#include "report/ReportOptions.h"

enum QuillarcOption : unsigned {
    kReportOption = kFirstOwnConverterOption,
};

// Non-option arguments: one or more input SDATs, each converted on its own.
constexpr InputRule kInputRule{1};

// Built once, with the version text joined into the head of the usage text.
const std::vector<OptionSpec>& optionTable();

struct Settings : TimingSettings {
    bool verbose = false;
    // Every input, in command-line order.
    std::vector<std::string> inputPaths;
    // The input being converted; the first one as read.
    std::string inputPath;
    // --report: the page to write once the set is in place.
    ReportRequest report;
};

// Reads the settings from the first occurrence of each option; throws BadConversion for a
// number parseNumber rejects, and std::runtime_error for --report with more than one input.
Settings readSettings(const CommandLine& commandLine);
