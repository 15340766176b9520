// quilltrim: merges SDAT files into one and strips duplicated and unused data from it.
#include "Options.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kRequiredInputs);
    if (auto status = commandLine.exitStatus())
        return *status;
    Settings settings = readSettings(commandLine);
    (void)settings;
    return 0;
}
