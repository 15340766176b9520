// quilltrim's manual text beyond its option table: exit status, environment, files and examples.
#include "cli/ManPage.h"

// The manual's prose is kept as data, one title and body per section, with the summary and the
// completion hints for input files beside it. Within a body, a tab parts a term from its
// description, a blank line parts paragraphs, and example commands are indented by two spaces. The
// texts repeat rules of the option table and settings, so a change there must be carried over
// here: trimming in place, for instance, is shown with -f because the output is then one of the
// inputs. The pattern 'b.sdat/SE_*' is quoted to keep the shell from expanding it.
const ManualText& manualText() {
    // Built on the first call and shared by later ones. The designated initializers must keep the
    // order in which ManualText declares its members.
    static const ManualText text = {
        .summary = "merge SDAT sound archives and remove duplicated and unused data",
        .sections =
            {
                {"EXIT STATUS",
                 "0\tThe output was written, or the usage was printed (--help, no arguments at "
                 "all, or a single file name).\n\n"
                 "1\tAn option was given a value it cannot take, the arguments name no file "
                 "(\"Error: no input file given\", with the usage), every input failed to load, "
                 "the output is one of the inputs or an SDAT that quilltrim did not write, without "
                 "--force, the merged archive is larger than a DS ROM image can hold (512 MiB), no "
                 "sequence is left to write, or the output could not be written. An input that "
                 "cannot be read is reported with \"Error with PATH: \" and skipped."},
                {"ENVIRONMENT", singleThreadJobs("quilltrim")},
                {"FILES",
                 "OUTPUT\tThe last file name given. The merged archive is written to a temporary "
                 "file beside it and renamed into place, so an existing output is never left "
                 "half-written, even when the program is interrupted. An output that is a symbolic "
                 "link to a regular file has that file replaced; one that is not a regular file is "
                 "refused. An existing output is replaced only when it is no SDAT or one that "
                 "quilltrim wrote (its header counts the archives merged into it); any other SDAT, "
                 "most likely an original archive given where the output belongs, is kept unless "
                 "--force is given."},
                {"EXAMPLES",
                 "Merge the archives of two games' discs into one, listing what was dropped:\n\n"
                 "  quilltrim -v disc1.sdat disc2.sdat merged.sdat\n\n"
                 "Leave out the sound effects of b.sdat only:\n\n"
                 "  quilltrim -x 'b.sdat/SE_*' a.sdat b.sdat merged.sdat\n\n"
                 "Trim an archive in place:\n\n"
                 "  quilltrim -f sound_data.sdat sound_data.sdat"},
                {"SEE ALSO", "quillarc(1), quillrom(1), quillset(1), quilltags(1)"},
            },
        .input = CompletionInput::Files,
        .inputExtension = "sdat",
    };
    return text;
}
