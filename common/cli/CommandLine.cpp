// The drivers' shared command-line frame.
#include "cli/CommandLine.h"

#include <exception>

#include "cli/Usage.h"

CommandLine::CommandLine(const std::vector<OptionSpec>& table, int argc, const char* const* argv,
                         unsigned helpIndex, size_t requiredInputs, std::ostream& usageOut) {
    // The program's own name is not an argument.
    if (argc > 0) {
        --argc;
        ++argv;
    }
    option::Stats stats(table.data(), argc, argv);
    slots_.resize(stats.slotCount);
    occurrences_.resize(stats.bufferMax);
    option::Parser parser(table.data(), argc, argv, slots_, occurrences_);
    occurrences_.resize(parser.optionsCount());
    if (parser.error()) {
        exitStatus_ = 1;
        return;
    }
    for (int i = 0; i < parser.nonOptionsCount(); ++i)
        inputs_.emplace_back(parser.nonOption(i));
    if (given(helpIndex) || argc == 0 || inputs_.size() < requiredInputs) {
        PrintUsageImplementation::OStreamWriter writer(usageOut);
        writeUsage(writer, table.data());
        exitStatus_ = 0;
    }
}

const OptionHit& CommandLine::option(unsigned index) const {
    static const OptionHit notGiven;
    return index < slots_.size() ? slots_[index] : notGiven;
}

std::vector<std::string> CommandLine::arguments(unsigned index) const {
    std::vector<std::string> result;
    for (const OptionHit* hit = &option(index); hit != nullptr && hit->given(); hit = hit->nextHit)
        result.push_back(hit->argumentText());
    return result;
}

int runReportingErrors(const std::function<int()>& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
}
