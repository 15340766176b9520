// The drivers' calling order: dropping the program name, the usage cases, the error status and
// reading the options and inputs back.
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

enum : unsigned { kHelp = 1, kVerbose, kExclude };

const std::vector<OptionSpec>& table() {
    static const std::vector<OptionSpec> rows = {
        {0, 0, "", "", ArgCheck::None, "Usage: tool [options] <in> <out>"},
        {kHelp, 0, "h", "help", ArgCheck::None, "  -h \tHelp."},
        {kVerbose, 0, "v", "verbose", ArgCheck::None, "  -v \tVerbose."},
        {kExclude, 0, "x", "exclude", ArgCheck::NonEmpty, "  -x <p> \tExclude."},
        {0, 0, nullptr, nullptr, nullptr, ""},
    };
    return rows;
}

const char* const kUsage =
    "Usage: tool [options] <in> <out>\n"
    "  -h     Help.\n"
    "  -v     Verbose.\n"
    "  -x <p> Exclude.\n";

struct ToolRun {
    explicit ToolRun(std::vector<const char*> words) : argv(std::move(words)) {
        testing::internal::CaptureStderr();
        commandLine = std::make_unique<CommandLine>(table(), static_cast<int>(argv.size()),
                                                    argv.data(), kHelp, 2, usage);
        messages = testing::internal::GetCapturedStderr();
    }
    std::vector<const char*> argv;
    std::ostringstream usage;
    std::string messages;
    std::unique_ptr<CommandLine> commandLine;
};

TEST(CommandLine, UsageForHelpNoArgumentsOrTooFewInputs) {
    for (auto words : {std::vector<const char*>{"tool"},
                       {},
                       {"tool", "-v"},
                       {"tool", "in"},
                       {"tool", "-h", "in", "out"},
                       {"tool", "-x", "a", "-h", "in", "out"}}) {
        ToolRun run(words);
        EXPECT_EQ(run.commandLine->exitStatus(), 0);
        EXPECT_EQ(run.usage.str(), kUsage);
        EXPECT_EQ(run.messages, "");
    }
}

TEST(CommandLine, HelpAfterTheFirstInputIsAnInput) {
    ToolRun run({"tool", "in", "-h"});
    EXPECT_FALSE(run.commandLine->exitStatus());
    EXPECT_EQ(run.commandLine->inputs(), (std::vector<std::string>{"in", "-h"}));
}

TEST(CommandLine, RejectedArgumentEndsWithOneAndNoUsage) {
    ToolRun run({"tool", "-h", "-x"});
    EXPECT_EQ(run.commandLine->exitStatus(), 1);
    EXPECT_EQ(run.usage.str(), "");
    EXPECT_EQ(run.messages, "Option 'x' requires a non-empty argument.\n");
}

TEST(CommandLine, GivesOptionsAndInputsToTheDriver) {
    ToolRun run({"tool", "-vx", "A", "--exclude=B", "-v", "-q", "in", "out", "-v"});
    const CommandLine& line = *run.commandLine;
    EXPECT_FALSE(line.exitStatus());
    EXPECT_EQ(run.usage.str(), "");
    EXPECT_EQ(line.count(kVerbose), 2u);
    EXPECT_FALSE(line.given(kHelp));
    EXPECT_EQ(line.firstArgument(kExclude), "A");
    EXPECT_EQ(line.arguments(kExclude), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(line.arguments(kHelp), std::vector<std::string>{});
    EXPECT_EQ(line.occurrences().size(), 5u);
    EXPECT_EQ(line.occurrences()[4].row->index, 0u);
    EXPECT_EQ(line.inputs(), (std::vector<std::string>{"in", "out", "-v"}));
    EXPECT_FALSE(line.given(99));
}

}  // namespace
