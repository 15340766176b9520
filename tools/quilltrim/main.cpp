// quilltrim: merges SDAT files into one and strips duplicated and unused data from it.
#include <iostream>

#include "Options.h"
#include "TrimRun.h"

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule);
    if (auto status = commandLine.ExitStatus())
        return *status;
    return runTrim(readSettings(commandLine), std::cout, std::cerr);
}
