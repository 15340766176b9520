// Generated labels and display names of archive entries.
#include "sdat/EntryNames.h"

// Builds entry labels from fixed-width hexadecimal: lowerHexDigits fills a string of zeros from
// the right, and the other functions join the result to their text.
std::string lowerHexDigits(uint32_t value, unsigned digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(digits, '0');
    // Stopping at 8 keeps the shift below value's 32 bits; further places stay '0'.
    for (unsigned i = 0; i < digits && i < 8; ++i)
        text[digits - 1 - i] = kDigits[(value >> (4 * i)) & 0xF];
    return text;
}

std::string generatedFileLabel(const std::string& kind, uint16_t fileID) {
    return kind + lowerHexDigits(fileID, 4);
}

std::string generatedPlayerLabel(uint32_t index) {
    // Higher digits are dropped, so index 0x103 also gives "PLAYER03".
    return "PLAYER" + lowerHexDigits(index, 2);
}

std::string sequenceDisplayName(uint32_t index, const std::string& label) {
    return lowerHexDigits(index, 4) + " - " + label;
}
