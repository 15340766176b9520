// The command-line frame as every program of the suite runs it, end to end: arguments that leave
// no input are an error, not a request for the usage.
#include <gtest/gtest.h>

#include "support/TestFiles.h"
#include "support/TestNames.h"

namespace {

struct NoInputCase {
    const char* description;
    const char* program;
    std::vector<std::string> arguments;
    // What the parse warns of before the error.
    const char* warnings;
};

class ProgramWithoutInput : public testing::TestWithParam<NoInputCase> {};

TEST_P(ProgramWithoutInput, SaysSoWithTheUsageAndStatusOne) {
    const NoInputCase& c = GetParam();
    ProgramRun help = runProgram(c.program, {"--help"});
    ASSERT_EQ(help.exitStatus, 0);
    ProgramRun run = runProgram(c.program, c.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, help.out);
    EXPECT_EQ(run.err, std::string(c.warnings) + "Error: no input file given\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramWithoutInput,
    testing::Values(
        NoInputCase{"quillrom smap option took the rom", "quillrom", {"-s", "rom1.nds"}, ""},
        NoInputCase{"quillrom options alone", "quillrom", {"-a", "-v", "-v"}, ""},
        NoInputCase{"quillarc verbose alone", "quillarc", {"-v"}, ""},
        NoInputCase{"quillarc number option alone", "quillarc", {"-t", "5"}, ""},
        NoInputCase{"quillarc separator alone", "quillarc", {"--"}, ""},
        NoInputCase{"quillset exclude took the directory", "quillset", {"-x", "rips/ys"}, ""},
        NoInputCase{"quilltags options alone", "quilltags", {"-r", "-v"}, ""},
        NoInputCase{"quilltrim options alone", "quilltrim", {"-f", "-v"}, ""},
        NoInputCase{"quilltrim unknown option alone",
                    "quilltrim",
                    {"--bogus"},
                    "Warning: unknown option --bogus ignored\n"}),
    NameFromDescription());

// Without any argument, or with help, the usage is all there is, with status 0.
TEST(ProgramFrame, NoArgumentsOrHelpPrintTheUsageWithStatusZero) {
    for (const char* program : {"quillarc", "quillrom", "quilltrim", "quillset", "quilltags"}) {
        ProgramRun bare = runProgram(program, {});
        ProgramRun help = runProgram(program, {"-v", "-h"});
        EXPECT_EQ(bare.exitStatus, 0) << program;
        EXPECT_EQ(bare.err, "") << program;
        EXPECT_NE(bare.out.find("Usage:\n"), std::string::npos) << program;
        EXPECT_EQ(help.exitStatus, 0) << program;
        EXPECT_EQ(help.out, bare.out) << program;
        EXPECT_EQ(help.err, "") << program;
    }
}

}  // namespace
