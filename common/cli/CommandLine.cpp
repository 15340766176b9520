// The drivers' shared command-line frame.
#include "cli/CommandLine.h"

#include <exception>

#include "cli/Usage.h"
#include "util/Terminal.h"

namespace {

// A word that the user most likely meant as an option; a lone "-" is a file name by custom.
bool looksLikeOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

}  // namespace

void CommandLine::Warn(std::ostream& messageOut, std::string line) {
    messageOut << line << "\n";
    warnings_.push_back(std::move(line));
}

CommandLine::CommandLine(const std::vector<OptionSpec>& table, int argc, const char* const* argv,
                         unsigned helpIndex, InputRule inputRule, std::ostream& usageOut,
                         std::ostream& messageOut) {
    // Every program starts here, before it writes a word.
    prepareConsole();
    // The program's own name is not an argument.
    if (argc > 0) {
        --argc;
        ++argv;
    }
    option::Stats stats(table, argc, argv);
    slots_.resize(stats.slotCount);
    occurrences_.resize(stats.bufferMax);
    option::Parser parser(table, argc, argv, slots_, occurrences_, messageOut);
    occurrences_.resize(parser.OptionsCount());
    if (parser.Error()) {
        exitStatus_ = 1;
        return;
    }
    for (int i = 0; i < parser.NonOptionsCount(); ++i)
        inputs_.emplace_back(parser.NonOption(i));

    // The parse passes over unknown options and every option after the first file name; the
    // user hears of each such word.
    for (const OptionHit& hit : occurrences_)
        if (hit.Unrecognised())
            Warn(messageOut, "Warning: unknown option " + hit.TypedName() + " ignored");
    const bool mayStartWithDash = parser.EndedAtSeparator();
    std::optional<size_t> refusedInput;
    for (size_t i = 0; i < inputs_.size() && !mayStartWithDash; ++i) {
        const std::string& word = inputs_[i];
        if (!looksLikeOption(word))
            continue;
        const bool used = i < inputRule.used;
        if (used && inputRule.refuseOptionNames && option::spellsOption(table, word.c_str())) {
            if (!refusedInput)
                refusedInput = i;
            continue;
        }
        Warn(messageOut, "Warning: " + word + " after the file name " +
                             (used ? "is taken as a file name" : "is ignored") +
                             "; options go first");
    }

    // Arguments that leave no input at all are a slip (an option that took the file name as its
    // value, say), not a request for help.
    const bool noInputLeft =
        !Given(helpIndex) && argc != 0 && inputs_.empty() && inputRule.required != 0;
    if (Given(helpIndex) || argc == 0 || inputs_.size() < inputRule.required) {
        if (noInputLeft)
            messageOut << "Error: no input file given\n";
        PrintUsageImplementation::OStreamWriter writer(usageOut);
        writeUsage(writer, table);
        exitStatus_ = noInputLeft ? 1 : 0;
        return;
    }
    if (refusedInput) {
        messageOut << "Error with " << inputs_[*refusedInput]
                   << ": not taken as a file name, because it spells an option; options go first "
                      "(put file names that start with - after --)\n";
        exitStatus_ = 1;
    }
}

const OptionHit& CommandLine::Option(unsigned index) const {
    static const OptionHit notGiven;
    return index < slots_.size() ? slots_[index] : notGiven;
}

std::vector<std::string> CommandLine::Arguments(unsigned index) const {
    std::vector<std::string> result;
    for (const OptionHit* hit = &Option(index); hit != nullptr && hit->Given(); hit = hit->nextHit)
        result.push_back(hit->ArgumentText());
    return result;
}

namespace {

// subject, when not empty, names what failed in front of the message.
int runNamingSubject(const std::function<int()>& work, const std::string& subject,
                     std::ostream& errors) {
    try {
        return work();
    } catch (const std::exception& error) {
        errors << "Error: " << subject << (subject.empty() ? "" : ": ") << error.what() << "\n";
        return 1;
    }
}

}  // namespace

int runReportingErrors(const std::function<int()>& work, std::ostream& errors) {
    return runNamingSubject(work, std::string(), errors);
}

int runEachReportingErrors(const std::vector<std::string>& inputs,
                           const std::function<int(const std::string& input)>& work,
                           std::ostream& errors) {
    int status = 0;
    for (const std::string& input : inputs)
        if (runNamingSubject([&] { return work(input); }, input, errors) != 0)
            status = 1;
    return status;
}
