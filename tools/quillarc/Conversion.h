// quillarc's conversion: the loaded archive written as a TRAX set whose SDAT is the input file's
// bytes unchanged, each sequence timed unless timing is off.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Options.h"

class SDAT;

// Writes the set into outputDirectory: the library named after the input file and one mini per
// present sequence record, or one ".trax" file for an archive with a single sequence record.
// Progress goes to out when verbose, warnings to err. Throws on the first file that cannot be
// written.
void writeQuillarcSet(const Settings& settings, std::span<const uint8_t> inputBytes,
                      const std::string& outputDirectory, const SDAT& sdat, std::ostream& out,
                      std::ostream& err);
