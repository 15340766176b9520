// The manual page writer linked with one program's option table: writes the page of the program
// named by its first argument to the path given as its second.
#include <fstream>
#include <iostream>

#include "Options.h"
#include "cli/ManPage.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: manpage <program> <output file>\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << manPage(argv[1], optionTable());
    out.close();
    if (!out) {
        std::cerr << "Cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
