// TagList: the ordered name/value tags of a PSF-family file, with names compared ignoring ASCII
// letter case, and the parser of the text block that follows "[TAG]".
#pragma once

#include <map>
#include <string>
#include <vector>

class PseudoReadFile;

class TagList {
  public:
    TagList() = default;

    // The value of the tag; a missing tag is first appended with this name and an empty value.
    std::string& operator[](const std::string& name);
    // The value of the tag, or an empty text when it does not exist.
    std::string Get(const std::string& name) const;
    bool Exists(const std::string& name) const;
    void Remove(const std::string& name);
    bool Empty() const { return order_.empty(); }

    // One "name=value" line per line of each value, in insertion order, without terminators.
    std::vector<std::string> ToLines() const;
    // Sets every tag of the other list here, in its order: existing tags keep their place and
    // name, new ones are appended.
    void AddTags(const TagList& other);

    // Parses the tag block from the reader's position to the end of its data: "name=value" lines
    // ended by line feeds, trimmed of bytes 0x01-0x20; a repeated name continues a multi-line
    // value, and a last line without a line feed is dropped.
    static TagList ParseTagBlock(PseudoReadFile& file);

  private:
    // Names as first created; values are keyed by the upper-cased name.
    std::vector<std::string> order_;
    std::map<std::string, std::string> values_;
};
