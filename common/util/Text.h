// Text and number conversions shared by every program: stringify, parseNumber, the wildcard
// matcher of include/exclude patterns, length-tag time texts and the byte-sequence search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

class PseudoReadFile;

// Raised when a conversion between text and number fails.
class BadConversion : public std::runtime_error {
  public:
    explicit BadConversion(const std::string& message) : std::runtime_error(message) {}
};

// The value as a text stream writes it by default: plain decimal integers, doubles with six
// significant digits and no trailing zeros.
std::string stringify(int32_t value);
std::string stringify(uint32_t value);
std::string stringify(double value);

// Reads an unsigned 32-bit decimal number after optional leading white space; anything after the
// digits, a missing digit or a value above 4294967295 raises BadConversion carrying the text.
uint32_t parseNumber(const std::string& text);

// Single-pass, non-backtracking match of a name against a pattern with * and ?, ignoring the case
// of ASCII letters. A * consumes at least one character unless it ends the pattern, and stops at
// the first name character equal to the pattern character after it.
bool wildcardMatch(const std::string& name, const std::string& pattern);

// Minutes and seconds as "MM:SS", e.g. 125 gives "02:05" and 65.5 gives "01:05.5".
std::string secondsToTimeText(double seconds);

// Absolute offset in the reader's whole data of the first occurrence of sequence at or after
// start, or -1. The reader's position and start offset are neither used nor changed.
int64_t findBytes(std::span<const uint8_t> sequence, const PseudoReadFile& file, size_t start);
// The same in a run of bytes: the offset in data of the first occurrence at or after start, or -1.
int64_t findBytes(std::span<const uint8_t> sequence, std::span<const uint8_t> data, size_t start);
