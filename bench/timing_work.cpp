// timing_work: the work (ticks plus track commands) and processor time of every timing run, as
// calculateTime makes the runs but without a work bound: the measure from which the work bounds
// of TimingConstants.h were chosen.
//
//   timing_work [--random N] [--each] [archive.sdat ...]
//
// times every sequence of each archive, and with --random the first N generated songs of the
// timing table (tests/support/RandomSongs). Prints, for the loop and the silence runs apart, the
// most work and processor time of a run that found a time and of one that did not, and the
// work per processor second; --each also prints one line per run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sdat/SDAT.h"
#include "support/RandomSongs.h"
#include "support/TestFiles.h"
#include "timing/CalculateTime.h"
#include "timing/RunWithinBounds.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"
#include "util/PseudoReadFile.h"

namespace {

struct Extremes {
    uint64_t runs = 0;
    uint64_t mostWork = 0;
    double mostSeconds = 0;
    std::string mostWorkName;
    uint64_t totalWork = 0;
    double totalSeconds = 0;

    void Add(uint64_t work, double seconds, const std::string& name) {
        ++runs;
        if (work > mostWork) {
            mostWork = work;
            mostWorkName = name;
        }
        mostSeconds = std::max(mostSeconds, seconds);
        totalWork += work;
        totalSeconds += seconds;
    }
};

struct Tally {
    // [loop run, silence run][no time, time]
    Extremes runs[2][2];
    bool each = false;
};

// One run without bounds: its result, work and processor time.
TimingResult measuredRun(Tally& tally, TimerPlayer& player, uint32_t loops, bool silence,
                         const std::string& name) {
    const double start = threadCpuSeconds();
    TimingResult result = runWithinBounds(player, loops, UINT64_MAX, 1e9);
    const double seconds = threadCpuSeconds() - start;
    const bool timed = static_cast<int>(result.seconds) != -1;
    tally.runs[silence][timed].Add(player.WorkDone(), seconds, name);
    if (tally.each)
        std::printf("%s %s %s work=%llu cpu=%.6f\n", name.c_str(), silence ? "silence" : "loop",
                    timed ? "time" : "none", static_cast<unsigned long long>(player.WorkDone()),
                    seconds);
    return result;
}

// Both runs of a sequence, configured as calculateTime configures them.
void timeSequence(Tally& tally, const SDAT& sdat, const SSEQ& sequence, uint32_t loops,
                  const std::string& name) {
    auto first = std::make_unique<TimerPlayer>();
    first->Setup(sequence);
    first->timeLimit = timing::kFirstRunTimeLimit;
    TimingResult loopRun = measuredRun(tally, *first, loops, false, name);
    const auto& records = sdat.infoSection.SEQrecord.entries;
    if (static_cast<int>(loopRun.seconds) == -1 || loopRun.oneShot != 1 ||
        sequence.entryNumber < 0 || static_cast<size_t>(sequence.entryNumber) >= records.size())
        return;
    const INFOEntrySEQ& record = records[static_cast<size_t>(sequence.entryNumber)];
    auto second = std::make_unique<TimerPlayer>();
    second->sequenceVolume = volumeDb(record.volume);
    second->Setup(sequence);
    if (!attachInstruments(*second, sdat, record))
        return;
    second->timeLimit = static_cast<uint32_t>(loopRun.seconds + timing::kSecondRunExtraSeconds);
    second->silenceMode = true;
    measuredRun(tally, *second, loops, true, name);
}

void print(const Tally& tally) {
    for (int silence = 0; silence < 2; ++silence)
        for (int timed = 1; timed >= 0; --timed) {
            const Extremes& runs = tally.runs[silence][timed];
            std::printf(
                "%-7s runs %-7s %6llu  most work %12llu (%s)  most cpu %.3f s  "
                "work per cpu second %.3g\n",
                silence ? "silence" : "loop", timed ? "timed" : "no time",
                static_cast<unsigned long long>(runs.runs),
                static_cast<unsigned long long>(runs.mostWork), runs.mostWorkName.c_str(),
                runs.mostSeconds,
                runs.totalSeconds > 0 ? static_cast<double>(runs.totalWork) / runs.totalSeconds
                                      : 0.0);
        }
}

}  // namespace

int main(int argc, char** argv) {
    Tally tally;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--each") {
                tally.each = true;
            } else if (argument == "--random" && i + 1 < argc) {
                const uint32_t count = static_cast<uint32_t>(std::stoul(argv[++i]));
                for (uint32_t index = 0; index < count; ++index) {
                    RandomSong song = randomSong(20261224 + index);
                    PseudoReadFile file(song.sdat);
                    SDAT sdat;
                    sdat.Read("song.sdat", file, true);
                    timeSequence(tally, sdat, *sdat.SSEQs.at(0), song.loops,
                                 "song" + std::to_string(index));
                }
            } else {
                const std::vector<uint8_t> bytes = readFileBytes(argument);
                PseudoReadFile file(bytes, argument);
                SDAT sdat;
                sdat.Read(argument, file, true);
                for (const auto& sequence : sdat.SSEQs)
                    timeSequence(tally, sdat, *sequence, 2, argument + ":" + sequence->filename);
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    print(tally);
    return 0;
}
