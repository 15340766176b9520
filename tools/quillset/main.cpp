// quillset: turns a 2SF set into a TRAX set, rebuilding one SDAT from the pieces it carries.
#include <iostream>

#include "Options.h"
#include "SetRun.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule, std::cout,
                            std::cerr);
    if (auto status = commandLine.ExitStatus())
        return *status;
    // A bad number ends the run before the input is named; the input's failure names it.
    return runReportingErrors(
        [&] {
            const Settings settings = readSettings(commandLine);
            return runEachReportingErrors(
                {settings.directory},
                [&](const std::string&) {
                    return runQuillset(settings, std::cout, std::cerr).exitStatus;
                },
                std::cerr);
        },
        std::cerr);
}
