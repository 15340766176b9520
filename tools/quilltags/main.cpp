// quilltags: copies the tags of a 2SF set onto the matching files of a TRAX set.
#include <iostream>

#include "Options.h"
#include "TagsRun.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule, std::cout,
                            std::cerr);
    if (auto status = commandLine.ExitStatus())
        return *status;
    return runReportingErrors(
        [&] { return runQuilltags(readSettings(commandLine), std::cout, std::cerr).exitStatus; },
        std::cerr);
}
