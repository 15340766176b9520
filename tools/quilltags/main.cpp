// quilltags: copies the tags of a 2SF set onto the matching files of a TRAX set.
#include "Options.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kRequiredInputs);
    if (auto status = commandLine.exitStatus())
        return *status;
    Settings settings = readSettings(commandLine);
    (void)settings;
    return 0;
}
