// quillrom's manual text beyond its option table: exit status, environment, files and examples.
#include "cli/ManPage.h"

// Holds the wording for the ROM converter's manual page and completion, which ManPageMain reads
// through the same function name as for the other tools. The sections are emitted from one
// constant object, with the summary and the input kind beside them. Much of the text describes
// behaviour that lives elsewhere, so it has to follow the code: the statement that --report takes
// one ROM matches the error readSettings raises for more, and the -s and -S examples leave out -a
// because smapConflict refuses that pair. The option descriptions themselves come from
// optionTable() and are not repeated here.
const ManualText& manualText() {
    // The object is created once, on the first call, and never changes afterwards. Where shared
    // text such as kConverterJobs or kReportPageFile is joined in, it is first made a std::string
    // so that + means concatenation. The literals that follow such a piece begin with a space or a
    // blank line, because the join adds no separator; dropping it would run two sentences
    // together. Command lines in EXAMPLES are indented by two spaces, which sets them apart from
    // the prose around them.
    static const ManualText text = {
        .summary = "convert the music of a Nintendo DS ROM image into a finished TRAX rip set",
        .sections =
            {
                {"EXIT STATUS",
                 "0\tEvery set was written, the SMAP file was written (--create-smap), or the "
                 "usage was printed (--help, or no arguments at all).\n\n"
                 "1\tAn option was given a value it cannot take, the arguments name no ROM "
                 "(\"Error: no input file given\", with the usage; -s or -S took the ROM's name "
                 "as its file, say), the ROM holds no sound archive with sequences (\"Error: "
                 "game.nds: Either there were no SSEQs ...\"), or a run failed; the ROM and the "
                 "reason follow \"Error: \" on standard error."},
                {"ENVIRONMENT",
                 std::string(kConverterJobs) +
                     " When several ROMs are converted at once (with xargs -P), a small number "
                     "shares the cores among them.\n\n" +
                     kReportDateEpoch},
                {"FILES",
                 "DIR/NAME_quillrom/\tThe set of DIR/NAME.nds, in a directory beside it named "
                 "after "
                 "it without its extension, created when the set is written. A set already there "
                 "is read "
                 "first: "
                 "its tags and file names carry over to the new set (unless --nocopy is given), "
                 "and "
                 "its members that the new set does not replace are deleted.\n\n"
                 "SERIAL.traxlib\tThe library, named after the game's serial when the ROM's game "
                 "code has a known region (NTR-ABCE-USA.traxlib, TWL-... for DSi games), otherwise "
                 "NAME.traxlib.\n\n"
                 "NNNN - LABEL.minitrax\tOne mini per kept sequence, named after its number in "
                 "four "
                 "hexadecimal digits and its label. When only one sequence is kept, one "
                 "self-contained NNNN - LABEL.trax instead, without a library.\n\n"
                 "SMAP\tThe file given to --create-smap or --use-smap, in the set's directory.\n\n"
                 "The set is written as a whole: every member goes to a temporary file in the "
                 "directory first and is renamed into place once all are written, the library "
                 "last. "
                 "A run that fails or is interrupted before then leaves the previous set as it "
                 "was.\n\n"
                 "FILE\tThe page of --report=FILE, one HTML file that any browser opens without "
                 "a network: the SDATs found, a row and a timeline per member, every record not "
                 "written and why (a duplicate, excluded, answered no, not in the previous set, "
                 "empty), the instruments pruned from each bank, the members that took tags and "
                 "names from the previous run, the warnings, and the same facts as JSON. " +
                     std::string(kReportPageFile) +
                     " --create-smap writes no set, and so no page; --report takes one ROM."},
                {"EXAMPLES",
                 "Keep every sequence without being asked:\n\n"
                 "  quillrom -a game.nds\n\n"
                 "Leave out the sound effects, and of the second sound archive only BGM_TEST:\n\n"
                 "  quillrom -a -x 'SE_*' -x 2/BGM_TEST game.nds\n\n"
                 "Choose the sequences in a list: write it, put # before the lines to drop, use "
                 "it:\n\n"
                 "  quillrom -s map.txt game.nds\n"
                 "  quillrom -S map.txt game.nds\n\n"
                 "Write a page beside the set that shows what was kept, dropped and timed:\n\n"
                 "  quillrom -a --report=game.html game.nds\n\n"
                 "Convert a whole collection, four ROMs at a time with two threads each:\n\n"
                 "  find roms -name '*.nds' -print0 | QUILL_JOBS=2 xargs -0 -n 1 -P 4 quillrom -a"},
                {"SEE ALSO", "quillarc(1), quilltrim(1), quillset(1), quilltags(1)"},
            },
        .input = CompletionInput::Files,
        .inputExtension = "nds",
    };
    // Returned by reference to a function-local static, so callers may keep the reference and no
    // copy of the long text is made.
    return text;
}
