// The work of quilltrim once its command line is read: merge the inputs, strip, write the output.
#pragma once

#include <ostream>

#include "Options.h"

// Progress goes to out, errors to err. Returns the exit status.
int runTrim(const Settings& settings, std::ostream& out, std::ostream& err);
