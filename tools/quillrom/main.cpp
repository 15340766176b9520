// quillrom: finds every SDAT in an NDS ROM image and turns the merged result into a TRAX set.
#include <iostream>

#include "Options.h"
#include "RomRun.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule);
    if (auto status = commandLine.exitStatus())
        return *status;
    if (auto conflict = smapConflict(commandLine)) {
        std::cerr << *conflict;
        return 1;
    }
    return runReportingErrors([&] {
        Settings settings = readSettings(commandLine);
        return runQuillrom(settings, std::cin, std::cout);
    });
}
