// replaceFile: writes a whole file so that a failure never leaves a damaged file at the path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes to a new temporary file beside path, then renames it over path. Until the
// rename, an existing file at path stays as it was; on failure the temporary file is removed and
// std::runtime_error says what failed.
void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes);
