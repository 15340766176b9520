// quilltags' command line end to end: the whole usage text, too few directories and the rejected
// arguments.
#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

// Compared whole with the program's standard output, so a changed space, line break or version
// number fails the test, even the blank after "-x <tag>".
const char* const kUsage =
    "Quill Tags v1.3\n"
    "\n"
    "Quill Tags will copy tags from a 2SF set and place them into the tags of an TRAX\n"
    "set.\n"
    "\n"
    "Usage:\n"
    "  quilltags [options] <Input 2SF directory> <Output TRAX directory>\n"
    "\n"
    "Options:\n"
    "  --help,-h        Print usage and exit.\n"
    "  --verbose,-v     Verbose output.\n"
    "  --exclude=<tag>  Exclude the given tag from the tags to copy.\n"
    "         -x <tag> \n"
    "  --rename,-r      Renames the TRAXs to match the 2SFs.\n"
    "  --report=<file>  Write a page describing the set, readable in any browser, to\n"
    "         -R <file> the file given.\n"
    "\n"
    "Verbose output will output the tags that were copied.\n"
    "\n"
    "Regardless of which tags are excluded on the command line, the _lib, 2sfby,\n"
    "length and fade tags will always be excluded from the conversion process.\n";

TEST(QuilltagsCommandLine, UsageForHelpNoArgumentsOrOneDirectory) {
    // The first list spells out its type because the loop deduces the element type from it; the
    // bare braces then convert, {} giving a run with no arguments.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--help"}, {}, {"rips/2sf"}, {"-h", "a", "b"}}) {
        // Too few directories counts as asking for help, hence status 0 and an empty error stream;
        // -h wins even when two directories follow.
        ProgramRun run = runProgram("quilltags", arguments);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_EQ(run.err, "");
    }
}

TEST(QuilltagsCommandLine, ExcludeNeedsAnArgument) {
    // Bundled letters: r takes no value, so x is read next and finds neither the rest of a word
    // nor a following one. That error comes before the missing directories could bring up the
    // usage text.
    ProgramRun run = runProgram("quilltags", {"-rx"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Option 'x' requires a non-empty argument.\n");
}

}  // namespace
