// The drivers' calling order: dropping the program name, the usage cases, the error status,
// the warnings about words the parse passes over, and reading the options and inputs back.
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "support/TestNames.h"

namespace {

// Builds CommandLine objects from a small option table and compares the exit status, the usage
// text, the messages and the options and inputs read back. ToolRun does the construction for the
// tests and keeps usage, which goes to a stream, apart from the messages on standard error. The
// outcomes are three: status 0 with the usage, status 1 with an error, or no status, when the
// driver is to go on with its work. Messages are compared whole, so their wording and order are
// fixed here. The last test covers the loop that runs a driver's work over several inputs.
enum : unsigned { kHelp = 1, kVerbose, kExclude };

const std::vector<OptionSpec>& table() {
    // A local static is built once and lasts until the program ends, so a pointer to one of its
    // rows stays valid however long a CommandLine is kept.
    static const std::vector<OptionSpec> rows = {
        {0, "", "", ArgCheck::None, "Usage: tool [options] <in> <out>"},
        {kHelp, "h", "help", ArgCheck::None, "  -h \tHelp."},
        {kVerbose, "v", "verbose", ArgCheck::None, "  -v \tVerbose."},
        {kExclude, "x", "exclude", ArgCheck::NonEmpty, "  -x <p> \tExclude."},
    };
    return rows;
}

// The tabs of the table become an aligned column: "-x <p>" is the widest left part with six
// characters, so "-h" is followed by five spaces and "-x <p>" by one.
const char* const kUsage =
    "Usage: tool [options] <in> <out>\n"
    "  -h     Help.\n"
    "  -v     Verbose.\n"
    "  -x <p> Exclude.\n";

// Member order matters: argv and usage are declared before commandLine, so they exist when it is
// built and are destroyed after it. The pointer lets the construction wait until the capture has
// started.
struct ToolRun {
    explicit ToolRun(std::vector<const char*> words, InputRule rule = {2})
        : argv(std::move(words)) {
        // Warnings and errors are written while the CommandLine is constructed, so the capture has
        // to surround exactly that. GoogleTest allows one capture of standard error at a time;
        // ending it within the constructor lets a test hold several ToolRuns.
        testing::internal::CaptureStderr();
        commandLine = std::make_unique<CommandLine>(table(), static_cast<int>(argv.size()),
                                                    argv.data(), kHelp, rule, usage);
        messages = testing::internal::GetCapturedStderr();
    }
    std::vector<const char*> argv;
    std::ostringstream usage;
    std::string messages;
    std::unique_ptr<CommandLine> commandLine;
};

TEST(CommandLine, UsageForHelpNoArgumentsOrTooFewInputs) {
    // The empty list gives an argument count of 0, without even a program name. One input where
    // two are needed still ends with status 0, unlike no input at all after other arguments. In
    // the last list "-h" counts because "a" is the argument of "-x", not the first input.
    for (auto words : {std::vector<const char*>{"tool"},
                       {},
                       {"tool", "in"},
                       {"tool", "-h"},
                       {"tool", "-h", "in", "out"},
                       {"tool", "-x", "a", "-h", "in", "out"}}) {
        ToolRun run(words);
        EXPECT_EQ(run.commandLine->ExitStatus(), 0);
        EXPECT_EQ(run.usage.str(), kUsage);
        EXPECT_EQ(run.messages, "");
    }
}

// Arguments that leave no input (an option that took the file name as its value, options alone)
// are a slip: said so, with the usage, and status 1.
TEST(CommandLine, ArgumentsWithoutAnyInputAreAnError) {
    for (auto words : {std::vector<const char*>{"tool", "-v"},
                       {"tool", "-x", "in.sdat"},
                       {"tool", "--"},
                       {"tool", "-x", "a", "-v"}}) {
        ToolRun run(words);
        EXPECT_EQ(run.commandLine->ExitStatus(), 1) << words[1];
        EXPECT_EQ(run.usage.str(), kUsage) << words[1];
        EXPECT_EQ(run.messages, "Error: no input file given\n") << words[1];
    }
    // Unknown options are still warned of first.
    ToolRun unknown({"tool", "--bogus"});
    // The missing input decides the status; the unknown option alone would only have been warned
    // of.
    EXPECT_EQ(unknown.commandLine->ExitStatus(), 1);
    EXPECT_EQ(unknown.messages,
              "Warning: unknown option --bogus ignored\nError: no input file given\n");
}

TEST(CommandLine, HelpAfterTheFirstInputIsAnInput) {
    // Parsing of options stops at "in", so "-h" becomes the second input and satisfies the rule's
    // minimum of two.
    ToolRun run({"tool", "in", "-h"});
    // Checks that there is no status at all, which differs from the status 0 that follows a
    // printed usage.
    EXPECT_FALSE(run.commandLine->ExitStatus());
    EXPECT_EQ(run.commandLine->Inputs(), (std::vector<std::string>{"in", "-h"}));
}

TEST(CommandLine, RejectedArgumentEndsWithOneAndNoUsage) {
    // "-x" is the last word and has no argument to take. That rejection wins over the "-h" before
    // it, so no usage is printed.
    ToolRun run({"tool", "-h", "-x"});
    EXPECT_EQ(run.commandLine->ExitStatus(), 1);
    EXPECT_EQ(run.usage.str(), "");
    EXPECT_EQ(run.messages, "Option 'x' requires a non-empty argument.\n");
}

TEST(CommandLine, GivesOptionsAndInputsToTheDriver) {
    // In "-vx" the x ends the cluster and takes the next word, "A". The options end at "in"; the
    // last "-v" is a third input where the rule uses two, hence the warning that it is ignored.
    ToolRun run({"tool", "-vx", "A", "--exclude=B", "-v", "-q", "in", "out", "-v"}, {2, 2});
    const CommandLine& line = *run.commandLine;
    EXPECT_FALSE(line.ExitStatus());
    EXPECT_EQ(run.usage.str(), "");
    // Two, not three: the "-v" after the file names is not counted as an option.
    EXPECT_EQ(line.Count(kVerbose), 2u);
    EXPECT_FALSE(line.Given(kHelp));
    EXPECT_EQ(line.FirstArgument(kExclude), "A");
    EXPECT_EQ(line.Arguments(kExclude), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(line.Arguments(kHelp), std::vector<std::string>{});
    // The five are v, x with "A", exclude with "B", v and the unknown q. Unknown options are
    // recorded too, under a row with index 0, which is why the table's own options are numbered
    // from 1.
    EXPECT_EQ(line.Occurrences().size(), 5u);
    EXPECT_EQ(line.Occurrences()[4].row->index, 0u);
    // The surplus word stays in the list although the warning calls it ignored, so a driver must
    // not read past the inputs it uses.
    EXPECT_EQ(line.Inputs(), (std::vector<std::string>{"in", "out", "-v"}));
    // An index that the table does not hold counts as not given.
    EXPECT_FALSE(line.Given(99));
    EXPECT_EQ(run.messages,
              "Warning: unknown option -q ignored\n"
              "Warning: -v after the file name is ignored; options go first\n");
}

struct WarningCase {
    const char* description;
    std::vector<const char*> words;
    InputRule rule;
    // The whole text expected on standard error; an empty string demands silence.
    const char* messages;
};

class CommandLineWarnings : public testing::TestWithParam<WarningCase> {};

// The parse stays as it is; what it passes over is told on standard error, and the run goes on.
TEST_P(CommandLineWarnings, TellOfTheWordsThatThePassPassesOver) {
    const WarningCase& c = GetParam();
    ToolRun run(c.words, c.rule);
    EXPECT_FALSE(run.commandLine->ExitStatus()) << c.description;
    EXPECT_EQ(run.usage.str(), "") << c.description;
    EXPECT_EQ(run.messages, c.messages) << c.description;
}

// The rule's numbers are the inputs needed and the most that are used, and the flag turns on the
// refusal of words that spell options. With {2, 3} the inputs "in", "-x" and "out" fill the three
// places, so "-x" is taken as a file name and the fourth, "-v", is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineWarnings,
    testing::Values(
        WarningCase{"nothing passed over", {"tool", "-v", "in", "out"}, {2}, ""},
        WarningCase{"unknown long option, with or without a value",
                    {"tool", "--bogus", "--colour=red", "in", "out"},
                    {2},
                    "Warning: unknown option --bogus ignored\n"
                    "Warning: unknown option --colour ignored\n"},
        WarningCase{"unknown letters inside a cluster",
                    {"tool", "-vqz", "in", "out"},
                    {2},
                    "Warning: unknown option -q ignored\n"
                    "Warning: unknown option -z ignored\n"},
        WarningCase{"a long name differing in case is unknown",
                    {"tool", "--Verbose", "in", "out"},
                    {2},
                    "Warning: unknown option --Verbose ignored\n"},
        WarningCase{"options after the file names, all taken as file names",
                    {"tool", "in", "-v", "--exclude=A", "out"},
                    {2},
                    "Warning: -v after the file name is taken as a file name; options go first\n"
                    "Warning: --exclude=A after the file name is taken as a file name; options go "
                    "first\n"},
        WarningCase{"options past the last file name used are ignored",
                    {"tool", "in", "-x", "out", "-v"},
                    {2, 3},
                    "Warning: -x after the file name is taken as a file name; options go first\n"
                    "Warning: -v after the file name is ignored; options go first\n"},
        WarningCase{"a lone dash is a file name", {"tool", "in", "-", "out"}, {2}, ""},
        WarningCase{"after -- every word is a file name",
                    {"tool", "-v", "--", "-in", "-v", "--bogus"},
                    {2, 2, true},
                    ""},
        WarningCase{"a -- that is an option's argument ends nothing",
                    {"tool", "-x", "--", "in", "-q", "out"},
                    {2},
                    "Warning: -q after the file name is taken as a file name; options go "
                    "first\n"},
        WarningCase{"a file name like an option but none of them, with refusal on",
                    {"tool", "in", "-q.sdat", "out"},
                    {2, SIZE_MAX, true},
                    "Warning: -q.sdat after the file name is taken as a file name; options go "
                    "first\n"}),
    NameFromDescription());

// A program that writes to its last file name refuses one that spells its options.
TEST(CommandLine, RefusesAFileNameThatSpellsAnOption) {
    // SIZE_MAX sets no upper limit, so each word after the first input is one the program might
    // use and is checked.
    const InputRule refusing{2, SIZE_MAX, true};
    // One word for each spelling: short, long, cluster, and an argument joined to the long and to
    // the short form.
    for (const char* word : {"-v", "--verbose", "-vx", "--exclude=A", "-xA"}) {
        ToolRun run({"tool", "in", "out", word}, refusing);
        EXPECT_EQ(run.commandLine->ExitStatus(), 1) << word;
        EXPECT_EQ(run.usage.str(), "") << word;
        EXPECT_EQ(run.messages,
                  std::string("Error with ") + word +
                      ": not taken as a file name, because it spells an option; options go first "
                      "(put file names that start with - after --)\n")
            << word;
    }
    // Unknown options are still only warned of; the first refused word is the one named.
    ToolRun several({"tool", "--bogus", "in", "-h", "-v"}, refusing);
    // Both "-h" and "-v" follow the first input and spell options, yet the message names only
    // "-h".
    EXPECT_EQ(several.commandLine->ExitStatus(), 1);
    EXPECT_EQ(several.messages,
              "Warning: unknown option --bogus ignored\n"
              "Error with -h: not taken as a file name, because it spells an option; options "
              "go first (put file names that start with - after --)\n");
    // After "--" the same words are file names.
    ToolRun separated({"tool", "--", "in", "-v"}, refusing);
    EXPECT_FALSE(separated.commandLine->ExitStatus());
    EXPECT_EQ(separated.commandLine->Inputs(), (std::vector<std::string>{"in", "-v"}));
    EXPECT_EQ(separated.messages, "");
    // Help before the file names still prints the usage.
    ToolRun help({"tool", "-h", "in", "-v"}, refusing);
    EXPECT_EQ(help.commandLine->ExitStatus(), 0);
    EXPECT_EQ(help.usage.str(), kUsage);
}

TEST(RunEachReportingErrors, EachInputRunsAndAFailureNamesItsInput) {
    std::vector<std::string> ran;
    auto work = [&](const std::string& input) {
        // Recorded before the throw, so the list also shows the inputs that fail and proves that
        // the loop goes on after them.
        ran.push_back(input);
        if (input.find("bad") != std::string::npos)
            throw std::runtime_error("NDS Standard Header for SDAT invalid");
        return 0;
    };
    std::ostringstream errors;
    int status =
        runEachReportingErrors({"a.sdat", "bad.sdat", "c.sdat", "bad2.sdat"}, work, errors);
    EXPECT_EQ(errors.str(),
              "Error: bad.sdat: NDS Standard Header for SDAT invalid\n"
              "Error: bad2.sdat: NDS Standard Header for SDAT invalid\n");
    // The success of c.sdat after a failure does not reset the status.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a.sdat", "bad.sdat", "c.sdat", "bad2.sdat"}));

    // A run of one input names it too, so that runs side by side can be told apart.
    std::ostringstream oneError;
    EXPECT_EQ(runEachReportingErrors({"roms/bad.nds"}, work, oneError), 1);
    EXPECT_EQ(oneError.str(), "Error: roms/bad.nds: NDS Standard Header for SDAT invalid\n");
    // A status other than 0 from the work counts as a failure too.
    EXPECT_EQ(
        runEachReportingErrors(
            {"a", "b"}, [](const std::string& input) { return input == "a" ? 2 : 0; }, errors),
        1);
    // The stream still holds text from the earlier runs; the status depends on the results of this
    // run alone.
    EXPECT_EQ(runEachReportingErrors(
                  {"a", "b"}, [](const std::string&) { return 0; }, errors),
              0);
}

}  // namespace
