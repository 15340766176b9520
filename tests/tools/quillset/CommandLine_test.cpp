// quillset's command line end to end: the whole usage text and the rejected arguments.
#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

// Compared character by character with what the program prints, so a change to a line break or
// space in the usage must be made here too, including the space that ends the line with "-x <tag>
// ".
const char* const kUsage =
    "Quill Set v1.1\n"
    "\n"
    "Quill Set will create an TRAX set from a corresponding 2SF set.\n"
    "\n"
    "Usage:\n"
    "  quillset [options] <Input 2SF directory> [<Output TRAXLIB filename>]\n"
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
    "  --exclude=<tag>    Exclude the given tag from the tags to copy.\n"
    "         -x <tag> \n"
    "  --report=<file>    Write a page describing the set, readable in any browser,\n"
    "         -R <file>   to the file given.\n"
    "\n"
    "This tool only works with 2SF sets made with the Legacy of Ys driver; older\n"
    "sets, such as those using the Yoshi's Island DS driver, cannot be converted.\n"
    "\n"
    "If the output TRAXLIB filename is not given, attempts to infer the filename will\n"
    "be made.\n"
    "\n"
    "Verbose output will output the tags that were copied.\n"
    "\n"
    "Regardless of which tags are excluded on the command line, the _lib, 2sfby,\n"
    "length and fade tags will always be excluded from the conversion process.\n"
    "\n"
    "This tool simply converts an existing 2SF set to an TRAX set. If you want more\n"
    "control over the process, it is recommended that you use quillrom on an NDS ROM.\n";

// A run without arguments counts as a request for help, not as an error: it exits with 0 and
// leaves standard error empty. With -h the directory after it does not matter; the test does not
// create rips/ys.
TEST(QuillsetCommandLine, HelpPrintsTheWholeUsage) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--help"}, {}, {"-h", "rips/ys"}}) {
        ProgramRun run = runProgram("quillset", arguments);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_EQ(run.err, "");
    }
}

// Each rejection ends with status 1 and one line on standard error. The messages differ by the
// form typed: the short option is shown as 'x', the long one with its dashes as '--time'.
TEST(QuillsetCommandLine, RejectedArgumentsAndNumbers) {
    ProgramRun tag = runProgram("quillset", {"-x"});
    EXPECT_EQ(tag.exitStatus, 1);
    EXPECT_EQ(tag.out, "");
    EXPECT_EQ(tag.err, "Option 'x' requires a non-empty argument.\n");
    ProgramRun time = runProgram("quillset", {"--time", "two", "rips/ys"});
    EXPECT_EQ(time.exitStatus, 1);
    EXPECT_EQ(time.err, "Option '--time' requires a non-empty numeric argument.\n");
    // Here the value is attached to its letter. Unlike a word such as "two", 1.5 starts as a
    // number, and the message then shows just the value, without the option's name.
    ProgramRun number = runProgram("quillset", {"-l1.5", "rips/ys"});
    EXPECT_EQ(number.exitStatus, 1);
    EXPECT_EQ(number.err, "Error: 1.5\n");
}

}  // namespace
