// quillarc's timing end to end while the machine does something else: a run suspended for
// seconds while it times a sequence gives the same set and lines as a run left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "PosixCalls.h"
#include "psf/PSFFile.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"

namespace {

// A loop of 400 steps, each running 255 x 255 passes of two commands before it waits: about a
// hundred million units of work for two loops, well within the loop run's bound, and a good
// part of a second of processor time. The second jump comes in step 800, after 1603 ticks
// (8.35 s).
std::vector<uint8_t> busyArchive() {
    SequenceBuilder sequence = commandHeavyLoop(400);
    SdatBuilder sdat;
    sdat.AddBank("BANK", buildSBNK({}));
    sdat.AddSequence("BGM_BUSY", buildSSEQ(sequence.Bytes()));
    return sdat.Build();
}

// Processor seconds a process has used, from /proc/<id>/stat; -1 once it is gone.
double processorSeconds(int processId) {
    std::ifstream in("/proc/" + std::to_string(processId) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    if (name == std::string::npos)
        return -1.0;
    // After the name: the state (Z once it has ended), fields 4 to 13, then utime and stime
    // in clock ticks.
    std::istringstream fields(text.substr(name + 1));
    std::string state, field;
    fields >> state;
    if (state == "Z")
        return -1.0;
    for (int i = 4; i <= 13; ++i)
        fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return -1.0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(QuillarcPausedRun, RunSuspendedWhileItTimesKeepsEveryLength) {
    SKIP_WITHOUT(Signals, "the run is paused with SIGSTOP and read in /proc: POSIX only");
    TempDirectory directory;
    const std::string input = directory.File("busy.sdat");
    writeFileBytes(input, busyArchive());
    bool paused = false;
    ProgramRun run = runProgramMeanwhile("quillarc", {"-v", input}, [&](int processId) {
        // Once the run is well into timing, as Ctrl-Z would, for longer than the whole
        // wall-clock budget that a run once had.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        double used = 0.0;
        while ((used = processorSeconds(processId)) >= 0.0 && used < 0.2 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (used < 0.2)
            return;  // over before it could be paused
        kill(processId, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        kill(processId, SIGCONT);
        paused = true;
    });
    EXPECT_TRUE(paused);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("Time for 0000 - BGM_BUSY.trax: 00:09 (timed to 2 loops)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Unable to calculate time"), std::string::npos) << run.out;
    PSFFile file(directory.File("busy_quillarc/0000 - BGM_BUSY.trax"));
    TagList tags = file.ReadTags(PSFFile::TRAXVersion);
    EXPECT_EQ(tags.Get("length"), "00:09");
    EXPECT_EQ(tags.Get("fade"), "10");
}

}  // namespace
