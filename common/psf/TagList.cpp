// Ordered, case-insensitive tags and the tag-block parser.
#include "psf/TagList.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "util/PseudoReadFile.h"

namespace {

// Upper case under the "C" locale: only 'a' to 'z' fold.
constexpr std::array<char, 256> makeFoldTable() {
    std::array<char, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
    return table;
}
constexpr std::array<char, 256> kFoldTable = makeFoldTable();

// Gives the key under which values_ stores a tag; a lookup that skipped it would miss names
// holding lower-case letters. Bytes from 0x80 up map to themselves, so multi-byte characters pass
// through unchanged.
std::string foldCase(const std::string& name) {
    std::string folded(name);
    for (char& c : folded)
        c = kFoldTable[static_cast<uint8_t>(c)];
    return folded;
}

bool isTagWhitespace(char c) {
    auto byte = static_cast<uint8_t>(c);
    return byte >= 0x01 && byte <= 0x20;
}

// Text made only of such bytes comes back empty: first reaches last, and the second loop then has
// nothing to cut.
std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && isTagWhitespace(text[first]))
        ++first;
    while (last > first && isTagWhitespace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

}  // namespace

std::string& TagList::operator[](const std::string& name) {
    // An existing entry is left untouched, and only a new one adds to order_, which keeps both
    // containers on the same set of tags. After "Title", asking for "TITLE" reaches the same value
    // and the listed name stays "Title".
    auto [entry, created] = values_.try_emplace(foldCase(name));
    if (created)
        order_.push_back(name);
    return entry->second;
}

std::string TagList::Get(const std::string& name) const {
    auto entry = values_.find(foldCase(name));
    return entry == values_.end() ? std::string() : entry->second;
}

bool TagList::Exists(const std::string& name) const {
    return values_.find(foldCase(name)) != values_.end();
}

void TagList::Remove(const std::string& name) {
    std::string folded = foldCase(name);
    // Stopping here for an unknown name also guarantees that the search below finds an element,
    // since erasing end() is undefined.
    if (values_.erase(folded) == 0)
        return;
    order_.erase(std::find_if(order_.begin(), order_.end(), [&](const std::string& stored) {
        return foldCase(stored) == folded;
    }));
}

std::vector<std::string> TagList::ToLines() const {
    std::vector<std::string> lines;
    for (const std::string& name : order_) {
        const std::string& value = values_.at(foldCase(name));
        size_t start = 0;
        for (;;) {
            size_t end = value.find('\n', start);
            // On the last piece end is npos, and substr clamps the huge count to the rest of the
            // value. "a\nb" gives two lines, and an empty value still gives "name=".
            lines.push_back(name + "=" + value.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return lines;
}

void TagList::AddTags(const TagList& other) {
    for (const std::string& name : other.order_)
        (*this)[name] = other.values_.at(foldCase(name));
}

TagList TagList::ParseTagBlock(PseudoReadFile& file) {
    TagList tags;
    std::string name, value;
    bool inValue = false;
    while (file.Remaining() > 0) {
        char byte = static_cast<char>(file.Read8());
        if (byte == '\n') {
            // Skips blank lines, lines without '=' and lines with nothing on one side of it.
            if (!name.empty() && !value.empty()) {
                std::string tagName = trimmed(name), tagValue = trimmed(value);
                // "a=1" followed by "A=2" leaves one tag, named "a", with the value "1\n2".
                if (tags.Exists(tagName))
                    tags[tagName] += "\n" + tagValue;
                else
                    tags[tagName] = tagValue;
            }
            name.clear();
            value.clear();
            inValue = false;
        } else if (byte == '=' && !inValue) {
            // Only the first '=' of a line separates: "a=b=c" gives the value "b=c".
            inValue = true;
        } else {
            (inValue ? value : name).push_back(byte);
        }
    }
    return tags;
}
