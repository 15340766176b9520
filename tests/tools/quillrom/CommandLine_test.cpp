// quillrom's command line end to end: the whole usage text, the SMAP conflicts and the rejected
// arguments.
#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

// Compared in full with the program's standard output, so every space, line break and spelling
// counts: a change to the program's help text must be made here in the same way. The compiler
// joins the adjacent literals into one string, so each line carries its own \n, the last one
// included.
const char* const kUsage =
    "Quill Rom v1.7\n"
    "\n"
    "Quill Rom will take the incoming NDS ROM and create a series of TRAX files. If\n"
    "there is only a single SSEQ within the entire ROM, then there will be a single\n"
    "TRAX file. Otherwise, there will be an TRAXLIB and multiple MINITRAXs.\n"
    "\n"
    "Usage:\n"
    "  quillrom [options] <Input ROM filename> [...]\n"
    "  (More than one input file can be given, each is converted on its own.)\n"
    "\n"
    "Options:\n"
    "  --help,-h                Print usage and exit.\n"
    "  --verbose,-v             Verbose output.\n"
    "  --time,-t                Calculate time on each track to the number of loops\n"
    "                           given. Defaults to 2 loops. 0 will disable timing.\n"
    "  --fade-loop,-l           Set the fade time for looping tracks, in seconds,\n"
    "                           defaults to 10.\n"
    "  --fade-one-shot,-o       Set the fade time for one-shot tracks, in seconds,\n"
    "                           defaults to 1.\n"
    "  --exclude=<filename>     Exclude the given filename from the final SDAT. May\n"
    "         -x <filename>     use * and ? wildcards.\n"
    "  --include=<filename>     Include the given filename in the final SDAT. May use\n"
    "         -i <filename>     * and ? wildcards.\n"
    "  --auto,-a                Fully automatic mode (disables interactive mode).\n"
    "  --create-smap=<filename> Creates an SMAP-like file that can later be used with\n"
    "             -s <filename> the --use-smap/-S option.\n"
    "  --use-smap=<filename>    Uses the given SMAP-like file to determine what files\n"
    "          -S <filename>    to include/exclude.\n"
    "  --nocopy,-n              Do not check for previous files in the destination\n"
    "                           directory.\n"
    "  --report=<file>          Write a page describing the set, readable in any\n"
    "         -R <file>         browser, to the file given.\n"
    "\n"
    "Verbose output will output the TRAXs created. If given more than once, verbose\n"
    "output will also output duplicates found during the SDAT stripping step.\n"
    "\n"
    "Excluded and included files will be processed in the order they are given on the\n"
    "command line, later arguments overriding earlier arguments. If there is more\n"
    "than 1 SDAT contained within the NDS ROM, you can exclude or include based on\n"
    "the SDAT by prefixing the filename with the SDAT number (1-based) and a forward\n"
    "slash. For example, if the NDS ROM has 2 SDATs and both contain a file called\n"
    "XYZ, but you only want XYZ from the 2nd SDAT, use 1/XYZ as an exclude. Wildcards\n"
    "before the forward slash are also accepted.\n"
    "\n"
    "If --auto or -a are not given, the program will run in interactive mode, asking\n"
    "to confirm which sequences to keep. (NOTE: Even in interactive mode, files which\n"
    "were excluded or included on the command line will still be automatically set as\n"
    "such.)\n"
    "\n"
    "The --create-smap or -s and --use-smap or -S options are meant to be used in\n"
    "tandum. Using --create-smap or -s will generate a specialized SMAP file. Lines\n"
    "in this file starting with a '#' symbol are considered comments. Files can be\n"
    "excluded by commenting the line out. Once that has been done, the SMAP file can\n"
    "be used with --use-smap or -S. The SMAP file is created relative to the output\n"
    "directory. NOTE: The short forms of the options are case-sensitive, so -s is not\n"
    "the same as -S. Command line exclusions and inclusions, as well as automatic\n"
    "mode, are not allowed when these commands are used.\n"
    "\n"
    "If --nocopy or -n are not given, the program will use information from a\n"
    "previous run of Quill Rom, if any exists. This will set files that were not in\n"
    "the previous run's SDAT as being excluded by default and it will also attempt to\n"
    "copy tags from the previous files. (NOTE: This may not work if the original SDAT\n"
    "did not contain a symbol record, mainly because filename matching cannot be\n"
    "done.)\n";

// Three ways to the same text: the long option, no arguments at all, and the short option followed
// by a ROM name. No ROM is written by this test, so the third list also expects help to win before
// the input is opened.
TEST(QuillromCommandLine, HelpPrintsTheWholeUsage) {
    // The first list spells out its type because the element type cannot be deduced from bare
    // braces; the {} after it then becomes an empty argument vector.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--help"}, {}, {"-h", "game.nds"}}) {
        ProgramRun run = runProgram("quillrom", arguments);
        // Status 0 holds for the empty list too: a call without input counts as a request for
        // help, not as an error.
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_EQ(run.err, "");
    }
}

// The conflicts must be found from the arguments alone. This test creates neither game.nds nor
// map.txt, yet the expected error is about the options and not about an absent file.
TEST(QuillromCommandLine, SmapOptionsForbidFiltersAndAutomaticMode) {
    const char* const filters =
        "Error: Command line exclusions and inclusions are not allowed when working with SMAP "
        "files.\n";
    const char* const automatic =
        "Error: Fully automatic mode is not allowed when working with SMAP files.\n";
    struct Case {
        std::vector<std::string> arguments;
        // The whole expected standard error, so a run that printed both messages, or a warning
        // besides, would fail.
        const char* message;
    };
    // The rows cover long and short spellings of both SMAP options. The third breaks both rules at
    // once, with -a and -x beside -s, and expects only the filter message, so that check comes
    // first. In the last, -aS is two options in one word: -a takes no argument, and S takes the
    // next word, map.txt.
    const Case cases[] = {
        {{"-x", "A", "-S", "map.txt", "game.nds"}, filters},
        {{"--include=B", "--create-smap=map.txt", "game.nds"}, filters},
        {{"-a", "-x", "A", "-s", "map.txt", "game.nds"}, filters},
        {{"-a", "-s", "map.txt", "game.nds"}, automatic},
        {{"-aS", "map.txt", "game.nds"}, automatic},
    };
    for (const Case& c : cases) {
        ProgramRun run = runProgram("quillrom", c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        // Neither progress lines nor the usage text may come before the refusal.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
}

// Each run fails while its arguments are being read, and the wording differs by case: a long
// option is quoted with its dashes, a short one as its bare letter, and a bad number is repeated
// without its option.
TEST(QuillromCommandLine, RejectedArgumentsAndNumbers) {
    // The equals sign with nothing after it gives an empty argument; game.nds, the next word, must
    // not be taken in its place.
    ProgramRun empty = runProgram("quillrom", {"--exclude=", "game.nds"});
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_EQ(empty.err, "Option '--exclude' requires a non-empty argument.\n");
    // Here -s is the last word, so there is nothing left to take. No ROM is given either, but the
    // list is not empty, so the error is expected and not the usage text with status 0.
    ProgramRun smap = runProgram("quillrom", {"-s"});
    EXPECT_EQ(smap.exitStatus, 1);
    EXPECT_EQ(smap.err, "Option 's' requires a non-empty argument.\n");
    // With its second point, 1..2 is not a number. The whole text must be refused, rather than
    // read as 1 up to the point where it stops making sense.
    ProgramRun number = runProgram("quillrom", {"-o", "1..2", "game.nds"});
    EXPECT_EQ(number.exitStatus, 1);
    EXPECT_EQ(number.err, "Error: 1..2\n");
}

}  // namespace
