// The command-line frame every program runs: drop the program name, size and parse, end with
// status 1 after a rejected argument, warn of the words the parse passes over, print the usage and
// end with status 0 for help, no arguments or too few inputs, but with "Error: no input file given"
// and status 1 when arguments leave no input at all; then hand the options and inputs to the
// driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/OptionParser.h"

// What a program does with its non-option arguments, which the warnings about words after the
// file names tell the user.
struct InputRule {
    // Fewer print the usage.
    size_t required = 0;
    // Those past this many are ignored.
    size_t used = SIZE_MAX;
    // Refuse a file name that spells one of the program's options unless it follows "--", for a
    // program that would write to it: "Error with " + name + ": " and why, status 1.
    bool refuseOptionNames = false;
};

class CommandLine {
  public:
    // The table and the argument words must outlive the object. The parse prints its check
    // messages, warnings and refusals to messageOut; the usage goes to usageOut.
    CommandLine(const std::vector<OptionSpec>& table, int argc, const char* const* argv,
                unsigned helpIndex, InputRule inputRule, std::ostream& usageOut = std::cout,
                std::ostream& messageOut = std::cerr);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Set when the run ends here: 1 after a rejected argument or arguments that leave no input, 0
    // after the usage was printed.
    std::optional<int> ExitStatus() const { return exitStatus_; }

    // The slot of an index: its first occurrence, linked to the later ones; empty if not given.
    const OptionHit& Option(unsigned index) const;
    bool Given(unsigned index) const { return Option(index).Given(); }
    size_t Count(unsigned index) const { return Option(index).Count(); }
    // The argument of the option's first occurrence; the empty text if it was not given.
    std::string FirstArgument(unsigned index) const { return Option(index).ArgumentText(); }
    // The arguments of every occurrence of the option, in command-line order.
    std::vector<std::string> Arguments(unsigned index) const;
    // Every occurrence of every option, in command-line order.
    const std::vector<OptionHit>& Occurrences() const { return occurrences_; }
    // The non-option arguments, in command-line order.
    const std::vector<std::string>& Inputs() const { return inputs_; }
    // The warning lines the parse printed, without their line ends, for a report of the run.
    const std::vector<std::string>& Warnings() const { return warnings_; }

  private:
    void Warn(std::ostream& messageOut, std::string line);

    std::vector<OptionHit> slots_;
    std::vector<OptionHit> occurrences_;
    std::vector<std::string> inputs_;
    std::vector<std::string> warnings_;
    std::optional<int> exitStatus_;
};

// Runs work, turning any standard exception into "Error: " + its message on errors and the
// status 1.
int runReportingErrors(const std::function<int()>& work, std::ostream& errors);

// Runs work on each input in turn, each as if it were the only one: a failing input prints its
// error and the others go on. An error line names its input ("Error: " + input + ": " + message),
// also when it is the only one, so that runs side by side can be told apart. Returns 1 if any
// input failed, else 0.
int runEachReportingErrors(const std::vector<std::string>& inputs,
                           const std::function<int(const std::string& input)>& work,
                           std::ostream& errors);
