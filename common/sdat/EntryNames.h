// Generated labels and display names of archive entries ("SSEQ002a", "PLAYER03", "0005 - BGM").
#pragma once

#include <cstdint>
#include <string>

// The low 4 * digits bits of value as lowercase hexadecimal digits, zero-padded (2, 4 or 8).
std::string lowerHexDigits(uint32_t value, unsigned digits);

// Label of an entry without a SYMB name: kind ("SSEQ", "SBNK", "SWAR") + its file ID in 4 digits.
std::string generatedFileLabel(const std::string& kind, uint16_t fileID);

// Label of a player without a SYMB name: "PLAYER" + its index in 2 digits.
std::string generatedPlayerLabel(uint32_t index);

// Display name of a sequence with a SYMB name: its index in 4 digits, " - ", the label.
std::string sequenceDisplayName(uint32_t index, const std::string& label);
