// quillset: turns a 2SF set into a TRAX set, rebuilding one SDAT from the pieces it carries.
#include "Options.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kRequiredInputs);
    if (auto status = commandLine.exitStatus())
        return *status;
    return runReportingErrors([&] {
        Settings settings = readSettings(commandLine);
        (void)settings;
        return 0;
    });
}
