// quillrom's questions seen at a terminal: with standard input on a pseudo-terminal and standard
// output in a file, each question shows on standard error (the terminal) too, and the questions
// that the end of the input (Ctrl-D) answers end their lines there and in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "PosixCalls.h"
#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TerminalRun {
    int exitStatus = -1;
    std::string out;
    // What the terminal showed, its line ends as "\n".
    std::string terminal;
};

// Runs quillrom with standard input and standard error on a pseudo-terminal that does not echo
// what is typed, typing the given text there at once, and standard output into a file or, with
// outputToFile false, onto the terminal as well.
TerminalRun runAtTerminal(const std::vector<std::string>& arguments, const std::string& typed,
                          const TempDirectory& directory, bool outputToFile = true) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios settings{};
    tcgetattr(slave, &settings);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSANOW, &settings);
    const std::string outPath = directory.File("stdout");
    const std::string program = std::string(QUILL_BIN_DIR) + "/quillrom";

    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0)
            _exit(126);
        dup2(slave, 0);
        dup2(outputToFile ? out : slave, 1);
        dup2(slave, 2);
        close(master);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(slave);
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        throw std::runtime_error("cannot type at the terminal");
    TerminalRun run;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0)
            run.terminal.append(buffer, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;  // EIO once the program has closed the terminal
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::erase(run.terminal, '\r');
    Bytes out = readFileBytes(outPath);
    run.out.assign(out.begin(), out.end());
    return run;
}

void writeThreeSequenceRom(const TempDirectory& directory) {
    SdatBuilder sdat;
    sdat.AddWaveArchive("WAVE_MAIN", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
    RegionBody body;
    sdat.AddBank("BANK_MAIN", buildSBNK({InstrumentDescription::Plain(1, body)}),
                 {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    sdat.AddPlayer("PLAYER_MAIN");
    for (uint8_t note : {60, 62, 64})
        sdat.AddSequence("SEQ_" + std::to_string(note), buildSSEQ({note, 100, 48, 0xFF}));
    RomBuilder rom;
    rom.Add(sdat.Build());
    writeFileBytes(directory.File("game.nds"), rom.Build());
}

const std::string kQuestions =
    "Would you like to keep SEQ_60? [Y/n] "
    "Would you like to keep SEQ_62? [Y/n] \n"
    "Would you like to keep SEQ_64? [Y/n] \n";

TEST(QuillromTerminal, QuestionsShowOnTheTerminalWhenOutputGoesToAFile) {
    SKIP_WITHOUT(Terminals, "pseudo-terminals are POSIX-only");
    TempDirectory directory;
    writeThreeSequenceRom(directory);
    // One answer, then Ctrl-D: the other two questions take their defaults.
    TerminalRun run = runAtTerminal({"-t", "0", directory.File("game.nds")}, "n\n\x04", directory);
    ASSERT_EQ(run.exitStatus, 0) << run.terminal;
    EXPECT_EQ(run.out, kQuestions);
    EXPECT_EQ(run.terminal, kQuestions);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory.File("game_quillrom")))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"0001 - SEQ_62.minitrax", "0002 - SEQ_64.minitrax",
                                               "game.traxlib"}));
}

TEST(QuillromTerminal, QuestionsShowOnceWhenOutputGoesToTheTerminal) {
    SKIP_WITHOUT(Terminals, "pseudo-terminals are POSIX-only");
    TempDirectory directory;
    writeThreeSequenceRom(directory);
    TerminalRun run =
        runAtTerminal({"-t", "0", directory.File("game.nds")}, "n\n\x04", directory, false);
    ASSERT_EQ(run.exitStatus, 0) << run.terminal;
    EXPECT_EQ(run.terminal, kQuestions);
}

}  // namespace
