// quillrom: finds every SDAT in each NDS ROM image given and turns the merged result into a TRAX
// set.
#include <iostream>

#include "Options.h"
#include "RomRun.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule);
    if (auto status = commandLine.ExitStatus())
        return *status;
    if (auto conflict = smapConflict(commandLine)) {
        std::cerr << *conflict;
        return 1;
    }
    // A bad number ends the run before any input; each input's failure costs only itself.
    return runReportingErrors(
        [&] {
            const Settings settings = readSettings(commandLine);
            // In interactive mode each input's questions come in turn, from the same standard
            // input.
            return runEachReportingErrors(
                settings.inputPaths,
                [&](const std::string& inputPath) {
                    Settings one = settings;
                    one.inputPath = inputPath;
                    return runQuillrom(one, std::cin, std::cout, std::cerr);
                },
                std::cerr);
        },
        std::cerr);
}
