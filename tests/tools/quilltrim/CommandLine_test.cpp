// quilltrim's command line end to end: the whole usage text, too few paths and the rejected
// arguments.
#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

// Compared as a whole with the program's output, so a change to the wording, wrapping or version
// line of the usage text has to be made here too.
const char* const kUsage =
    "Quill Trim v1.2\n"
    "\n"
    "Quill Trim will remove all duplicated SSEQs, SBNKs, and SWARs from the input\n"
    "SDAT. It will also keep only SBNKs used by the remaining SSEQs and keep only\n"
    "SWARs used by the remaining SBNKs. SSARs and STRMs are not kept. Any gaps in the\n"
    "SYMB/INFO sections of the SDAT will also be removed.\n"
    "\n"
    "Usage:\n"
    "  quilltrim [options] <Input SDAT filename> [...] <Output SDAT filename>\n"
    "  (More than one input file can be given, they will be merged into the output.)\n"
    "\n"
    "Options:\n"
    "  --help,-h            Print usage and exit.\n"
    "  --verbose,-v         Verbose output.\n"
    "  --force,-f           Force overwrite of output file if it is the same as the\n"
    "                       input file, if it is an SDAT that quilltrim did not\n"
    "                       write, or if it exists and an input failed to load.\n"
    "  --exclude=<filename> Exclude the given filename from the final SDAT. May use *\n"
    "         -x <filename> and ? wildcards.\n"
    "  --include=<filename> Include the given filename in the final SDAT. May use *\n"
    "         -i <filename> and ? wildcards.\n"
    "\n"
    "Verbose output will tell you which SSEQs, SBNKS, and SWARs will be kept and\n"
    "which will be removed due to duplicates.\n"
    "\n"
    "Excluded and included files will be processed in the order they are given on the\n"
    "command line, later arguments overriding earlier arguments. If there is more\n"
    "than 1 SDAT given, you can exclude or include based on the SDAT by prefixing the\n"
    "filename with the SDAT number (1-based) and a forward slash. For example, if\n"
    "there are 2 SDATs and both contain a file called XYZ, but you only want XYZ from\n"
    "the 2nd SDAT, use 1/XYZ as an exclude. Wildcards before the forward slash are\n"
    "also accepted.\n";

TEST(QuilltrimCommandLine, UsageForHelpNoArgumentsOrASinglePath) {
    // In the last list "*" is consumed as the argument of -x, which leaves a single path. One path
    // cannot be both input and output, so it counts as too few, just like no arguments at all.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--help"}, {}, {"a.sdat"}, {"-x", "*", "a.sdat"}}) {
        ProgramRun run = runProgram("quilltrim", arguments);
        // Too few paths is treated as a request for help: status 0, the text on standard output
        // and nothing on standard error.
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_EQ(run.err, "");
    }
}

TEST(QuilltrimCommandLine, FilterOptionsNeedAnArgument) {
    // Two paths are given, so the empty value after "=" is the only thing to complain about. The
    // message names the option as typed, with its dashes.
    ProgramRun empty = runProgram("quilltrim", {"--include=", "a.sdat", "b.sdat"});
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "Option '--include' requires a non-empty argument.\n");
    // Short options can be bundled: v takes no argument, then x wants one and nothing follows.
    // Here the message gives the bare letter. The missing argument is reported ahead of the
    // missing paths, which would have printed the usage text.
    ProgramRun last = runProgram("quilltrim", {"-vx"});
    EXPECT_EQ(last.exitStatus, 1);
    EXPECT_EQ(last.err, "Option 'x' requires a non-empty argument.\n");
}

}  // namespace
