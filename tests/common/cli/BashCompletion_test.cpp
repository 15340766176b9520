// Bash completions from option tables, run in bash: options only where the parser still takes
// them, the arguments of numeric and other options, and the inputs the manual text names.
#include "cli/BashCompletion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

namespace {

// Generates a completion script from a small option table, sources it in a real bash and compares
// the offered words with the expected ones. Each row of the parameterized suite gives the kind of
// input, an extension and the words typed so far; the test body turns these into a ManualText, a
// script file and a bash command line. The expected lists depend both on this table and on the
// files the test creates, so a change to either has to be carried into the rows.
const std::vector<OptionSpec> kDemoTable = {
    {0, "", "", ArgCheck::None, "Quill Demo v2.0\n\nUsage:\n  quilldemo [options] <in>"},
    {1, "hH", "help", ArgCheck::None, "  --help,-h \tPrint usage and exit."},
    {2, "v", "verbose", ArgCheck::None, "  --verbose,-v \tVerbose output."},
    {3, "t", "time", ArgCheck::Numeric, "  --time,-t \tLoops."},
    {4, "s", "smap", ArgCheck::NonEmpty, "  --smap=<file> \v      -s <file> \tA map."},
    {5, "", "quiet", ArgCheck::None, "  --quiet \tNo short form."},
    {0, "", "", ArgCheck::None, "\nNotes."},
};

struct CompletionCase {
    std::string description;
    CompletionInput input;
    std::string extension;
    // The words after the program's name, the last one being completed.
    std::vector<std::string> words;
    // Must be in byte order, because the words found are sorted before the comparison: "--verbose"
    // comes before "-H", and "-H" before "-h".
    std::vector<std::string> expected;
};

class BashCompletionRows : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(BashCompletionRows, CompletesTheLastWord) {
    SKIP_WITHOUT(PosixInstall, "bash, man and the installed layout are those of a POSIX system");
    const CompletionCase& row = GetParam();
    TempDirectory files;
    // The two sdat names differ in the case of their extension, and the first letters are chosen
    // so that a prefix tells the files apart: "n" leaves only notes.txt, while "s" leaves
    // song.sdat and the directory set.
    for (const char* name : {"song.sdat", "Other.SDAT", "game.nds", "notes.txt"})
        writeFileBytes(files.File(name), {});
    std::filesystem::create_directory(files.Path() / "set");
    ManualText text;
    text.input = row.input;
    text.inputExtension = row.extension;
    // The script gets a directory of its own, or its file would turn up among the completed names.
    TempDirectory scriptDirectory;
    const std::string script = bashCompletion("quilldemo", kDemoTable, text);
    writeFileBytes(scriptDirectory.File("quilldemo"),
                   std::vector<uint8_t>(script.begin(), script.end()));
    // The second "bash" becomes $0 and the script's path $1, which the shift drops, so "$@" holds
    // just the row's words. The program name takes index 0 of COMP_WORDS, which makes $# the index
    // of the last word: for {"-t", ""} COMP_CWORD is 2, the empty word.
    std::vector<std::string> command = {
        "bash", "-c",
        "source \"$1\" && shift && COMP_WORDS=(quilldemo \"$@\") && COMP_CWORD=$# && "
        "_quilldemo; printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash", scriptDirectory.File("quilldemo")};
    command.insert(command.end(), row.words.begin(), row.words.end());
    ProgramRun run = runCommand(command, files.Path().string());
    EXPECT_EQ(run.err, "");
    std::vector<std::string> found;
    std::istringstream lines(run.out);
    // With an empty COMPREPLY printf still prints one bare newline, so empty lines are dropped to
    // let such a run equal kNothing.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            found.push_back(line);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, row.expected);
}

const CompletionInput kFiles = CompletionInput::Files;
// The directory is expected although it has no extension: the extension filters files only.
const std::vector<std::string> kSdatInputs = {"Other.SDAT", "set", "song.sdat"};
const std::vector<std::string> kAllFiles = {"Other.SDAT", "game.nds", "notes.txt", "set",
                                            "song.sdat"};
const std::vector<std::string> kNothing = {};

INSTANTIATE_TEST_SUITE_P(
    Rows, BashCompletionRows,
    ::testing::Values(
        CompletionCase{
            "every option name",
            kFiles,
            "sdat",
            {"-"},
            {"--help", "--quiet", "--smap", "--time", "--verbose", "-H", "-h", "-s", "-t", "-v"}},
        CompletionCase{"long option by prefix", kFiles, "sdat", {"--ti"}, {"--time"}},
        CompletionCase{"inputs by extension in any case", kFiles, "sdat", {""}, kSdatInputs},
        CompletionCase{"any file without an extension", kFiles, "", {""}, kAllFiles},
        CompletionCase{"directories", CompletionInput::Directories, "", {""}, {"set"}},
        CompletionCase{"nothing for a numeric argument", kFiles, "sdat", {"-t", ""}, kNothing},
        CompletionCase{"numeric argument ending a cluster", kFiles, "sdat", {"-vt", ""}, kNothing},
        CompletionCase{"attached numeric argument", kFiles, "sdat", {"-t5", ""}, kSdatInputs},
        CompletionCase{"files for another argument", kFiles, "sdat", {"-s", "n"}, {"notes.txt"}},
        CompletionCase{
            "files for another long argument", kFiles, "sdat", {"--smap", "g"}, {"game.nds"}},
        CompletionCase{
            "an argument that looks like an option", kFiles, "sdat", {"-t", "--t"}, kNothing},
        CompletionCase{
            "option after an argument", kFiles, "sdat", {"-t", "2", "--v"}, {"--verbose"}},
        // COMP_WORDBREAKS hands "--time=2" over as three words.
        CompletionCase{"option after a joined argument",
                       kFiles,
                       "sdat",
                       {"--time", "=", "2", "--q"},
                       {"--quiet"}},
        CompletionCase{"joined argument", kFiles, "sdat", {"--smap", "=", "n"}, {"notes.txt"}},
        CompletionCase{"empty joined argument", kFiles, "sdat", {"--time", "=", ""}, kNothing},
        CompletionCase{
            "no options after an input", kFiles, "sdat", {"song.sdat", "--ti"}, kNothing},
        CompletionCase{
            "inputs after an input", kFiles, "sdat", {"song.sdat", "s"}, {"set", "song.sdat"}},
        CompletionCase{"no options after a dash alone", kFiles, "sdat", {"-", "--ti"}, kNothing},
        CompletionCase{"no options after a double dash", kFiles, "sdat", {"--", "--ti"}, kNothing}),
    NameFromDescription());

}  // namespace
