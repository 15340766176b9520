// bare_copy: the least a program can do for a one-sequence set, as a yardstick for quillarc's
// start-up: read a whole file with iostreams and write its bytes to another.
//
//   bare_copy <input path> <output path>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: bare_copy <input path> <output path>\n";
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in.bad() || !out ? 1 : 0;
}
