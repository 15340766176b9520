// quillset and quilltags read a 2SF directory alike, and say alike what is wrong: the lines for a
// file that cannot be used name it as the user typed its directory, and a directory that is
// missing or no directory ends the run before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"
#include "support/TwoSFBuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes gameSdat() {
    SdatBuilder sdat;
    sdat.AddBank("BANK", buildSBNK({}));
    sdat.AddSequence("SEQ_ONE", buildSSEQ({60, 100, 48, 0xFF}));
    sdat.AddSequence("SEQ_TWO", buildSSEQ({62, 100, 48, 0xFF}));
    return sdat.Build();
}

// The lines of a program's standard error, sorted: quilltags reads in the platform's order.
Lines sortedLines(const std::string& text) {
    Lines lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every file under the directory, by its path there, with its bytes.
std::map<std::string, Bytes> filesUnder(const fs::path& directory) {
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        files[fs::relative(entry.path(), directory).generic_string()] =
            entry.is_regular_file() ? readFileBytes(entry.path().string()) : Bytes();
    return files;
}

TEST(TwoSFDirectoryMessages, NameTheFileOrTheDirectoryAsTyped) {
    TempDirectory directory;
    fs::create_directory(directory.File("ys"));
    fs::create_directory(directory.File("trax"));
    auto put = [&](const std::string& name, const Bytes& bytes) {
        writeFileBytes(directory.File(name), bytes);
    };
    put("ys/ys.2sflib", twoSFLibrary(romImage("LEGACY OF YS", gameSdat(), 0x401, 0x2000)));
    put("ys/01 One.mini2sf", twoSFMini("ys.2sflib", 0, {{"title", "One"}}));
    put("ys/02 Two.mini2sf", twoSFMini("ys.2sflib", 1, {{"title", "Two"}}));
    put("ys/broken.mini2sf", {'n', 'o', 't', ' ', 'a', ' ', 'p', 's', 'f'});
    put("ys/other.2sflib", twoSFLibrary(romImage("YSDS", gameSdat(), 0x401, 0x2000)));
    put("trax/junk.minitrax", {'j'});
    put("demo.nds", {'r', 'o', 'm'});

    // quilltags takes the tags of any game's set.
    const std::string notPsf = "ERROR: ys/broken.mini2sf: Not a PSF file.";
    const Lines setLines = {notPsf,
                            "ERROR: ys/other.2sflib: This tool only works on the Legacy of Ys "
                            "ROM, but I got 'YSDS" +
                                std::string(8, '\0') + "' instead."};
    const Lines tagsLines = {notPsf, "Warning: skipping trax/junk.minitrax: File is too small."};
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        int exitStatus;
        Lines err;
    };
    const std::vector<Case> cases = {
        {"quillset", {"-t", "0", "ys"}, 0, setLines},
        {"quilltags", {"ys", "trax"}, 0, tagsLines},
        {"quillset", {"nosuch"}, 1, {"Error: nosuch: no such directory"}},
        {"quillset", {"-t", "0", "demo.nds"}, 1, {"Error: demo.nds: is not a directory"}},
        {"quillset", {"demo.nds/", "ys.traxlib"}, 1, {"Error: demo.nds/: is not a directory"}},
        {"quillset", {"nosuch/deeper"}, 1, {"Error: nosuch/deeper: no such directory"}},
        {"quilltags", {"nosuch", "trax"}, 1, {"Error: nosuch: no such directory"}},
        {"quilltags", {"-r", "demo.nds", "trax"}, 1, {"Error: demo.nds: is not a directory"}},
        {"quilltags", {"-r", "ys", "demo.nds"}, 1, {"Error: demo.nds: is not a directory"}},
        {"quilltags", {"ys", "nosuch/deeper"}, 1, {"Error: nosuch/deeper: no such directory"}},
    };
    for (const Case& c : cases) {
        std::string command = c.program;
        for (const std::string& argument : c.arguments)
            command += " " + argument;
        SCOPED_TRACE(command);
        const std::map<std::string, Bytes> before = filesUnder(directory.Path());
        ProgramRun result = runProgram(c.program, c.arguments, directory.Path().string());
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        EXPECT_EQ(sortedLines(result.err), c.err);
        if (c.exitStatus == 0)
            continue;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(filesUnder(directory.Path()), before);
    }
    // The set was made from the usable files.
    EXPECT_TRUE(fs::exists(directory.File("ys_quillset/01 One.minitrax")));
}

}  // namespace
