// libFuzzer entry point of the tag-block parser: the input is the text after "[TAG]".
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "psf/TagList.h"
#include "util/PseudoReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PseudoReadFile file(std::vector<uint8_t>(data, data + size), "fuzz.tags");
    try {
        TagList tags = TagList::ParseTagBlock(file);
        std::vector<std::string> lines = tags.ToLines();
        // Reading back what the list writes, as a set rewritten with its own tags does.
        TagList copy;
        copy.AddTags(tags);
        for (const std::string& line : lines) {
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                copy.Get(line.substr(0, equals));
        }
    } catch (const std::exception&) {
    }
    return 0;
}
