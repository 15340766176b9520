// Test names made from the descriptions of table rows.
#include "support/TestNames.h"

#include <cctype>

// Keeps only ASCII letters and digits and capitalises the first one after each gap, so "a-b 2nd"
// gives AB2nd, and a description with none gives Unnamed.
std::string testNameOf(const std::string& description) {
    std::string name;
    bool wordStart = true;
    for (char c : description) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || !std::isalnum(byte)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
        wordStart = false;
    }
    return name.empty() ? "Unnamed" : name;
}
