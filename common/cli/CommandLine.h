// The command-line frame every program runs: drop the program name, size and parse, end with
// status 1 after a rejected argument, print the usage and end with status 0 for help, no
// arguments or too few inputs; then hand the options and inputs to the driver.
#pragma once

#include <cstddef>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/OptionParser.h"

class CommandLine {
  public:
    // The table and the argument words must outlive the object.
    CommandLine(const std::vector<OptionSpec>& table, int argc, const char* const* argv,
                unsigned helpIndex, size_t requiredInputs, std::ostream& usageOut = std::cout);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Set when the run ends here: 1 after a rejected argument, 0 after the usage was printed.
    std::optional<int> exitStatus() const { return exitStatus_; }

    // The slot of an index: its first occurrence, linked to the later ones; empty if not given.
    const OptionHit& option(unsigned index) const;
    bool given(unsigned index) const { return option(index).given(); }
    size_t count(unsigned index) const { return option(index).count(); }
    // The argument of the option's first occurrence; the empty text if it was not given.
    std::string firstArgument(unsigned index) const { return option(index).argumentText(); }
    // The arguments of every occurrence of the option, in command-line order.
    std::vector<std::string> arguments(unsigned index) const;
    // Every occurrence of every option, in command-line order.
    const std::vector<OptionHit>& occurrences() const { return occurrences_; }
    // The non-option arguments, in command-line order.
    const std::vector<std::string>& inputs() const { return inputs_; }

  private:
    std::vector<OptionHit> slots_;
    std::vector<OptionHit> occurrences_;
    std::vector<std::string> inputs_;
    std::optional<int> exitStatus_;
};

// Runs work, turning any standard exception into "Error: " + its message on standard error and
// the status 1.
int runReportingErrors(const std::function<int()>& work);
