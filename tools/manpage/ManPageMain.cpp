// The manual page and completion writer linked with one program's option table and manual text:
// writes the page of the program named by its first argument to the path given as its second,
// and its bash completion to the third.
#include <fstream>
#include <iostream>
#include <string>

#include "Options.h"
#include "cli/BashCompletion.h"
#include "cli/ManPage.h"

namespace {

bool writeText(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "Cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Usage: manpage <program> <manual page file> <bash completion file>\n";
        return 1;
    }
    const std::string program = argv[1];
    const bool written = writeText(argv[2], manPage(program, optionTable(), manualText())) &&
                         writeText(argv[3], bashCompletion(program, optionTable(), manualText()));
    return written ? 0 : 1;
}
