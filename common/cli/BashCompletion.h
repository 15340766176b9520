// The bash completion of a program, made from the same option table as its usage text and manual
// page, so that the options offered are always the ones the program takes.
#pragma once

#include <string>
#include <vector>

#include "cli/ManPage.h"
#include "cli/OptionParser.h"

// A script for share/bash-completion/completions/<program> that completes the way the program
// parses: option names only before the first other word and "--", nothing for the argument of a
// numeric option, file names for another option's argument, and the files or directories the
// manual text names for every other word.
std::string bashCompletion(const std::string& program, const std::vector<OptionSpec>& table,
                           const ManualText& text);
