// The installed suite: `cmake --install` into a fresh prefix puts the five programs into bin/,
// their manual pages into share/man/man1/ and their bash completions into
// share/bash-completion/completions/; each page carries every option of the usage text and the
// sections a reader looks for and renders without warnings, each completion loads in bash and
// completes from the option table; Debian's copyright file and changelog go into
// share/doc/quill/. The release preset configures without the test libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "PosixCalls.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"quillarc", "quillrom", "quilltrim", "quillset", "quilltags"};
// The programs whose pages must document the time and fade options.
const char* const kConverters[] = {"quillarc", "quillrom", "quillset"};

// Splits at newlines and drops them. A final newline adds no empty line, but blank lines inside
// the text are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The option names of a usage text's option rows: "--name" and "-x".
std::vector<std::string> optionNames(const std::string& usage) {
    std::vector<std::string> names;
    // A name counts only at the start of the cell or after a space or comma, so the "-loop" inside
    // "--fade-loop" is not taken for an option. The match ends at "=", and group 1 leaves the
    // separator out: "--time=number, -t number" yields "--time" and "-t".
    std::regex option(R"((?:^|[ ,])(--?[A-Za-z][A-Za-z-]*))");
    bool inOptions = false;
    for (const std::string& line : linesOf(usage)) {
        if (line == "Options:") {
            inOptions = true;
            continue;
        }
        // Unindented lines, such as a heading, hold no options; rows after them are still read.
        if (!inOptions || line.empty() || line[0] != ' ')
            continue;
        // The option cell: from its first character up to the gap before the description.
        size_t start = line.find_first_not_of(' ');
        // The search for the gap begins after the indentation, which would otherwise count as the
        // gap itself. In a row without a description find returns npos, and the huge length that
        // results is cut at the end of the line.
        std::string cell = line.substr(start, line.find("  ", start) - start);
        for (std::sregex_iterator it(cell.begin(), cell.end(), option), end; it != end; ++it)
            names.push_back((*it)[1].str());
    }
    return names;
}

// A name as the page escapes it.
std::string escapedDashes(const std::string& name) {
    // Manual pages write a literal dash as "\-", so "--fade-loop" becomes "\-\-fade\-loop".
    std::string escaped;
    for (char c : name)
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return escaped;
}

// One installation of the build, shared by the tests.
class Install : public ::testing::Test {
  protected:
    // Runs once per suite, so InstalledCompletion, which inherits it, makes an installation of its
    // own. The outcome is only stored here and judged in SetUp, where each test can report it.
    static void SetUpTestSuite() {
        if (!systemHas(SystemFeature::PosixInstall))
            return;
        prefix_ = std::make_unique<TempDirectory>();
        installRun_ = runCommand({QUILL_CMAKE_COMMAND, "--install", QUILL_BUILD_DIR, "--prefix",
                                  prefix_->Path().string()});
    }
    // Releases the prefix when the suite ends instead of at program exit. Where nothing was
    // installed the pointer is null and reset does nothing.
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override {
        // The skip has to come before the check, since installRun_ holds no real result on a
        // system where the install did not run.
        SKIP_WITHOUT(PosixInstall,
                     "bash, man and the installed layout are those of a POSIX system");
        // A fatal failure in SetUp keeps the test body from running, so no test looks for files of
        // an install that failed.
        ASSERT_EQ(installRun_.exitStatus, 0) << installRun_.out << installRun_.err;
    }

    // Dereferences prefix_, so it may only be used between the suite's set-up and its tear-down.
    static fs::path Installed(const std::string& relative) { return prefix_->Path() / relative; }
    static fs::path PageOf(const std::string& program) {
        return Installed("share/man/man1/" + program + ".1.gz");
    }
    static fs::path CompletionOf(const std::string& program) {
        return Installed("share/bash-completion/completions/" + program);
    }
    // The installed page, unpacked.
    static std::string PageText(const std::string& program) {
        // With -c the text goes to standard output and the installed .gz file stays in place for
        // the other tests.
        ProgramRun unpacked = runCommand({"gzip", "-dc", PageOf(program).string()});
        // ASSERT macros need a function that returns void, so a failure is only recorded here and
        // the caller goes on with whatever text came out.
        EXPECT_EQ(unpacked.exitStatus, 0) << unpacked.err;
        return unpacked.out;
    }

  private:
    // Static because GoogleTest builds a new fixture object for each test, while the installation
    // has to outlive them all.
    static std::unique_ptr<TempDirectory> prefix_;
    static ProgramRun installRun_;
};

std::unique_ptr<TempDirectory> Install::prefix_;
ProgramRun Install::installRun_;

TEST_F(Install, ProgramsManualPagesAndCompletionsLandInThePrefix) {
    for (const char* program : kPrograms) {
        fs::path binary = Installed("bin/" + std::string(program));
        ASSERT_TRUE(fs::exists(binary)) << binary;
        // Masking leaves just the owner's execute bit; a result of none would mean that the
        // program cannot be started by its owner.
        EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_TRUE(fs::is_regular_file(PageOf(program))) << PageOf(program);
        EXPECT_TRUE(fs::is_regular_file(CompletionOf(program))) << CompletionOf(program);

        std::string page = PageText(program);
        EXPECT_NE(page.find(".TH "), std::string::npos) << program;
        // The synopsis has to follow its heading directly and open with the program's own name.
        EXPECT_NE(page.find(".SH SYNOPSIS\n" + std::string(program) + " ["), std::string::npos)
            << program;
        ProgramRun usage = runProgram(program, {"--help"});
        std::vector<std::string> names = optionNames(usage.out);
        // Guards the loop over the names below, which would pass without checking anything if the
        // usage text were no longer recognised.
        EXPECT_GE(names.size(), 4u) << program;
        // Every name of the usage's option cells stands in bold in a tag line of OPTIONS.
        std::string tags;
        std::vector<std::string> lines = linesOf(page.substr(page.find(".SH OPTIONS")));
        // The line after .TP is the tag. Stopping one line early keeps lines[i + 1] in range when
        // .TP is the last line.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == ".TP")
                tags += lines[i + 1] + "\n";
        // The font marks on both sides force a match of the whole name, so "-t" is not satisfied
        // by the tag of "--time".
        for (const std::string& name : names)
            EXPECT_NE(tags.find("\\fB" + escapedDashes(name) + "\\fR"), std::string::npos)
                << program << " " << name;
        // The head line with the version is the page's title.
        std::string title = usage.out.substr(0, usage.out.find('\n'));
        // The quotes make sure that the title is one complete argument and not part of a longer
        // text.
        EXPECT_NE(page.find("\"" + title + "\""), std::string::npos) << program;
    }
}

TEST_F(Install, EveryManualPageStandsAloneAndRendersWithoutWarnings) {
    for (const char* program : kPrograms) {
        std::string page = PageText(program);
        std::vector<std::string> lines = linesOf(page);
        // NAME: one line, the program's name, a dash and a summary.
        auto name = std::find(lines.begin(), lines.end(), ".SH NAME");
        ASSERT_TRUE(name + 2 < lines.end()) << program;
        // rfind with position 0 can match only at the start of the line, so a result of 0 means
        // that the line has this prefix.
        EXPECT_EQ(name[1].rfind(std::string(program) + " \\- ", 0), 0u) << name[1];
        EXPECT_EQ(name[2], ".SH SYNOPSIS") << program;
        for (const char* section :
             {".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXAMPLES", ".SH SEE ALSO"})
            EXPECT_NE(std::find(lines.begin(), lines.end(), section), lines.end())
                << program << ": " << section;
        std::string environment = page.substr(page.find(".SH ENVIRONMENT"));
        // Searching from 1 passes over the section's own heading and finds the next one. If this
        // is the last section, npos keeps the rest of the page.
        environment = environment.substr(0, environment.find(".SH ", 1));
        // The newline in the searched text rules out a longer variable name that merely begins the
        // same way.
        EXPECT_NE(environment.find(".B QUILL_JOBS\n"), std::string::npos) << program;
        std::string examples = page.substr(page.find(".SH EXAMPLES"));
        // The .nf request turns line filling off, so the command is shown as it was typed; it has
        // to come right after the request.
        EXPECT_NE(examples.find(".nf\n" + std::string(program) + " "), std::string::npos)
            << program;

        // A fixed width and locale keep the result independent of the tester's environment, and -l
        // renders the given file instead of searching the installed manuals.
        ProgramRun rendered = runCommand({"env", "MANWIDTH=80", "LC_ALL=C.UTF-8", "man",
                                          "--warnings", "-l", PageOf(program).string()});
        EXPECT_EQ(rendered.exitStatus, 0) << program;
        // Formatter warnings go to the error stream and need not change the exit status, so the
        // stream has to be checked as well.
        EXPECT_EQ(rendered.err, "") << program;
        EXPECT_NE(rendered.out.find("EXIT STATUS"), std::string::npos) << program;
    }
}

TEST_F(Install, ConvertersPagesNameTheTimingOptionsArguments) {
    for (const char* program : kConverters) {
        std::string page = PageText(program);
        // Each tag gives the long form joined to its value by "=" and the short form separated by
        // a space, with names in bold and the value in italics.
        for (const char* tag : {"\\fB\\-\\-time\\fR=\\fInumber\\fR, \\fB\\-t\\fR \\fInumber\\fR",
                                "\\fB\\-\\-fade\\-loop\\fR=\\fInumber\\fR, \\fB\\-l\\fR "
                                "\\fInumber\\fR",
                                "\\fB\\-\\-fade\\-one\\-shot\\fR=\\fInumber\\fR, \\fB\\-o\\fR "
                                "\\fInumber\\fR"})
            EXPECT_NE(page.find(std::string(".TP\n") + tag + "\n"), std::string::npos)
                << program << ": " << tag;
        // The value a one-shot sequence gets without the option.
        EXPECT_NE(
            page.find("Set the fade time for one\\-shot tracks, in seconds, defaults to 1.\n"),
            std::string::npos)
            << program;
    }
    EXPECT_NE(PageText("quillrom").find(".SH SYNOPSIS\nquillrom [options] <Input ROM filename>"),
              std::string::npos);
}

TEST_F(Install, QuilltagsPageShowsTheWorkflowFromAFreshQuillromSet) {
    std::string page = PageText("quilltags");
    size_t workflow = page.find(".SH WORKFLOW\n");
    ASSERT_NE(workflow, std::string::npos);
    // The leading newline accepts the command only at the start of a line, and searching from the
    // heading ignores earlier examples.
    size_t fresh = page.find("\nquillrom \\-a ", workflow);
    size_t tags = page.find("\nquilltags \\-\\-rename ", workflow);
    EXPECT_NE(fresh, std::string::npos);
    // Needed besides the order check: npos is the greatest size_t, so a missing quilltags line
    // would still compare as coming after the quillrom one.
    EXPECT_NE(tags, std::string::npos);
    EXPECT_LT(fresh, tags);
}

// Debian's documents: the copyright file in the machine-readable format, and the changelog signed
// by the configured maintainer, compressed with no name or time stamp so that builds agree.
TEST_F(Install, DebianCopyrightAndChangelogLandInTheDocDirectory) {
    std::vector<std::string> copyright =
        linesOf(readFileText(Installed("share/doc/quill/copyright").string()));
    ASSERT_FALSE(copyright.empty());
    EXPECT_EQ(copyright.front(),
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    // std::find compares whole lines, so a field with a different or longer value does not count.
    for (const char* field : {"Upstream-Name: quill", "Files: *"})
        EXPECT_NE(std::find(copyright.begin(), copyright.end(), field), copyright.end()) << field;

    fs::path changelog = Installed("share/doc/quill/changelog.Debian.gz");
    std::vector<uint8_t> packed = readFileBytes(changelog.string());
    // The fixed part of a gzip header is ten bytes long. The comparison stops after eight because
    // the last two, for compression level and operating system, may differ between systems.
    ASSERT_GE(packed.size(), 10u);
    // The gzip header: deflate, no flags (so no file name), a modification time of 0.
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 8),
              (std::vector<uint8_t>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0}));
    ProgramRun unpacked = runCommand({"gzip", "-dc", changelog.string()});
    ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.err;
    std::vector<std::string> lines = linesOf(unpacked.out);
    ASSERT_FALSE(lines.empty());
    // The macro is joined to its neighbours as adjacent literals, so it has to expand to a quoted
    // string.
    EXPECT_EQ(lines.front(), "quill (" QUILL_PACKAGE_VERSION ") unstable; urgency=medium");
    // The last line is the entry's signature. Two spaces separate the maintainer from the date,
    // and the date itself is not checked.
    EXPECT_EQ(lines.back().rfind(" -- " QUILL_PACKAGE_MAINTAINER "  ", 0), 0u) << lines.back();
}

// The words bash would hand to the completion function for a command line that ends with the word
// being completed.
std::vector<std::string> completionsOf(const fs::path& file, const std::vector<std::string>& words,
                                       const std::string& workingDirectory) {
    // The second "bash" becomes $0 and the completion file $1. After the shift the arguments are
    // just the words, so $1 is the program and "_$1" its completion function. For the words
    // quillarc, -t and an empty one, COMP_CWORD is 2, the index of the last.
    std::vector<std::string> command = {
        "bash", "-c",
        "source \"$1\" && shift && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && "
        "_\"$1\"; printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash", file.string()};
    // Passed as separate arguments, the words keep their spaces, and an empty last word survives,
    // which stands for completing after a space.
    command.insert(command.end(), words.begin(), words.end());
    // The directory decides the result for file arguments, as the completion offers the names
    // found there.
    ProgramRun run = runCommand(command, workingDirectory);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> found;
    // With an empty COMPREPLY printf still writes one blank line, which must not count as a
    // completion.
    for (const std::string& line : linesOf(run.out))
        if (!line.empty())
            found.push_back(line);
    // Sorting removes any dependence on the order bash lists the files in. It goes by byte value,
    // so "B.SDAT" comes before "a.sdat", and expected lists have to be written that way.
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(Install, EveryCompletionLoadsInBashAndOffersTheUsagesOptions) {
    for (const char* program : kPrograms) {
        ProgramRun loaded = runCommand({"bash", "-c", "source \"$1\" && complete -p \"$2\"", "bash",
                                        CompletionOf(program).string(), program});
        EXPECT_EQ(loaded.exitStatus, 0) << loaded.err;
        // The registered function name matters beyond this check, because completionsOf calls the
        // function by that same name.
        EXPECT_EQ(loaded.out, "complete -F _" + std::string(program) + " " + program + "\n");
        EXPECT_EQ(loaded.err, "") << program;

        std::vector<std::string> names = optionNames(runProgram(program, {"--help"}).out);
        // unique removes only neighbouring duplicates, so the names must be sorted first; the
        // comparison with the sorted completions needs that order too.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        // A lone dash must offer exactly the documented names, long and short: a missing option
        // fails, and so does one the usage text does not show.
        EXPECT_EQ(completionsOf(CompletionOf(program), {program, "-"}, ""), names) << program;
    }
}

struct CompletionCase {
    std::string description;
    // The first word is the program, which also selects the completion file; the last is the one
    // being completed and may be empty.
    std::vector<std::string> words;
    // Has to be in byte order, to match the sorted result of completionsOf.
    std::vector<std::string> expected;
};

// Takes the installation and its skip rule from Install and adds GetParam for the rows.
class InstalledCompletion : public Install, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(InstalledCompletion, CompletesTheLastWord) {
    const CompletionCase& row = GetParam();
    TempDirectory files;
    // Two spellings of the sdat extension show that case is ignored, and the mini2sf file is one
    // that no row may offer.
    for (const char* name : {"a.sdat", "B.SDAT", "game.nds", "01 Title.mini2sf"})
        writeFileBytes(files.File(name), {});
    // Appears among the file results as well, since a wanted file may lie inside a directory.
    fs::create_directory(files.Path() / "rips");
    EXPECT_EQ(completionsOf(CompletionOf(row.words.front()), row.words, files.Path().string()),
              row.expected);
}

// The later rows depend on the position of the word. After "-t" a number is due, so nothing is
// offered; once "1" has filled that place, "--fa" completes as an option again. After quillarc's
// input file "--ti" gives nothing, while quilltrim goes on offering files after its first.
INSTANTIATE_TEST_SUITE_P(
    Rows, InstalledCompletion,
    ::testing::Values(
        CompletionCase{"quillarc long option", {"quillarc", "--ti"}, {"--time"}},
        CompletionCase{"quillrom long option", {"quillrom", "--no"}, {"--nocopy"}},
        CompletionCase{"quilltrim long option", {"quilltrim", "--fo"}, {"--force"}},
        CompletionCase{"quillset long option", {"quillset", "--ex"}, {"--exclude"}},
        CompletionCase{"quilltags long option", {"quilltags", "--re"}, {"--rename", "--report"}},
        CompletionCase{"quillarc takes sdat files", {"quillarc", ""}, {"B.SDAT", "a.sdat", "rips"}},
        CompletionCase{"quilltrim takes sdat files",
                       {"quilltrim", "a.sdat", ""},
                       {"B.SDAT", "a.sdat", "rips"}},
        CompletionCase{"quillrom takes nds files", {"quillrom", "-a", ""}, {"game.nds", "rips"}},
        CompletionCase{"quillset takes directories", {"quillset", ""}, {"rips"}},
        CompletionCase{"quilltags takes directories", {"quilltags", "-r", "rips", ""}, {"rips"}},
        CompletionCase{"no options after the input", {"quillarc", "a.sdat", "--ti"}, {}},
        CompletionCase{"nothing for a number", {"quillarc", "-t", ""}, {}},
        CompletionCase{"options after a number",
                       {"quillarc", "-t", "1", "--fa"},
                       {"--fade-loop", "--fade-one-shot"}}),
    NameFromDescription());

TEST(ReleasePreset, ConfiguresTheProgramsWithoutTestsOrBenchmarks) {
    SKIP_WITHOUT(PosixInstall, "bash, man and the installed layout are those of a POSIX system");
    // The preset turns every find_package of GoogleTest and Google Benchmark into an error, so a
    // configure that reached one would fail here.
    TempDirectory build;
    // The -B option puts the build files into the temporary directory and leaves the source tree
    // and its own build directories alone.
    ProgramRun configured = runCommand({QUILL_CMAKE_COMMAND, "-S", QUILL_SOURCE_DIR, "--preset",
                                        "release", "-B", build.Path().string()});
    ASSERT_EQ(configured.exitStatus, 0) << configured.out << configured.err;
    // Ninja's build file lists every target, so the checks below can read it without building
    // anything.
    std::string rules = readFileText(build.File("build.ninja"));
    // The colon right after the name ends the output list of the rule, so the whole file name has
    // to match.
    for (const char* program : kPrograms)
        EXPECT_NE(rules.find("build bin/" + std::string(program) + ":"), std::string::npos)
            << program;
    for (const char* left : {"gtest", "benchmark", "make_demo_sdat", "tests/"})
        EXPECT_EQ(rules.find(left), std::string::npos) << left;
}

}  // namespace
