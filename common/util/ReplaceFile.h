// replaceFile: writes a whole file so that a failure never leaves a damaged file at the path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes to a new temporary file in the target's directory, syncs it and renames it over
// path, so that path holds either the old file or the complete new one. On failure the temporary
// file is removed and std::ios_base::failure ("Cannot write " + path, with the system error) is
// thrown.
void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes);
