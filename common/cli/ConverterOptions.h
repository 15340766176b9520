// The options the three converters share, in the same rows of each table: help, verbose, and
// the timing settings (loops, fade for looping and for one-shot sequences).
#pragma once

#include <cstdint>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/OptionParser.h"

class SDAT;
struct TraxSet;

enum ConverterOption : unsigned {
    kHelpOption = 1,
    kVerboseOption,
    kTimeOption,
    kFadeLoopOption,
    kFadeOneShotOption,
    // The first index a converter gives to an option of its own.
    kFirstOwnConverterOption,
};

// The rows kHelpOption to kFadeOneShotOption, help texts included.
std::vector<OptionSpec> converterOptionRows();

struct TimingSettings {
    uint32_t loops = 2;  // 0 switches timing off
    uint32_t fadeLoop = 10;
    uint32_t fadeOneShot = 1;
};

// The timing settings from the first occurrence of each option; throws BadConversion for a
// number parseNumber rejects.
TimingSettings readTimingSettings(const CommandLine& commandLine);

// Makes the set time its members with these settings, each group of records that play the same
// sequence the same way once, showing how far it has got on a terminal's standard error
// (ProgressLine); leaves it untimed when loops is 0. The set may only be written
// while sdat lives.
void timeSetMembers(TraxSet& set, const SDAT& sdat, const TimingSettings& settings, bool verbose);

// A converter's whole table: its head row, the shared rows, then its own rows (ending with the
// trailing notes).
std::vector<OptionSpec> converterOptionTable(OptionSpec head, std::vector<OptionSpec> ownRows);
