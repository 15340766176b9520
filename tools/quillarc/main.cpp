// quillarc: turns each SDAT file given into a TRAX set in a directory beside it.
#include <iostream>

#include "Conversion.h"
#include "Input.h"
#include "Options.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule);
    if (auto status = commandLine.ExitStatus())
        return *status;
    // A bad number ends the run before any input; each input's failure costs only itself.
    return runReportingErrors(
        [&] {
            const Settings settings = readSettings(commandLine);
            return runEachReportingErrors(
                settings.inputPaths,
                [&](const std::string& inputPath) {
                    Settings one = settings;
                    one.inputPath = inputPath;
                    LoadedInput input = loadInput(one, std::cout);
                    writeQuillarcSet(one, input.file.data, input.outputDirectory, input.sdat,
                                     std::cout, std::cerr);
                    return 0;
                },
                std::cerr);
        },
        std::cerr);
}
