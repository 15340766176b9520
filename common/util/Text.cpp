// Text and number conversions: formatting through a text stream, strict number parsing, the
// single-pass wildcard matcher and a memchr-driven byte search.
#include "util/Text.h"

#include <cstring>
#include <limits>
#include <sstream>

#include "util/PseudoReadFile.h"

namespace {

// Converts between numbers and text, and searches names and bytes. The stringify overloads share
// this stream formatter, and secondsToTimeText builds its two parts with them; parseNumber goes
// the other way. Failed conversions in both directions throw BadConversion. wildcardMatch walks
// name and pattern once, and both findBytes overloads end in the same scan over a span.
template <typename Value>
std::string formatted(Value value, const char* typeName) {
    std::ostringstream stream;
    stream << value;
    if (!stream)
        throw BadConversion(std::string("stringify(") + typeName + ")");
    return stream.str();
}

// A fixed set, so the answer does not change with the C locale.
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringAsciiCase(char a, char b) {
    return lowerAscii(a) == lowerAscii(b);
}

}  // namespace

std::string stringify(int32_t value) {
    return formatted(value, "int");
}
std::string stringify(uint32_t value) {
    return formatted(value, "unsigned int");
}
std::string stringify(double value) {
    return formatted(value, "double");
}

uint32_t parseNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    if (i == text.size())
        throw BadConversion(text);
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after each digit, so value is at most 4294967295 before the next multiplication
        // and the 64-bit product cannot wrap, however long the text is.
        if (value > std::numeric_limits<uint32_t>::max())
            throw BadConversion(text);
    }
    // Rejects "-5" and "+5", where no digit was read, and "12x" or "12 ", where text is left over.
    if (digits == 0 || i != text.size())
        throw BadConversion(text);
    return static_cast<uint32_t>(value);
}

// With "*.txt" and "abc.txt" the star takes a, b and c, stops at the dot, and the rest matches one
// by one. With "a.b.txt" it stops at the first dot, then b differs from t and the match fails,
// since the star is never resumed.
bool wildcardMatch(const std::string& name, const std::string& pattern) {
    // The end of either text reads as a zero character, as in a C string.
    auto nameAt = [&](size_t i) { return i < name.size() ? name[i] : '\0'; };
    auto patternAt = [&](size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
    enum class Element { Plain, AnyOne, Star };

    size_t n = 0, p = 0, starAnchor = 0;
    Element element = Element::Plain;
    bool matching = true;
    while (patternAt(p) != '\0') {
        char patternChar = patternAt(p);
        if (patternChar == '*') {
            element = Element::Star;
            starAnchor = p + 1;
        } else {
            element = patternChar == '?' ? Element::AnyOne : Element::Plain;
        }
        // The name has run out before the pattern. element and starAnchor already describe the
        // character at p, so the tests after the loop can decide.
        if (nameAt(n) == '\0')
            break;
        if (element == Element::Plain) {
            matching = sameIgnoringAsciiCase(nameAt(n), patternChar);
            ++n;
            ++p;
            if (!matching)
                break;
        } else if (element == Element::AnyOne) {
            ++n;
            ++p;
        } else {
            // The star always consumes the current character; it ends where the next name
            // character equals the pattern character after it.
            ++n;
            if (sameIgnoringAsciiCase(nameAt(n), patternAt(starAnchor)))
                ++p;
        }
    }
    if (!matching)
        return false;
    // Compares with what follows the star: "ab*" matches "ab" because both sides read as zero,
    // while "ab*c" does not.
    if (element == Element::Star)
        return sameIgnoringAsciiCase(nameAt(n), patternAt(starAnchor));
    return sameIgnoringAsciiCase(nameAt(n), patternAt(p));
}

std::string secondsToTimeText(double seconds) {
    double wholeMinutes = seconds / 60;
    // Keep the conversion to unsigned defined for values no caller passes.
    if (!(wholeMinutes >= 0))
        wholeMinutes = 0;
    if (wholeMinutes > std::numeric_limits<uint32_t>::max())
        wholeMinutes = std::numeric_limits<uint32_t>::max();
    uint32_t minutes = static_cast<uint32_t>(wholeMinutes);
    // The fraction stays with the seconds: 754.25 has 12 whole minutes, leaving 34.25, which gives
    // "12:34.25".
    double rest = seconds - 60.0 * minutes;
    std::string text;
    if (minutes < 10)
        text += "0";
    text += stringify(minutes) + ":";
    if (rest < 10)
        text += "0";
    return text + stringify(rest);
}

int64_t findBytes(std::span<const uint8_t> sequence, const PseudoReadFile& file, size_t start) {
    return findBytes(sequence, file.data.Span(), start);
}

int64_t findBytes(std::span<const uint8_t> sequence, std::span<const uint8_t> data, size_t start) {
    // start is tested first, since the subtraction would wrap if it lay past the end. With 10
    // bytes, start 7 and a sequence of 4, only 3 bytes are left, so nothing can match.
    if (start > data.size() || data.size() - start < sequence.size())
        return -1;
    // An empty sequence is found at start itself; it must leave here, as the code below reads
    // sequence[0].
    if (sequence.empty())
        return static_cast<int64_t>(start);
    const uint8_t* const begin = data.data();
    // The last position at which a whole match still fits.
    const uint8_t* const lastStart = begin + (data.size() - sequence.size());
    const uint8_t first = sequence[0];
    const size_t restLength = sequence.size() - 1;
    for (const uint8_t* at = begin + start; at <= lastStart;) {
        // The + 1 includes lastStart: 10 bytes and a sequence of 4 put it at offset 6, so a search
        // from 0 covers 7 bytes. A hit therefore always has room for the memcmp below.
        const void* hit = std::memchr(at, first, static_cast<size_t>(lastStart - at) + 1);
        if (hit == nullptr)
            return -1;
        at = static_cast<const uint8_t*>(hit);
        if (std::memcmp(at + 1, sequence.data() + 1, restLength) == 0)
            return at - begin;
        // Moves on by one byte only, because a match may overlap a failed try: 01 01 02 in 01 01
        // 01 02 fails at 0 and is found at 1.
        ++at;
    }
    return -1;
}
