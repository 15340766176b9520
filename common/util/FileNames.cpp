// Windows' rules for file names, on every system, so that they are tested everywhere.
#include "util/FileNames.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character at text[at], or 0.
size_t utf8Length(const std::string& text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at);
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms and F5 to FF would pass U+10FFFF, so they get 0,
    // as does a continuation byte standing where a lead should be.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    // Must come before the loop: a character cut off by the end of the text would otherwise be
    // read past it.
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, surrogates or values past U+10FFFF.
    uint8_t second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// ASCII only and independent of the locale, so bytes of multi-byte characters pass unchanged.
char upper(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

bool reservedDeviceName(const std::string& stem) {
    static const std::array<const char*, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    std::string name;
    for (char character : stem)
        name.push_back(upper(character));
    for (const char* reserved : kPlain)
        if (name == reserved)
            return true;
    // The size test comes first so that name[3] exists; COM0 and COM10 are not reserved.
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) &&
           name[3] >= '1' && name[3] <= '9';
}

}  // namespace

std::string windowsSafeName(const std::string& name) {
    std::string safe = name;
    for (size_t at = 0; at < safe.size();) {
        size_t length = utf8Length(safe, at);
        if (length == 0) {
            // Only one byte is replaced and the scan resumes at the next, so E3 81 41 becomes
            // "__A" and the length never changes.
            safe[at++] = '_';
            continue;
        }
        if (length == 1) {
            switch (safe[at]) {
                case '<':
                case '>':
                case ':':
                case '"':
                case '|':
                case '?':
                case '*':
                    safe[at] = '_';
                    break;
                default:
                    break;
            }
        }
        at += length;
    }
    // One replacement is enough: "a.." becomes "a._", which no longer ends in a dot.
    if (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
        safe.back() = '_';
    // Looked for after the final dot is replaced, so "CON." is already "CON_" here and is not
    // reserved.
    size_t stemEnd = safe.find('.');
    if (stemEnd == std::string::npos)
        stemEnd = safe.size();
    // "nul .txt" has stemEnd 4 and stemLength 3, giving "___ .txt"; for ".txt" both are 0 and
    // nothing matches.
    size_t stemLength = stemEnd;
    while (stemLength > 0 && safe[stemLength - 1] == ' ')
        --stemLength;
    if (reservedDeviceName(safe.substr(0, stemLength)))
        for (size_t i = 0; i < stemLength; ++i)
            safe[i] = '_';
    return safe;
}
