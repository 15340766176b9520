// quillarc's command line end to end: the whole usage text, the usage cases and the rejected
// arguments.
#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

// Compared whole with standard output, so one changed space or line break in the usage fails the
// test.
const char* const kUsage =
    "Quill Arc v1.3\n"
    "\n"
    "Quill Arc will take the incoming SDAT and create a series of TRAX files. If\n"
    "there is only a single SSEQ within the SDAT, then there will be a single TRAX\n"
    "file. Otherwise, there will be an TRAXLIB and multiple MINITRAXs.\n"
    "\n"
    "Usage:\n"
    "  quillarc [options] <Input SDAT filename> [...]\n"
    "  (More than one input file can be given, each is converted on its own.)\n"
    "\n"
    "Options:\n"
    "  --help,-h          Print usage and exit.\n"
    "  --verbose,-v       Verbose output.\n"
    "  --time,-t          Calculate time on each track to the number of loops given.\n"
    "                     Defaults to 2 loops. 0 will disable timing.\n"
    "  --fade-loop,-l     Set the fade time for looping tracks, in seconds, defaults\n"
    "                     to 10.\n"
    "  --fade-one-shot,-o Set the fade time for one-shot tracks, in seconds, defaults\n"
    "                     to 1.\n"
    "  --report=<file>    Write a page describing the set, readable in any browser,\n"
    "         -R <file>   to the file given.\n"
    "\n"
    "Verbose output will output the TRAXs created.\n";

// Usage goes to standard output with status 0 for --help, for -h with an input after it, and for
// no arguments at all. No test creates in.sdat, so -h has to take effect before the input is
// opened.
TEST(QuillarcCommandLine, HelpPrintsTheWholeUsage) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--help"}, {"-h", "in.sdat"}, {}}) {
        ProgramRun run = runProgram("quillarc", arguments);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_EQ(run.err, "");
    }
}

TEST(QuillarcCommandLine, RejectedArgumentEndsWithStatusOne) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // In order: no value at all, a letter after the digits, another option where the value
    // belongs, nothing after the equals sign, and letters for the last option of a group. The
    // message names a short option without its dash and a long one with both.
    const Case cases[] = {
        {{"-t"}, "Option 't' requires a non-empty numeric argument.\n"},
        {{"-t5v", "in.sdat"}, "Option 't' requires a non-empty numeric argument.\n"},
        {{"-t", "-v", "in.sdat"}, "Option 't' requires a non-empty numeric argument.\n"},
        {{"--time=", "in.sdat"}, "Option '--time' requires a non-empty numeric argument.\n"},
        {{"-vl", "x", "in.sdat"}, "Option 'l' requires a non-empty numeric argument.\n"},
    };
    for (const Case& c : cases) {
        ProgramRun run = runProgram("quillarc", c.arguments);
        EXPECT_EQ(run.exitStatus, 1) << c.arguments[0];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
}

// Both values get past the check for a numeric argument, so the error is the bare value instead of
// that check's message. 1.5 is no whole number, and 4294967296 is 2 to the 32nd, one more than an
// unsigned 32-bit number holds.
TEST(QuillarcCommandLine, NumberTheCheckPassesButConversionRejects) {
    ProgramRun dotted = runProgram("quillarc", {"-t", "1.5", "snd.sdat"});
    EXPECT_EQ(dotted.exitStatus, 1);
    EXPECT_EQ(dotted.err, "Error: 1.5\n");
    ProgramRun tooBig = runProgram("quillarc", {"--fade-loop=4294967296", "snd.sdat"});
    EXPECT_EQ(tooBig.exitStatus, 1);
    EXPECT_EQ(tooBig.err, "Error: 4294967296\n");
}

}  // namespace
