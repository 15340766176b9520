// quillarc: turns one SDAT file into a TRAX set in a directory beside it.
#include "Conversion.h"
#include "Input.h"
#include "Options.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule);
    if (auto status = commandLine.exitStatus())
        return *status;
    return runReportingErrors([&] {
        Settings settings = readSettings(commandLine);
        LoadedInput input = loadInput(settings);
        writeQuillarcSet(settings, input.file.data, input.outputDirectory, input.sdat);
        return 0;
    });
}
