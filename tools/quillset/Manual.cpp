// quillset's manual text beyond its option table: exit status, environment, files and examples.
#include "cli/ManPage.h"

// Supplies quillset's own part of the manual as one ManualText: a summary, titled sections in
// reading order and the kind of input to complete. In a section body a tab parts a term from its
// description and a blank line parts the entries. The exit statuses, quoted messages and file
// names repeat what the run prints and writes, such as the "_quillset" directory suffix, so they
// have to change together with it.
const ManualText& manualText() {
    // Built on the first call and kept, because some bodies are joined at run time from named
    // constants such as kConverterJobs and kReportPageFile. The designated initialisers must
    // follow the order in which ManualText declares its members.
    static const ManualText text = {
        .summary = "convert a 2SF rip set into a TRAX rip set",
        .sections =
            {
                {"EXIT STATUS",
                 "0\tThe set was written, or the usage was printed (--help, or no arguments at "
                 "all).\n\n"
                 "1\tAn option was given a value it cannot take, the arguments name no directory "
                 "(\"Error: no input file given\", with the usage), or no set could be made: the "
                 "2SF directory is not there or is no directory (\"Error: DIR: no such "
                 "directory\", \"Error: DIR: is not a directory\"), no sound archive or no "
                 "sequence was found in the 2SF files, or the library's name cannot be inferred "
                 "(give it as the second argument). A 2SF file that cannot be used is reported "
                 "with \"ERROR: \" and its path, and skipped."},
                {"ENVIRONMENT", std::string(kConverterJobs) + "\n\n" + kReportDateEpoch},
                {"FILES",
                 "DIR_quillset/\tThe set of the 2SF directory DIR, in a directory beside it, "
                 "created "
                 "when the set is written. The .trax, .minitrax and .traxlib files of an earlier "
                 "run that the "
                 "new set does not replace are deleted once the whole new set has been written; "
                 "other files are left alone.\n\n"
                 "NAME.traxlib\tThe library, named after the 2SF library (ys.2sflib gives "
                 "ys.traxlib) unless the name is given as the second argument.\n\n"
                 "NAME.minitrax\tOne mini per 2SF file, named after it (01 Title.mini2sf gives 01 "
                 "Title.minitrax), with its tags. A set of one tune is a single NAME.trax "
                 "instead.\n\n"
                 "FILE\tThe page of --report=FILE, one HTML file that any browser opens without "
                 "a network: a row and a timeline per member with the 2SF file it was made from, "
                 "the lines printed with \"ERROR: \" and \"Warning: \", and the same facts as "
                 "JSON. " +
                     std::string(kReportPageFile)},
                {"EXAMPLES",
                 "Convert a 2SF set, listing the tags copied:\n\n"
                 "  quillset -v rips/ys\n\n"
                 "Name the library yourself and keep the comments out of the new set:\n\n"
                 "  quillset -x comment rips/ys ys.traxlib\n\n"
                 "Write a page beside the set that shows each tune's source and timing:\n\n"
                 "  quillset --report=ys.html rips/ys"},
                {"SEE ALSO", "quillarc(1), quillrom(1), quilltrim(1), quilltags(1)"},
            },
        .input = CompletionInput::Directories,
    };
    // The static object outlives the call, so the reference stays good, and repeated calls return
    // the same text without building it again.
    return text;
}
