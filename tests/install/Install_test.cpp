// The installed suite: `cmake --install` into a fresh prefix puts the five programs into bin/ and
// their manual pages into share/man/man1/, each page carrying every option of the usage text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"quillarc", "quillrom", "quilltrim", "quillset", "quilltags"};

std::string textOf(const std::string& path) {
    std::vector<uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The option names of a usage text's option rows: "--name" and "-x", as the page escapes them.
std::vector<std::string> optionNames(const std::string& usage) {
    std::vector<std::string> names;
    std::regex option(R"((?:^|[ ,])(--?[A-Za-z][A-Za-z-]*))");
    std::istringstream lines(usage);
    bool inOptions = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Options:") {
            inOptions = true;
            continue;
        }
        if (!inOptions || line.empty() || line[0] != ' ')
            continue;
        // The option cell: from its first character up to the gap before the description.
        size_t start = line.find_first_not_of(' ');
        std::string cell = line.substr(start, line.find("  ", start) - start);
        for (std::sregex_iterator it(cell.begin(), cell.end(), option), end; it != end; ++it) {
            std::string escaped;
            for (char c : (*it)[1].str())
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            names.push_back(escaped);
        }
    }
    return names;
}

TEST(Install, ProgramsAndManualPagesLandInThePrefix) {
    TempDirectory prefix;
    std::string command = std::string("\"") + QUILL_CMAKE_COMMAND + "\" --install \"" +
                          QUILL_BUILD_DIR + "\" --prefix \"" + prefix.path().string() + "\" > \"" +
                          prefix.file("install.log") + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << textOf(prefix.file("install.log"));

    for (const char* program : kPrograms) {
        fs::path binary = prefix.path() / "bin" / program;
        ASSERT_TRUE(fs::exists(binary)) << binary;
        EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);

        std::string page =
            textOf((prefix.path() / "share/man/man1" / (std::string(program) + ".1")).string());
        EXPECT_NE(page.find(".TH "), std::string::npos) << program;
        EXPECT_NE(page.find(".SH SYNOPSIS\n" + std::string(program) + " ["), std::string::npos)
            << program;
        ProgramRun usage = runProgram(program, {"--help"});
        std::vector<std::string> names = optionNames(usage.out);
        EXPECT_GE(names.size(), 4u) << program;
        // Every name of the usage's option cells stands in a tag line of OPTIONS.
        std::string tags;
        std::istringstream lines(page.substr(page.find(".SH OPTIONS")));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(".B ", 0) == 0)
                tags += line + "\n";
        for (const std::string& name : names)
            EXPECT_NE(tags.find(name), std::string::npos) << program << " " << name;
        // The head line with the version is the page's title.
        std::string title = usage.out.substr(0, usage.out.find('\n'));
        EXPECT_NE(page.find("\"" + title + "\""), std::string::npos) << program;
    }
}

}  // namespace
