// quillarc's manual text beyond its option table: exit status, environment, files and examples.
#include "cli/ManPage.h"

// Supplies the text that ManPageMain passes to both manPage and bashCompletion, so one definition
// feeds the manual page and the shell completion. A program links exactly one manualText(), which
// is how the shared writer gets this tool's words without knowing the tool. The FILES section
// restates names built in other places: loadInput adds "_quillarc" to the input path and
// writeQuillarcSet adds ".traxlib" to the bare file name, so music/sound_data.sdat gives
// music/sound_data_quillarc/ and sound_data.traxlib. A change to either name has to be repeated
// here.
const ManualText& manualText() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Neighbouring literals are joined with nothing between them, so each piece must carry
    // its own space at the break. A tab parts a term from its description and a blank line parts
    // the entries.
    static const ManualText text = {
        .summary = "convert Nintendo DS sound archives (SDAT) into TRAX rip sets",
        .sections =
            {
                {"EXIT STATUS",
                 "0\tEvery set was written, or the usage was printed (--help, or no arguments "
                 "at all).\n\n"
                 "1\tAn option was given a value it cannot take (\"Error: 1.5\" for -t 1.5), the "
                 "arguments name no input (\"Error: no input file given\", with the usage), or a "
                 "run failed; the input and the reason follow \"Error: \" on standard error "
                 "(\"Error: music/bad.sdat: NDS Standard Header for SDAT invalid\")."},
                {"ENVIRONMENT", std::string(kConverterJobs) + "\n\n" + kReportDateEpoch},
                {"FILES",
                 "DIR/NAME_quillarc/\tThe set of DIR/NAME.sdat, in a directory beside it named "
                 "after "
                 "it without its extension, created when the set is written. Files of the set's "
                 "names in it "
                 "are "
                 "replaced, other files are left alone.\n\n"
                 "NAME.traxlib\tThe library: the input archive, packed unchanged.\n\n"
                 "NNNN - LABEL.minitrax\tOne mini per sequence, named after its number in four "
                 "hexadecimal digits and its label (SSEQNNNN.minitrax when the archive carries no "
                 "labels); characters that cannot stand in a file name become \"_\". An archive "
                 "with "
                 "a single sequence gives one self-contained NNNN - LABEL.trax instead, without a "
                 "library.\n\n"
                 "The set is written as a whole: every member goes to a temporary file in the "
                 "directory first and is renamed into place once all are written, the library "
                 "last. "
                 "A run that fails or is interrupted before then leaves the previous set as it "
                 "was.\n\n"
                 "FILE\tThe page of --report=FILE, one HTML file that any browser opens without "
                 "a network: a row and a timeline per member, the records not written and why, "
                 "and the same facts as JSON. " +
                     std::string(kReportPageFile)},
                {"EXAMPLES",
                 "Convert an archive extracted from a game, showing the time found for every "
                 "sequence and every file written:\n\n"
                 "  quillarc -v music/sound_data.sdat\n\n"
                 "Time looping tunes to one loop with a 5-second fade, or not at all:\n\n"
                 "  quillarc -t 1 -l 5 sound_data.sdat\n"
                 "  quillarc -t 0 sound_data.sdat\n\n"
                 "Convert several archives, each into its own set:\n\n"
                 "  quillarc a.sdat b.sdat"},
                {"SEE ALSO", "quillrom(1), quilltrim(1), quillset(1), quilltags(1)"},
            },
        .input = CompletionInput::Files,
        .inputExtension = "sdat",
    };
    // Both calls in ManPageMain get this same object, so the text is put together once per run.
    return text;
}
