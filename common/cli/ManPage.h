// The manual page of a program in man(7) markup, made from the same option table as its usage
// text, so that the two never disagree.
#pragma once

#include <string>
#include <vector>

#include "cli/OptionParser.h"

// The page of program (its command name) for section 1: the head row gives the title line, the
// description and the synopsis (the lines after "Usage:"), each option row an entry of OPTIONS
// (its cell lines as the tag, its description as the text), the rows after the options NOTES.
std::string manPage(const std::string& program, const std::vector<OptionSpec>& table);
