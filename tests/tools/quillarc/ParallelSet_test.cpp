// quillarc on worker threads, end to end: the same set and the same standard output for any
// QUILL_JOBS (and as the serial program has always written them), a write killed by the file-size
// limit that leaves the old set, and the progress line on a terminal only.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "PosixCalls.h"
#include "psf/PSFFile.h"
#include "support/FileSizeLimit.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "util/Processes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Sets QUILL_JOBS for the programs started while it lives.
class JobsSetting {
  public:
    explicit JobsSetting(const std::string& jobs) { setEnvironmentVariable("QUILL_JOBS", jobs); }
    ~JobsSetting() { removeEnvironmentVariable("QUILL_JOBS"); }
};

uint32_t crcOf(const Bytes& bytes, uint32_t crc = 0) {
    return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Every file of the set in name order: its name, magic, reserved area, unpacked program and tag
// block, as one checksum (the packed bytes of a program may differ while it unpacks the same).
uint32_t setDigest(const fs::path& directory, size_t& files) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    files = names.size();
    Bytes blob;
    for (const std::string& name : names) {
        Bytes bytes = readFileBytes((directory / name).string());
        EXPECT_GE(bytes.size(), 16u) << name;
        uint32_t reserved = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t{bytes[7]} << 24;
        uint32_t packed = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | uint32_t{bytes[11]} << 24;
        Bytes program = PSFFile(bytes, name).ReadProgram(ProgramLayout::TRAX);
        blob.insert(blob.end(), name.begin(), name.end());
        blob.push_back('\n');
        blob.insert(blob.end(), bytes.begin(), bytes.begin() + 4);
        blob.insert(blob.end(), bytes.begin() + 16, bytes.begin() + 16 + reserved);
        blob.insert(blob.end(), program.begin(), program.end());
        blob.insert(blob.end(), bytes.begin() + 16 + reserved + packed, bytes.end());
    }
    return crcOf(blob);
}

struct DemoCase {
    const char* name;
    std::string sequences;  // the count given to make_demo_sdat; empty: its default
    size_t files;
    // What the serial program wrote and printed before sets were timed on several threads.
    uint32_t setDigest;
    uint32_t stdoutDigest;
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const DemoCase& c, std::ostream* out) {
    *out << c.name;
}

class QuillarcParallel : public testing::TestWithParam<DemoCase> {};

TEST_P(QuillarcParallel, SetAndOutputAreTheSameForAnyNumberOfJobs) {
    const DemoCase& c = GetParam();
    TempDirectory directory;
    std::string input = directory.File("demo.sdat");
    std::vector<std::string> arguments = {input};
    if (!c.sequences.empty())
        arguments.push_back(c.sequences);
    ProgramRun made = runProgram("../examples/make_demo_sdat", arguments);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const fs::path output = directory.Path() / "demo_quillarc";
    const std::string announced = "Output will go to " + output.generic_string() + "\n";

    for (const char* jobs : {"1", "8", "3"}) {
        fs::remove_all(output);
        JobsSetting setting(jobs);
        ProgramRun run = runProgram("quillarc", {"-v", input});
        ASSERT_EQ(run.exitStatus, 0) << jobs << ": " << run.err;
        EXPECT_EQ(run.err, "") << jobs;
        ASSERT_EQ(run.out.rfind(announced, 0), 0u) << run.out;
        std::string rest = run.out.substr(announced.size());
        EXPECT_EQ(crcOf(Bytes(rest.begin(), rest.end())), c.stdoutDigest) << jobs << "\n" << rest;
        size_t files = 0;
        EXPECT_EQ(setDigest(output, files), c.setDigest) << jobs;
        EXPECT_EQ(files, c.files) << jobs;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DemoArchives, QuillarcParallel,
    testing::Values(DemoCase{"Demo", "", 5, 0x6b9c2e13, 0xaceffa28},
                    DemoCase{"ThreeHundredSequences", "300", 301, 0xa07c57bb, 0x5893fb21},
                    DemoCase{"OneSequence", "1", 1, 0xeea61b72, 0xc3602212}),
    [](const testing::TestParamInfo<DemoCase>& info) { return std::string(info.param.name); });

Bytes largeArchive() {
    SdatBuilder sdat;
    sdat.AddBank("BANK", buildSBNK({}));
    // Noise that no compression makes smaller than the file-size limit below.
    Bytes noise;
    uint32_t state = 99;
    for (int i = 0; i < 40000; ++i) {
        state = state * 1103515245 + 12345;
        noise.push_back(static_cast<uint8_t>(state >> 16));
    }
    sdat.AddWaveArchive("WAVE", buildSWAR({WaveDescription::Make(0, noise)}));
    for (int i = 0; i < 20; ++i)
        sdat.AddSequence("SEQ_" + std::to_string(i),
                         buildSSEQ(SequenceBuilder().Note(60, 100, 48).End().Bytes()));
    return sdat.Build();
}

TEST(QuillarcSetWrite, WriteKilledByTheFileSizeLimitLeavesTheOldSetAndNoTemporaryFile) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    TempDirectory directory;
    std::string input = directory.File("snd.sdat");
    writeFileBytes(input, largeArchive());
    const fs::path output = directory.Path() / "snd_quillarc";
    ProgramRun first = runProgram("quillarc", {"-t", "0", input});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    std::vector<std::pair<std::string, Bytes>> old;
    for (const fs::directory_entry& entry : fs::directory_iterator(output))
        old.emplace_back(entry.path().filename().string(), readFileBytes(entry.path().string()));
    ASSERT_EQ(old.size(), 21u);
    // Another archive of the same names: every member would change.
    Bytes changed = largeArchive();
    changed.push_back(0);
    writeFileBytes(input, changed);

    for (bool ignored : {false, true}) {
        ProgramRun run;
        {
            FileSizeLimit limit(
                16384, ignored ? FileSizeLimit::Signal::Ignored : FileSizeLimit::Signal::Default);
            ASSERT_TRUE(limit.Active());
            run = runProgram("quillarc", {"-t", "0", input});
        }

        if (ignored) {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.exitStatus, 128 + SIGXFSZ);
        }
        size_t entries = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(output)) {
            ++entries;
            EXPECT_EQ(entry.path().filename().string().front() == '.', false)
                << entry.path() << " left behind";
        }
        EXPECT_EQ(entries, old.size()) << ignored;
        for (const auto& [name, bytes] : old)
            EXPECT_EQ(readFileBytes((output / name).string()), bytes) << name << " " << ignored;
    }
}

// Runs quillarc with its standard error on a terminal and returns what the terminal showed.
std::string terminalErrorOf(const std::vector<std::string>& arguments) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return "no terminal";
    std::string slave = ptsname(master);
    std::string program = std::string(QUILL_BIN_DIR) + "/quillarc";
    pid_t child = fork();
    if (child == 0) {
        int terminal = open(slave.c_str(), O_RDWR);
        int null = open("/dev/null", O_WRONLY);
        dup2(terminal, STDERR_FILENO);
        dup2(null, STDOUT_FILENO);
        close(master);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;  // EIO once the program and its terminal are gone
        shown.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    return shown;
}

TEST(QuillarcSetWrite, ProgressLineAppearsOnATerminalOnlyAndIsErased) {
    SKIP_WITHOUT(Terminals, "pseudo-terminals are POSIX-only");
    TempDirectory directory;
    std::string input = directory.File("snd.sdat");
    SdatBuilder sdat;
    sdat.AddBank("BANK", buildSBNK({}));
    for (int i = 0; i < 40; ++i)
        sdat.AddSequence("BGM_FIELD_" + std::to_string(i),
                         buildSSEQ(SequenceBuilder().Note(60, 100, 48).End().Bytes()));
    writeFileBytes(input, sdat.Build());

    for (const char* jobs : {"1", "4"}) {
        JobsSetting setting(jobs);
        std::string shown = terminalErrorOf({input});
        if (shown == "no terminal")
            GTEST_SKIP() << "no pseudo-terminal here";
        EXPECT_NE(shown.find("\rTiming "), std::string::npos) << jobs << ": " << shown;
        EXPECT_NE(shown.find("/40: BGM_FIELD_"), std::string::npos) << jobs << ": " << shown;
        // The line is erased at the end, and nothing else is written there.
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << jobs;
        EXPECT_EQ(shown.find('\n'), std::string::npos) << jobs;

        // Without a terminal nothing of it appears.
        ProgramRun piped = runProgram("quillarc", {input});
        EXPECT_EQ(piped.exitStatus, 0);
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, "");
    }
}

}  // namespace
