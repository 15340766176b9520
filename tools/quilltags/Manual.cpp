// quilltags' manual text beyond its option table: exit status, environment, files, the workflow
// with quillrom and examples.
#include "cli/ManPage.h"

// Supplies quilltags' manual text as one ManualText: a summary, sections from the exit statuses to
// the related tools, and directories as the kind of input to complete. In a section body a tab
// parts a term from its description, a blank line ends a paragraph and example commands are
// indented by two spaces. The text promises particular behaviour: the messages, the _Duplicate
// names, the tags that are not copied, and the order in which the TRAX files and the page are
// written. A change to one of these in the tool needs the same change here.
const ManualText& manualText() {
    // A local static is built on the first call, when singleThreadJobs puts the tool's name into
    // the ENVIRONMENT body, and later calls reuse it. The compiler joins neighbouring literals
    // without adding a space, so a piece that stops in the middle of a sentence has to end in one:
    // "The " "library " "is never rewritten" would otherwise run together on the page. Summary,
    // sections and input stay in the order ManualText declares them.
    static const ManualText text = {
        .summary = "copy the tags of a 2SF rip set onto a TRAX rip set of the same game",
        .sections =
            {
                {"EXIT STATUS",
                 "0\tThe tags were copied (also when nothing matched), or the usage was printed "
                 "(--help, no arguments at all, or one directory only).\n\n"
                 "1\tThe arguments name no directory (\"Error: no input file given\", with the "
                 "usage), a directory is not there or is no directory (\"Error: DIR: no such "
                 "directory\", \"Error: DIR: is not a directory\"), no sound archive was found in "
                 "the 2SF files, or a TRAX file could not be rewritten, or with --rename its old "
                 "name could not be removed (\"Error: Cannot remove ...\"); the files rewritten "
                 "until then are done and the others untouched. A 2SF file that cannot be read is "
                 "reported with \"ERROR: \" and its path, and skipped; a TRAX file that cannot be "
                 "read gets no tags and is reported with \"Warning: skipping \" and its path."},
                {"ENVIRONMENT", singleThreadJobs("quilltags") + "\n\n" + kReportDateEpoch},
                {"FILES",
                 "TRAXDIR\tThe TRAX set's own directory: its minis and single .trax files are "
                 "rewritten in place, each to a temporary file renamed over the old one. The "
                 "library "
                 "is never rewritten. With --rename, each matched file is written under the name "
                 "of "
                 "its 2SF mini (01 Title.minitrax, with _Duplicate1, _Duplicate2 ... when the name "
                 "is taken) and the old one deleted afterwards. A file that already bears such a "
                 "name keeps it, so a repeated run renames nothing.\n\n"
                 "FILE\tThe page of --report=FILE, one HTML file that any browser opens without "
                 "a network: for each TRAX file rewritten, the 2SF mini it took its tags from and "
                 "how it matched (the same sequence bytes, or equal apart from program changes, "
                 "with the other candidates), its old and new name under --rename; the 2SF minis "
                 "that matched nothing, the TRAX files that got no tags, the lines printed with "
                 "\"ERROR: \" and \"Warning: \", and the same facts as JSON. A relative FILE is "
                 "taken in the current directory. It is written once every TRAX file is, in the "
                 "same way; a failed run writes none. A page that cannot be written is an error "
                 "(status 1), with the TRAX files already rewritten."},
                {"WORKFLOW",
                 "A 2SF set that somebody tagged carefully can give its tags to a fresh set made "
                 "from the game's ROM, which keeps every sequence and its own timing. Make the "
                 "set, "
                 "then bring the tags and, with --rename, the names of the 2SF set:\n\n"
                 "  quillrom -a game.nds\n"
                 "  quilltags --rename rips/game_2sf game_quillrom\n\n"
                 "Files are matched by their sequence bytes, so the sets may number and name their "
                 "sequences differently. Tags of the same name take the 2SF value; _lib, 2sfby, "
                 "length and fade are never copied. Later runs of quillrom on the same ROM keep "
                 "the "
                 "tags and names."},
                {"EXAMPLES",
                 "Show every copy made:\n\n"
                 "  quilltags -v rips/game_2sf game_quillrom\n\n"
                 "Copy everything but the comments:\n\n"
                 "  quilltags -x comment rips/game_2sf game_quillrom\n\n"
                 "Write a page that shows which 2SF file each TRAX file took its tags from:\n\n"
                 "  quilltags -r --report=tags.html rips/game_2sf game_quillrom"},
                {"SEE ALSO", "quillarc(1), quillrom(1), quilltrim(1), quillset(1)"},
            },
        .input = CompletionInput::Directories,
    };
    // Returns a reference to the one static object, so a caller can hold on to it while main runs
    // without copying the sections.
    return text;
}
